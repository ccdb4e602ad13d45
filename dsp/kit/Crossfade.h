#pragma once

// A crossfade from the signal heard to an incoming one that can turn back
// half-way: the mix moves linearly by a fixed step per sample.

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
} // namespace kxdsp
