#pragma once

#include "dsp/stages/base/ControlGlide.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** What a stage remembers of one parameter it reads: the live value in the
    parameter's own units, the value last handed to the DSP, its ID, and the
    parameter itself for its range (taken when connecting, so that converting
    a value never looks the parameter up by its ID on the audio thread). */
struct ConnectedParameter
{
    std::atomic<float>* rawValue = nullptr;
    float cachedValue = 0.0f;
    juce::String parameterID;
    juce::RangedAudioParameter* rangedParameter = nullptr;

    /** True when the live value differs from the one last handed on (exact
        single-precision comparison: a NaN on either side counts as a change). */
    bool hasChanged() const noexcept { return ! (rawValue->load (std::memory_order_relaxed) == cachedValue); }
};

/** Base of every stage of the audio chain.

    A stage reads its parameters from the processor's tree: it connects its
    records once (the last step of its constructor), pushes every value into
    its DSP in prepare, and at the start of every process forwards only the
    values that changed since the last block.  The processor owns the stages
    and sets isStereo before every block. */
class ParameterConnectedProcessor : public juce::dsp::ProcessorBase
{
public:
    explicit ParameterConnectedProcessor (juce::AudioProcessorValueTreeState& state) : valueTreeState (state) {}
    ~ParameterConnectedProcessor() override = default;

    /** Fills every record of the stage from the tree; hands nothing to the DSP. */
    virtual void connectParameters() {}
    /** Hands every parameter's current value to the DSP. */
    virtual void pushAllParameters() {}
    /** Hands the parameters whose value changed since the last call to the DSP. */
    virtual void updateChangedParameters() {}

    /** True when the working buffer has more than one channel; written by the
        processor before every block. */
    bool isStereo = false;

    /** Multiplies the block by a gain moving linearly from previousTrimDb to
        newTrimDb (dB; at or below -100 dB is silence) and stores the new trim.
        The last sample gets old + (n - 1) * step; the new gain itself applies
        from the next block on.  Equal 0 dB trims leave the block untouched. */
    static void applyOutputGainRamp (juce::dsp::AudioBlock<float> block, float& previousTrimDb, float newTrimDb) noexcept;

    /** dB to gain as the stages use it: 10^(0.05 dB) above -100 dB, else 0. */
    static float trimToGain (float trimDb) noexcept;

protected:
    /** Points the record at the tree's parameter and caches its live value. */
    void connect (ConnectedParameter& parameter, const juce::String& parameterID);

    /** Refreshes the cache from the live value and returns it normalised (0..1). */
    float readNormalised (ConnectedParameter& parameter) const;

    /** The cached value normalised by the parameter's own range, 0..1. */
    float cachedNormalised (const ConnectedParameter& parameter) const;

    /** The cached value in the parameter's own units, limited to its range;
        a NaN counts as the bottom of the range. */
    float cachedInRange (const ConnectedParameter& parameter) const;

    /** If the live value changed, caches it and returns true. */
    static bool refreshIfChanged (ConnectedParameter& parameter) noexcept;

    /** A value in the parameter's own units normalised by its range, 0..1
        (what cachedNormalised gives for a cached value in range). */
    float normalisedOf (const ConnectedParameter& parameter, float plainValue) const;

    /** If the live value changed, caches it and sends the glide towards it
        (in the parameter's own units, limited to its range); true if it changed. */
    bool retargetIfChanged (ConnectedParameter& parameter, ControlGlide& glide) const;

    /** Refreshes the cache from the live value and puts the glide there at once. */
    void jumpToLive (ConnectedParameter& parameter, ControlGlide& glide) const;

    juce::AudioProcessorValueTreeState& valueTreeState;

private:
    JUCE_DECLARE_NON_COPYABLE (ParameterConnectedProcessor)
};
