#pragma once

#include "dsp/amp/QRTMorvane100.h"
#include "dsp/stages/base/ParameterConnectedProcessor.h"
#include "dsp/stages/base/StageFilter.h"

#include <array>
#include <memory>
#include <vector>

/** The amplifier head in the chain: two amp models (left, right) fed from the
    35 amp parameters of the tree, with what the model itself does not do
    around it: a fixed voicing of the model's hidden controls, a bright
    peaking filter for Channel 1, and per-channel level corrections (input
    pads, feedback-switch and tube trims, gain compensation ramps, output
    pads, and a polarity inversion on Channel 3).

    The stage holds two voices, each a pair of models with the settings it
    plays: its setup (the channel and that channel's switches) and where its
    continuous controls stand.  One is heard.  When the setup wanted changes
    (the channel, or a switch of the selected channel: a bright, low-EQ, M45,
    feed or tube switch), or the selected channel's gain jumps, the other
    voice takes it: it is set up from rest (at the operating point of its
    controls, its filters settled), runs unheard for a few milliseconds so
    that its state follows the signal, and is then crossfaded in, each voice
    with its own pads and corrections.  The voice being left keeps the
    settings it was playing with until it is faded out; only the live voice
    (the one of the setup wanted, the incoming one after a jump) takes changes.
    A jump of the input's level is a change of voice too (takeInputJump),
    each voice fed its own level until the new one is heard.

    The continuous controls (gains, volumes, tone controls, presence, depth,
    the master) glide to a new value over 50 ms and reach the models a
    millisecond at a time (ControlGlide), so turning them never clicks.  A
    gain that jumps (gainJumpShare) changes voice instead: the circuit
    following it in 50 ms would swell while its bias catches up with the new
    drive, or nearly fall silent while a stage driven hard recovers.

    The stage does not read "Amp-Power": the processor switches the amp on and
    off.  It runs at the oversampled rate it is prepared with. */
class AmpProcessor : public ParameterConnectedProcessor
{
public:
    explicit AmpProcessor (juce::AudioProcessorValueTreeState& state);

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    /** Both voices back at rest (their controls kept), their bright filters
        cleared, and a change of voice in progress ended on the voice wanted. */
    void reset() override;

    /** Every value of the tree at once, for a moment when the stage is not
        heard (the processor's output is silent around a state load).  When
        the heard voice plays the setup wanted (the channel and its switches)
        it keeps its state and its controls jump to their values (on silent
        input it stands at rest on them).  Otherwise both voices take the
        setup wanted and stand at rest on it (the circuit at the operating
        point of its controls, the filters settled), and a change of voice
        under way is dropped: true is returned, and the stage wants
        voiceWarmUpSeconds of signal before it is heard.  Either way the next
        block plays the new values throughout, instead of changing voice to
        them while heard. */
    bool takeValuesAtOnce();

    void connectParameters() override;
    void pushAllParameters() override;
    void updateChangedParameters() override;

    /** Written by the processor before every block: true when the block's
        input is silent (below 2^-23).  On such blocks the amp keeps running
        until it has come to rest (its output below restLevel for restSeconds,
        nothing gliding or changing voice) and then holds still, running
        nothing, until sound or a change comes: so the note after a silence
        starts from where the amp idles, as after a quiet noise floor. */
    bool inputSilent = false;
    static constexpr float restLevel = 1.0e-6f;
    static constexpr double restSeconds = 0.05;

    /** True while the amp holds still on silent input. */
    bool isHolding() const noexcept { return holding; }

    /** The selected channel, 0..2 (Channel 1 clean, 2 and 3 the drive channels). */
    int getSelectedChannel() const noexcept;

    /** The left (0) or right (1) model that plays the selected channel, for tests and tools. */
    kx::amp::QRTMorvane100& getModel (int side) noexcept;

    /** True while a change of voice (channel or switch) is being crossfaded. */
    bool isChangingVoice() const noexcept { return incoming >= 0; }

    /** A jump of the level at the stage's input (the processor's input
        volume): from the next block on, the input glides evenly in dB to
        `ratio` times its level over glideSeconds.  The stage takes it as a
        change of voice: the heard voice goes on at the level it had, the
        other starts from rest at the new level, each fed its own level while
        the input glides (the glide divided out), and once the input has
        arrived the new voice is crossfaded in over inputJumpFadeSeconds, the
        louder of the two moving in decibels.  Followed by the glide itself,
        the circuit would swell while its bias catches up with the louder
        drive, or dip while it recovers from it, for about 100 ms.  False,
        and nothing changes, while the stage cannot take it (a change of voice
        under way, or holding still on silence): the input then reaches the
        voice heard as it glides. */
    bool takeInputJump (float ratio, double glideSeconds);

    /** True from takeInputJump until the voice of the new level is heard alone. */
    bool isTakingInputJump() const noexcept { return inputJump; }

    /** Ends an input jump at once on the voice of the new level, for a stage
        no longer run (switched off, or another quality heard). */
    void endInputJump() noexcept;

    /** The crossfade of an input jump: longer than a change of setup's, as
        the two voices may lie 30 dB apart (see kxdsp::crossfadeLouderInDecibels). */
    static constexpr double inputJumpFadeSeconds = 0.1;

    /** Warm-up and crossfade of a change of voice, in seconds. */
    static constexpr double voiceWarmUpSeconds = 0.02, voiceFadeSeconds = 0.03;

    /** A change of the selected channel's gain by at least this share of its
        range at once (a jump, which no turn of the knob makes) is taken as a
        change of voice; a smaller one glides. */
    static constexpr float gainJumpShare = 0.2f;

    /** The bright filter for Channel 1's switch as it stands (b0 b1 b2 a0 a1 a2),
        redesigned whenever the switch changes, whichever channel plays; a voice
        set up for Channel 1 takes it. */
    const StageFilter::Design& getBrightFilterDesign() const noexcept { return brightDesign; }

    struct VoicingEntry
    {
        int modelIndex;
        float value;
    };
    static constexpr int numVoicingEntries = 21;
    const std::array<VoicingEntry, numVoicingEntries>& getVoicing() const noexcept { return voicing; }

protected:
    /** Runs one side's model of the voice being run in place on n samples (n may be 0). */
    virtual void runModel (int side, double* samples, int numSamples) noexcept;

private:
    enum
    {
        bass,
        middle,
        treble
    };

    /** What a voice plays: its channel and that channel's switches (0..1 values). */
    struct Setup
    {
        int channel = 0;
        float bright = 0.5f;    // Channel 1: the stage's bright filter; 2 and 3: the model's bright capacitor
        float loEqOrM45 = 0.0f; // Channel 1's low-EQ switch, or the M45 switch of Channel 2 or 3
        float feed = 0.0f, tube = 0.0f;

        bool operator== (const Setup& other) const noexcept
        {
            return channel == other.channel && bright == other.bright && loEqOrM45 == other.loEqOrM45 && feed == other.feed && tube == other.tube;
        }
    };

    /** Where the continuous controls of a voice's channel stand on their way
        to its models, in the parameters' own units (the compensation in dB). */
    struct Controls
    {
        ControlGlide gain, volume, presence, depth, master;
        std::array<ControlGlide, 3> tone;
        // The level correction that follows the gain, gliding in dB beside it:
        // following the gliding gain through its steep law it would dip within
        // a millisecond.
        ControlGlide compensation;
        // Channel 1's gain along its pot's travel: the knob's glide carried
        // through the pot's two-segment taper would change speed 4.9-fold at
        // the taper's knee, which is heard as a click.
        ControlGlide cleanGainTravel;
    };

    /** Two models (left, right) that play one setup, with what they play it with. */
    struct Voice
    {
        std::array<std::unique_ptr<kx::amp::QRTMorvane100>, 2> models;
        Setup setup;
        Controls controls;
        StageFilter brightFilter;
        float previousCompensationDb = 0.0f;
    };

    Setup wantedSetup() const noexcept;
    Voice* liveVoice() noexcept;
    bool gainJumps (const Voice& voice) const noexcept;
    bool anyGliding() noexcept;
    void startVoice (int v, const Setup& setup);
    void sendAllEntries (Voice& voice);
    void sendVoicingEntries (Voice& voice);
    void applyChannelConstantsByChannel();
    void moveControlsToLiveValues (Voice& voice, bool atOnce);
    void sendGlidingControls (Voice& voice, int numSamples);
    void sendGain (Voice& voice);
    void sendVolume (Voice& voice);
    void designBrightFilter (float brightSwitch);
    void designBrightFilterFromSettings();
    void runSide (int side, float* samples, int numSamples) noexcept;
    void runVoice (int v, juce::dsp::AudioBlock<float> block) noexcept;
    void applyCorrections (Voice& voice, juce::dsp::AudioBlock<float> block) noexcept;
    void processPiece (juce::dsp::AudioBlock<float> block) noexcept;
    void feedEachVoiceItsLevel (juce::dsp::AudioBlock<float> heardInput, juce::dsp::AudioBlock<float> incomingInput) noexcept;
    void followRest (juce::dsp::AudioBlock<float> block) noexcept;
    void comeToRest() noexcept;
    void restAtVoicing();

    std::array<Voice, 2> voices;
    int heard = 0, incoming = -1, runningVoice = 0;
    // An input jump under way: the input's level as it glides, relative to
    // the heard voice's level, and the incoming voice's level relative to that.
    bool inputJump = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> arrivingLevel { 1.0f };
    float jumpRatio = 1.0f;
    int warmUpLeft = 0;
    float channelMix = 0.0f; // 0 = the heard voice, 1 = the incoming one
    juce::AudioBuffer<float> incomingBuffer;
    std::vector<double> leftBuffer, rightBuffer;

    // Samples run in a row on silent input with the output below restLevel, and
    // how many make the amp at rest.
    int quietSamples = 0, restSamples = 0;
    bool holding = false;

    // Per channel (index 0..2 = Channel 1..3).
    std::array<ConnectedParameter, 3> feed, bright, presence, depth, gain, volume, tube;
    std::array<std::array<ConnectedParameter, 3>, 3> tone; // [channel][bass, middle, treble]
    ConnectedParameter channel1LoEq, channel2M45, channel3M45, master, channelSwitch;
    int pieceLength = 1 << 20; // until prepared, a block is one piece

    std::array<VoicingEntry, numVoicingEntries> voicing;
    std::array<float, 3> postGainDb { 0.0f, 0.0f, 0.0f };
    std::array<float, 3> previousPostGainDb { 0.0f, 0.0f, 0.0f };

    float brightQ = 0.5f, brightHz = 5500.0f, brightGainDb = 6.0f;
    StageFilter::Design brightDesign {};
    double sampleRate = 44100.0;
};
