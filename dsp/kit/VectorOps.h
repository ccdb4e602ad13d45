#pragma once

// Whole-buffer copies, multiplies and adds, written as plain loops that the
// compiler vectorises.  Buffers may be the same (in place) but must not
// partly overlap.

namespace kxdsp::vec
{
template <typename T>
inline void copy (T* dest, const T* src, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        dest[i] = src[i];
}

template <typename T>
inline void fill (T* dest, T value, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        dest[i] = value;
}

/** dest[i] *= gain */
template <typename T>
inline void multiply (T* dest, T gain, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        dest[i] *= gain;
}

/** dest[i] *= src[i] */
template <typename T>
inline void multiply (T* dest, const T* src, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        dest[i] *= src[i];
}

/** dest[i] += src[i] */
template <typename T>
inline void add (T* dest, const T* src, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        dest[i] += src[i];
}
} // namespace kxdsp::vec
