/*
 * Builds the processor as a standalone program and drives it one block at a time for tests. A test
 * sets layout, sections and parameters, calls prepare, then passes audio through runBlock or
 * settle, which use the prepared block size unless runBlock is told otherwise. A running sample
 * counter links the blocks, so a source function sees one unbroken signal. The static helpers make
 * a tone and measure a level.
 */
#pragma once

// A processor of the standalone program driven block by block, as the
// plug-in holder drives it, for the processor's tests.

#include <gtest/gtest.h>

#include "modules/KX_core/ids/KXIdentifiers.h"
#include "processor/MorvaneAudioProcessor.h"

#include <cmath>
#include <functional>
#include <memory>

namespace kxtest
{
struct ProcessorFixture : ::testing::Test
{
    ProcessorFixture() { processor = makeProcessor(); }

    static std::unique_ptr<MorvaneAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Standalone)
    {
        // The AudioProcessor constructor picks this type up, so it must be set before make_unique
        // and put back afterwards, or the next processor built would take it too.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto p = std::make_unique<MorvaneAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    void setLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        // ASSERT_TRUE returns from this helper only; the calling test runs on after a refused
        // layout.
        ASSERT_TRUE (processor->setBusesLayout (layout));
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    float parameter (const juce::String& id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    void setAllSections (bool on)
    {
        for (int i = 0; i < KastolProcessorBase::numSections; ++i)
            processor->setSectionEnabled (i, on);
    }

    /** As the processor player does it: the rate and block size, then prepareToPlay. */
    void prepare (double sampleRate, int blockSize = defaultBlockSize)
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        preparedBlockSize = blockSize;
    }

    /** One block whose channels are filled by `source` (channel, sample index
        counted from the first block); returns the processed block. */
    juce::AudioBuffer<float> runBlock (const std::function<float (int, int)>& source, int numChannels = 2, int numSamples = -1)
    {
        const auto n = numSamples < 0 ? preparedBlockSize : numSamples;
        juce::AudioBuffer<float> buffer (numChannels, n);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, source (ch, samplesRun + i));
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        // prepare does not reset this, so the index runs on: with blocks of 256 the second block
        // starts at sample 256.
        samplesRun += n;
        return buffer;
    }

    /** Runs blocks of constant levels and returns the last one. */
    juce::AudioBuffer<float> settle (float inL, float inR, int numChannels = 2, int numBlocks = 12)
    {
        // The default twelve blocks of 256 make 3072 samples, 64 ms at 48 kHz, before the result
        // is read. With numBlocks at 0 the returned buffer is empty.
        juce::AudioBuffer<float> last;
        for (int b = 0; b < numBlocks; ++b)
            last = runBlock ([=] (int ch, int) { return ch == 0 ? inL : inR; }, numChannels);
        return last;
    }

    static float sine (int sample, double hz, double rate = 48000.0, float amplitude = 0.25f)
    {
        return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) sample / rate);
    }

    static float rms (const juce::AudioBuffer<float>& b, int channel) { return b.getRMSLevel (channel, 0, b.getNumSamples()); }

    static constexpr int defaultBlockSize = 256;
    // Declared ahead of the processor so that it is destroyed after it, which keeps JUCE's message
    // system alive through the processor's destructor.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<MorvaneAudioProcessor> processor;
    int preparedBlockSize = defaultBlockSize;
    int samplesRun = 0;
};

inline float dbToGain (float dB) { return std::pow (10.0f, dB / 20.0f); }
} // namespace kxtest
