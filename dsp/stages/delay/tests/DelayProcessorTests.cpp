/*
 * Checks how the delay stage turns parameter values, tempo and input flags into the settings of
 * its signal model. Most tests write a live value into the tree, call updateChangedParameters() to
 * pass it on, then read back what the model stored. Since the setters only store, those checks
 * need no audio. The rest run blocks through the model, to see that the output stays finite, that
 * the right channel sounds and that nothing is allocated.
 */
#include "dsp/stages/delay/DelayProcessor.h"

#include "dsp/stages/base/tests/StageTesting.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

using namespace stagetest;

namespace
{
struct DelayFixture : ::testing::Test
{
    DelayFixture() { stage.prepare ({ 48000.0, 512, 2 }); }

    float modelTime() const { return stage.getModel().getSettings().delayTimeMs; }

    // Declared before the stage, which is built from its tree: members are constructed in this
    // order and destroyed in reverse, so the tree outlives the stage.
    MorvaneTree t;
    DelayProcessor stage { t.tree };
};
} // namespace

TEST_F (DelayFixture, SyncedTimesFollowTheNoteAndTheTempo)
{
    t.setLive ("Delay-Sync", 1.0f);
    stage.updateChangedParameters();
    struct Case
    {
        double bpm;
        float note, ms;
    };
    // At 120 BPM a beat lasts 60000 / 120 = 500 ms, so note 4 is 3/4 of a beat, 6 one beat, 12
    // four beats and 2 a third. At 40 BPM the beat is 1500 ms: four beats give 6000 ms, and note
    // 0, a quarter of a beat, 375 ms.
    for (const Case c : { Case { 120.0, 4.0f, 375.0f }, Case { 120.0, 6.0f, 500.0f }, Case { 120.0, 12.0f, 2000.0f },
                          Case { 120.0, 2.0f, 166.66667f }, Case { 40.0, 12.0f, 6000.0f }, Case { 40.0, 0.0f, 375.0f } })
    {
        stage.setTempo (c.bpm);
        t.setLive ("Delay-Note", c.note);
        stage.updateChangedParameters();
        EXPECT_FLOAT_EQ (modelTime(), c.ms) << c.bpm << " BPM, note " << c.note;
    }
}

TEST_F (DelayFixture, TheTempoIsKeptWholeForTapTempoAndBadTemposAreIgnored)
{
    t.setLive ("Delay-Time", 420.0f);
    stage.updateChangedParameters();
    stage.setTempo (97.6);
    // The host reading drops the fraction (rounding would give 98), while getTempoBpm() keeps it.
    EXPECT_EQ (stage.readHostBpm(), 97.0f);
    EXPECT_EQ (stage.getTempoBpm(), 97.6);
    EXPECT_EQ (modelTime(), 420.0f); // not synced: the time is left alone

    for (double bad : { 0.0, -5.0, std::nan ("") })
    {
        stage.setTempo (bad);
        EXPECT_EQ (stage.getTempoBpm(), 97.6) << bad;
        EXPECT_EQ (stage.readHostBpm(), 97.0f);
    }
}

TEST_F (DelayFixture, SwitchingSyncHandsOverTheNoteOrTheTime)
{
    t.setLive ("Delay-Time", 250.0f);
    t.setLive ("Delay-Note", 6.0f);
    stage.setTempo (90.0);
    stage.updateChangedParameters();
    EXPECT_EQ (modelTime(), 250.0f);

    t.setLive ("Delay-Sync", 1.0f);
    stage.updateChangedParameters();
    // Note 6 is one beat, 666.67 ms at 90 BPM. Note and tempo were both set while sync was off and
    // still count once it is on.
    EXPECT_FLOAT_EQ (modelTime(), 60.0f / 90.0f * 1000.0f);

    t.setLive ("Delay-Time", 700.0f); // ignored while synced
    stage.updateChangedParameters();
    EXPECT_FLOAT_EQ (modelTime(), 60.0f / 90.0f * 1000.0f);

    t.setLive ("Delay-Sync", 0.0f);
    stage.updateChangedParameters();
    // The 700 ms written during sync was not lost: turning sync off applies it without another
    // write.
    EXPECT_EQ (modelTime(), 700.0f);
}

TEST_F (DelayFixture, PercentagesBecomeFactorsAndTheVoicingIsFixed)
{
    t.setLive ("Delay-Feedback", 100.0f);
    t.setLive ("Delay-Mix", 100.0f);
    stage.updateChangedParameters();
    const auto& s = stage.getModel().getSettings();
    // Full feedback is scaled to 0.9, so the loop gain stays below one.
    EXPECT_FLOAT_EQ (s.feedback, 0.9f);
    EXPECT_EQ (s.mix, 1.0f);
    EXPECT_EQ (s.loopLowPassHz, 2500.0f);
    EXPECT_EQ (s.outputLowPassHz, 2720.0f);
    EXPECT_EQ (s.loopHighPassHz, 100.0f);
    EXPECT_EQ (s.pingPongWidth, 0.8f);
    // The trims are decibels as factors: 10^(-1.8 / 20) = 0.8128, then -2 dB and -3 dB.
    EXPECT_NEAR (s.wetTrim, 0.8128305f, 1e-6f);
    EXPECT_NEAR (s.pingPongTrim, 0.7943282f, 1e-6f);
    EXPECT_NEAR (s.pingPongRightTrim, 0.70794576f, 1e-6f);
}

TEST_F (DelayFixture, OneInOneOutRunsOneLineWithoutPingPong)
{
    t.setLive ("Delay-Ping-Pong", 1.0f);
    stage.updateChangedParameters();
    EXPECT_TRUE (stage.getModel().getSettings().pingPongRequested);

    stage.monoLayout = true;
    stage.isStereo = false;
    stage.prepare ({ 48000.0, 512, 1 });
    // prepare() alone withdraws the request, with no update in between, although the parameter
    // still stands at 1.
    EXPECT_FALSE (stage.getModel().getSettings().pingPongRequested);
    EXPECT_TRUE (stage.getModel().getSettings().monoLayout);

    auto x = sine (200.0, 48000.0, 48000);
    for (size_t start = 0; start < x.size(); start += 512)
    {
        stage.updateChangedParameters();
        stage.getModel().processMono (x.data() + start, (int) std::min ((size_t) 512, x.size() - start));
    }
    for (float v : x)
        ASSERT_TRUE (std::isfinite (v));
}

TEST_F (DelayFixture, TwoChannelsRunTheStereoLoops)
{
    t.setLive ("Delay-Time", 30.0f);
    stage.prepare ({ 48000.0, 512, 2 });
    auto buffer = bufferOf (sine (200.0, 48000.0, 24000), 2);
    for (int start = 0; start < buffer.getNumSamples(); start += 512)
    {
        stage.updateChangedParameters();
        stage.getModel().process (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), juce::jmin (512, buffer.getNumSamples() - start));
    }
    // Judged from 250 ms on, more than eight delay times of 30 ms after the start.
    EXPECT_GT (buffer.getMagnitude (1, 12000, 12000), 0.3f);
}

TEST_F (DelayFixture, AChangedInputFlagAloneResendsThePingPongSetting)
{
    t.setLive ("Delay-Ping-Pong", 1.0f);
    stage.updateChangedParameters();
    stage.getModel().setPingPong (false); // to see whether it is sent again
    stage.updateChangedParameters();
    // Still false: an update with nothing changed sends nothing, so the value set behind the
    // stage's back stays.
    EXPECT_FALSE (stage.getModel().getSettings().pingPongRequested);

    stage.inputIsDuplicatedMono = true;
    stage.updateChangedParameters();
    EXPECT_TRUE (stage.getModel().getSettings().inputIsDuplicatedMono);
    EXPECT_TRUE (stage.getModel().getSettings().pingPongRequested);
}

TEST_F (DelayFixture, TheDelayStepAllocatesNothingEvenWhileSettingsMove)
{
    auto buffer = bufferOf (sine (200.0, 48000.0, 512), 2);
    // Live values written through pointers taken beforehand (a look-up by a new string allocates).
    auto* liveDelayTime = t.tree.getRawParameterValue ("Delay-Time");
    auto* liveDelayPingPong = t.tree.getRawParameterValue ("Delay-Ping-Pong");
    auto* liveDelaySync = t.tree.getRawParameterValue ("Delay-Sync");
    // Starts after the buffer and pointers exist, so their allocations are not counted.
    kxtest::AllocationProbe probe;
    for (int round = 0; round < 8; ++round)
    {
        liveDelayTime->store (100.0f + 50.0f * (float) round);
        // Ping-pong flips every two rounds, sync after four and the input flag every round, so the
        // eight rounds cover each combination once.
        liveDelayPingPong->store ((float) (round / 2 % 2));
        liveDelaySync->store ((float) (round / 4));
        stage.setTempo (100.0 + round);
        stage.inputIsDuplicatedMono = round % 2 == 0;
        stage.updateChangedParameters();
        stage.getModel().process (buffer.getWritePointer (0), buffer.getWritePointer (1), 512);
        stage.getModel().processMono (buffer.getWritePointer (0), 512);
    }
    stage.getModel().reset();
    EXPECT_EQ (probe.allocations(), 0);
}
