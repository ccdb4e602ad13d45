#pragma once

// A crossfade from the signal heard to an incoming one that can turn back
// half-way: the mix moves linearly by a fixed step per sample.

#include <cmath>

namespace kxdsp
{
/** Mixes `incoming` into `heard` in place (numChannels channels of numSamples
    samples): heard + (incoming - heard) g, g moving from `mix` by `step` per
    sample towards 1 when `towardsIncoming`, else towards 0, and held within
    0..1.  Returns the mix reached, where the next block carries on. */
inline float crossfadeTowards (float* const* heard, const float* const* incoming, int numChannels, int numSamples, float mix,
                               float step, bool towardsIncoming) noexcept
{
    if (numSamples <= 0)
        return mix;
    const float increment = step * (float) numSamples;
    float newMix = towardsIncoming ? mix + increment : mix - increment;
    newMix = newMix < 0.0f ? 0.0f : (newMix > 1.0f ? 1.0f : newMix);
    const float slope = (newMix - mix) / (float) numSamples;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* out = heard[ch];
        const float* in = incoming[ch];
        for (int i = 0; i < numSamples; ++i)
            out[i] += (in[i] - out[i]) * (mix + (float) i * slope);
    }
    return newMix;
}

/** A crossfade on to the incoming signal, as crossfadeTowards towards it,
    between two signals far apart in level, with the louder one moving in
    decibels: its gain runs evenly in dB between 1 and -60 dB while the mix
    goes from 0 to 1 (less that floor, so that it ends at 0), and the quieter
    one takes the rest (1 minus it).  A linear fade would let the louder go,
    or bring it in, with a corner at its full level, on which a resonant
    filter after it (a loudspeaker cabinet) rings for tens of milliseconds,
    as loud as the quieter signal itself when the two lie 30 dB apart. */
inline float crossfadeLouderInDecibels (float* const* heard, const float* const* incoming, int numChannels, int numSamples, float mix,
                                        float step, bool incomingIsLouder) noexcept
{
    if (numSamples <= 0)
        return mix;
    constexpr float floorGain = 0.001f; // -60 dB
    const float increment = step * (float) numSamples;
    const float newMix = mix + increment > 1.0f ? 1.0f : mix + increment;
    const float slope = (newMix - mix) / (float) numSamples;
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = mix + (float) i * slope;
        const float louder = (std::pow (floorGain, incomingIsLouder ? 1.0f - m : m) - floorGain) / (1.0f - floorGain);
        const float g = incomingIsLouder ? louder : 1.0f - louder;
        for (int ch = 0; ch < numChannels; ++ch)
            heard[ch][i] += (incoming[ch][i] - heard[ch][i]) * g;
    }
    return newMix;
}
} // namespace kxdsp
