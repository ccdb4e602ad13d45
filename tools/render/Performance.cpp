/*
 * Renders an input through the whole processor block by block while a timed list of events changes
 * its controls. Text actions become events through parseEvent, and EventPlayer expands and sorts
 * them into one timeline. renderPerformance then calls the player before and after each
 * processBlock, so changes fall between blocks on the rendering thread. The processor has to be
 * prepared beforehand, because the render reads its sample rate and latency and the player's check
 * reads its offline flag. After a change of preset or snapshot the player can also hold the render
 * until the cabinet's impulse responses are built.
 */
#include "tools/render/Performance.h"

#include "processor/presets/PluginStateAndPresetManager.h"
#include "tools/stage_render/RenderSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

namespace kxrender
{
namespace
{
    std::vector<std::string> wordsOf (const std::string& text)
    {
        std::istringstream stream (text);
        std::vector<std::string> words;
        for (std::string w; stream >> w;)
            words.push_back (w);
        return words;
    }

    // The rest of the words from index first, joined by single spaces (preset names have blanks).
    std::string joinedFrom (const std::vector<std::string>& words, size_t first)
    {
        std::string joined;
        for (size_t i = first; i < words.size(); ++i)
            joined += (i > first ? " " : "") + words[i];
        return joined;
    }

    // Accepts the same names that loadPresetByName can act on: the two special ones, which it
    // passes to functions of their own, and the factory list. A special name added in one place
    // has to be added in the other, or check() and the load disagree.
    bool presetExists (const std::string& name)
    {
        if (name == "Default Preset" || name == "Reset Everything")
            return true;
        const auto presets = PluginPresets::getInstance();
        for (const auto& category : presets->categoryPresets)
            for (const auto& preset : category)
                if (preset == juce::String (name))
                    return true;
        return false;
    }
} // namespace

bool parseEvent (double seconds, const std::string& action, Event& event, std::string& error)
{
    const auto words = wordsOf (action);
    // Starting from a fresh event keeps nothing of an earlier parse and leaves the rate at its
    // default of 30 when a step gives none.
    event = {};
    event.seconds = seconds;
    // Written as a negated comparison so that NaN is refused too; it would otherwise break the
    // ordering that the timeline's sort relies on.
    if (! (seconds >= 0.0))
        return (error = "an event's time must be 0 seconds or later"), false;
    if (words.empty())
        return (error = "an event needs an action"), false;

    const auto& verb = words[0];
    if (verb == "set" && words.size() == 3 && parseNumber (words[2], event.to))
    {
        event.kind = Event::Kind::set;
        event.name = words[1];
        return true;
    }
    if (verb == "step" && (words.size() == 5 || words.size() == 6) && parseNumber (words[2], event.from) && parseNumber (words[3], event.to)
        && parseNumber (words[4], event.duration) && (words.size() == 5 || parseNumber (words[5], event.rate)))
    {
        // The limits also keep the number of sets within an int: at most 3600 * 48000 =
        // 172,800,000. As above, the negation refuses NaN.
        if (! (event.duration >= 0.0 && event.duration <= 3600.0 && event.rate > 0.0 && event.rate <= 48000.0))
            return (error = "a step lasts 0 to 3600 seconds at a rate above 0 and up to 48000 a second"), false;
        event.kind = Event::Kind::step;
        event.name = words[1];
        return true;
    }
    // The name is not looked up here; EventPlayer::check does that. Runs of blanks in it come out
    // as single spaces.
    if ((verb == "preset" || verb == "preset-spanning") && words.size() >= 2)
    {
        event.kind = verb == "preset" ? Event::Kind::preset : Event::Kind::presetSpanning;
        event.name = joinedFrom (words, 1);
        return true;
    }
    double index = 0.0;
    // The range is tested before the cast to int below, and the floor comparison refuses
    // fractions: 2 passes, 2.5 falls through to the error.
    if (verb == "section" && words.size() == 3 && parseNumber (words[1], index) && index >= 0.0 && index <= 4.0
        && index == std::floor (index) && (words[2] == "on" || words[2] == "off"))
    {
        event.kind = Event::Kind::section;
        event.section = (int) index;
        event.on = words[2] == "on";
        return true;
    }
    if (verb == "snapshot" && words.size() == 2 && (words[1] == "A" || words[1] == "B"))
    {
        event.kind = Event::Kind::snapshot;
        event.on = words[1] == "B";
        return true;
    }
    if (verb == "quality" && words.size() == 2 && (words[1] == "normal" || words[1] == "ultra"))
    {
        event.kind = Event::Kind::quality;
        event.on = words[1] == "ultra";
        return true;
    }
    error = "\"" + action + "\" is none of: set ID VALUE, step ID FROM TO SECONDS [RATE], preset NAME, "
            "preset-spanning NAME, snapshot A|B, section INDEX on|off, quality normal|ultra";
    return false;
}

bool loadPresetByName (MorvaneAudioProcessor& processor, const std::string& name)
{
    auto& manager = processor.getPluginStateManager();
    if (name == "Default Preset")
        return manager.loadDefaultPreset();
    if (name == "Reset Everything")
        return manager.resetEverything();
    return manager.loadFactoryPreset (name);
}

namespace
{
    // As the preset bar's A and B buttons throw it.
    void switchSnapshot (MorvaneAudioProcessor& processor, bool toB) { processor.getPluginStateManager().switchSnapshot (toB); }
} // namespace

bool loadPresetIntoSnapshotB (MorvaneAudioProcessor& processor, const std::string& name)
{
    switchSnapshot (processor, true);
    const bool loaded = loadPresetByName (processor, name);
    // Goes back to A whether or not the load worked, so that an unknown name does not leave B
    // live.
    switchSnapshot (processor, false);
    return loaded;
}

bool setParameter (MorvaneAudioProcessor& processor, const std::string& id, double value)
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr)
        return false;
    // The host interface takes values from 0 to 1, so the value in the parameter's own units is
    // converted first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    return true;
}

//==============================================================================
EventPlayer::EventPlayer (MorvaneAudioProcessor& p, const std::vector<Event>& events) : processor (p)
{
    for (const auto& e : events)
    {
        if (e.kind != Event::Kind::step)
        {
            timeline.push_back (e);
            continue;
        }
        // The first value at the start, the last one at the end (or at once
        // for a step that lasts no time), evenly between.
        const int steps = std::max (1, (int) std::lround (e.duration * e.rate));
        // A step from 0 to 1 over 0.1 s at 30 a second has 3 steps and gives 4 sets: 0, 1/3, 2/3
        // and 1, at 0, 0.033, 0.067 and 0.1 s. With no duration k starts at steps, which is 1, so
        // only the final value is set.
        for (int k = e.duration > 0.0 ? 0 : steps; k <= steps; ++k)
        {
            auto set = e;
            set.kind = Event::Kind::set;
            set.seconds = e.seconds + e.duration * k / steps;
            set.to = e.from + (e.to - e.from) * k / steps;
            timeline.push_back (set);
        }
    }
    // The sort has to be stable: events at the same moment keep the order they were given in, so a
    // set listed after a preset still lands on top of it.
    std::stable_sort (timeline.begin(), timeline.end(), [] (const Event& a, const Event& b) { return a.seconds < b.seconds; });
}

// Run this after prepareForRender, which decides isNonRealtime, and before the render: beforeBlock
// ignores the results of its loads and sets, so a wrong name would pass silently there.
bool EventPlayer::check (std::string& error) const
{
    for (const auto& e : timeline)
    {
        if (e.kind == Event::Kind::set && processor.parameters.getParameter (e.name) == nullptr)
            return (error = "no parameter \"" + e.name + "\""), false;
        if ((e.kind == Event::Kind::preset || e.kind == Event::Kind::presetSpanning) && ! presetExists (e.name))
            return (error = "no factory preset \"" + e.name + "\" (see --list-presets)"), false;
        if (e.kind == Event::Kind::quality && processor.isNonRealtime())
            return (error = "a quality switch needs --quality normal or ultra"), false;
    }
    return true;
}

// An event waits for the first block that starts at or after its time. With blocks of 256 at 48
// kHz, one at 10 ms is taken before the block at 10.67 ms. The position in the timeline only moves
// forward, so a player serves one pass.
void EventPlayer::beforeBlock (double blockStart)
{
    for (; next < timeline.size() && timeline[next].seconds <= blockStart; ++next)
    {
        const auto& e = timeline[next];
        switch (e.kind)
        {
            case Event::Kind::set: setParameter (processor, e.name, e.to); break;
            case Event::Kind::preset:
                loadPresetByName (processor, e.name);
                settleCabinet();
                break;
            case Event::Kind::snapshot:
                // e.on means B, so equality means that the other snapshot is live: A live and B
                // wanted, or the reverse. Otherwise nothing is switched and the cabinet is not
                // settled.
                if (processor.getPluginStateManager().currentSnapshotIsA == e.on)
                {
                    switchSnapshot (processor, e.on);
                    settleCabinet();
                }
                break;
            case Event::Kind::presetSpanning:
                // The load starts now; the state arrives after this block, and
                // the events after it wait for the next one.
                processor.getPluginStateManager().onStateLoadingStart();
                spanningPreset = e.name;
                // The return skips the loop's own increment; without this one the same load would
                // start again before the next block.
                ++next;
                return;
            case Event::Kind::section: processor.setSectionEnabled (e.section, e.on); break;
            case Event::Kind::quality:
                processor.setUltraQuality (e.on);
                processor.applyQualityChoice();
                break;
            case Event::Kind::step: break; // expanded into sets
        }
    }
}

void EventPlayer::afterBlock()
{
    // Counted before the spanning load below, so that a countdown begun by that load does not lose
    // a block at once. With 2 late blocks, a change before block n is waited for after block n +
    // 1, and block n + 2 is the first to follow the wait.
    if (blocksUntilTheCabinet > 0 && --blocksUntilTheCabinet == 0)
        waitForTheCabinet();
    if (spanningPreset.empty())
        return;
    loadPresetByName (processor, spanningPreset);
    spanningPreset.clear();
    settleCabinet();
}

// The cabinet compares its values at the start of its next block and builds
// new impulse responses on its own thread, which an offline render outruns:
// here it compares at once (the render's thread is its audio thread) and the
// render waits for the builds, which the next block then takes.
void EventPlayer::settleCabinet()
{
    if (! waitsForTheCabinet)
        return;
    processor.getCabinet().checkParameters();
    if (cabinetLateBlocks > 0)
        blocksUntilTheCabinet = cabinetLateBlocks;
    else
        waitForTheCabinet();
}

void EventPlayer::waitForTheCabinet()
{
    // A timeout does not stop the render; the first message is kept for getFailure, which the
    // caller has to read afterwards.
    if (! processor.getCabinet().waitForPendingBuilds (60000) && failure.empty())
        failure = "the cabinet did not build its impulse responses within a minute";
}

//==============================================================================
bool setUpChannels (MorvaneAudioProcessor& processor, bool stereoInput)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (stereoInput ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // A refused layout returns before the GUI state and the channel configuration are touched.
    if (! processor.setBusesLayout (layout))
        return false;
    processor.guiState.setProperty ("monoInputMode", false, nullptr);
    processor.updateChannelConfig();
    return true;
}

void prepareForRender (MorvaneAudioProcessor& processor, const std::string& quality, double sampleRate, int block)
{
    // Offline leaves the stored ultra choice alone. Any other text than "offline" or "ultra"
    // counts as normal.
    if (quality != "offline")
        processor.setUltraQuality (quality == "ultra");
    processor.setNonRealtime (quality == "offline");
    processor.applyQualityChoice();
    // prepareToPlay does not itself store the rate that getSampleRate returns; this call does, and
    // renderPerformance computes its times from it.
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.prepareToPlay (sampleRate, block);
}

juce::AudioBuffer<float> renderPerformance (MorvaneAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                            const RenderSettings& settings, EventPlayer* events)
{
    const int latency = settings.keepLatency ? 0 : processor.getLatencySamples();
    const int length = input.getNumSamples();
    const int inputs = std::min (2, input.getNumChannels());
    const double rate = processor.getSampleRate();
    juce::AudioBuffer<float> output (2, length);
    output.clear();
    juce::AudioBuffer<float> block (2, settings.block);
    juce::MidiBuffer midi;
    juce::ScopedNoDenormals noDenormals;

    using Clock = std::chrono::steady_clock;
    // The largest int stands for "not paced", since no block position reaches it.
    const int pacedFrom = settings.pacedFromSeconds < 0.0 ? std::numeric_limits<int>::max() : (int) std::lround (settings.pacedFromSeconds * rate);
    const auto blockTime = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (settings.block / rate));
    Clock::time_point due {};
    bool paced = false;

    // Runs on past the input by the latency to bring out the delayed end. With 1000 samples, a
    // latency of 100 and blocks of 256, the block at 1024 gets only silence but supplies output
    // samples 924 to 999.
    for (int pos = 0; pos < length + latency; pos += settings.block)
    {
        if (pos >= pacedFrom)
        {
            // The device asks for this block one block after the last one;
            // when the machine is already later than that, from now on.
            const auto now = Clock::now();
            due = paced ? std::max (due + blockTime, now) : now;
            paced = true;
            std::this_thread::sleep_until (due);
        }
        if (events != nullptr)
            events->beforeBlock (pos / rate);
        // The processor works in place, so the buffer still holds the last output. Clearing it
        // also pads a short final block with silence.
        block.clear();
        const int available = juce::jlimit (0, settings.block, length - pos);
        for (int ch = 0; ch < inputs; ++ch)
            if (available > 0)
                block.copyFrom (ch, 0, input, ch, pos, available);
        processor.processBlock (block, midi);
        if (events != nullptr)
            events->afterBlock();

        // Output sample pos + i - latency.
        for (int i = 0; i < settings.block; ++i)
        {
            // Negative positions are the latency's lead-in and are dropped, as is whatever the
            // last block holds beyond the input's length.
            const int at = pos + i - latency;
            if (at >= 0 && at < length)
                for (int ch = 0; ch < 2; ++ch)
                    output.setSample (ch, at, block.getSample (ch, i));
        }
    }
    return output;
}

} // namespace kxrender
