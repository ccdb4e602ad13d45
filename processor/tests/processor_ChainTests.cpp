// The block chain: construction defaults, quality and latency, the crossfaded
// switches, the gate, preset-load fades and the practice-tool hooks.

#include "modules/KX_core/settings/SettingsManager.h"
#include "processor/presets/PluginStateAndPresetManager.h"
#include "processor/parameters/MorvaneParameters.h"
#include "processor/tests/ProcessorTestSupport.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/ParameterTreeProcessor.h"

#include <gtest/gtest.h>

namespace
{
using kxtest::ProcessorFixture;
using CS = juce::AudioChannelSet;

struct ChainTest : ProcessorFixture
{
    /** The largest output sample of both channels over blocks of silence. */
    float peakOverSilence (int numBlocks)
    {
        float peak = 0.0f;
        for (int b = 0; b < numBlocks; ++b)
        {
            const auto out = runBlock ([] (int, int) { return 0.0f; });
            peak = juce::jmax (peak, out.getMagnitude (0, 0, out.getNumSamples()), out.getMagnitude (1, 0, out.getNumSamples()));
        }
        return peak;
    }
};

//==============================================================================
TEST_F (ChainTest, StandaloneStartsInUltraQualityUnlessTheSettingSaysOtherwise)
{
    EXPECT_TRUE (processor->ultraQuality.load());

    auto* settings = SettingsManager::getInstance();
    ASSERT_NE (settings, nullptr);
    settings->setBoolValue ("Ultra-Quality", false);
    auto stored = makeProcessor();
    settings->removeValue ("Ultra-Quality");
    EXPECT_FALSE (stored->ultraQuality.load());

    auto plugin = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_FALSE (plugin->ultraQuality.load());
}

TEST_F (ChainTest, GatesStartWithTheDefaultChannelRowAndMinus55Db)
{
    ASSERT_EQ (parameter ("Amp-Channel-Switch"), 1.0f); // "Channel 2" in the default preset
    for (int channels : { 1, 2 })
    {
        const auto& gate = processor->getGateSettings (channels);
        EXPECT_FLOAT_EQ (gate.ratio, 4.0f);
        EXPECT_FLOAT_EQ (gate.attackMs, 1.0f);
        EXPECT_FLOAT_EQ (gate.releaseMs, 100.0f);
        EXPECT_FLOAT_EQ (gate.thresholdDb, -55.0f);
    }
    EXPECT_EQ (processor->getLastGateThreshold(), -130.0f);
}

TEST_F (ChainTest, ChannelSwitchSelectsTheGateRowInTheNextBlock)
{
    prepare (48000.0);
    struct Case
    {
        int channel;
        float ratio, attack, release;
    };
    for (const auto& c : { Case { 0, 3.0f, 1.5f, 200.0f }, Case { 2, 4.3f, 1.0f, 60.0f }, Case { 1, 4.0f, 1.0f, 100.0f } })
    {
        setParameter ("Amp-Channel-Switch", (float) c.channel);
        runBlock ([] (int, int) { return 0.0f; });
        const auto& gate = processor->getGateSettings (2);
        EXPECT_FLOAT_EQ (gate.ratio, c.ratio) << c.channel;
        EXPECT_FLOAT_EQ (gate.attackMs, c.attack) << c.channel;
        EXPECT_FLOAT_EQ (gate.releaseMs, c.release) << c.channel;
    }
}

//==============================================================================
TEST_F (ChainTest, LatencyTotalsAndAlignmentDelay)
{
    struct Case
    {
        double rate;
        int total;
    };
    for (const auto& c : { Case { 44100.0, 13 }, Case { 48000.0, 13 }, Case { 88200.0, 16 }, Case { 96000.0, 17 } })
    {
        prepare (c.rate);
        const auto [total, current] = processor->computeLatencySamples();
        EXPECT_EQ (total, c.total) << c.rate;
        EXPECT_EQ (processor->getLatencySamples(), c.total) << c.rate;
        EXPECT_EQ (current, c.total) << c.rate << ": everything on at ultra quality";
        EXPECT_EQ (processor->getAlignmentDelay(), 0.0f) << c.rate;
    }

    // Amp off, both speakers off, normal quality at 44.1 kHz: 3 of 13.
    setParameter ("Amp-Power", 0.0f);
    setParameter ("Speaker-Left-Enable", 0.0f);
    setParameter ("Speaker-Right-Enable", 0.0f);
    processor->setUltraQuality (false);
    processor->applyQualityChoice();
    prepare (44100.0);
    const auto [total, current] = processor->computeLatencySamples();
    EXPECT_EQ (total, 13);
    EXPECT_EQ (current, 3);
    EXPECT_EQ (processor->getAlignmentDelay(), 10.0f);
}

// Every switch that changes the active stages' latency is followed by a
// realignment: once its fades are over, alignment + current = total.
TEST_F (ChainTest, LatencyStaysConstantAcrossEverySwitch)
{
    prepare (48000.0);
    const std::function<void()> switches[] = {
        [this] { setParameter ("Amp-Power", 0.0f); },
        [this] { processor->setSectionEnabled (1, false); },
        [this] { setParameter ("ZOLT-Enable", 0.0f); },
        [this] { setParameter ("Speaker-Left-Enable", 0.0f); setParameter ("Speaker-Right-Enable", 0.0f); },
        [this] { processor->setSectionEnabled (2, false); },
        [this] { processor->setUltraQuality (false); processor->applyQualityChoice(); },
        [this] { setParameter ("Amp-Power", 1.0f); processor->setSectionEnabled (1, true); },
        [this] { processor->setSectionEnabled (2, true); setParameter ("Speaker-Right-Enable", 1.0f); },
    };

    for (size_t i = 0; i < std::size (switches); ++i)
    {
        switches[i]();
        for (int b = 0; b < 25; ++b) // a fade out and a fade in at 48 kHz
            runBlock ([] (int ch, int s) { return sine (s, 220.0 + 100.0 * ch); });
        const auto [total, current] = processor->computeLatencySamples();
        EXPECT_EQ (total, 13) << "switch " << i;
        EXPECT_EQ (processor->getAlignmentDelay() + (float) current, (float) total) << "switch " << i;
        EXPECT_EQ (processor->getFadeStates().latency, 1.0f) << "switch " << i;
        EXPECT_EQ (processor->getLatencySamples(), 13);
    }
}

TEST_F (ChainTest, QualityChoice)
{
    prepare (48000.0);
    EXPECT_EQ (processor->getOversamplingChoice(), 1) << "the standalone's ultra quality";

    processor->setUltraQuality (false);
    EXPECT_EQ (processor->getOversamplingChoice(), 1) << "unchanged until applied";
    processor->applyQualityChoice();
    EXPECT_EQ (processor->getOversamplingChoice(), 0);

    processor->setNonRealtime (true);
    prepare (48000.0);
    EXPECT_EQ (processor->getOversamplingChoice(), 2) << "offline rendering runs at 8x";
    processor->setNonRealtime (false);
    processor->applyQualityChoice();
    EXPECT_EQ (processor->getOversamplingChoice(), 0);
}

//==============================================================================
TEST_F (ChainTest, FadeStepAndTheBlockInWhichASwitchArrives)
{
    prepare (44100.0);
    EXPECT_FLOAT_EQ (processor->getFadeStep(), 1.0f / 2205.0f);

    processor->setUltraQuality (false);
    processor->applyQualityChoice();
    prepare (48000.0);
    EXPECT_FLOAT_EQ (processor->getFadeStep(), 1.0f / 2400.0f);

    runBlock ([] (int, int s) { return sine (s, 110.0); }); // snaps every switch
    ASSERT_EQ (processor->getFadeStates().eq, 1.0f);
    ASSERT_EQ (processor->getFadeStates().saffrel, 0.0f);

    processor->setSectionEnabled (3, false); // device rate: 256 / 2400 per block
    setParameter ("Saffrel-Sky-On", 1.0f);   // 2x: 512 / 4800 per block, the same
    int eqArrived = 0, pedalArrived = 0;
    for (int b = 1; b <= 25; ++b)
    {
        runBlock ([] (int, int s) { return sine (s, 110.0); });
        const auto& f = processor->getFadeStates();
        if (b == 1)
        {
            EXPECT_NEAR (f.eq, 1.0f - 0.10667f, 1e-5f);
            EXPECT_NEAR (f.saffrel, 0.10667f, 1e-5f);
        }
        if (eqArrived == 0 && f.eq == 0.0f)
            eqArrived = b;
        if (pedalArrived == 0 && f.saffrel == 1.0f)
            pedalArrived = b;
    }
    EXPECT_EQ (eqArrived, 10);
    EXPECT_EQ (pedalArrived, 10);
}

// The pedals and the amp run oversampled, and their switches fade over the
// same 50 ms as every other at each factor: 10 blocks of 256 at 48 kHz.
TEST_F (ChainTest, OversampledSwitchesFadeAsLongAtEveryQuality)
{
    struct Quality
    {
        const char* name;
        bool ultra, offline;
    };
    for (const auto& q : { Quality { "normal (2x)", false, false }, Quality { "ultra (4x)", true, false }, Quality { "offline (8x)", false, true } })
    {
        processor = makeProcessor();
        processor->setUltraQuality (q.ultra);
        processor->setNonRealtime (q.offline);
        processor->applyQualityChoice();
        prepare (48000.0);
        runBlock ([] (int, int s) { return sine (s, 110.0); });
        setParameter ("OVD1-On", 1.0f);
        setParameter ("Amp-Power", 0.0f);
        int pedalArrived = 0, ampArrived = 0;
        for (int b = 1; b <= 25; ++b)
        {
            runBlock ([] (int, int s) { return sine (s, 110.0); });
            if (pedalArrived == 0 && processor->getFadeStates().do808 == 1.0f)
                pedalArrived = b;
            if (ampArrived == 0 && processor->getFadeStates().amp == 0.0f)
                ampArrived = b;
        }
        EXPECT_EQ (pedalArrived, 10) << q.name;
        EXPECT_EQ (ampArrived, 10) << q.name;
    }
}

//==============================================================================
TEST_F (ChainTest, GateOffKeepsTheLastThresholdAndTurningOnRampsFromIt)
{
    prepare (48000.0);
    setParameter ("Gate-Threshold", -127.0f); // "OFF"
    runBlock ([] (int, int) { return 0.0f; });
    EXPECT_EQ (processor->getLastGateThreshold(), -130.0f);

    setParameter ("Gate-Threshold", -40.0f);
    processor->setSectionEnabled (1, false);
    runBlock ([] (int, int) { return 0.0f; });
    EXPECT_EQ (processor->getLastGateThreshold(), -130.0f) << "the gate belongs to the amp section";

    processor->setSectionEnabled (1, true);
    runBlock ([] (int, int) { return 0.0f; });
    EXPECT_EQ (processor->getLastGateThreshold(), -40.0f);
    EXPECT_FLOAT_EQ (processor->getGateSettings (1).thresholdDb, -40.0f);
    EXPECT_FLOAT_EQ (processor->getGateSettings (2).thresholdDb, -40.0f);
}

// The ramp gives every sample its own threshold: each output sample equals
// that of a gate whose threshold was set just before it, on a signal whose
// level lies inside the ramp's range so that every step changes the gain.
TEST_F (ChainTest, GateThresholdRampMovesPerSample)
{
    constexpr int n = 256;
    constexpr float from = -130.0f, to = -50.0f;
    for (const int channels : { 1, 2 })
    {
        const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) n, (juce::uint32) channels };
        kx::chain::RecordedNoiseGate gate;
        gate.prepare (spec);
        gate.setRatioAttackRelease (4.0f, 1.0f, 100.0f);
        juce::dsp::NoiseGate<float> reference;
        reference.prepare (spec);
        reference.setRatio (4.0f);
        reference.setAttack (1.0f);
        reference.setRelease (100.0f);

        juce::AudioBuffer<float> buffer (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, sine (i, 440.0 + 110.0 * ch, 48000.0, kxtest::dbToGain (-85.0f)));
        const juce::AudioBuffer<float> input (buffer);

        kx::chain::gateWithThresholdRamp (gate, juce::dsp::AudioBlock<float> (buffer), from, to);
        EXPECT_FLOAT_EQ (gate.getSettings().thresholdDb, to);

        float largestGainChange = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            reference.setThreshold (from + (float) i * (to - from) / (float) n);
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto expected = reference.processSample (ch, input.getSample (ch, i));
                ASSERT_FLOAT_EQ (buffer.getSample (ch, i), expected) << channels << " channel(s), sample " << i;
                if (input.getSample (ch, i) != 0.0f)
                    largestGainChange = juce::jmax (largestGainChange, 1.0f - expected / input.getSample (ch, i));
            }
        }
        EXPECT_GT (largestGainChange, 0.5f) << "the ramp reaches thresholds that close the gate";
    }
}

// The same in the processor: the block in which the threshold changes is
// gated along the ramp from the last applied threshold (-130 dB the first
// time), the blocks after it at the new one.  A second processor with its
// gate off plays the input gated by a gate given those thresholds sample by
// sample, and gives the same output (the rest of the chain, with only the
// amp section on and the amp off, is linear).
TEST_F (ChainTest, TheProcessorGatesTheBlockOfAThresholdChangeAlongTheRamp)
{
    constexpr int n = defaultBlockSize;
    constexpr float from = -130.0f, to = -50.0f;
    // Silence while the input volume glides in from the first block, then the
    // signal ungated, then the threshold set.
    constexpr int quietBlocks = 20, changeBlock = 30, numBlocks = 40;
    const auto input = [] (int ch, int s)
    { return s < quietBlocks * n ? 0.0f : sine (s, 440.0 + 110.0 * ch, 48000.0, kxtest::dbToGain (-85.0f)); };

    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono input widened" : "stereo input");
        const auto setUp = [channels] (MorvaneAudioProcessor& p)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (channels == 1 ? CS::mono() : CS::stereo());
            layout.outputBuses.add (CS::stereo());
            ASSERT_TRUE (p.setBusesLayout (layout));
            for (int i = 0; i < KastolProcessorBase::numSections; ++i)
                p.setSectionEnabled (i, i == 1);
            for (const auto& [id, value] : { std::pair { "Amp-Power", 0.0f }, std::pair { "Gate-Threshold", -127.0f } })
                p.parameters.getParameter (id)->setValueNotifyingHost (p.parameters.getParameter (id)->convertTo0to1 (value));
            p.setRateAndBufferSizeDetails (48000.0, n);
            p.prepareToPlay (48000.0, n);
        };
        processor = makeProcessor();
        auto ungated = makeProcessor();
        setUp (*processor);
        setUp (*ungated);

        kx::chain::RecordedNoiseGate gate;
        gate.prepare ({ 48000.0, (juce::uint32) n, (juce::uint32) channels });
        const auto& row = processor->getGateSettings (channels);
        gate.setRatioAttackRelease (row.ratio, row.attackMs, row.releaseMs);

        float largestDifference = 0.0f, largestOutput = 0.0f, largestGainChange = 0.0f;
        samplesRun = 0;
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::AudioBuffer<float> expected (2, n);
            for (int i = 0; i < n; ++i)
            {
                if (b >= changeBlock)
                    gate.setThreshold (b == changeBlock ? from + (float) i * (to - from) / (float) n : to);
                for (int ch = 0; ch < channels; ++ch)
                {
                    const float x = input (ch, samplesRun + i);
                    const float y = b >= changeBlock ? gate.processSample (ch, x) : x;
                    if (x != 0.0f)
                        largestGainChange = juce::jmax (largestGainChange, 1.0f - y / x);
                    expected.setSample (ch, i, y);
                }
            }
            juce::MidiBuffer midi;
            ungated->processBlock (expected, midi);

            if (b == changeBlock)
                setParameter ("Gate-Threshold", to);
            const auto out = runBlock ([&input, channels] (int ch, int s) { return input (juce::jmin (ch, channels - 1), s); });
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    largestDifference = juce::jmax (largestDifference, std::abs (out.getSample (ch, i) - expected.getSample (ch, i)));
                    largestOutput = juce::jmax (largestOutput, std::abs (expected.getSample (ch, i)));
                }
        }
        EXPECT_GT (largestGainChange, 0.5f) << "the ramp reaches thresholds that close the gate";
        EXPECT_LE (largestDifference, 1.0e-5f * largestOutput);
        EXPECT_EQ (processor->getLastGateThreshold(), to);
    }
}

//==============================================================================
// The switch crossfade on its own: a stage that adds 1 to every sample.
TEST (CrossfadedStage, MixesTheStagesOutputWithItsInputAndReversesWithoutAJump)
{
    juce::AudioBuffer<float> copy;
    const auto addOne = [] (juce::dsp::AudioBlock<float> b) { b.add (1.0f); };
    float state = 0.0f;

    juce::AudioBuffer<float> buffer (1, 4);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);
    block.fill (1.0f);
    EXPECT_FALSE (kx::chain::runCrossfadedStage (block, copy, state, true, false, 0.125f, addOne));
    EXPECT_FLOAT_EQ (state, 0.5f);
    // Dry 1, wet 2 (the stage hears its whole input), mixed with g: g at
    // samples 0..3 is 0, 1/8, 2/8, 3/8.  A stage whose input were faded as
    // well would give 1 + g^2, short of both sides in the middle of a fade.
    for (int j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ (buffer.getSample (0, j), 1.0f + 0.125f * (float) j) << j;

    buffer.clear();
    EXPECT_TRUE (kx::chain::runCrossfadedStage (block, copy, state, false, false, 0.125f, addOne));
    EXPECT_FLOAT_EQ (state, 0.0f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.5f) << "reverses from where it was";

    // A block of one sample: g = state, and the state still advances by one step.
    juce::AudioBuffer<float> one (1, 1);
    one.clear();
    state = 0.25f;
    juce::dsp::AudioBlock<float> oneBlock (one);
    kx::chain::runCrossfadedStage (oneBlock, copy, state, true, false, 0.125f, addOne);
    EXPECT_FLOAT_EQ (one.getSample (0, 0), 0.25f);
    EXPECT_FLOAT_EQ (state, 0.375f);

    // Snapping: on at once, and the stage runs in place.
    state = 0.0f;
    one.clear();
    EXPECT_FALSE (kx::chain::runCrossfadedStage (oneBlock, copy, state, true, true, 0.125f, addOne));
    EXPECT_FLOAT_EQ (one.getSample (0, 0), 1.0f);
}

TEST (CopyBack, RoutingTable)
{
    struct Case
    {
        int chainChannels, hostChannels;
        float expected0, expected1;
    };
    for (const auto& c : { Case { 1, 1, 0.5f, 9.0f }, Case { 1, 2, 0.5f, 0.5f }, Case { 2, 2, 0.5f, 0.25f }, Case { 2, 1, 0.75f, 9.0f } })
    {
        juce::AudioBuffer<float> chain (c.chainChannels, 8), host (c.hostChannels, 8);
        chain.clear();
        host.clear();
        for (int i = 0; i < 8; ++i)
        {
            chain.setSample (0, i, 0.5f);
            if (c.chainChannels > 1)
                chain.setSample (1, i, 0.25f);
            for (int ch = 0; ch < c.hostChannels; ++ch)
                host.setSample (ch, i, 9.0f);
        }
        kx::chain::copyBack (chain, host, c.hostChannels, 8);
        EXPECT_FLOAT_EQ (host.getSample (0, 7), c.expected0) << c.chainChannels << " -> " << c.hostChannels;
        if (c.hostChannels > 1)
        {
            EXPECT_FLOAT_EQ (host.getSample (1, 7), c.expected1) << c.chainChannels << " -> " << c.hostChannels;
        }

        chain.clear(); // marked clear: silence
        kx::chain::copyBack (chain, host, c.hostChannels, 8);
        EXPECT_EQ (host.getMagnitude (0, 0, 8), 0.0f);
    }
}

//==============================================================================
TEST_F (ChainTest, BothSpeakersOffFadeTheCabinetOut)
{
    prepare (48000.0);
    runBlock ([] (int, int s) { return sine (s, 220.0); });
    ASSERT_EQ (processor->getFadeStates().cab, 1.0f);
    setParameter ("Speaker-Left-Enable", 0.0f);
    setParameter ("Speaker-Right-Enable", 0.0f);
    for (int b = 0; b < 10; ++b)
        runBlock ([] (int, int s) { return sine (s, 220.0); });
    EXPECT_EQ (processor->getFadeStates().cab, 0.0f);
}

// A delay switched off keeps its echoes while it fades; at 0 its lines are
// cleared, so switching it on again brings back no old echo.
TEST_F (ChainTest, DelaySwitchedOffIsClearedWhenItsFadeEnds)
{
    setAllSections (false);
    processor->setSectionEnabled (4, true);
    setParameter ("Delay-On", 1.0f);
    setParameter ("Delay-Mix", 100.0f);
    setParameter ("Delay-Feedback", 80.0f);
    setParameter ("Delay-Time", 30.0f);
    prepare (48000.0);

    // A burst, then silence with echoes.
    for (int b = 0; b < 4; ++b)
        runBlock ([] (int, int s) { return sine (s, 440.0, 48000.0, 0.5f); });
    float echoes = 0.0f;
    for (int b = 0; b < 10; ++b)
    {
        const auto out = runBlock ([] (int, int) { return 0.0f; });
        echoes = juce::jmax (echoes, out.getMagnitude (0, 0, out.getNumSamples()));
    }
    ASSERT_GT (echoes, 1e-2f);

    setParameter ("Delay-On", 0.0f);
    float fading = 0.0f;
    for (int b = 0; b < 12; ++b)
    {
        const auto out = runBlock ([] (int, int) { return 0.0f; });
        if (b < 6)
            fading = juce::jmax (fading, out.getMagnitude (0, 0, out.getNumSamples()));
    }
    EXPECT_GT (fading, 1e-3f) << "the tail fades, it is not cut";
    ASSERT_EQ (processor->getFadeStates().delay, 0.0f);

    setParameter ("Delay-On", 1.0f);
    EXPECT_LT (peakOverSilence (12), 1e-6f);
}

// So is the reverb: switched on again after its fade-out, it starts empty
// instead of going on with the tail it had.
TEST_F (ChainTest, ReverbSwitchedOffIsClearedWhenItsFadeEnds)
{
    setAllSections (false);
    processor->setSectionEnabled (4, true);
    setParameter ("Reverb-On", 1.0f);
    setParameter ("Reverb-Mix", 100.0f);
    setParameter ("Reverb-Size", 10.0f);
    prepare (48000.0);

    for (int b = 0; b < 8; ++b)
        runBlock ([] (int, int s) { return sine (s, 440.0, 48000.0, 0.5f); });
    setParameter ("Reverb-On", 0.0f);
    EXPECT_GT (peakOverSilence (12), 1e-3f) << "the tail fades, it is not cut";
    ASSERT_EQ (processor->getFadeStates().reverb, 0.0f);

    setParameter ("Reverb-On", 1.0f);
    EXPECT_EQ (peakOverSilence (12), 0.0f) << "the old tail came back";
}

// With silent input the amp model rests, but the voicing filters and the -3 dB
// trim still run: a constant that the amp would have turned into something
// else passes with the trim's gain only.
TEST_F (ChainTest, SilentInputSkipsTheAmpModelButNotItsTrim)
{
    setAllSections (false);
    processor->setSectionEnabled (1, true);
    setParameter ("Gate-Threshold", -127.0f);
    setParameter ("Amp-Power", 1.0f);
    prepare (48000.0);
    const auto out = settle (1.0e-8f, 1.0e-8f, 2, 40);
    // The voicing filters' gain at DC, then -3 dB.
    auto& voicing = processor->getStageSet (processor->getOversamplingChoice()).preCabFilters;
    double dcGain = 0.70794576;
    for (int band = 0; band < PreCabFiltersProcessor::numBands; ++band)
        dcGain *= voicing.getBandCoefficients (band).getMagnitudeForFrequency (0.0, 4 * 48000.0);
    EXPECT_NEAR (out.getSample (0, out.getNumSamples() - 1), 1.0e-8 * dcGain, 0.03e-8 * dcGain);
}

//==============================================================================
// A mono device (one input, one output): the delay runs its one-loop path and
// the reverb's wet signal is 6 dB louder.  A twin with the effect off gives the
// signal that reaches the effect; the effect driven on its own as on a stereo
// device shows what the processor must give.
struct MonoDeviceEffects : ProcessorFixture
{
    std::unique_ptr<MorvaneAudioProcessor> twin = makeProcessor();
    kxtest::ParameterTreeProcessor referenceTree { MorvaneParameters::createParameterLayout() };
    static constexpr int numBlocks = 40;
    // The burst comes once the volumes' start-up fade-in (50 ms) is over, so
    // the effect and its reference hear the same input gain.
    static constexpr int burstBlock = 12;

    void setBoth (const juce::String& id, float value)
    {
        for (auto* p : { processor.get(), twin.get() })
            p->parameters.getParameter (id)->setValueNotifyingHost (p->parameters.getParameter (id)->convertTo0to1 (value));
        referenceTree.setPlain (id, value);
    }

    /** Runs both processors on silent blocks and then a two-block burst; returns the
        effect's output and its input, block after block. */
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> run (const juce::String& effectSwitch)
    {
        for (auto* p : { processor.get(), twin.get() })
        {
            for (int i = 0; i < KastolProcessorBase::numSections; ++i)
                p->setSectionEnabled (i, i == 4);
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (CS::mono());
            layout.outputBuses.add (CS::mono());
            EXPECT_TRUE (p->setBusesLayout (layout));
        }
        setBoth ("Delay-On", 0.0f);
        setBoth ("Reverb-On", 0.0f);
        processor->parameters.getParameter (effectSwitch)->setValueNotifyingHost (1.0f);
        // The reference stage reads what the processor's stage reads (the
        // processor starts with its default preset).
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                referenceTree.parameters.getParameter (ranged->getParameterID())->setValueNotifyingHost (ranged->getValue());
        for (auto* p : { processor.get(), twin.get() })
        {
            p->setRateAndBufferSizeDetails (48000.0, defaultBlockSize);
            p->prepareToPlay (48000.0, defaultBlockSize);
        }
        EXPECT_TRUE (processor->isMonoToMono());

        juce::AudioBuffer<float> out (1, numBlocks * defaultBlockSize), in (1, numBlocks * defaultBlockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::AudioBuffer<float> x (1, defaultBlockSize);
            for (int i = 0; i < defaultBlockSize; ++i)
            {
                const int s = b * defaultBlockSize + i;
                const bool burst = s >= burstBlock * defaultBlockSize && s < (burstBlock + 2) * defaultBlockSize;
                x.setSample (0, i, burst ? sine (s, 330.0, 48000.0, 0.4f) : 0.0f);
            }
            juce::AudioBuffer<float> y (x);
            processor->processBlock (x, midi);
            twin->processBlock (y, midi);
            out.copyFrom (0, b * defaultBlockSize, x, 0, 0, defaultBlockSize);
            in.copyFrom (0, b * defaultBlockSize, y, 0, 0, defaultBlockSize);
        }
        return { out, in };
    }
};

TEST_F (MonoDeviceEffects, TheDelayRunsItsOneLoopPath)
{
    setBoth ("Delay-Time", 30.0f);
    setBoth ("Delay-Feedback", 60.0f);
    setBoth ("Delay-Mix", 70.0f);
    const auto [out, in] = run ("Delay-On");
    EXPECT_TRUE (processor->getDelay().monoLayout);

    DelayProcessor reference (referenceTree.parameters);
    reference.monoLayout = true;
    reference.isStereo = false;
    reference.setTempo ((double) processor->metronome.getBpm());
    reference.pushAllParameters();
    reference.getModel().prepareToPlay (48000.0, defaultBlockSize);
    juce::AudioBuffer<float> expected (in);
    for (int b = 0; b < numBlocks; ++b)
    {
        reference.updateChangedParameters();
        reference.getModel().processMono (expected.getWritePointer (0, b * defaultBlockSize), defaultBlockSize);
    }

    const auto echoes = out.getMagnitude (0, (burstBlock + 3) * defaultBlockSize, (numBlocks - burstBlock - 3) * defaultBlockSize);
    EXPECT_GT (echoes, 0.01f) << "echoes after the burst";
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_NEAR (out.getSample (0, i), expected.getSample (0, i), 1e-6f) << "sample " << i;
}

TEST_F (MonoDeviceEffects, TheReverbsWetSignalIsSixDecibelsLouder)
{
    setBoth ("Reverb-Mix", 60.0f);
    setBoth ("Reverb-Pre-Delay", 50.0f);
    const auto [out, in] = run ("Reverb-On");
    EXPECT_FALSE (processor->getReverb().monoSource);

    // The same reverb on one channel of a stereo device: no trim.
    ReverbProcessor reference (referenceTree.parameters);
    reference.isStereo = false;
    reference.prepareWithSpec ({ 48000.0, (juce::uint32) defaultBlockSize, 1 });
    juce::AudioBuffer<float> expected (in);
    for (int b = 0; b < numBlocks; ++b)
        reference.processStep (juce::dsp::AudioBlock<float> (expected).getSubBlock ((size_t) (b * defaultBlockSize), (size_t) defaultBlockSize));

    // 50 ms on, only the wet signal remains: the burst's own dry tail has long
    // ended (the chain before the reverb delays it by 13 samples).
    const int wetFrom = (burstBlock + 3) * defaultBlockSize + 2400;
    const int length = out.getNumSamples() - wetFrom;
    const auto reverbLevel = expected.getRMSLevel (0, wetFrom, length);
    ASSERT_GT (reverbLevel, 1e-3f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (out.getRMSLevel (0, wetFrom, length) / reverbLevel), 6.0f, 0.01f);
    for (int i = wetFrom; i < out.getNumSamples(); ++i)
        ASSERT_NEAR (out.getSample (0, i), 1.9952624f * expected.getSample (0, i), 1e-5f) << "sample " << i;
}

TEST_F (ChainTest, OneInputTwoOutputsBypassedCarriesTheInputOnBothDelayedByTheTotal)
{
    setLayout (CS::mono(), CS::stereo());
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    processor->processBlockBypassed (buffer, midi); // before prepareToPlay: untouched
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);

    prepare (48000.0);
    processor->processBlockBypassed (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (ch, 13), 1.0f) << ch;
        EXPECT_FLOAT_EQ (buffer.getMagnitude (ch, 0, 13), 0.0f) << ch;
    }
}

//==============================================================================
// At start-up and around a preset load no unprocessed input reaches the
// outputs: the block that starts a load carries the processed signal fading
// out (compared with a twin that loads nothing), then silence, then the
// processed signal of an input fading in from silence.
TEST_F (ChainTest, PresetLoadFadesTheProcessedSignal)
{
    auto twin = makeProcessor();
    processor->prepareToPlay (48000.0, defaultBlockSize);
    twin->prepareToPlay (48000.0, defaultBlockSize);

    juce::MidiBuffer midi;
    const auto input = [] (juce::AudioBuffer<float>& b, int block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, sine (block * b.getNumSamples() + i, 196.0, 48000.0, 0.3f));
    };

    // The cabinet takes its IRs on threads of its own, so it is left out here
    // to keep the twins exact; the amp alone makes the signal unlike the input.
    juce::AudioBuffer<float> a (2, defaultBlockSize), b (2, defaultBlockSize);
    processor->setSectionEnabled (2, false);
    twin->setSectionEnabled (2, false);
    for (int block = 0; block < 24; ++block)
    {
        input (a, block);
        input (b, block);
        processor->processBlock (a, midi);
        twin->processBlock (b, midi);
    }
    ASSERT_GT (b.getMagnitude (0, 0, defaultBlockSize), 0.01f);

    processor->presetLoad.begin();
    input (a, 24);
    input (b, 24);
    processor->processBlock (a, midi);
    twin->processBlock (b, midi);
    for (int i = 0; i < defaultBlockSize; i += 17)
        EXPECT_NEAR (a.getSample (0, i), b.getSample (0, i) * (1.0f - (float) i / defaultBlockSize), 1e-5f) << i;
    juce::AudioBuffer<float> dry (2, defaultBlockSize);
    input (dry, 24);
    float difference = 0.0f;
    for (int i = 0; i < defaultBlockSize / 2; ++i)
        difference = juce::jmax (difference, std::abs (a.getSample (0, i) - dry.getSample (0, i) * (1.0f - (float) i / defaultBlockSize)));
    EXPECT_GT (difference, 0.05f) << "the first block of a load is the processed signal, not the input";

    input (a, 25);
    processor->processBlock (a, midi);
    EXPECT_EQ (a.getMagnitude (0, 0, defaultBlockSize), 0.0f);

    processor->presetLoad.end();
    input (a, 26);
    processor->processBlock (a, midi);
    EXPECT_EQ (a.getSample (0, 0), 0.0f);
    const auto left = processor->presetLoad.peek();
    EXPECT_FALSE (left.loading || left.began || left.ended);
}

TEST_F (ChainTest, LoadingThePresetThroughTheManagerRaisesAndServesBothFlags)
{
    prepare (48000.0);
    juce::AudioBuffer<float> before;
    for (int block = 0; block < 8; ++block)
        before = runBlock ([] (int, int s) { return sine (s, 196.0); });
    processor->getPluginStateManager().loadDefaultPreset();
    EXPECT_TRUE (processor->presetLoad.peek().began);
    EXPECT_TRUE (processor->presetLoad.peek().ended);
    const auto out = runBlock ([] (int, int s) { return sine (s, 196.0); });
    EXPECT_FALSE (processor->presetLoad.peek().began);
    // The load ended before this block: what played last goes on without a
    // step (no larger than the tone's own steps) and is let go over 5 ms.
    float largestStep = 0.0f;
    for (int i = 1; i < defaultBlockSize; ++i)
        largestStep = juce::jmax (largestStep, std::abs (before.getSample (0, i) - before.getSample (0, i - 1)));
    EXPECT_LE (std::abs (out.getSample (0, 0) - before.getSample (0, defaultBlockSize - 1)), 1.5f * largestStep);
    EXPECT_LT (std::abs (out.getSample (0, 239)), 0.1f * before.getMagnitude (0, 0, defaultBlockSize));
    EXPECT_EQ (out.getSample (0, 240), 0.0f) << "the tails were cleared and the new state fades in after the release";
}

//==============================================================================
TEST_F (ChainTest, RecordingsHoldNoMetronomeClicks)
{
    setAllSections (false);
    prepare (48000.0);
    const auto take = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("take", ".wav");
    ASSERT_TRUE (processor->recorder.startRecording (take).wasOk());
    processor->metronome.start();

    float outputPeak = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        const auto out = runBlock ([] (int, int) { return 0.0f; });
        outputPeak = juce::jmax (outputPeak, out.getMagnitude (0, 0, out.getNumSamples()));
    }
    processor->metronome.stop();
    ASSERT_TRUE (processor->recorder.stopRecording().wasOk());
    EXPECT_GT (outputPeak, 0.01f) << "the clicks reach the outputs";

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (take));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> recorded (1, (int) reader->lengthInSamples);
    reader->read (&recorded, 0, recorded.getNumSamples(), 0, true, false);
    EXPECT_GT (recorded.getNumSamples(), 0);
    EXPECT_EQ (recorded.getMagnitude (0, 0, recorded.getNumSamples()), 0.0f);
    reader.reset();
    take.deleteFile();
}
} // namespace

namespace
{
// Until the cabinet has both impulse responses (it gets them when prepared)
// the outputs are silent: the guitar never reaches them unprocessed.
TEST_F (ChainTest, NoDryInputBeforeTheCabinetIsReady)
{
    ASSERT_FALSE (processor->isCabinetReady());
    const auto out = runBlock ([] (int, int s) { return sine (s, 220.0); }, 2, 128);
    EXPECT_EQ (out.getMagnitude (0, 0, 128), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 128), 0.0f);

    prepare (48000.0);
    EXPECT_TRUE (processor->isCabinetReady());
}

// A slot holding fewer than two samples reaches neither the cabinet nor the
// slot's switch: the left cabinet, playing a user IR, keeps it.
TEST_F (ChainTest, UserIRSlotsWithoutSamplesTouchNeitherCabinetNorParameters)
{
    setParameter ("Speaker-Left-Microphone", 10.0f); // the external IR choice
    prepare (48000.0);
    auto& cab = processor->getCabinet();
    const auto playUntilBuilt = [&]
    {
        for (int b = 0; b < 3; ++b)
        {
            runBlock ([] (int, int s) { return sine (s, 220.0); });
            ASSERT_TRUE (cab.waitForPendingBuilds (20000));
        }
    };

    processor->userIRBuffers[0].setSize (1, 64);
    processor->userIRBuffers[0].clear();
    processor->userIRBuffers[0].setSample (0, 0, 1.0f);
    processor->userIRBuffers[0].setSample (0, 9, -0.5f);
    processor->externalIRManager.storeIRInfo (0, "two taps", {}, 48000.0);
    processor->externalIRManager.updateProcessorAfterIRChange (0);
    processor->externalIRManager.setExternalIRParameter (0);
    ASSERT_EQ (parameter ("Speaker-Left-External-IR"), 1.0f);
    playUntilBuilt();
    const auto loaded = cab.getFinalIR (0);
    ASSERT_GE (loaded.getNumSamples(), 10);
    ASSERT_NE (loaded.getSample (0, 9), 0.0f) << "the cabinet plays the slot's IR";

    setParameter ("Speaker-Left-External-IR", 0.0f);
    for (int samples : { 0, 1 })
    {
        processor->userIRBuffers[0].setSize (1, samples);
        if (samples > 0)
            processor->userIRBuffers[0].setSample (0, 0, 0.25f);
        processor->externalIRManager.setExternalIRParameter (0);
        processor->externalIRManager.updateProcessorAfterIRChange (0);
        EXPECT_EQ (parameter ("Speaker-Left-External-IR"), 0.0f) << samples;
    }
    setParameter ("Speaker-Left-External-IR", 1.0f);
    playUntilBuilt();
    const auto kept = cab.getFinalIR (0);
    ASSERT_EQ (kept.getNumSamples(), loaded.getNumSamples());
    for (int i = 0; i < kept.getNumSamples(); ++i)
        ASSERT_EQ (kept.getSample (0, i), loaded.getSample (0, i)) << "sample " << i;

    processor->userIRBuffers[1].setSize (1, 64);
    processor->userIRBuffers[1].clear();
    processor->userIRBuffers[1].setSample (0, 0, 1.0f);
    processor->externalIRManager.setExternalIRParameter (1);
    EXPECT_EQ (parameter ("Speaker-Right-External-IR"), 1.0f);
}

// A preset with empty user-IR slots (the factory presets: no samples, rate 0)
// leaves the slots' samples as they are, and their rate with them: the cabinet
// takes them again at that rate (it refused them at rate 0, twice after every
// preset change and every start), and the state saved afterwards brings them
// back at that rate.
TEST_F (ChainTest, RegressionUserIRSlotsThatAPresetLeavesKeepTheirRate)
{
    prepare (48000.0);
    const auto expectDefaultIRs = [] (MorvaneAudioProcessor& p, const char* when)
    {
        for (int slot = 0; slot < 2; ++slot)
        {
            EXPECT_EQ (p.userIRBuffers[(size_t) slot].getNumSamples(), 4096) << when << ", slot " << slot;
            EXPECT_EQ (p.externalIRManager.getSampleRate (slot), 44100.0) << when << ", slot " << slot;
        }
    };

    juce::MemoryBlock saved;
    {
        kxtest::CapturedStderr caught;
        ASSERT_TRUE (processor->getPluginStateManager().loadFactoryPreset ("Sweet Clean"));
        expectDefaultIRs (*processor, "after a factory preset");
        processor->getStateInformation (saved);
        EXPECT_FALSE (caught.text().contains ("refused")) << caught.text();
    }

    kxtest::CapturedStderr caught;
    auto restarted = makeProcessor();
    restarted->setStateInformation (saved.getData(), (int) saved.getSize());
    restarted->setRateAndBufferSizeDetails (48000.0, defaultBlockSize);
    restarted->prepareToPlay (48000.0, defaultBlockSize);
    expectDefaultIRs (*restarted, "after a restart");
    EXPECT_FALSE (caught.text().contains ("refused")) << caught.text();
}

// A load heard before its cabinet's IR had arrived is told in the player's
// log by the cabinet's building thread, while a processor exists (the
// framework's logger drops every line then).
TEST_F (ChainTest, ALoadHeardBeforeItsCabinetIsToldInTheLog)
{
    prepare (48000.0);
    kxtest::CapturedStderr caught;
    processor->getCabinet().reportLateIRs (12);
    ASSERT_TRUE (processor->getCabinet().waitForPendingBuilds (5000));
    EXPECT_TRUE (caught.text().contains ("after waiting 12 ms")) << caught.text();
}
} // namespace
