// Kernel helpers must inline into their loops: a call would pass vectors
// and pixel values through memory. ZINTOR_FLATTEN on a row kernel inlines
// everything it calls, lambdas included. ZINTOR_PREFETCH asks for a cache
// line that a strided walk will need soon; ZINTOR_PREFETCH_WRITE for one it
// will write, owned, so that the store does not wait for the line to be
// read (PREFETCHW where the target has it, else a read prefetch).
#pragma once

#if defined(_MSC_VER)
#include <intrin.h>
#define ZINTOR_ALWAYS_INLINE __forceinline
#define ZINTOR_FLATTEN
#define ZINTOR_PREFETCH(address) _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0)
#define ZINTOR_PREFETCH_WRITE(address) _m_prefetchw(address)
#else
#define ZINTOR_ALWAYS_INLINE inline __attribute__((always_inline))
#define ZINTOR_FLATTEN __attribute__((flatten))
#define ZINTOR_PREFETCH(address) __builtin_prefetch(address)
#define ZINTOR_PREFETCH_WRITE(address) __builtin_prefetch(address, 1, 3)
#endif
