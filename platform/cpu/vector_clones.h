// Inside the CPU device: the loops that take most of a frame are built twice on x86-64, for
// AVX2 and for the baseline, and the one the processor can run is chosen when the program
// loads. Elsewhere (arm64) they are built once, for the baseline.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KESTRAVO_CPU_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KESTRAVO_CPU_CLONES
#endif

#if defined(__x86_64__) && defined(__GNUC__)
namespace kestravo {

// Whether this processor runs AVX2 code, asked once: the hand-written vector paths check it
// before they take over from the plain loops.
inline bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

}  // namespace kestravo
#endif
