#pragma once

// A performance: the whole processor rendering an input while controls move
// at given times, as a player moves them (the editor sends 30 values a second
// while a knob turns) or a host jumps them.  Shared by the render tool and the
// tests that listen for clicks.
//
// Event actions (one string of words):
//   set ID VALUE                     a parameter, in its own units
//   step ID FROM TO SECONDS [RATE]   a parameter moved from FROM to TO over
//                                    SECONDS in RATE steps a second (default 30)
//   preset NAME                      a preset load that completes between two blocks
//   preset-spanning NAME             a preset load that starts before a block and
//                                    completes after it
//   snapshot A|B                     the A/B switch to that snapshot, as the preset
//                                    bar's buttons throw it (nothing when it is live)
//   section INDEX on|off             a section switch (0 stomp, 1 amp, 2 cabinet,
//                                    3 EQ, 4 effects)
//   quality normal|ultra             the quality switch (renders that are not offline)
// NAME is a factory preset, "Default Preset" or "Reset Everything".
//
// After every change of state (a preset, a snapshot) the render waits until
// the cabinet has built the new impulse responses, so that the next block
// starts with them as a player's would a moment later: what a render plays
// does not depend on how busy the machine is.  A render in real time (blocks
// paced as a device paces them, RenderSettings) lets the cabinet build on its
// own thread instead, as the program does.

#include "processor/MorvaneAudioProcessor.h"

#include <string>
#include <vector>

namespace kxrender
{
struct Event
{
    enum class Kind
    {
        set,
        step,
        preset,
        presetSpanning,
        section,
        quality,
        snapshot
    };

    double seconds = 0.0;
    Kind kind = Kind::set;
    std::string name; // parameter ID or preset name
    double from = 0.0, to = 0.0, duration = 0.0, rate = 30.0;
    int section = 0;
    bool on = false; // section on, ultra quality, or snapshot B
};

/** Parses an action given at a time; false with a message in error when it is not one. */
bool parseEvent (double seconds, const std::string& action, Event& event, std::string& error);

/** Loads a factory preset, "Default Preset" or "Reset Everything"; false when there is none by that name. */
bool loadPresetByName (MorvaneAudioProcessor& processor, const std::string& name);

/** Loads a factory preset (as loadPresetByName) into snapshot B and leaves A
    live as it was; false when there is none by that name. */
bool loadPresetIntoSnapshotB (MorvaneAudioProcessor& processor, const std::string& name);

/** Sets a parameter in its own units as an editor control would; false when there is none by that ID. */
bool setParameter (MorvaneAudioProcessor& processor, const std::string& id, double value);

/** Plays events against a processor at block boundaries: everything due at or
    before a block's start happens before that block. */
class EventPlayer
{
public:
    EventPlayer (MorvaneAudioProcessor& processor, const std::vector<Event>& events);

    /** False: after a preset or a snapshot the next blocks run while the
        cabinet builds its impulse responses on its own thread, as in the
        program (for a render in real time). */
    void setWaitsForTheCabinet (bool shouldWait) noexcept { waitsForTheCabinet = shouldWait; }

    /** When waiting for the cabinet: the wait comes this many blocks after
        the block in which a preset or a snapshot is taken, so that its
        impulse responses reach the processor that many blocks late (as on a
        machine that builds them in that time), unless the building thread is
        quicker than the blocks. */
    void setCabinetLateByBlocks (int blocks) noexcept { cabinetLateBlocks = blocks; }

    /** False with a message when an event names no parameter or preset, or
        switches quality in an offline render. */
    bool check (std::string& error) const;

    void beforeBlock (double blockStartSeconds);
    void afterBlock();

    /** Empty, or what went wrong while the events played (a cabinet that
        did not build its impulse responses in time). */
    const std::string& getFailure() const noexcept { return failure; }

private:
    /** The cabinet takes the state's values and builds its impulse responses now
        (or cabinetLateBlocks later). */
    void settleCabinet();
    void waitForTheCabinet();

    MorvaneAudioProcessor& processor;
    std::vector<Event> timeline; // steps expanded into sets, in time order
    size_t next = 0;
    std::string spanningPreset;
    std::string failure;
    bool waitsForTheCabinet = true;
    int cabinetLateBlocks = 0;
    int blocksUntilTheCabinet = 0; // counts down to the late wait for the cabinet
};

struct RenderSettings
{
    int block = 256;
    bool keepLatency = false;
    /** From this time of the input on (seconds), every block waits for the
        moment a device at the processor's rate would hand it over, as the
        program's audio thread runs; negative: the blocks run as fast as the
        machine renders them.  A block that comes late moves the later ones
        with it (the schedule stretches) instead of being caught up. */
    double pacedFromSeconds = -1.0;
};

/** Sets the processor up as the standalone program runs it: one input
    widened to two outputs for a mono input, two inputs in stereo otherwise.
    False when the processor refuses the layout. */
bool setUpChannels (MorvaneAudioProcessor& processor, bool stereoInput);

/** Sets the quality ("offline", "ultra" or "normal") and prepares the processor. */
void prepareForRender (MorvaneAudioProcessor& processor, const std::string& quality, double sampleRate, int block);

/** Renders the input block by block (with the events when given) into a
    stereo buffer of the input's length; the reported latency is removed from
    the start unless it is kept. */
juce::AudioBuffer<float> renderPerformance (MorvaneAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                            const RenderSettings& settings, EventPlayer* events);

} // namespace kxrender
