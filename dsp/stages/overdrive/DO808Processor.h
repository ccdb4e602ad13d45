#pragma once

// The "VAZ-1" pedal stage: reads "OVD1-Drive", "OVD1-Tone" and "OVD1-Level",
// runs each channel through its own 808-style circuit model in double
// precision, then applies a fixed +9 dB make-up gain and an output trim that
// follows Drive (0 to +2.5 dB).  A moved knob glides to its new value over
// 50 ms and reaches the models a millisecond at a time (ControlGlide), so it
// never clicks.  "OVD1-On" is the processor's business: it decides whether
// the stage runs at all.

#include "dsp/stages/base/ParameterConnectedProcessor.h"
#include "dsp/stages/overdrive/MaxonDO808X.h"

#include <vector>

class DO808Processor : public ParameterConnectedProcessor
{
public:
    explicit DO808Processor (juce::AudioProcessorValueTreeState& state);

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override {}

    void connectParameters() override;
    void pushAllParameters() override;
    void updateChangedParameters() override;

    /** +9 dB. */
    static constexpr float makeUpGain = 2.818383f;

    /** "Balance" sent for a 0..1 level control: 0.01 + 0.99 n^(1/0.3). */
    float levelToBalance (float normalised) const { return levelRange.convertFrom0to1 (normalised); }

    /** The fixed voicing both models get on every prepare. */
    void setFixedModelParameters();

    kx::pedals::MaxonDO808X& getModel (int channel) noexcept { return channel == 0 ? left : right; }
    float getOutputTrimDb() const noexcept { return outputTrimDb; }

private:
    void applyDrive (float normalised);
    ControlGlide& glideOf (const ConnectedParameter& parameter) noexcept;
    void applyGlide (ConnectedParameter& parameter, ControlGlide& glide);
    void processPiece (juce::dsp::AudioBlock<float> block) noexcept;
    void sendToModels (int index, float value);
    void runModel (kx::pedals::MaxonDO808X& model, std::vector<double>& scratch, float* samples, int numSamples) noexcept;

    kx::pedals::MaxonDO808X left { 44100.0f }, right { 44100.0f };
    std::vector<double> leftScratch, rightScratch;
    ConnectedParameter drive, tone, level;
    ControlGlide driveGlide, toneGlide, levelGlide; // in the parameters' own units
    int pieceLength = 1 << 20;
    juce::NormalisableRange<float> levelRange { 0.01f, 1.0f, 0.01f, 0.3f };
    float previousTrimDb = 0.0f, outputTrimDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (DO808Processor)
};
