#include "processor/MorvaneAudioProcessor.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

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
// layout, with the metronome clicking, across a jump of the input volume
// (which the amp takes as a change of voice) and a preset-load fade, and for
// host blocks shorter and longer than announced (a longer one must not make
// the chain grow its buffers on the audio thread).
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
            if (round == 1)
            {
                auto* inputVolume = processor.parameters.getParameter ("Input-Volume");
                inputVolume->setValueNotifyingHost (inputVolume->convertTo0to1 (12.0f));
            }
            if (round == 2)
                processor.presetLoad.begin();
            if (round == 3)
                processor.presetLoad.end();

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
    for (int section = 0; section < KastolProcessorBase::numSections; ++section)
        processor.setSectionEnabled (section, false); // the chain passes a constant unchanged
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64 * 5 + 3);
    juce::MidiBuffer midi;
    for (int pass = 0; pass < 16; ++pass) // the 50 ms gain glides and the oversampling filters settle
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f);
        processor.processBlock (buffer, midi);
    }

    const auto expected = 0.5f * std::pow (10.0f, -6.0f / 20.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), expected, 1e-3f) << "channel " << ch << " sample " << i;
}

// A long render with every stage on while everything a player can switch
// changes between blocks: sections, pedals, amp channel and power, speakers,
// speaker dynamics, EQ, delay, reverb, quality, gains and the controls of
// every stage, and preset loads.  The audio thread allocates nothing and takes
// no lock.
TEST (ProcessorRealTime, LongRenderWhileSwitchingAllocatesNothingAndTakesNoLock)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    MorvaneAudioProcessor processor;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::stereo());
    buses.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (buses));

    auto set = [&processor] (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    for (auto* id : { "Saffrel-Sky-On", "OVD1-On", "Delay-On", "Reverb-On" })
        set (id, 1.0f);

    constexpr int block = 256;
    processor.setRateAndBufferSizeDetails (48000.0, block);
    processor.prepareToPlay (48000.0, block);

    // One change per step, in turn; each lasts a few blocks, so fades run
    // while the next change arrives.  A change is given the number of times
    // it has come (n) and goes through all its values; those that work
    // together change with periods that let them meet in every combination:
    // each amp channel with the power on and off and at both qualities, both
    // pedals in all four states, and every load (one between two blocks, one
    // spanning a whole round of changes) on each channel.
    const std::vector<std::function<void (int)>> changes = {
        [&] (int n) { processor.setSectionEnabled (n % 5, (n / 5) % 2 == 1); },
        [&] (int n) { set ("Amp-Channel-Switch", (float) (n % 3)); },
        [&] (int n) { set ("Saffrel-Sky-On", (float) (n % 2)); },
        [&] (int n) { set ("OVD1-On", (float) ((n / 2) % 2)); },
        [&] (int n) { set ("Amp-Power", n % 4 == 3 ? 0.0f : 1.0f); },
        [&] (int n) { set ("Speaker-Left-Enable", (float) (n % 2)); },
        [&] (int n) { set ("ZOLT-Enable", (float) ((n / 2) % 2)); },
        [&] (int n) { set ("Delay-On", (float) ((n / 2) % 2)); set ("Delay-Ping-Pong", (float) (n % 2)); },
        [&] (int n) { set ("Reverb-On", (float) ((n / 2) % 2)); set ("Reverb-Size", 1.0f + (float) (n % 9)); },
        [&] (int n) { processor.setUltraQuality ((n / 3) % 2 == 0); processor.applyQualityChoice(); },
        [&] (int n) { set ("Gate-Threshold", -80.0f + 5.0f * (float) (n % 7)); },
        [&] (int n) { set ("Input-Volume", -6.0f + (float) (n % 7)); set ("Output-Volume", -3.0f + (float) (n % 5)); },
        [&] (int n) { set ("Pan", -100.0f + 25.0f * (float) (n % 9)); },
        [&] (int n) { set ("EQ-1kHz", -12.0f + 3.0f * (float) (n % 9)); set ("EQ-On", (float) (n % 2)); },
        [&] (int n) { set ("Delay-Time", 30.0f + 40.0f * (float) (n % 20)); set ("Delay-Feedback", (float) (n * 7 % 100)); },
        [&] (int n) { set ("Reverb-Pre-Delay", (float) (n % 60)); set ("Reverb-Low-Cut", 50.0f + 10.0f * (float) (n % 40)); },
        [&] (int n) { set ("Channel-2-Gain", 1.0f + (float) (n % 11)); set ("Channel-3-Treble", -10.0f + (float) (n % 20)); },
        [&] (int n) { set ("OVD1-Drive", 1.0f + (float) (n % 11)); set ("Saffrel-Sky-White", (float) (n % 11)); },
        [&] (int n) { set ("Speaker-Left-Mic-X-Position", 0.1f * (float) (n % 10)); set ("ZOLT-Amount", (float) (n * 7 % 150)); },
        [&] (int n)
        {
            if (n % 4 == 0 || n % 4 == 1)
                processor.presetLoad.begin();
            if (n % 4 == 0 || n % 4 == 2)
                processor.presetLoad.end();
        },
        [&] (int n) { processor.guiState.setProperty ("monoInputMode", n % 2 == 0, nullptr); },
    };

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    long allocations = 0, locks = 0;
    constexpr int numBlocks = 3000; // 16 s at 48 kHz
    for (int b = 0; b < numBlocks; ++b)
    {
        if (const int step = b / 3; b % 3 == 0)
            changes[(size_t) step % changes.size()] (step / (int) changes.size());

        fill (buffer, b * block);
        kxtest::AllocationProbe probe;
        processor.processBlock (buffer, midi);
        allocations += probe.allocations();
        locks += probe.locks();
        ASSERT_TRUE (std::isfinite (buffer.getMagnitude (0, 0, block))) << "block " << b;
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}
} // namespace
