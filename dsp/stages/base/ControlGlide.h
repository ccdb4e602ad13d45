#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

/** A continuous control on its way into a stage's DSP.  The stage sets where
    the control should be; the value glides there in a straight line over
    glideSeconds, and the stage hands it on piece by piece (pieceSamples,
    about a millisecond) while it moves.  So a knob that the editor turns in
    steps of 30 a second, or that a host jumps, moves the sound without a
    click, and once it arrives the DSP holds exactly the target value, as if
    it had been set at once.  A new target during a glide starts a new glide
    from where the value is. */
class ControlGlide
{
public:
    static constexpr double glideSeconds = 0.05;

    /** Until prepared the control jumps. */
    void prepare (double sampleRate) noexcept { value.reset (sampleRate, glideSeconds); }

    void setTarget (float target) noexcept { value.setTargetValue (target); }
    void jumpTo (float target) noexcept { value.setCurrentAndTargetValue (target); }

    bool isGliding() const noexcept { return value.isSmoothing(); }
    float getCurrent() const noexcept { return value.getCurrentValue(); }
    float getTarget() const noexcept { return value.getTargetValue(); }

    /** Moves on by numSamples and returns the value reached (the target once there). */
    float advance (int numSamples) noexcept { return value.skip (numSamples); }

    /** About a millisecond at the rate, at least one sample. */
    static int pieceSamples (double sampleRate) noexcept
    {
        const auto samples = std::lround (sampleRate * 0.001);
        return (int) juce::jlimit (1L, 1L << 20, samples);
    }

    /** Calls process for consecutive pieces of at most pieceLength samples that cover the block. */
    template <typename Process>
    static void forEachPiece (juce::dsp::AudioBlock<float> block, int pieceLength, Process&& process)
    {
        const auto total = block.getNumSamples();
        if (total == 0)
        {
            process (block);
            return;
        }
        for (size_t start = 0; start < total; start += (size_t) pieceLength)
            process (block.getSubBlock (start, juce::jmin ((size_t) pieceLength, total - start)));
    }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> value;
};
