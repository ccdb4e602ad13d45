// How soon a preset change is heard again, in real time: the processor plays
// a steady tone as the standalone program plays it (an audio thread
// paced at the device period, the calling thread as the message thread that
// loads presets and throws the A/B switch, the cabinet building its impulse
// responses on its own thread), while the message thread goes through every
// factory preset from the list, then switches between A/B snapshots of pairs
// of presets, one change every 0.7 s.  Each change is judged against the new
// preset alone on the same tone (tools/render/PacedSession.h): the time from
// the change until the output is back within 3 dB of it.
//
// Arguments: device block (32 .. 1024 samples at 48 kHz), quality (0 normal,
// 1 ultra), busy loops on as many threads (6: a loaded machine).
//
// Counters, in milliseconds from the first block that saw the change:
//   same_med, same_max   changes that keep both cabinets' microphones
//   mics_med, mics_max   changes that bring other microphones
//   ab_max, list_max     the A/B switch and the preset list alone
//   from_end_max         the worst from the first block after the load ended
// late_blocks counts blocks the audio thread began a period late, rt whether
// it ran with a real-time policy, load the machine's load average.  With
// KX_PRESET_CHANGE_DETAILS=1 every change is printed.

#include "processor/presets/PluginPresets.h"
#include "processor/presets/PluginStateAndPresetManager.h"
#include "tools/render/PacedSession.h"
#include "tools/render/Performance.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
constexpr double rate = 48000.0;
constexpr double spacing = 0.7, span = 0.6, preRoll = 0.5;

std::vector<std::string> listedPresets()
{
    std::vector<std::string> names;
    for (const auto& category : PluginPresets::getInstance()->categoryPresets)
        for (const auto& name : category)
            names.push_back (name.toStdString());
    names.push_back ("Default Preset");
    names.push_back ("Reset Everything");
    return names;
}

const std::pair<const char*, const char*> snapshotPairs[] {
    { "Hero Lead", "Sweet Clean" },   { "Metal Solo", "Clean Swag" },  { "Mega Metal", "Sweet Clean" },
    { "80's Rhythm", "Great Rock" }, { "Sweet Clean", "80's Rhythm" }, { "Crunch Lead", "Rock Rhythm" },
};

struct Heard
{
    std::string what;
    bool otherMicrophones, abSwitch;
    double fromChangeMs, fromLoadEndMs, loadMs;
};

void BM_PresetChangeHeard (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const std::string quality = state.range (1) != 0 ? "ultra" : "normal";
    const int spinning = (int) state.range (2);
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const bool details = std::getenv ("KX_PRESET_CHANGE_DETAILS") != nullptr;

    std::vector<Heard> heard;
    kxrender::PacedRun run;
    for (auto _ : state)
    {
        auto processor = kxrender::makeStandaloneProcessor();
        const auto presets = listedPresets();
        kxrender::loadPresetByName (*processor, presets.back());
        kxrender::prepareForRender (*processor, quality, rate, block);

        std::vector<kxrender::PacedStep> steps;
        std::vector<std::string> what, liveAfter;
        double t = 1.0;
        auto* p = processor.get();
        for (const auto& name : presets)
        {
            steps.push_back ({ t, [p, name] { kxrender::loadPresetByName (*p, name); }, name });
            what.push_back ("list -> " + name);
            liveAfter.push_back (name);
            t += spacing;
        }
        for (const auto& [a, b] : snapshotPairs)
        {
            steps.push_back ({ t, [p, a = std::string (a), b = std::string (b)]
                               {
                                   kxrender::loadPresetByName (*p, a);
                                   kxrender::loadPresetIntoSnapshotB (*p, b);
                               },
                               {} });
            what.push_back ({});
            liveAfter.push_back (a);
            steps.push_back ({ t + spacing, [p] { p->getPluginStateManager().switchSnapshot (true); }, b });
            what.push_back (std::string ("A/B ") + a + " -> " + b);
            liveAfter.push_back (b);
            steps.push_back ({ t + 2 * spacing, [p] { p->getPluginStateManager().switchSnapshot (false); }, a });
            what.push_back (std::string ("A/B ") + b + " -> " + a);
            liveAfter.push_back (a);
            t += 3 * spacing;
        }

        const auto input = kxrender::steadyTone (t + 0.5, rate);
        kxrender::PacedSettings settings;
        settings.block = block;
        settings.spinningThreads = spinning;
        run = kxrender::playPaced (*processor, input, steps, settings);

        auto reference = kxrender::makeStandaloneProcessor();
        std::map<std::string, std::pair<float, float>> microphones;
        const auto microphonesOf = [&] (const std::string& name)
        {
            if (microphones.count (name) == 0)
            {
                kxrender::loadPresetByName (*reference, name);
                microphones[name] = { reference->parameters.getRawParameterValue ("Speaker-Left-Microphone")->load(),
                                      reference->parameters.getRawParameterValue ("Speaker-Right-Microphone")->load() };
            }
            return microphones[name];
        };
        std::string live = presets.back();
        for (size_t k = 0; k < steps.size(); ++k)
        {
            const auto& timing = run.timings[k];
            const auto before = live;
            live = liveAfter[k];
            if (steps[k].heard.empty() || timing.changeSample < 0)
                continue;
            const int from = timing.changeSample, to = std::min (input.getNumSamples(), from + (int) std::lround (span * rate));
            const auto alone = kxrender::renderAlone (*reference, steps[k].heard, quality, block, input, from, to, (int) std::lround (preRoll * rate));
            const double fromChange = kxrender::heardAgainMs (run.output, alone, from, from, rate, span);
            const double fromEnd = kxrender::heardAgainMs (run.output, alone, from, timing.loadEndSample, rate, span - (timing.loadEndSample - from) / rate);
            if (fromChange < 0.0)
                continue;
            heard.push_back ({ what[k], microphonesOf (before) != microphonesOf (live), what[k].rfind ("A/B", 0) == 0, fromChange, fromEnd,
                               timing.actionMs });
        }
    }

    const auto collect = [&] (auto keep, bool fromEnd = false)
    {
        std::vector<double> v;
        for (const auto& h : heard)
            if (keep (h))
                v.push_back (fromEnd ? h.fromLoadEndMs : h.fromChangeMs);
        std::sort (v.begin(), v.end());
        return v;
    };
    const auto median = [] (const std::vector<double>& v) { return v.empty() ? -1.0 : v[v.size() / 2]; };
    const auto largest = [] (const std::vector<double>& v) { return v.empty() ? -1.0 : v.back(); };
    const auto same = collect ([] (const Heard& h) { return ! h.otherMicrophones; });
    const auto mics = collect ([] (const Heard& h) { return h.otherMicrophones; });
    state.counters["same_med"] = median (same);
    state.counters["same_max"] = largest (same);
    state.counters["mics_med"] = median (mics);
    state.counters["mics_max"] = largest (mics);
    state.counters["ab_max"] = largest (collect ([] (const Heard& h) { return h.abSwitch; }));
    state.counters["list_max"] = largest (collect ([] (const Heard& h) { return ! h.abSwitch; }));
    state.counters["from_end_max"] = largest (collect ([] (const Heard&) { return true; }, true));
    state.counters["late_blocks"] = run.lateBlocks;
    state.counters["rt"] = run.realtimeAudioThread ? 1 : 0;
    double load[1] {};
    getloadavg (load, 1);
    state.counters["load"] = load[0];
    state.SetLabel (quality + ", blocks of " + std::to_string (block) + (spinning > 0 ? ", " + std::to_string (spinning) + " busy threads" : ""));

    if (details)
    {
        for (const auto& h : heard)
            std::printf ("%-8s %4d %-44s %s  heard again %6.1f ms after the change, %6.1f ms after the load's end (the load took %4.1f ms)\n",
                         quality.c_str(), block, h.what.c_str(), h.otherMicrophones ? "other mics" : "same mics ", h.fromChangeMs, h.fromLoadEndMs,
                         h.loadMs);
    }
}
} // namespace

BENCHMARK (BM_PresetChangeHeard)
    ->ArgsProduct ({ { 32, 64, 128, 256, 512, 1024 }, { 0, 1 }, { 0, 6 } })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);

BENCHMARK_MAIN();
