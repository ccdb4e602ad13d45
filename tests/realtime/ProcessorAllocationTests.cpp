#include "processor/MorvaneAudioProcessor.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Layout
{
    const char* name;
    juce::AudioChannelSet in, out;
};

void fill (juce::AudioBuffer<float>& buffer, int offset)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.3f * std::sin (0.01f * (float) (offset + i) + (float) ch));
}

// After prepareToPlay the block chain allocates nothing: in every channel
// layout, with the metronome clicking, across a preset-load fade, and for host
// blocks shorter and longer than announced (a longer one must not make the
// chain grow its buffers on the audio thread).
TEST (ProcessorRealTime, ProcessBlockAllocatesNothingAfterPrepare)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int announced = 256;
    const Layout layouts[] = {
        { "stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
        { "mono to stereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
        { "mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
    };

    for (const auto& layout : layouts)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        MorvaneAudioProcessor processor;
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout.in);
        buses.outputBuses.add (layout.out);
        ASSERT_TRUE (processor.setBusesLayout (buses)) << layout.name;
        processor.prepareToPlay (48000.0, announced);
        processor.metronome.start();

        const int channels = juce::jmax (layout.in.size(), layout.out.size());
        juce::AudioBuffer<float> small (channels, 100), exact (channels, announced), large (channels, 8 * announced + 37);
        juce::MidiBuffer midi;
        midi.ensureSize (64);

        long allocations = 0;
        int offset = 0;
        for (int round = 0; round < 4; ++round)
        {
            if (round == 2)
                processor.presetLoadStarted = true;
            if (round == 3)
                processor.presetLoadEnded = true;

            for (auto* buffer : { &small, &exact, &large })
            {
                fill (*buffer, offset);
                offset += buffer->getNumSamples();

                kxtest::AllocationProbe probe;
                processor.processBlock (*buffer, midi);
                allocations += probe.allocations();

                for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
                    ASSERT_TRUE (std::isfinite (buffer->getMagnitude (ch, 0, buffer->getNumSamples()))) << layout.name;
            }
        }

        EXPECT_EQ (allocations, 0) << layout.name;
        processor.metronome.stop();
    }
}

// A block longer than announced is processed whole: every sample goes through
// the same gains as in announced-size blocks.
TEST (ProcessorRealTime, LongHostBlockIsProcessedInPieces)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    MorvaneAudioProcessor processor;
    auto* outputVolume = processor.parameters.getParameter ("Output-Volume");
    ASSERT_NE (outputVolume, nullptr);
    outputVolume->setValueNotifyingHost (outputVolume->convertTo0to1 (-6.0f));
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64 * 5 + 3);
    juce::MidiBuffer midi;
    for (int pass = 0; pass < 3; ++pass) // the gain ramps settle on the first pass
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f);
        processor.processBlock (buffer, midi);
    }

    const auto expected = 0.5f * std::pow (10.0f, -6.0f / 20.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), expected, 1e-4f) << "channel " << ch << " sample " << i;
}
} // namespace
