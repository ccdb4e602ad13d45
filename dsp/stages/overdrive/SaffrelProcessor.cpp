#include "dsp/stages/overdrive/SaffrelProcessor.h"

#include <vector>

SaffrelProcessor::SaffrelProcessor (juce::AudioProcessorValueTreeState& state) : ParameterConnectedProcessor (state)
{
    connectParameters();
}

void SaffrelProcessor::connectParameters()
{
    connect (level, "Saffrel-Sky-Level");
    connect (drive, "Saffrel-Sky-Drive");
    connect (blue, "Saffrel-Sky-Blue");
    connect (white, "Saffrel-Sky-White");
}

void SaffrelProcessor::pushAllParameters()
{
    applyDrive (readNormalised (drive));
    applyBlue (readNormalised (blue));
    applyWhite (readNormalised (white));
    applyLevel (readNormalised (level));
}

void SaffrelProcessor::updateChangedParameters()
{
    if (refreshIfChanged (level))
        applyLevel (cachedNormalised (level));
    if (refreshIfChanged (drive))
        applyDrive (cachedNormalised (drive));
    if (refreshIfChanged (blue))
        applyBlue (cachedNormalised (blue));
    if (refreshIfChanged (white))
        applyWhite (cachedNormalised (white));
}

void SaffrelProcessor::applyDrive (float n)
{
    left.setDrive (driveLaw (n));
    right.setDrive (driveLaw (n));
    outputTrimDb = -6.0f * n;
}

void SaffrelProcessor::applyBlue (float n)
{
    left.setBlue (blueLaw (n));
    right.setBlue (blueLaw (n));
}

void SaffrelProcessor::applyWhite (float n)
{
    left.setWhite (whiteLaw (n));
    right.setWhite (whiteLaw (n));
}

void SaffrelProcessor::applyLevel (float n)
{
    left.setLevel (levelLaw (n));
    right.setLevel (levelLaw (n));
}

int SaffrelProcessor::warmUpSamples (double sampleRate) noexcept
{
    const double samples = 0.35 * sampleRate;
    return samples > 0.0 && samples < 2147483647.0 ? static_cast<int> (samples) : 0;
}

void SaffrelProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto blockSize = static_cast<int> (spec.maximumBlockSize);
    left.prepareToPlay (blockSize, spec.sampleRate);
    right.prepareToPlay (blockSize, spec.sampleRate);
    pushAllParameters();

    const int target = warmUpSamples (spec.sampleRate);
    if (target <= 0 || blockSize <= 0)
        return;
    std::vector<float> block (static_cast<size_t> (blockSize));
    for (auto* core : { &left, &right })
    {
        for (int run = 0; run < target; run += blockSize)
        {
            std::fill (block.begin(), block.end(), 1.0e-6f);
            core->process (block.data(), blockSize);
        }
    }
}

void SaffrelProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    updateChangedParameters();

    auto& block = context.getOutputBlock();
    const auto numSamples = static_cast<int> (block.getNumSamples());
    if (block.getNumChannels() > 0)
        left.process (block.getChannelPointer (0), numSamples);
    if (isStereo && block.getNumChannels() > 1)
        right.process (block.getChannelPointer (1), numSamples);

    block.multiplyBy (makeUpGain);
    applyOutputGainRamp (block, previousTrimDb, outputTrimDb);
}
