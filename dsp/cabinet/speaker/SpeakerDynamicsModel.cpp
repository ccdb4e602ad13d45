#include "dsp/cabinet/speaker/SpeakerDynamicsModel.h"

#include "modules/KX_core/resources/KXResources.h"

#include <cmath>

namespace kx::speaker
{
namespace
{
    constexpr double rate96k = 96000.0;
    constexpr double rate88k = 88200.0;
    constexpr double mixRampSeconds = 0.05;
    constexpr double gainRampSeconds = 0.01;

    // The make-up for the network's share of the mix: 3 dB per unit.
    constexpr float makeUpDbPerMix = 3.0f;

    float dbToGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }

    /** Recurrent delay that keeps a network's time scale when it runs faster
        than it was trained: ceil (network rate / model rate). */
    int recurrentDelayFor (double networkRate, double modelRate)
    {
        return modelRate >= networkRate ? 1 : (int) std::ceil (networkRate / modelRate);
    }
} // namespace

SpeakerModelFiles SpeakerModelFiles::embedded()
{
    // A file that is not embedded reads as empty, which prepare reports.
    const auto text = [] (std::string_view name)
    {
        const auto resource = kx::findResource (name);
        return SpeakerModelText { static_cast<const char*> (resource.data), resource.size };
    };
    return { text ("Brixd_LSTM20_json"), text ("Brixd_LSTM12_json"), text ("Brixd_LSTM20_88k_json"), text ("Brixd_LSTM12_88k_json") };
}

SpeakerDynamicsModel::SpeakerDynamicsModel (SpeakerModelFiles modelFiles) : files (modelFiles)
{
    // Both gains start from silence: the first block after the first prepare fades in.
    for (auto* gain : { &inputGain, &outputGain })
        gain->setGainLinear (0.0f); // not prepared: at once
    for (auto* mix : { &largeMix, &smallMix })
        mix->setRampLength (mixRampSeconds);
}

juce::Result SpeakerDynamicsModel::prepare (int maxBlockSize, double sampleRate)
{
    ready = false;
    if (! (sampleRate > 0.0) || maxBlockSize <= 0)
        return juce::Result::fail ("cannot prepare for rate " + juce::String (sampleRate) + " Hz and "
                                   + juce::String (maxBlockSize) + " samples");

    // 44.1, 88.2 and 176.4 kHz run the 88.2 kHz networks, every other rate the 96 kHz ones.
    const bool family88k = ((long long) sampleRate) % 44100 == 0;
    const auto modelRate = family88k ? rate88k : rate96k;
    const auto& largeText = family88k ? files.large88k : files.large96k;
    const auto& smallText = family88k ? files.small88k : files.small96k;
    const auto largeResult = largeNetwork->loadFromJson (largeText.data, largeText.numBytes, modelRate);
    const auto smallResult = smallNetwork->loadFromJson (smallText.data, smallText.numBytes, modelRate);

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (1, sampleRate <= 48000.0 ? 1 : 0,
                                                                      juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                                      true, false);
    oversampler->initProcessing ((size_t) maxBlockSize);
    oversamplingFactor = (int) oversampler->getOversamplingFactor();
    networkRate = oversamplingFactor * sampleRate;
    maximumBlockSize = maxBlockSize;

    largeNetwork->setRecurrentDelay (recurrentDelayFor (networkRate, largeNetwork->getModelRate()));
    smallNetwork->setRecurrentDelay (recurrentDelayFor (networkRate, smallNetwork->getModelRate()));
    for (auto* mix : { &largeMix, &smallMix })
        mix->prepare (networkRate, maxBlockSize * oversamplingFactor);
    networkOutput.assign ((size_t) (maxBlockSize * oversamplingFactor), 0.0f);

    for (auto* gain : { &inputGain, &outputGain })
        gain->prepare (networkRate, gainRampSeconds);

    if (largeResult.failed())
        return juce::Result::fail (juce::String (family88k ? "Brixd_LSTM20_88k.json" : "Brixd_LSTM20.json")
                                   + ": " + largeResult.getErrorMessage());
    if (smallResult.failed())
        return juce::Result::fail (juce::String (family88k ? "Brixd_LSTM12_88k.json" : "Brixd_LSTM12.json")
                                   + ": " + smallResult.getErrorMessage());
    ready = true;
    return juce::Result::ok();
}

float SpeakerDynamicsModel::getLatencyInSamples() const noexcept
{
    return oversampler != nullptr ? oversampler->getLatencyInSamples() : 0.0f;
}

void SpeakerDynamicsModel::process (float* samples, int numSamples) noexcept
{
    if (! ready || samples == nullptr)
        return;
    for (int start = 0; start < numSamples; start += maximumBlockSize)
        processPiece (samples + start, juce::jmin (maximumBlockSize, numSamples - start));
}

template <typename Network>
void SpeakerDynamicsModel::runNetwork (Network& network, kxdsp::SmoothedBufferValue<float>& mix, float* samples, size_t numSamples) noexcept
{
    mix.process (mixAmount, (int) numSamples);
    const auto* shares = mix.getSmoothedBuffer();
    auto* outputs = networkOutput.data();
    network.process (samples, outputs, (int) numSamples);
    // The make-up for the share follows the share as it glides.
    const bool gliding = mix.isSmoothing() || (numSamples > 0 && shares[0] != mix.getCurrentValue());
    const float steadyMakeUp = dbToGain (makeUpDbPerMix * mix.getCurrentValue());
    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto driven = samples[i];
        const auto wet = networkOutputGain * outputs[i];
        const auto share = shares[i];
        const auto makeUp = gliding ? dbToGain (makeUpDbPerMix * share) : steadyMakeUp;
        samples[i] = makeUp * (share * wet + (1.0f - share) * driven);
    }
}

void SpeakerDynamicsModel::processPiece (float* samples, int numSamples) noexcept
{
    float* channels[] = { samples };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) numSamples);
    auto upsampled = oversampler->processSamplesUp (block);
    auto* up = upsampled.getChannelPointer (0);
    const auto n = (int) upsampled.getNumSamples();

    // The drive and the make-up that takes it back out (its share for the mix
    // comes with the mix) act on the same samples, at the networks' rate: so
    // while both ramp they cancel sample for sample.  The trim stays in.
    float* networkChannels[] = { up };
    inputGain.setGainLinear (dbToGain (inputGainDb + inputTrimDb));
    inputGain.process (networkChannels, 1, n);
    if (useTwelveUnitModel)
        runNetwork (*smallNetwork, smallMix, up, (size_t) n);
    else
        runNetwork (*largeNetwork, largeMix, up, (size_t) n);
    outputGain.setGainLinear (dbToGain (-inputGainDb));
    outputGain.process (networkChannels, 1, n);

    oversampler->processSamplesDown (block);
}
} // namespace kx::speaker
