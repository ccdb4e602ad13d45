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

    The continuous controls (gains, volumes, tone controls, presence and depth
    of every channel, the master) glide to a new value over 50 ms and reach
    the models a millisecond at a time (ControlGlide), so turning them never
    clicks; the switches act at once.

    The stage does not read "Amp-Power": the processor switches the amp on and
    off.  It runs at the oversampled rate it is prepared with.

    A change of channel is crossfaded: the stage holds two pairs of models
    (voices), the one heard and one that takes the new channel.  That one is
    set up for its channel from rest, with its filters settled, runs unheard
    for a few milliseconds so that its state follows the signal, and is then
    crossfaded in, each voice with its own channel's pads and corrections. */
class AmpProcessor : public ParameterConnectedProcessor
{
public:
    explicit AmpProcessor (juce::AudioProcessorValueTreeState& state);

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    /** Both models back at rest (their controls kept) and the bright filter cleared. */
    void reset() override;

    void connectParameters() override;
    void pushAllParameters() override;
    void updateChangedParameters() override;

    /** The selected channel, 0..2 (Channel 1 clean, 2 and 3 the drive channels). */
    int getSelectedChannel() const noexcept;

    /** The left (0) or right (1) model of the selected channel, for tests and tools. */
    kx::amp::QRTMorvane100& getModel (int side) noexcept;

    /** True while a change of channel is being crossfaded. */
    bool isChangingChannel() const noexcept { return incoming >= 0; }

    /** Warm-up and crossfade of a channel change, in seconds. */
    static constexpr double channelWarmUpSeconds = 0.02, channelFadeSeconds = 0.03;
    const StageFilter::Coefficients& getBrightFilterCoefficients() const noexcept { return brightFilter.getCoefficients(); }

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

    /** Two models (left, right) that play one channel. */
    struct Voice
    {
        std::array<std::unique_ptr<kx::amp::QRTMorvane100>, 2> models;
        int channel = 0;
    };

    void sendToModels (int index, float value);
    void sendToVoice (Voice& voice, int index, float value);
    void sendSelectedChannelEntries (Voice& voice, int c, bool toRight);
    void applyChannelConstantsByChannel();
    void sendVoicingEntries (Voice& voice, int first, int last);
    void startChannelChange (int c);
    Voice* voiceOf (int c) noexcept;
    void designBrightFilter (float brightSwitch);
    void designBrightFilterFromSettings();
    void runSide (int side, float* samples, int numSamples) noexcept;
    void runVoice (int v, juce::dsp::AudioBlock<float> block) noexcept;
    void applyChannelCorrections (juce::dsp::AudioBlock<float> block, int c) noexcept;
    void processPiece (juce::dsp::AudioBlock<float> block) noexcept;
    void jumpGlidesToLiveValues();
    bool anyGliding() const noexcept;
    void sendGlidingControls (int numSamples);
    void sendGain (int channel);
    void followCleanGainGlide();
    void sendVolume (int channel);

    std::array<Voice, 2> voices;
    int heard = 0, incoming = -1, runningVoice = 0;
    int warmUpLeft = 0;
    float channelMix = 0.0f; // 0 = the heard voice, 1 = the incoming one
    juce::AudioBuffer<float> incomingBuffer;
    std::vector<double> leftBuffer, rightBuffer;

    // Per channel (index 0..2 = Channel 1..3).
    std::array<ConnectedParameter, 3> feed, bright, presence, depth, gain, volume, tube;
    std::array<std::array<ConnectedParameter, 3>, 3> tone; // [channel][bass, middle, treble]
    ConnectedParameter channel1LoEq, channel2M45, channel3M45, master, channelSwitch;

    // Where the continuous controls stand on their way to the models, in the
    // parameters' own units (the gain compensation in dB).
    std::array<ControlGlide, 3> gainGlide, volumeGlide, presenceGlide, depthGlide;
    std::array<std::array<ControlGlide, 3>, 3> toneGlide;
    ControlGlide masterGlide;
    std::array<ControlGlide, 2> compensationGlide; // Channel 1, Channel 2
    // Channel 1's gain along its pot's travel: the knob's glide carried
    // through the pot's two-segment taper would change speed 4.9-fold at the
    // taper's knee, which is heard as a click.
    ControlGlide cleanGainTravelGlide;
    int pieceLength = 1 << 20; // until prepared, a block is one piece

    std::array<VoicingEntry, numVoicingEntries> voicing;
    std::array<float, 3> postGainDb { 0.0f, 0.0f, 0.0f };
    std::array<float, 3> previousPostGainDb { 0.0f, 0.0f, 0.0f };
    std::array<float, 2> previousCompensationDb { 0.0f, 0.0f }; // Channel 1, Channel 2

    float brightQ = 0.5f, brightHz = 5500.0f, brightGainDb = 6.0f;
    double sampleRate = 44100.0;
    StageFilter brightFilter;
};
