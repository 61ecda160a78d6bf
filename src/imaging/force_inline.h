// Kernel helpers must inline into their loops: a call would pass vectors
// and pixel values through memory. ZINTOR_FLATTEN on a row kernel inlines
// everything it calls, lambdas included.
#pragma once

#if defined(_MSC_VER)
#define ZINTOR_ALWAYS_INLINE __forceinline
#define ZINTOR_FLATTEN
#else
#define ZINTOR_ALWAYS_INLINE inline __attribute__((always_inline))
#define ZINTOR_FLATTEN __attribute__((flatten))
#endif
