// Switches heard while the sound runs: a preset load, the amp channel, the
// quality, a section and the speaker dynamics, each judged on a held tone by
// the largest sample-to-sample step against the steady one and by the level
// once the switch is over against the level it settles at.

#include "processor/presets/PluginStateAndPresetManager.h"
#include "processor/tests/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <atomic>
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

struct SwitchTest : ProcessorFixture
{
    struct Figures
    {
        float stepDb;       // largest step after the switch over the steady largest step
        float worstLevelDb; // the 10 ms level furthest from the settled one, from 20 ms after the switch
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
            const auto out = runBlock ([this] (int, int s) { return sine (s, toneHz, rate, toneAmplitude); }, 1);
            for (int i = 0; i < out.getNumSamples(); ++i)
                output.push_back (out.getSample (0, i));
        }
    }

    static float largestStep (const std::vector<float>& y, size_t from, size_t to)
    {
        float step = 0.0f;
        for (size_t i = from + 1; i < to; ++i)
            step = std::max (step, std::abs (y[i] - y[i - 1]));
        return step;
    }

    static float rmsDb (const std::vector<float>& y, size_t from, size_t length)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + length; ++i)
            sum += (double) y[i] * y[i];
        return (float) (10.0 * std::log10 (sum / (double) length + 1e-30));
    }

    /** Plays the tone, switches between two blocks, plays on; `transition` is
        how long the switch itself takes (its crossfade) in seconds. */
    Figures measure (const std::function<void()>& doSwitch, double transition)
    {
        run (0.6);
        const auto switchAt = output.size();
        doSwitch();
        run (1.2);

        const auto ms = [] (double m) { return (size_t) (m * rate / 1000.0); };
        const auto steady = std::max (largestStep (output, switchAt - ms (200), switchAt), largestStep (output, output.size() - ms (200), output.size()));
        const auto worst = largestStep (output, switchAt - 1, switchAt + ms (600));

        const auto settledFrom = output.size() - ms (300);
        const auto settled = rmsDb (output, settledFrom, ms (300) / window * window);
        const auto firstWindow = switchAt + ms (transition * 1000.0 + 20.0);
        float worstLevel = 0.0f;
        for (auto w = firstWindow; w + window <= settledFrom; w += window)
        {
            const auto deviation = rmsDb (output, w, window) - settled;
            if (std::abs (deviation) > std::abs (worstLevel))
                worstLevel = deviation;
        }
        return { 20.0f * std::log10 (worst / steady), worstLevel };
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

    void expectClean (const Figures& f, const juce::String& what)
    {
        if (std::getenv ("KX_SWITCH_FIGURES") != nullptr)
            std::printf ("%-32s step %+6.1f dB above steady, level from 20 ms after %+5.2f dB\n", what.toRawUTF8(), f.stepDb, f.worstLevelDb);
        EXPECT_LT (f.stepDb, 6.0f) << what << ": the largest step after the switch against the steady one";
        EXPECT_LT (std::abs (f.worstLevelDb), 0.5f) << what << ": the level from 20 ms after the switch against the settled one";
    }

    float toneAmplitude = 0.1f;
    std::vector<float> output;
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
        output.clear();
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
    ASSERT_GT (std::abs (output.back()) + std::abs (output[output.size() - 60]), 0.0f) << "the tone plays before the loads";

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

namespace
{
struct TimedSwitch
{
    const char* name;
    std::function<void (SwitchTest&)> setUp, doSwitch;
    double transition; // how long the switch's own crossfade takes, in seconds
};

void expectEachClean (SwitchTest& t, std::initializer_list<TimedSwitch> cases)
{
    for (const auto& c : cases)
    {
        t.processor = ProcessorFixture::makeProcessor();
        t.output.clear();
        t.samplesRun = 0;
        withoutEffects (*t.processor);
        c.setUp (t);
        t.start();
        t.expectClean (t.measure ([&] { c.doSwitch (t); }, c.transition), c.name);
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
} // namespace

// The incoming quality's stage set is heard only once it runs settled, and
// then crossfaded: the level does not move at all.
TEST_F (SwitchTest, QualitySwitchCrossfadesTheStageSets)
{
    expectEachClean (*this, { { "quality normal -> ultra", quality (false), quality (true), 0.0 },
                              { "quality ultra -> normal", quality (true), quality (false), 0.0 } });
}

// Section and speaker-dynamics switches fade over 50 ms; those that change the
// latency glide the alignment delay instead of fading it out and in again.
TEST_F (SwitchTest, SectionAndSpeakerDynamicsSwitchesFade)
{
    const auto section = [] (int index, bool on) { return [=] (SwitchTest& t) { t.processor->setSectionEnabled (index, on); }; };
    const auto nothing = [] (SwitchTest&) {};
    expectEachClean (*this, { { "EQ section off", nothing, section (3, false), 0.05 },
                              { "amp section off", nothing, section (1, false), 0.05 },
                              { "ZOLT on", setTo ("ZOLT-Enable", 0.0f), setTo ("ZOLT-Enable", 1.0f), 0.05 },
                              { "ZOLT off", setTo ("ZOLT-Enable", 1.0f), setTo ("ZOLT-Enable", 0.0f), 0.05 } });
}

// The new channel runs unheard for 20 ms from the circuit's rest with its
// filters settled, then the two channels crossfade over 30 ms: no glitch, and
// the new channel comes in at the level it keeps.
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
    expectEachClean (*this, { { "channel 1 -> 2", sweetClean (0), setTo ("Amp-Channel-Switch", 1.0f), 0.05 },
                              { "channel 2 -> 1", sweetClean (1), setTo ("Amp-Channel-Switch", 0.0f), 0.05 },
                              { "channel 1 -> 3", sweetClean (0), setTo ("Amp-Channel-Switch", 2.0f), 0.05 },
                              { "channel 3 -> 2", sweetClean (2), setTo ("Amp-Channel-Switch", 1.0f), 0.05 } });
}
