#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// Four doubles side by side, by GCC's vector extensions: code written once
// for a double and for four lanes runs the same operations in the same order
// on each, so both give the same numbers. Eight side by side (WideDoubles)
// serve the AVX-512 kernels the same way. Each helper is inlined into its
// caller and so runs with the instructions of the clone that calls it
// (dsp/CpuClones.h); no vector crosses a call whose ABI could differ between
// the clones, which is why -Wpsabi has nothing to say to a file that
// includes this (.cpp files do, directly or through dsp/LogExp.h, and the
// templates are instantiated there).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qh::dsp::lanes
{

using Doubles = double __attribute__ ((vector_size (32)));
using Masks = long __attribute__ ((vector_size (32)));
using Floats = float __attribute__ ((vector_size (16)));
constexpr int width = 4;

using WideDoubles = double __attribute__ ((vector_size (64)));
using WideMasks = long __attribute__ ((vector_size (64)));
using WideFloats = float __attribute__ ((vector_size (32)));
constexpr int wideWidth = 8;

#define QH_LANES_INLINE inline __attribute__ ((always_inline))

using Words = unsigned long __attribute__ ((vector_size (32)));
using WideWords = unsigned long __attribute__ ((vector_size (64)));

template <typename T>
using BitsOf = std::conditional_t<std::is_same_v<T, double>, int64_t,
                                  std::conditional_t<std::is_same_v<T, WideDoubles>, WideMasks, Masks>>;

// The bits as unsigned words, for arithmetic on them that must wrap rather
// than overflow whatever they hold (a NaN's bits included).
template <typename T>
using WordsOf = std::conditional_t<std::is_same_v<T, double>, uint64_t,
                                   std::conditional_t<std::is_same_v<T, WideDoubles>, WideWords, Words>>;

// The floats that fill the lanes of T, and how many lanes T has.
template <typename T>
using FloatsOf = std::conditional_t<std::is_same_v<T, WideDoubles>, WideFloats, Floats>;

template <typename T>
constexpr int widthOf = static_cast<int> (sizeof (T) / sizeof (double));

constexpr int64_t signBit = static_cast<int64_t> (uint64_t { 1 } << 63);

template <typename T>
QH_LANES_INLINE T splat (double v)
{
    if constexpr (std::is_same_v<T, double>)
        return v;
    else
        return T {} + v;
}

// The same bits read as another type of the same size.
template <typename To, typename From>
QH_LANES_INLINE To sameBitsAs (const From& x)
{
    static_assert (sizeof (To) == sizeof (From));
    To y;
    std::memcpy (&y, &x, sizeof y);
    return y;
}

template <typename T>
QH_LANES_INLINE BitsOf<T> bitsOf (const T& x) { return sameBitsAs<BitsOf<T>> (x); }

template <typename T>
QH_LANES_INLINE T fromBits (const BitsOf<T>& b) { return sameBitsAs<T> (b); }

template <typename T>
QH_LANES_INLINE WordsOf<T> wordsOf (const T& x) { return sameBitsAs<WordsOf<T>> (x); }

template <typename T>
QH_LANES_INLINE T fromWords (const WordsOf<T>& w) { return sameBitsAs<T> (w); }

// The same bits as signed words.
template <typename T>
QH_LANES_INLINE BitsOf<T> signedOf (const WordsOf<T>& w) { return sameBitsAs<BitsOf<T>> (w); }

template <typename T>
QH_LANES_INLINE T magnitudeOf (const T& x) { return fromBits<T> (bitsOf (x) & ~signBit); }

// |m| with the sign of s.
template <typename T>
QH_LANES_INLINE T withSignOf (const T& m, const T& s)
{
    return fromBits<T> ((bitsOf (m) & ~signBit) | (bitsOf (s) & signBit));
}

QH_LANES_INLINE Doubles load (const double* p)
{
    Doubles v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

QH_LANES_INLINE void store (double* p, const Doubles& v) { std::memcpy (p, &v, sizeof v); }

// Rows become columns: lane j of v[i] trades places with lane i of v[j].
QH_LANES_INLINE void transpose (Doubles (&v)[width])
{
    const Doubles t0 = __builtin_shuffle (v[0], v[1], Masks { 0, 4, 2, 6 });
    const Doubles t1 = __builtin_shuffle (v[0], v[1], Masks { 1, 5, 3, 7 });
    const Doubles t2 = __builtin_shuffle (v[2], v[3], Masks { 0, 4, 2, 6 });
    const Doubles t3 = __builtin_shuffle (v[2], v[3], Masks { 1, 5, 3, 7 });
    v[0] = __builtin_shuffle (t0, t2, Masks { 0, 1, 4, 5 });
    v[1] = __builtin_shuffle (t1, t3, Masks { 0, 1, 4, 5 });
    v[2] = __builtin_shuffle (t0, t2, Masks { 2, 3, 6, 7 });
    v[3] = __builtin_shuffle (t1, t3, Masks { 2, 3, 6, 7 });
}

} // namespace qh::dsp::lanes
