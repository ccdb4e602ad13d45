#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>

namespace kx
{
/** Level meter that connects an audio signal to a value tree.

    The audio thread runs a peak follower per channel and publishes the largest
    follower output of each block as the channel's current level (lock-free atomics).
    A timer on the message thread turns those levels into display values that fall
    with a 200 ms time constant and writes them into bound tree properties, only when
    they change.
*/
template <size_t NumChannels>
class TreeConnectedLevelMeterProcessor : public juce::Timer
{
    static_assert (NumChannels > 0);
    static_assert (std::atomic<float>::is_always_lock_free);
    static_assert (std::atomic<bool>::is_always_lock_free);

public:
    explicit TreeConnectedLevelMeterProcessor (float refreshRateHzIn = 60.0f) : refreshRateHz (refreshRateHzIn)
    {
        for (auto& level : currentLevels)
            level.store (0.0f, std::memory_order_relaxed);

        jassert (refreshRateHz >= 1.0f);
        startTimerHz ((int) refreshRateHz);

        // One tick is the timer period; a display value falls by exp (-period / releaseTime)
        // per tick. The period is the whole milliseconds that startTimerHz uses (16 ms at 60 Hz).
        const auto periodMs = juce::jmax (1, 1000 / juce::jmax (1, (int) refreshRateHz));
        releaseCoefficient = std::exp (-1.0 / ((1.0f / (float) periodMs) * releaseTimeMs));
    }

    ~TreeConnectedLevelMeterProcessor() override { stopTimer(); }

    /** Binds the display value of a channel to a property of a tree (no undo, default 0). */
    void bindDisplayValue (size_t channel, juce::ValueTree& tree, const juce::Identifier& property)
    {
        jassert (channel < NumChannels);
        displayValues[channel].referTo (tree, property, nullptr, 0.0f);
    }

    /** Message thread, before audio starts. Clears the follower and the current levels;
        the display values fall away through the timer. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels)
    {
        preparedChannels = (size_t) juce::jlimit (0, (int) NumChannels, numChannels);

        follower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
        follower.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize),
                            (juce::uint32) juce::jmax ((size_t) 1, preparedChannels) });
        follower.setAttackTime (attackTimeMs);
        follower.setReleaseTime (followerReleaseTimeMs);
        follower.reset();

        for (auto& level : currentLevels)
            level.store (0.0f, std::memory_order_relaxed);
    }

    /** Audio thread: measures a block of up to the prepared channel count. Allocates
        nothing and takes no lock, for blocks of any length. */
    void process (const juce::dsp::AudioBlock<const float>& block) noexcept
    {
        jassert (block.getNumChannels() <= preparedChannels);
        const auto numChannels = std::min (block.getNumChannels(), preparedChannels);
        const auto numSamples = block.getNumSamples();

        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            const auto* samples = block.getChannelPointer (channel);
            float peak = 0.0f;

            for (size_t i = 0; i < numSamples; ++i)
                peak = std::max (peak, follower.processSample ((int) channel, samples[i]));

            currentLevels[channel].store (peak, std::memory_order_relaxed);
        }

        follower.snapToZero();
        newData.store (true);
    }

    /** Audio or message thread: the level of the channel's last measured block. */
    float getPeakLevel (size_t channel) const noexcept
    {
        jassert (channel < NumChannels);
        return currentLevels[channel].load (std::memory_order_relaxed);
    }

    float getDisplayValue (size_t channel) const noexcept { return displayValues[channel].get(); }
    double getReleaseCoefficient() const noexcept { return releaseCoefficient; }

    /** Message thread: decays each bound display value and raises it to the newest
        block's level; writes the tree only when the value changes or is not there yet. */
    void timerCallback() override
    {
        const bool fresh = newData.exchange (false);
        const auto factor = (float) releaseCoefficient;

        for (size_t channel = 0; channel < NumChannels; ++channel)
        {
            auto& display = displayValues[channel];

            if (! display.getValueTree().isValid())
                continue;

            auto decayed = display.get() * factor;

            // A tail this far down (-280 dBFS) ends at exactly zero: the tree compares doubles
            // within machine epsilon, so smaller steps would never reach it and the property would
            // stay just above zero, and further down the values would turn denormal.
            if (decayed < silenceFloor)
                decayed = 0.0f;

            const auto level = fresh ? currentLevels[channel].load (std::memory_order_relaxed) : 0.0f;
            display.setValue (std::max (decayed, level), nullptr);
        }
    }

private:
    static constexpr float releaseTimeMs = 200.0f;
    static constexpr float attackTimeMs = 1.0f;
    static constexpr float followerReleaseTimeMs = 10.0f;
    static constexpr float silenceFloor = 1.0e-14f;
    static_assert (silenceFloor > std::numeric_limits<float>::min());

    juce::dsp::BallisticsFilter<float> follower;
    size_t preparedChannels = 0;
    std::array<std::atomic<float>, NumChannels> currentLevels;
    const float refreshRateHz;
    double releaseCoefficient = 1.0;
    std::atomic<bool> newData { false };
    std::array<juce::CachedValue<float>, NumChannels> displayValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TreeConnectedLevelMeterProcessor)
};

extern template class TreeConnectedLevelMeterProcessor<2>;

/** The processor's input meter: two channels shown as "inputPeakL" and "inputPeakR". */
using InputLevelMeter = TreeConnectedLevelMeterProcessor<2>;

/** Binds the two display values to the "GuiState" properties "inputPeakL" and "inputPeakR". */
void bindToGuiState (InputLevelMeter& meter, juce::ValueTree& guiState);
} // namespace kx
