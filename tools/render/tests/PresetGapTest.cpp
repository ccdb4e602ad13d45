// How soon a preset change is heard again, played as the program plays it:
// an audio thread paced at the device period, the test's thread loading
// presets and throwing the A/B switch as the message thread does, the cabinet
// building its impulse responses on its own thread (tools/render/PacedSession.h).
// Changes that bring other microphones to the cabinets, from the list and by
// the A/B switch, at several block sizes and both real-time qualities.

#include "processor/presets/PluginStateAndPresetManager.h"
#include "tools/render/PacedSession.h"
#include "tools/render/Performance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr double spacing = 0.7, span = 0.5;

std::unique_ptr<MorvaneAudioProcessor> makeProcessor()
{
    bool channelsSetUp = false;
    auto processor = kxrender::makeStandaloneProcessor (&channelsSetUp);
    EXPECT_TRUE (channelsSetUp);
    return processor;
}

struct Playing
{
    const char* quality;
    int block;
};

void PrintTo (const Playing& p, std::ostream* os) { *os << p.quality << ", blocks of " << p.block; }

struct PresetGap : ::testing::TestWithParam<Playing>
{
    juce::ScopedJuceInitialiser_GUI juceInit;
};
} // namespace

// Each change that brings other microphones (from Hero Lead, whose cabinets
// have other microphones than Sweet Clean's and 80's Rhythm's) is back within
// 3 dB of the new preset alone within 50 ms of the load's end: the amp's
// warm-up and fade-in, not a wait for the cabinet's new impulse responses on
// top of them.  Judged when the audio thread ran with a real-time policy, as
// a device's does (and the cabinet's building thread with it), on a machine
// not loaded beyond twice its processors (other real-time threads could keep
// the building thread waiting there); printed in any case.  A block the audio
// thread begins late gives the building thread more time, never less.
TEST_P (PresetGap, ChangesThatBringOtherMicrophonesAreHeardWithin50Ms)
{
    const auto& how = GetParam();
    auto processor = makeProcessor();
    auto* p = processor.get();
    kxrender::loadPresetByName (*p, "Hero Lead");
    kxrender::prepareForRender (*p, how.quality, rate, how.block);

    const auto load = [p] (std::string name) { return [p, name] { kxrender::loadPresetByName (*p, name); }; };
    const auto snapshot = [p] (bool toB) { return [p, toB] { p->getPluginStateManager().switchSnapshot (toB); }; };
    const std::vector<kxrender::PacedStep> steps {
        { 1.0, load ("Sweet Clean"), "Sweet Clean" },
        { 1.0 + spacing, load ("80's Rhythm"), "80's Rhythm" },
        { 1.0 + 2 * spacing, [p] { kxrender::loadPresetByName (*p, "Hero Lead"); kxrender::loadPresetIntoSnapshotB (*p, "Sweet Clean"); }, {} },
        { 1.0 + 3 * spacing, snapshot (true), "Sweet Clean" },
        { 1.0 + 4 * spacing, snapshot (false), "Hero Lead" },
    };
    const char* const names[] { "the list: Hero Lead -> Sweet Clean", "the list: Sweet Clean -> 80's Rhythm", "", "A/B: Hero Lead -> Sweet Clean",
                                "A/B: Sweet Clean -> Hero Lead" };
    const auto input = kxrender::steadyTone (1.0 + 5 * spacing, rate);
    kxrender::PacedSettings settings;
    settings.block = how.block;
    const auto run = kxrender::playPaced (*p, input, steps, settings);
    double loadAverage[1] {};
    const bool overloaded = getloadavg (loadAverage, 1) == 1 && loadAverage[0] > 2.0 * std::thread::hardware_concurrency();
    const bool judged = run.realtimeAudioThread && ! overloaded;

    auto reference = makeProcessor();
    for (size_t k = 0; k < steps.size(); ++k)
    {
        const auto& timing = run.timings[k];
        if (steps[k].heard.empty())
            continue;
        ASSERT_GE (timing.changeSample, 0) << names[k];
        const int from = timing.loadEndSample, to = std::min (input.getNumSamples(), from + (int) std::lround (span * rate));
        const auto alone = kxrender::renderAlone (*reference, steps[k].heard, how.quality, how.block, input, from, to, (int) std::lround (0.5 * rate));
        const auto ms = kxrender::heardAgainMs (run.output, alone, from, from, rate, span);
        std::printf ("%-6s blocks of %4d, %-40s heard again %5.1f ms after the load's end (the load took %.1f ms, load average %.1f)%s\n", how.quality,
                     how.block, names[k], ms, timing.actionMs, loadAverage[0],
                     run.realtimeAudioThread ? (overloaded ? ", not judged: the machine is overloaded" : "") : ", not judged: the audio thread was not real-time");
        ASSERT_GE (ms, 0.0) << names[k];
        if (judged)
        {
            EXPECT_LE (ms, 50.0) << names[k];
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RealTime, PresetGap,
                          ::testing::Values (Playing { "normal", 32 }, Playing { "normal", 256 }, Playing { "normal", 1024 }, Playing { "ultra", 128 }),
                          [] (const ::testing::TestParamInfo<Playing>& info) { return std::string (info.param.quality) + std::to_string (info.param.block); });
