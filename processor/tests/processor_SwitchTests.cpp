// Switches heard while the sound runs: a preset load, an A/B snapshot switch,
// the amp channel, the quality, the sections, the stages' own switches and
// the delay's ping-pong, each judged on a held tone by the largest
// sample-to-sample step against the steady one, by the worst 10 ms harmonic
// residual (what a click leaves), by the 10 ms level while the switch fades
// against the levels on either side, and by the level once the switch is
// over against the level it settles at.

#include "processor/presets/PluginStateAndPresetManager.h"
#include "processor/tests/ProcessorTestSupport.h"
#include "tests/support/analysis/HarmonicResidual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using kxtest::ProcessorFixture;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
// 200 Hz: a 10 ms window holds whole periods of the tone and its harmonics.
constexpr double toneHz = 200.0;
constexpr int window = 480;

void set (MorvaneAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Effects off: their tails would still be building up when the level is compared.
void withoutEffects (MorvaneAudioProcessor& p)
{
    set (p, "Delay-On", 0.0f);
    set (p, "Reverb-On", 0.0f);
}

size_t ms (double m) { return (size_t) (m * rate / 1000.0); }

struct SwitchTest : ProcessorFixture
{
    struct Figures
    {
        float stepDb;       // largest step after the switch over the steady largest step
        float worstLevelDb; // the 10 ms level furthest from the settled one, from 20 ms after the switch
        float residualDb;   // the worst 10 ms harmonic residual from 105 ms before the switch to 595 ms after
        // The 10 ms level from the switch until 20 ms after its transition:
        float lowestDb;              // lowest, against the quieter side (before the switch, or settled after it)
        float lowestAgainstLouderDb; // the same against the louder side
        float highestDb;             // highest, against the louder side
        // When the two sides lie 3 dB or more apart: how long the 5 ms level
        // takes from 10 % to 90 % of its way (in dB) from one side to the other.
        float transitionMs;
        // How far the output departs from the sound before the switch (the
        // same sample one period earlier) in the first 19 ms, against its peak.
        float firstMsChangeDb;
    };

    void start (float amplitude = 0.1f)
    {
        toneAmplitude = amplitude;
        setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
        prepare (rate, blockSize);
    }

    void run (double seconds)
    {
        const auto blocks = (int) std::ceil (seconds * rate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            const auto out = runBlock ([this] (int, int s) { return sine (s, toneHz, rate, toneAmplitude); }, 2);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    output[(size_t) ch].push_back (out.getSample (ch, i));
        }
    }

    static float largestStep (const std::vector<float>& y, size_t from, size_t to)
    {
        float step = 0.0f;
        for (size_t i = from + 1; i < to; ++i)
            step = std::max (step, std::abs (y[i] - y[i - 1]));
        return step;
    }

    // Both output channels' mean power over [from, from + length), in dB.
    float levelDb (size_t from, size_t length) const
    {
        double sum = 0.0;
        for (const auto& y : output)
            for (size_t i = from; i < from + length; ++i)
                sum += (double) y[i] * y[i];
        return (float) (10.0 * std::log10 (sum / (double) (2 * length) + 1e-30));
    }

    /** Plays the tone for `before` seconds, switches between two blocks, plays
        on; `transition` is how long the switch itself takes (its fades) in seconds. */
    Figures measure (const std::function<void()>& doSwitch, double transition, double before = 0.6)
    {
        run (before);
        const auto switchAt = output[0].size();
        doSwitch();
        run (1.2);
        const auto end = output[0].size();

        Figures f {};
        float worstStepRatio = 0.0f, largestChange = 0.0f, peak = 0.0f;
        f.residualDb = -300.0f;
        const auto period = (size_t) (rate / toneHz);
        for (const auto& y : output)
        {
            const auto steady = std::max (largestStep (y, switchAt - ms (200), switchAt), largestStep (y, end - ms (200), end));
            worstStepRatio = std::max (worstStepRatio, largestStep (y, switchAt - 1, switchAt + ms (600)) / steady);

            kxtest::HarmonicResidualSettings settings;
            settings.fundamentalHz = toneHz;
            // The switch falls in the middle of a window.
            const auto residual = kxtest::measureHarmonicResidual (y.data() + switchAt - ms (105), (int) ms (700), rate, settings);
            f.residualDb = std::max (f.residualDb, (float) residual.worstDb);

            for (auto i = switchAt; i < switchAt + ms (19); ++i)
            {
                largestChange = std::max (largestChange, std::abs (y[i] - y[i - period]));
                peak = std::max (peak, std::abs (y[i]));
            }
        }
        f.stepDb = 20.0f * std::log10 (worstStepRatio);
        f.firstMsChangeDb = 20.0f * std::log10 (largestChange / peak + 1.0e-12f);

        const auto settledFrom = end - ms (300);
        const auto settled = levelDb (settledFrom, ms (300) / window * window);
        const auto firstWindow = switchAt + ms (transition * 1000.0 + 20.0);
        for (auto w = firstWindow; w + window <= settledFrom; w += window)
        {
            const auto deviation = levelDb (w, window) - settled;
            if (std::abs (deviation) > std::abs (f.worstLevelDb))
                f.worstLevelDb = deviation;
        }

        const auto levelBefore = levelDb (switchAt - ms (100), ms (100));
        float lowest = 1000.0f, highest = -1000.0f;
        for (auto w = switchAt; w + window <= firstWindow; w += ms (1))
        {
            lowest = std::min (lowest, levelDb (w, window));
            highest = std::max (highest, levelDb (w, window));
        }
        f.lowestDb = lowest - std::min (levelBefore, settled);
        f.lowestAgainstLouderDb = lowest - std::max (levelBefore, settled);
        f.highestDb = highest - std::max (levelBefore, settled);

        f.transitionMs = std::nanf ("");
        if (const auto way = settled - levelBefore; std::abs (way) >= 3.0f)
        {
            // 5 ms windows ending t ms after the switch.
            int from10 = -1000, from90 = -1000;
            for (int t = 0; t < (int) (transition * 1000.0) + 100 && from90 < -999; ++t)
            {
                const auto part = (levelDb (switchAt + ms (t) - ms (5), ms (5)) - levelBefore) / way;
                if (from10 < -999 && part >= 0.1f)
                    from10 = t;
                if (part >= 0.9f)
                    from90 = t;
            }
            f.transitionMs = (float) (from90 - from10);
        }
        return f;
    }

    /** A preset block written by a twin processor after `change`. */
    static juce::MemoryBlock presetWith (const std::function<void (MorvaneAudioProcessor&)>& change)
    {
        auto twin = makeProcessor();
        change (*twin);
        juce::MemoryBlock block;
        twin->getPluginStateManager().getState (block, false);
        return block;
    }

    void loadPreset (const juce::MemoryBlock& block)
    {
        juce::String name ("Switch test");
        processor->getPluginStateManager().setState (block.getData(), block.getSize(), false, name);
    }

    static bool printFigures() { return std::getenv ("KX_SWITCH_FIGURES") != nullptr; }

    void expectClean (const Figures& f, const juce::String& what)
    {
        if (printFigures())
            std::printf ("%-32s step %+6.1f dB above steady, level from 20 ms after %+5.2f dB\n", what.toRawUTF8(), f.stepDb, f.worstLevelDb);
        EXPECT_LT (f.stepDb, 6.0f) << what << ": the largest step after the switch against the steady one";
        EXPECT_LT (std::abs (f.worstLevelDb), 0.5f) << what << ": the level from 20 ms after the switch against the settled one";
    }

    /** A switch that crossfades two sounds: no click (step, residual), the
        level moves between the two sides without dipping below the quieter
        or rising above the louder by more than 1 dB, and where the sides
        differ it takes its time (10 ms at least from 10 % to 90 % of the way).
        With `unheardFirst` the old sound also goes on unchanged for the
        first 19 ms while the new one warms up unheard. */
    void expectSmoothFade (const Figures& f, const juce::String& what, float worstResidualDb, bool unheardFirst = false)
    {
        if (printFigures())
            std::printf ("%-26s step %+5.1f dB, residual %6.1f dB, during the fade lowest %+6.2f dB (against the louder side %+6.2f dB), "
                         "highest %+5.2f dB, 10-90 %% in %4.0f ms, first 19 ms %+6.1f dB\n",
                         what.toRawUTF8(), f.stepDb, f.residualDb, f.lowestDb, f.lowestAgainstLouderDb, f.highestDb, f.transitionMs,
                         f.firstMsChangeDb);
        EXPECT_LT (f.stepDb, 6.0f) << what << ": the largest step after the switch against the steady one";
        EXPECT_LT (f.residualDb, worstResidualDb) << what << ": the worst 10 ms harmonic residual around the switch";
        EXPECT_GT (f.lowestDb, -1.0f) << what << ": the 10 ms level while the switch fades against the quieter side";
        EXPECT_LT (f.highestDb, 1.0f) << what << ": the 10 ms level while the switch fades against the louder side";
        if (! std::isnan (f.transitionMs))
        {
            EXPECT_GE (f.transitionMs, 10.0f) << what << ": the time the level takes from one side to the other";
        }
        if (unheardFirst)
        {
            EXPECT_LT (f.firstMsChangeDb, -40.0f) << what << ": the sound in the first 19 ms after the switch against the sound before";
        }
        EXPECT_LT (std::abs (f.worstLevelDb), 0.5f) << what << ": the level from 20 ms after the switch against the settled one";
    }

    float toneAmplitude = 0.1f;
    std::array<std::vector<float>, 2> output;
};
} // namespace


// A load that begins and ends while no block runs (as when the message thread
// loads between two device callbacks) and one whose start is seen by a block:
// both fade the old output out before the new state is heard, and fade it in.
TEST_F (SwitchTest, PresetLoadFadesOutBeforeTheNewStateIsHeard)
{
    const auto preset = presetWith ([] (MorvaneAudioProcessor& p)
                                    {
                                        withoutEffects (p);
                                        set (p, "Channel-1-Volume", 3.0f);
                                        set (p, "Channel-1-Treble", 6.0f);
                                    });
    for (const bool spanning : { false, true })
    {
        processor = makeProcessor();
        output = {};
        samplesRun = 0;
        withoutEffects (*processor);
        start();
        const auto f = measure ([&]
                                {
                                    if (spanning)
                                    {
                                        processor->getPluginStateManager().onStateLoadingStart();
                                        run (1.0 / 187.5); // one block sees the load begin
                                    }
                                    loadPreset (preset);
                                },
                                0.0);
        expectClean (f, spanning ? "a load spanning a block" : "a load between two blocks");
    }
}

// Presets stepped through faster than the blocks run, loaded on a thread of
// their own while another thread runs the blocks: the end of one load and the
// start of the next fall between the same two blocks.  Each load is held open
// over a few blocks (as a load that spans blocks is), and every block that
// runs wholly inside one, after the block that fades out, is silent: no load
// is heard while it changes the state.
TEST_F (SwitchTest, PresetsSteppedFasterThanABlockAreEachFadedOut)
{
    const juce::MemoryBlock presets[] = { presetWith ([] (MorvaneAudioProcessor& p) { set (p, "Channel-2-Volume", 3.0f); }),
                                          presetWith ([] (MorvaneAudioProcessor& p) { set (p, "Channel-2-Volume", 7.0f); }) };
    start();
    run (0.3);
    ASSERT_GT (levelDb (output[0].size() - ms (10), ms (10)), -60.0f) << "the tone plays before the loads";

    constexpr int loads = 40;
    std::atomic<int> insideLoad { 0 }, blocksRun { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::pair<int, bool>> blocks; // the load a block ran wholly inside (0: none), and whether it was silent
    std::thread audio ([&]
                       {
                           while (! stop.load())
                           {
                               const auto before = insideLoad.load();
                               const auto out = runBlock ([] (int, int s) { return sine (s, toneHz, rate, 0.1f); }, 1);
                               const auto after = insideLoad.load();
                               blocks.emplace_back (before == after ? before : 0, out.getMagnitude (0, out.getNumSamples()) == 0.0f);
                               ++blocksRun;
                           }
                       });

    auto& manager = processor->getPluginStateManager();
    for (int k = 1; k <= loads; ++k)
    {
        manager.onStateLoadingStart();
        insideLoad = k;
        for (const auto first = blocksRun.load(); blocksRun.load() < first + 3;)
            std::this_thread::yield();
        insideLoad = 0;
        loadPreset (presets[k % 2]); // ends this load; the next one begins at once
    }
    stop = true;
    audio.join();

    int loud = 0;
    std::vector<int> seen (loads + 1, 0);
    for (const auto& [load, silent] : blocks)
        if (load > 0 && seen[(size_t) load]++ > 0 && ! silent)
            ++loud;
    EXPECT_EQ (loud, 0) << "blocks that played while a load changed the state, of " << blocks.size();
}

// An A/B switch between snapshots of two presets on the same amp channel, with
// their effects, and between a snapshot with the amp turned up and the output
// turned down and the same preset as saved, is faded as a preset load is: the
// old snapshot goes down to silence before the new one comes up (no 10 ms as
// loud as either stays within 6 dB of the quieter snapshot), with no step,
// and no 10 ms is louder than the louder snapshot.  Switched value by value,
// the turned-up amp would glide back down behind an output already turned up.
TEST_F (SwitchTest, SnapshotSwitchIsFadedAsAPresetLoad)
{
    struct Pair
    {
        const char *from, *to;
        std::vector<std::pair<const char*, float>> changedFrom {};
    };
    const Pair pairs[] = { { "Clean Swag", "Real Sparkle" },
                           { "Real Sparkle", "Clean Swag" },
                           { "Great Rock", "Rock Rhythm" },
                           { "Metal Rhythm", "Mega Metal" },
                           { "Sweet Clean", "Sweet Clean", { { "Channel-1-Gain", 11.0f }, { "Channel-1-Volume", 10.0f }, { "Output-Volume", -12.0f } } } };
    for (const auto& pair : pairs)
    {
        processor = makeProcessor();
        output = {};
        samplesRun = 0;
        auto& manager = processor->getPluginStateManager();
        manager.loadFactoryPreset (pair.to);
        manager.switchSnapshot (true); // A keeps `to`, B goes live
        manager.loadFactoryPreset (pair.from);
        for (const auto& [id, value] : pair.changedFrom)
            set (*processor, id, value);
        start();
        const auto f = measure ([&] { manager.switchSnapshot (false); }, 0.5);
        const auto what = juce::String ("A/B ") + pair.from + (pair.changedFrom.empty() ? "" : " turned up") + " -> " + pair.to;
        if (printFigures())
            std::printf ("%-32s step %+5.1f dB above steady, 10 ms level against the quieter snapshot at the lowest %+6.1f dB, "
                         "against the louder at the highest %+5.2f dB\n",
                         what.toRawUTF8(), f.stepDb, f.lowestDb, f.highestDb);
        EXPECT_LT (f.stepDb, 6.0f) << what << ": the largest step after the switch against the steady one";
        EXPECT_LT (f.lowestDb, -6.0f) << what << ": the lowest 10 ms level after the switch against the quieter snapshot";
        EXPECT_LT (f.highestDb, 1.0f) << what << ": the highest 10 ms level against the louder snapshot";
    }
}

// The section switches each snapshot keeps change inside the switch's load:
// they stand where the entered snapshot has them from its first block, and
// the stages they gate do not fade while it fades in.
TEST_F (SwitchTest, SnapshotSwitchLandsItsSectionSwitchesUnderItsLoad)
{
    auto& manager = processor->getPluginStateManager();
    for (const bool b : { true, false })
    {
        manager.switchSnapshot (b);
        withoutEffects (*processor);
        set (*processor, "OVD1-On", 1.0f);
        processor->setSectionEnabled (0, ! b); // B: the pedals off
    }
    ASSERT_TRUE (processor->isSectionEnabled (0));
    start();
    run (0.3);
    ASSERT_EQ (processor->getFadeStates().do808, 1.0f);

    manager.switchSnapshot (true);
    EXPECT_FALSE (processor->isSectionEnabled (0));
    run (1.0 / 187.5); // one block
    EXPECT_EQ (processor->getFadeStates().do808, 0.0f) << "the VAZ-1 fading out while the entered snapshot comes in";
}

namespace
{
struct TimedSwitch
{
    const char* name;
    std::function<void (SwitchTest&)> setUp, doSwitch;
    double transition;           // how long the switch's own crossfade takes, in seconds
    float worstResidualDb = 0.0f; // for a switch judged by expectSmoothFade
    bool unheardFirst = false;
};

void expectEach (SwitchTest& t, std::initializer_list<TimedSwitch> cases, bool smoothFade)
{
    for (const auto& c : cases)
    {
        t.processor = ProcessorFixture::makeProcessor();
        t.output = {};
        t.samplesRun = 0;
        withoutEffects (*t.processor);
        c.setUp (t);
        t.start();
        const auto f = t.measure ([&] { c.doSwitch (t); }, c.transition);
        if (smoothFade)
            t.expectSmoothFade (f, c.name, c.worstResidualDb, c.unheardFirst);
        else
            t.expectClean (f, c.name);
    }
}

std::function<void (SwitchTest&)> quality (bool ultra)
{
    return [ultra] (SwitchTest& t)
    {
        t.processor->setUltraQuality (ultra);
        t.processor->applyQualityChoice();
    };
}

std::function<void (SwitchTest&)> setTo (const char* id, float value)
{
    return [=] (SwitchTest& t) { t.setParameter (id, value); };
}

std::function<void (SwitchTest&)> section (int index, bool on)
{
    return [=] (SwitchTest& t) { t.processor->setSectionEnabled (index, on); };
}

std::function<void (SwitchTest&)> preset (const char* name)
{
    return [=] (SwitchTest& t)
    {
        t.processor->getPluginStateManager().loadFactoryPreset (name);
        withoutEffects (*t.processor);
    };
}

std::function<void (SwitchTest&)> both (std::function<void (SwitchTest&)> a, std::function<void (SwitchTest&)> b)
{
    return [=] (SwitchTest& t)
    {
        a (t);
        b (t);
    };
}

const auto nothing = [] (SwitchTest&) {};
} // namespace

// The incoming quality's stage set is heard only once it runs settled, and
// then crossfaded: the level does not move at all.
TEST_F (SwitchTest, QualitySwitchCrossfadesTheStageSets)
{
    expectEach (*this,
                { { "quality normal -> ultra", quality (false), quality (true), 0.0 }, { "quality ultra -> normal", quality (true), quality (false), 0.0 } },
                false);
}

// Every section and stage switch crossfades the stage's output with its input
// over 50 ms (at ultra quality, the quality of these tests, the oversampled
// pedals and amp too): a stage near unity keeps the level through the fade.
// Those that change the latency glide the alignment delay instead of fading
// it out and in.  Each residual limit lies between what the fade leaves and
// what the same switch leaves without its fade.
TEST_F (SwitchTest, StageSwitchesFadeWithoutADip)
{
    // An EQ that lifts the tone by about 1.3 dB and turns its phase.
    const auto shapedEQ = [] (SwitchTest& t)
    {
        t.setParameter ("EQ-On", 1.0f);
        t.setParameter ("EQ-125-Hz", 9.0f);
        t.setParameter ("EQ-500-Hz", -9.0f);
    };
    expectEach (*this,
                { { "EQ section off", shapedEQ, section (3, false), 0.05, -22.0f },
                  { "EQ section on", both (shapedEQ, section (3, false)), section (3, true), 0.05, -22.0f },
                  { "ZOLT on", setTo ("ZOLT-Enable", 0.0f), setTo ("ZOLT-Enable", 1.0f), 0.05, -16.0f },
                  { "ZOLT off", setTo ("ZOLT-Enable", 1.0f), setTo ("ZOLT-Enable", 0.0f), 0.05, -38.0f },
                  { "VAZ-1 on", nothing, setTo ("OVD1-On", 1.0f), 0.05, -16.0f },
                  { "Saffrel Sky off", setTo ("Saffrel-Sky-On", 1.0f), setTo ("Saffrel-Sky-On", 0.0f), 0.05, -16.0f } },
                true);
}

// The amp's output and its input lie 9 dB apart on the default preset, and on
// "Sweet Clean" the two are about as loud: the amp switches move the level
// from one to the other without a gulp between them.
TEST_F (SwitchTest, AmpSwitchesFadeWithoutAGulp)
{
    expectEach (*this,
                { { "amp section off", nothing, section (1, false), 0.05, -14.0f },
                  // Switched on, the amp settles from its prepared state for a while longer.
                  { "amp section on", section (1, false), section (1, true), 0.1, -11.0f },
                  { "Amp Power off", nothing, setTo ("Amp-Power", 0.0f), 0.05, -14.0f },
                  { "Amp Power on", setTo ("Amp-Power", 0.0f), setTo ("Amp-Power", 1.0f), 0.1, -11.0f },
                  { "Amp Power off, Sweet Clean", preset ("Sweet Clean"), setTo ("Amp-Power", 0.0f), 0.05, -22.0f } },
                true);
}

// The effects: a delay and a reverb that sound, switched off alone or as a
// section.
TEST_F (SwitchTest, EffectSwitchesFadeWithoutADip)
{
    const auto effects = [] (bool delayOn, bool reverbOn)
    {
        return [=] (SwitchTest& t)
        {
            t.setParameter ("Delay-On", delayOn ? 1.0f : 0.0f);
            t.setParameter ("Reverb-On", reverbOn ? 1.0f : 0.0f);
        };
    };
    expectEach (*this,
                { { "effects section off", effects (true, true), section (4, false), 0.05, -28.0f },
                  { "reverb off", effects (false, true), setTo ("Reverb-On", 0.0f), 0.05, -36.0f },
                  { "delay off", effects (true, false), setTo ("Delay-On", 0.0f), 0.05, -30.0f } },
                true);
}

// The new channel runs unheard for 20 ms from the circuit's rest with its
// filters settled (the old one goes on unchanged meanwhile), then the two
// channels crossfade over 30 ms: no glitch, and the new channel comes in at
// the level it keeps.
TEST_F (SwitchTest, AmpChannelSwitchCrossfadesToTheSettledChannel)
{
    const auto sweetClean = [] (float channel)
    {
        return [=] (SwitchTest& t)
        {
            t.processor->getPluginStateManager().loadFactoryPreset ("Sweet Clean");
            withoutEffects (*t.processor);
            t.setParameter ("Amp-Channel-Switch", channel);
        };
    };
    expectEach (*this,
                { { "channel 1 -> 2", sweetClean (0), setTo ("Amp-Channel-Switch", 1.0f), 0.05, -8.0f, true },
                  { "channel 2 -> 1", sweetClean (1), setTo ("Amp-Channel-Switch", 0.0f), 0.05, -8.0f, true },
                  { "channel 1 -> 3", sweetClean (0), setTo ("Amp-Channel-Switch", 2.0f), 0.05, -8.0f, true },
                  { "channel 3 -> 2", sweetClean (2), setTo ("Amp-Channel-Switch", 1.0f), 0.05, -27.0f, true } },
                true);
}

// Ping-pong switched while the echoes of a held tone sound: the input moves over
// to the other pair of lines while the old pair's repeats ring out; nothing is cut.
TEST_F (SwitchTest, PingPongSwitchedWhileEchoesSoundKeepsTheRepeats)
{
    for (const bool toPingPong : { true, false })
    {
        processor = makeProcessor();
        output = {};
        samplesRun = 0;
        set (*processor, "Reverb-On", 0.0f);
        set (*processor, "Delay-On", 1.0f);
        set (*processor, "Delay-Time", 200.0f);
        set (*processor, "Delay-Feedback", 60.0f);
        set (*processor, "Delay-Ping-Pong", toPingPong ? 0.0f : 1.0f);
        start();
        const auto f = measure ([&] { setParameter ("Delay-Ping-Pong", toPingPong ? 1.0f : 0.0f); }, 0.05, 1.5);
        const juce::String what = toPingPong ? "ping-pong on" : "ping-pong off";
        if (printFigures())
            std::printf ("%-32s step %+5.1f dB, residual %6.1f dB\n", what.toRawUTF8(), f.stepDb, f.residualDb);
        EXPECT_LT (f.stepDb, 6.0f) << what << ": the largest step after the switch against the steady one";
        EXPECT_LT (f.residualDb, -30.0f) << what << ": the worst 10 ms harmonic residual around the switch";
    }
}
