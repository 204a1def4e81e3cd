#pragma once

// QH_AVX2_CLONES builds a function twice, for AVX2 and for any x86-64, and
// lets the loader pick one. The pick runs while the program is being loaded,
// before a sanitizer's run time is up, so sanitizer builds take the default
// code only. Elsewhere the macro is empty.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
 #define QH_AVX2_CLONES __attribute__ ((target_clones ("avx2", "default")))
 // The same with an AVX-512 build as well, for loops whose lanes are
 // independent (the result does not depend on the vector width).
 #define QH_WIDE_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#else
 #define QH_AVX2_CLONES
 #define QH_WIDE_CLONES
#endif

// Kernels built for a wider instruction set by attribute and picked by the
// caller, which asks the CPU at run time (once, off the audio thread) and
// keeps a function pointer. The question is asked after start-up, so unlike
// the clones these run in sanitizer builds too. The build compiles without
// contraction into fused multiply-adds (cmake/Plugin.cmake), so a kernel's
// lanes round exactly as the portable code does.
#if defined(__GNUC__) && defined(__x86_64__)
 #define QH_CPU_KERNELS 1
 #define QH_TARGET_AVX2 __attribute__ ((target ("avx2")))
 #define QH_TARGET_AVX512 __attribute__ ((target ("avx512f,avx512vl,avx512bw,avx512dq")))
#else
 #define QH_CPU_KERNELS 0
#endif

namespace qh::dsp
{

enum class CpuKernel
{
    portable,
    avx2,
    avx512
};

// Whether this build has the kernel and this CPU (and its system) runs it.
inline bool cpuRuns (CpuKernel kernel)
{
#if QH_CPU_KERNELS
    switch (kernel)
    {
        case CpuKernel::portable: return true;
        case CpuKernel::avx2:     return __builtin_cpu_supports ("avx2");
        case CpuKernel::avx512:
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                && __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("avx512dq");
    }
    return false;
#else
    return kernel == CpuKernel::portable;
#endif
}

inline CpuKernel widestCpuKernel()
{
    if (cpuRuns (CpuKernel::avx512))
        return CpuKernel::avx512;
    return cpuRuns (CpuKernel::avx2) ? CpuKernel::avx2 : CpuKernel::portable;
}

} // namespace qh::dsp
