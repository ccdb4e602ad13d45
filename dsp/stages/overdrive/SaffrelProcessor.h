#pragma once

// The "Saffrel Sky" pedal stage: reads "Saffrel-Sky-Level", "-Drive", "-Blue"
// and "-White", shapes them with fixed laws, runs each channel through its own
// circuit model, then applies a fixed +5 dB make-up gain and an output trim
// that follows Drive (0 to -6 dB).  A moved knob glides to its new value over
// 50 ms and reaches the models a millisecond at a time (ControlGlide), so it
// never clicks.  "Saffrel-Sky-On" is the processor's business.

#include "dsp/stages/base/ParameterConnectedProcessor.h"
#include "dsp/stages/overdrive/SaffrelSkyDSP.h"

class SaffrelProcessor : public ParameterConnectedProcessor
{
public:
    explicit SaffrelProcessor (juce::AudioProcessorValueTreeState& state);

    /** Prepares both cores at the spec's rate and block size, pushes every
        parameter, then runs 0.35 s of near-silence (1e-6) through each core so
        that the circuit's coupling capacitors reach their bias.  Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override {}

    void connectParameters() override;
    void pushAllParameters() override;
    void updateChangedParameters() override;

    /** +5 dB. */
    static constexpr float makeUpGain = 1.7782794f;

    /** Samples of warm-up at a rate: the integer part of 0.35 s. */
    static int warmUpSamples (double sampleRate) noexcept;

    // Control laws for a 0..1 knob value.
    float driveLaw (float n) const noexcept { return driveFloor + (1.0f - driveFloor) * n; }
    float blueLaw (float n) const noexcept { return std::pow (n, blueExponent); }
    float whiteLaw (float n) const noexcept { return std::pow (n, whiteExponent); }
    float levelLaw (float n) const { return levelRange.convertFrom0to1 (n); }

    kx::pedals::SaffrelSkyDSP& getCore (int channel) noexcept { return channel == 0 ? left : right; }
    float getOutputTrimDb() const noexcept { return outputTrimDb; }

private:
    void applyDrive (float n);
    void applyBlue (float n);
    void applyWhite (float n);
    void applyLevel (float n);
    ControlGlide& glideOf (const ConnectedParameter& parameter) noexcept;
    void applyGlide (ConnectedParameter& parameter, ControlGlide& glide);
    void processPiece (juce::dsp::AudioBlock<float> block) noexcept;

    kx::pedals::SaffrelSkyDSP left, right;
    ConnectedParameter level, drive, blue, white;
    ControlGlide levelGlide, driveGlide, blueGlide, whiteGlide; // in the parameters' own units
    int pieceLength = 1 << 20;
    const float driveFloor = 0.2f, blueExponent = 1.06f, whiteExponent = 0.81f;
    // The skew maps the knob's middle to a level of 0.46.
    juce::NormalisableRange<float> levelRange { 0.1f, 1.2f, 0.01f, 0.62056506f };
    float previousTrimDb = 0.0f, outputTrimDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (SaffrelProcessor)
};
