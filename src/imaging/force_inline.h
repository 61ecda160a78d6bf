// Kernel helpers must inline into their loops: a call would pass vectors
// and pixel values through memory.
#pragma once

#if defined(_MSC_VER)
#define ZINTOR_ALWAYS_INLINE __forceinline
#else
#define ZINTOR_ALWAYS_INLINE inline __attribute__((always_inline))
#endif
