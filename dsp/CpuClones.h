#pragma once

// QH_AVX2_CLONES builds a function twice, for AVX2 and for any x86-64, and
// lets the loader pick one. The pick runs while the program is being loaded,
// before a sanitizer's run time is up, so sanitizer builds take the default
// code only. Elsewhere the macro is empty.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
 #define QH_AVX2_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
 #define QH_AVX2_CLONES
#endif
