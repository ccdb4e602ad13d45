/*
 * Builds the reverb pedal by handing the overdrive pedal's base one table of names, parameter IDs,
 * tooltips and pictures, then changes the form and the place of the value labels. Both overrides
 * let the base do its work first and then overwrite its settings, so the order inside them
 * matters.
 */
#include "editor/effects/ReverbPedal.h"

MorvaneReverbSubSection::MorvaneReverbSubSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneOverdrivePedalSubSection (state, bar,
                                       { "reverb_pedals", "pedal_reverb", "Reverb Power Button", "Reverb-On", reverbOnOff,
                                         { { "Reverb Mix Knob", "Reverb-Mix", reverbMix, "mix" },
                                           { "Reverb Size Knob", "Reverb-Size", reverbSize, "size" },
                                           { "Reverb Low Cut Knob", "Reverb-Low-Cut", reverbLowCut, "low_cut" },
                                           { "Reverb Pre-Delay Knob", "Reverb-Pre-Delay", reverbPreDelay, "pre_delay" } },
                                         nullptr })
{
    // The base ran the construction protocol with its own hooks: the labels' form now.
    attachLabels();
}

void MorvaneReverbSubSection::attachLabels()
{
    MorvaneOverdrivePedalSubSection::attachLabels();
    // The value truncated to whole units with the unit; Size in the label's own form (5.5).
    const char* suffixes[] = { " %", nullptr, " Hz", " ms" };
    for (size_t i = 0; i < valueLabels.size(); ++i)
    {
        auto& label = *valueLabels[i];
        label.valueToText = nullptr;
        // Size keeps the suffix and decimals it had after the base call; just its text converter
        // is cleared.
        if (suffixes[i] == nullptr)
            continue;
        label.suffix = suffixes[i];
        label.decimals = 0;
        label.trimTrailingZero = false;
    }
}

void MorvaneReverbSubSection::layoutComponents()
{
    MorvaneOverdrivePedalSubSection::layoutComponents();
    const float k = localFloatBounds.getHeight() * 122.0f / 1248.0f; // a knob's side
    const float h = 0.35f * k;
    for (size_t i = 0; i < valueLabels.size(); ++i)
    {
        auto& label = *valueLabels[i];
        const bool lowerRow = i >= 2;
        // At a pedal height of 624, k is 61 and h about 21.4, so the labels are about 59.8 and
        // 65.8 wide. The lower row's negative gap spans the knob's side, the label's own height h
        // and 0.45 h of air.
        label.labelSize = { (lowerRow ? 1.1f : 1.0f) * 2.8f * h, h };
        label.verticalGap = lowerRow ? -(1.45f * h + k) : 0.85f * h;
    }
}
