#pragma once

// One channel of the speaker-dynamics stage: runs the signal at the networks'
// training rate (twice the rate at 48 kHz and below), there drives it with an
// input gain, mixes the LSTM loudspeaker network's output with the driven
// signal and takes the drive back out, and returns to the channel's rate.

#include "dsp/cabinet/speaker/SpeakerLstmNetwork.h"
#include "dsp/kit/RampedGain.h"
#include "dsp/kit/smoothing/SmoothedBufferValue.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace kx::speaker
{
/** The text of one model file. */
struct SpeakerModelText
{
    const char* data = nullptr;
    size_t numBytes = 0;
};

/** The four model files: a 20- and a 12-unit network trained at 96 kHz and
    at 88.2 kHz. */
struct SpeakerModelFiles
{
    SpeakerModelText large96k, small96k, large88k, small88k;

    /** The files embedded in the program. */
    static SpeakerModelFiles embedded();
};

class SpeakerDynamicsModel
{
public:
    /** The networks' output gain into the mix: +1.2 dB. */
    static constexpr float networkOutputGain = 1.148154f;

    explicit SpeakerDynamicsModel (SpeakerModelFiles files = SpeakerModelFiles::embedded());

    /** Loads both networks for this rate (the 88.2 kHz pair when the rate's
        integer part is a multiple of 44100, else the 96 kHz pair), builds the
        oversampler and sizes every buffer; clears the networks' states.
        Fails, and the model then passes audio through untouched, when a
        model file cannot be read.  Never call it while audio runs. */
    juce::Result prepare (int maximumBlockSize, double sampleRate);

    /** True once prepared with both networks loaded. */
    bool isReady() const noexcept { return ready; }

    void setInputGainDb (float newGainDb) noexcept { inputGainDb = newGainDb; }
    void setInputTrimDb (float newTrimDb) noexcept { inputTrimDb = newTrimDb; }
    /** Share of the network's output in the mix, 0..1. */
    void setAmount (float newMixAmount) noexcept { mixAmount = newMixAmount; }
    /** true: the 12-unit network runs; false: the 20-unit one.  Neither
        network is reset by a change. */
    void setUseTwelveUnitModel (bool shouldUseTwelve) noexcept { useTwelveUnitModel = shouldUseTwelve; }

    /** Processes one channel in place.  Blocks longer than the prepared
        maximum are taken in pieces. */
    void process (float* samples, int numSamples) noexcept;

    float getInputGainDb() const noexcept { return inputGainDb; }
    float getInputTrimDb() const noexcept { return inputTrimDb; }
    float getAmount() const noexcept { return mixAmount; }
    bool usesTwelveUnitModel() const noexcept { return useTwelveUnitModel; }

    /** 2 at 48 kHz and below, else 1. */
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }
    /** The rate the networks run at: the channel's rate times the factor. */
    double getNetworkRate() const noexcept { return networkRate; }
    /** Delay of the oversampling filters at the channel's rate, in samples. */
    float getLatencyInSamples() const noexcept;

    const SpeakerLstmNetwork<20>& getLargeNetwork() const noexcept { return *largeNetwork; }
    const SpeakerLstmNetwork<12>& getSmallNetwork() const noexcept { return *smallNetwork; }

private:
    template <typename Network>
    void runNetwork (Network& network, kxdsp::SmoothedBufferValue<float>& mix, float* samples, size_t numSamples) noexcept;
    void processPiece (float* samples, int numSamples) noexcept;

    SpeakerModelFiles files;

    float inputGainDb = 0.0f;
    float mixAmount = 0.0f;
    float inputTrimDb = 0.0f;
    bool useTwelveUnitModel = false;

    // The drive (gain and trim) before the network, and after it the make-up
    // that takes the gain back out; the make-up's share for the mix (3 dB per
    // unit) is applied with the mix itself, sample by sample.  Both ramp in
    // decibels over the same time, so that while both move their sum moves
    // in a straight line too and the level never swells between two settings.
    kxdsp::RampedGain<float, kxdsp::GainRampPath::decibels> inputGain, outputGain;

    std::unique_ptr<SpeakerLstmNetwork<20>> largeNetwork = std::make_unique<SpeakerLstmNetwork<20>>();
    kxdsp::SmoothedBufferValue<float> largeMix; // per-sample share of the network, 50 ms ramps
    std::unique_ptr<SpeakerLstmNetwork<12>> smallNetwork = std::make_unique<SpeakerLstmNetwork<12>>();
    kxdsp::SmoothedBufferValue<float> smallMix;

    std::vector<float> networkOutput; // one oversampled block of the running network's output

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int oversamplingFactor = 1;
    double networkRate = 0.0;
    int maximumBlockSize = 0;
    bool ready = false;
};
} // namespace kx::speaker
