// The render tool's events: what each action means and when it happens.

#include "tools/render/Performance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using Kind = kxrender::Event::Kind;

// One row of the parse table. The kind is compared only when the action is valid, so the refused
// rows carry Kind::set merely to fill the field.
struct Parsed
{
    // The text as it would follow the time of an event; the time itself is passed to parseEvent
    // separately.
    const char* action;
    bool valid;
    Kind kind;
};

// Reads the value in the parameter's own units, not the normalised 0 to 1, which is why the tests
// can compare it with 9 or 3. The id must name an existing parameter: for an unknown one JUCE
// returns a null pointer, which is dereferenced here.
float valueOf (MorvaneAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}
} // namespace

TEST (RenderEvents, ActionsParseOrAreRefused)
{
    // The accepted rows show that the rate of a step may be left out. The refused ones take one
    // rule each: a missing or non-numeric value, a negative duration, a rate of zero, a section or
    // snapshot that does not exist, an unknown word after a section or quality, and an empty line.
    const Parsed table[] = {
        { "set Amp-Master 3", true, Kind::set },
        { "step Channel-1-Gain 2 9 2", true, Kind::step },
        { "step Channel-1-Gain 2 9 2 60", true, Kind::step },
        { "preset Sweet Clean", true, Kind::preset },
        { "preset-spanning Hero Lead", true, Kind::presetSpanning },
        { "section 2 off", true, Kind::section },
        { "quality ultra", true, Kind::quality },
        { "snapshot B", true, Kind::snapshot },
        { "snapshot A", true, Kind::snapshot },
        { "set Amp-Master", false, Kind::set },
        { "set Amp-Master loud", false, Kind::set },
        { "step Channel-1-Gain 2 9 -1", false, Kind::set },
        { "step Channel-1-Gain 2 9 2 0", false, Kind::set },
        { "section 5 on", false, Kind::set },
        { "section 1 maybe", false, Kind::set },
        { "quality offline", false, Kind::set },
        { "snapshot C", false, Kind::set },
        { "snapshot", false, Kind::set },
        { "preset", false, Kind::set },
        { "", false, Kind::set },
    };
    for (const auto& row : table)
    {
        // Declared anew for each row, so that a message left by one refused action cannot pass for
        // the message of the next.
        kxrender::Event event;
        std::string error;
        EXPECT_EQ (kxrender::parseEvent (1.5, row.action, event, error), row.valid) << row.action;
        if (row.valid)
        {
            EXPECT_EQ (event.kind, row.kind) << row.action;
            EXPECT_EQ (event.seconds, 1.5);
        }
        else
        {
            EXPECT_FALSE (error.empty()) << row.action;
        }
    }

    kxrender::Event event;
    std::string error;
    // A preset's name is the whole rest of the action, spaces included, and needs no quotes.
    ASSERT_TRUE (kxrender::parseEvent (0.0, "preset Sweet Clean", event, error));
    EXPECT_EQ (event.name, "Sweet Clean");
    // The numbers are from, to, duration and rate, in that order. They all differ, so two swapped
    // fields would show.
    ASSERT_TRUE (kxrender::parseEvent (0.0, "step Amp-Master -2 4.5 0.5 10", event, error));
    EXPECT_EQ (event.name, "Amp-Master");
    EXPECT_EQ (event.from, -2.0);
    EXPECT_EQ (event.to, 4.5);
    EXPECT_EQ (event.duration, 0.5);
    EXPECT_EQ (event.rate, 10.0);
}

// The JUCE initialiser is declared before the processor, so it is constructed first and destroyed
// last, and the processor lives wholly within it. GoogleTest builds a new fixture for each test,
// so no parameter or load record carries over.
struct EventPlayerTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    MorvaneAudioProcessor processor;

    // Builds the events through parseEvent, so the player tests use the same syntax as the table
    // above. A refused action fails the test but does not stop it; its event is still added, which
    // keeps the list as long as the input.
    std::vector<kxrender::Event> events (std::initializer_list<std::pair<double, const char*>> list)
    {
        std::vector<kxrender::Event> result;
        for (const auto& [seconds, action] : list)
        {
            kxrender::Event e;
            std::string error;
            EXPECT_TRUE (kxrender::parseEvent (seconds, action, e, error)) << error;
            result.push_back (e);
        }
        return result;
    }
};

TEST_F (EventPlayerTest, StepMovesAtItsRateFromFirstToLastValue)
{
    // From 0 to 3 in 0.1 s at 30 steps a second makes three steps of 1.0, each a thirtieth of a
    // second after the last.
    kxrender::EventPlayer player (processor, events ({ { 1.0, "step Amp-Master 0 3 0.1 30" } }));
    std::string error;
    ASSERT_TRUE (player.check (error)) << error;

    // The value before the event is read rather than assumed, so the test does not depend on the
    // parameter's default.
    const float master = valueOf (processor, "Amp-Master");
    player.beforeBlock (0.99);
    EXPECT_EQ (valueOf (processor, "Amp-Master"), master);
    player.beforeBlock (1.0);
    EXPECT_FLOAT_EQ (valueOf (processor, "Amp-Master"), 0.0f);
    // 0.05 s into the move, 0.05 * 30 = 1.5, so one whole step is done and the value is 1, not the
    // 1.5 of a smooth ramp.
    player.beforeBlock (1.05); // steps at 1.0333 and 1.0667 s
    EXPECT_FLOAT_EQ (valueOf (processor, "Amp-Master"), 1.0f);
    // Well past the end at 1.1 s: the value rests on the last one given and does not run beyond
    // it.
    player.beforeBlock (1.2);
    EXPECT_FLOAT_EQ (valueOf (processor, "Amp-Master"), 3.0f);
}

TEST_F (EventPlayerTest, PresetLoadsBetweenBlocksOrAroundOne)
{
    // Amp-Master is set to 9 before each load, so that the arrival of the preset's own value can
    // be seen.
    kxrender::EventPlayer player (processor, events ({ { 0.0, "set Amp-Master 9" }, { 0.5, "preset Sweet Clean" }, { 1.0, "set Amp-Master 9" }, { 1.5, "preset-spanning Sweet Clean" } }));
    player.beforeBlock (0.0);
    ASSERT_EQ (valueOf (processor, "Amp-Master"), 9.0f);
    // Taking the record clears it, so the peeks that follow report only what happened since.
    processor.presetLoad.take();

    player.beforeBlock (0.5); // the whole load, before the block
    const float presetMaster = valueOf (processor, "Amp-Master");
    EXPECT_NE (presetMaster, 9.0f);
    EXPECT_TRUE (processor.presetLoad.peek().began);
    EXPECT_TRUE (processor.presetLoad.peek().ended);
    EXPECT_FALSE (processor.presetLoad.peek().loading);
    player.afterBlock();

    player.beforeBlock (1.0);
    processor.presetLoad.take();
    player.beforeBlock (1.5); // only the start, before the block
    EXPECT_TRUE (processor.presetLoad.peek().loading);
    EXPECT_FALSE (processor.presetLoad.peek().ended);
    // The load has begun but the parameter still has the 9 set at 1.0 s, so the block in between
    // is played with the old state.
    EXPECT_EQ (valueOf (processor, "Amp-Master"), 9.0f);
    player.afterBlock(); // the state arrives after it
    EXPECT_TRUE (processor.presetLoad.peek().ended);
    EXPECT_FALSE (processor.presetLoad.peek().loading);
    EXPECT_EQ (valueOf (processor, "Amp-Master"), presetMaster);

    processor.presetLoad.take();
    player.beforeBlock (1.6); // the load happened once
    player.afterBlock();
    EXPECT_FALSE (processor.presetLoad.peek().began);
    EXPECT_FALSE (processor.presetLoad.peek().ended);
}

TEST_F (EventPlayerTest, SnapshotSwitchesToTheOtherSnapshotAsALoad)
{
    // The two presets differ in Amp-Channel-Switch, 0 for Sweet Clean and 2 for Mega Metal, so
    // that one parameter tells which snapshot is live.
    ASSERT_TRUE (kxrender::loadPresetByName (processor, "Sweet Clean"));
    ASSERT_TRUE (kxrender::loadPresetIntoSnapshotB (processor, "Mega Metal"));
    // An unknown name is refused and leaves B as it was: the switch at 0.5 s still finds the 2 of
    // Mega Metal there.
    EXPECT_FALSE (kxrender::loadPresetIntoSnapshotB (processor, "No Such Preset"));
    EXPECT_EQ (valueOf (processor, "Amp-Channel-Switch"), 0.0f); // A stays live
    processor.presetLoad.take();

    kxrender::EventPlayer player (processor, events ({ { 0.5, "snapshot B" }, { 0.6, "snapshot B" }, { 0.7, "snapshot A" } }));
    player.beforeBlock (0.5);
    EXPECT_EQ (valueOf (processor, "Amp-Channel-Switch"), 2.0f);
    EXPECT_TRUE (processor.presetLoad.peek().began);
    EXPECT_TRUE (processor.presetLoad.peek().ended);
    processor.presetLoad.take();

    player.beforeBlock (0.6); // B is live already
    EXPECT_FALSE (processor.presetLoad.peek().began);
    player.beforeBlock (0.7);
    EXPECT_EQ (valueOf (processor, "Amp-Channel-Switch"), 0.0f);
    EXPECT_EQ (player.getFailure(), "");
}

// A preset that moves a microphone: the cabinet has built the impulse
// responses of the new position before the next block, whenever its
// building thread would have come to it.
TEST (EventPlayerCabinet, HasThePresetsImpulseResponsesBeforeTheNextBlock)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    // The cabinet builds on its own thread, so the mix is read only after pending builds are done,
    // with up to 60 s allowed for them.
    const auto mixOf = [] (MorvaneAudioProcessor& p)
    {
        EXPECT_TRUE (p.getCabinet().waitForPendingBuilds (60000));
        return p.getCabinet().getLatestMix();
    };

    // The reference: a processor that has had the preset's microphone positions from the start.
    MorvaneAudioProcessor expected;
    ASSERT_TRUE (kxrender::loadPresetByName (expected, "Sweet Clean"));
    kxrender::prepareForRender (expected, "ultra", 48000.0, 256);

    MorvaneAudioProcessor processor;
    ASSERT_TRUE (kxrender::loadPresetByName (processor, "Sweet Clean"));
    // Moved before preparing, so the first impulse responses are built for another position and
    // the preset has to replace them.
    ASSERT_TRUE (kxrender::setParameter (processor, "Speaker-Left-Mic-X-Position", 0.2));
    kxrender::prepareForRender (processor, "ultra", 48000.0, 256);
    // Lets the first build finish, so that the player starts from a complete mix of the moved
    // microphone.
    ASSERT_GT (mixOf (processor).getNumSamples(), 0);

    kxrender::Event event;
    std::string error;
    ASSERT_TRUE (kxrender::parseEvent (0.5, "preset Sweet Clean", event, error));
    kxrender::EventPlayer player (processor, { event });
    player.beforeBlock (0.5);
    EXPECT_EQ (player.getFailure(), "");

    const auto mix = mixOf (processor), wanted = mixOf (expected);
    // The lengths must agree before the loop, which reads both mixes at the same index.
    ASSERT_EQ (mix.getNumSamples(), wanted.getNumSamples());
    float largestDifference = 0.0f;
    for (int i = 0; i < mix.getNumSamples(); ++i)
        largestDifference = std::max (largestDifference, std::abs (mix.getSample (0, i) - wanted.getSample (0, i)));
    EXPECT_LT (largestDifference, 1.0e-6f);
}

TEST_F (EventPlayerTest, SwitchesAndChecks)
{
    // The list is not in order of time: the quality event comes last but is due at 0.1 s, and must
    // take effect there together with the first section event.
    kxrender::EventPlayer player (processor, events ({ { 0.1, "section 2 off" }, { 0.2, "section 2 on" }, { 0.1, "quality ultra" } }));
    std::string error;
    processor.setNonRealtime (true);
    EXPECT_FALSE (player.check (error)); // an offline render has no quality switch
    // Back to real time and normal quality, so that the oversampling choice of 1 seen below is the
    // event's doing.
    processor.setNonRealtime (false);
    processor.setUltraQuality (false);
    processor.applyQualityChoice();
    ASSERT_TRUE (player.check (error)) << error;

    player.beforeBlock (0.1);
    EXPECT_FALSE (processor.isSectionEnabled (2));
    EXPECT_EQ (processor.getOversamplingChoice(), 1);
    player.beforeBlock (0.2);
    EXPECT_TRUE (processor.isSectionEnabled (2));

    // Names of parameters and presets parse as any text; it is check that looks them up, before a
    // block is played.
    EXPECT_FALSE (kxrender::EventPlayer (processor, events ({ { 0.0, "set No-Such-Knob 1" } })).check (error));
    EXPECT_FALSE (kxrender::EventPlayer (processor, events ({ { 0.0, "preset No Such Preset" } })).check (error));
}
