// Wider instruction sets chosen at run time for the plain loops over a record.
#pragma once

/// Marks a function whose loops the compiler vectorises: it is compiled once
/// for AVX2 and once for the baseline, and the loader picks the version this
/// processor runs. Both do the same operations on every value (no fused
/// multiply-add: the flags forbid contraction), only more of them at a time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VECTOR_CLONES
#endif
