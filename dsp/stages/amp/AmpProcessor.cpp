#include "dsp/stages/amp/AmpProcessor.h"

#include "dsp/amp/AmpComponentValues.h"
#include "dsp/amp/AmpLaws.h"
#include "dsp/kit/Crossfade.h"

#include <cmath>
#include <utility>

using namespace kx::amp;

namespace
{
// Level corrections around the model (dB values as gains).
constexpr float minus3Db = 0.70794576f, minus2Db = 0.7943282f;
constexpr float feedOffTrim = 1.1885022f; // +1.5 dB while the feedback switch is off
constexpr float brightOneTrim = 0.84139514f, brightTwoTrim = 0.8912509f; // -1.5 dB, -1 dB
constexpr float minus2_3Db = 0.76736146f, minus3_2Db = 0.69183093f;
constexpr float channel2Lift = 1.0592537f, channel3Lift = 1.0447202f; // +0.5 dB, +0.38 dB
constexpr std::array<float, 3> el34TrimDb { -4.8f, -3.0f, -5.8f };
constexpr std::array<float, 3> sixL6TrimDb { 1.0f, 1.0f, 0.0f };

// Hidden controls the stage keeps at fixed values.
constexpr float loadModel = 0.3f, cleanBright = 0.5f;

// Entries of the voicing table that follow the channel (17 "ModM45" and 21
// "ModBiasEL34 "), and those rewritten with them (18 to 20).
constexpr int modM45Entry = 16, modBright = 17, modFeedback = 18, modBias6L6 = 19, modBiasEL34Entry = 20;
constexpr std::array<float, 3> modM45ByChannel { 0.65f, 0.4f, 0.65f };
constexpr std::array<float, 3> modBiasEL34ByChannel { 0.8f, 0.45f, 0.6f };

const char* const channelIds[3] = { "Channel-1-", "Channel-2-", "Channel-3-" };

// Model entries of each channel's gain and volume, and of the tone controls
// (Channel 1's own; Channels 2 and 3 share the drive tone stack).
constexpr int gainEntries[3] = { pCleanGain, pDrive1Gain, pDrive2Gain };

/** Channel 1's gain as the model takes it, from the knob's normalised position. */
float cleanGainModelValue (float normalised) noexcept { return 0.95f * normalised + 0.05f; }

/** The volume of Channel 2 or 3 as the model takes it. */
float driveVolumeModelValue (float normalised) noexcept { return std::pow (normalised, 0.75f); }

/** Where the model's pot stands (its two-segment taper) for a model value, and back. */
float cleanGainTravel (float modelValue) noexcept { return kx::amp::potTaper (modelValue, kx::amp::parts::cleanGainTaper); }
float cleanGainFromTravel (float travel) noexcept
{
    constexpr float a = kx::amp::parts::cleanGainTaper;
    return travel <= a ? travel / (a + a) : (travel - a) / (2.0f * (1.0f - a)) + 0.5f;
}
constexpr int volumeEntries[3] = { pCleanVolume, pDrive1Volume, pDrive2Volume };
constexpr int cleanToneEntries[3] = { pCleanBass, pCleanMid, pCleanTreble };
constexpr int driveToneEntries[3] = { pDriveBass, pDriveMid, pDriveTreble };

// The level correction that follows a channel's gain (range 1..11), in dB:
// Channel 1 +7 dB at gain 1 falling to 0 dB at gain 11, Channel 2 about
// +1.43 dB at gain 1 and 0 dB from gain 3.5 up, Channel 3 none.
float gainCompensationDb (int channel, float g) noexcept
{
    if (channel == 0)
    {
        const float x = juce::jlimit (0.0f, 1.0f, (g - 1.0f) / 10.0f);
        const float root = x > 0.0f ? std::exp (std::log (x) / 6.0f) : 0.0f;
        return 7.0f - 7.0f * root;
    }
    return channel == 1 ? juce::jlimit (0.0f, 2.0f, 2.0f * (1.0f - g / 3.5f)) : 0.0f;
}
} // namespace

AmpProcessor::AmpProcessor (juce::AudioProcessorValueTreeState& state)
    : ParameterConnectedProcessor (state),
      voicing { { { pMasterSelect, 0.0f },
                  { pClModLowEqOff1, 0.5f },
                  { pClModLowEqOn1, 0.5f },
                  { pMaster2, 0.5f },
                  { pModGain1, 0.7f },
                  { pModTreble1, 0.6f },
                  { pModHiMids1, 0.55f },
                  { pModLoMids1, 0.4f },
                  { pModLows1, 0.6f },
                  { pD1ModGain1, 0.4f },
                  { pD1ModTreble1, 0.5f },
                  { pD1ModHiMids1, 0.5f },
                  { pD1ModLoMids1, 0.5f },
                  { pD1ModLows1, 0.55f },
                  { pClModTreble1, 0.5f },
                  { pClModHiMids1, 0.5f },
                  { pModM45, 0.4f },
                  { pModBright, 0.5f },
                  { pModFeedback, 0.7f },
                  { pModBias6L6, 0.7f },
                  { pModBiasEL34, 0.45f } } }
{
    for (auto& voice : voices)
        for (auto& model : voice.models)
            model = std::make_unique<QRTMorvane100> (44100.0f);
    connectParameters();
    for (auto& voice : voices)
    {
        voice.setup = wantedSetup();
        moveControlsToLiveValues (voice, true);
        for (auto& model : voice.models)
        {
            model->setParameter (pChannel, 1.0f);
            model->setParameter (pLoadModel, loadModel);
            model->setParameter (pCleanBright, cleanBright);
        }
    }
}

void AmpProcessor::connectParameters()
{
    for (int c = 0; c < 3; ++c)
    {
        const juce::String prefix = channelIds[c];
        connect (feed[(size_t) c], prefix + "Feed-Switch");
        connect (bright[(size_t) c], prefix + "Bright-Switch");
        connect (presence[(size_t) c], prefix + "Presence");
        connect (depth[(size_t) c], prefix + "Depth");
        connect (gain[(size_t) c], prefix + "Gain");
        connect (volume[(size_t) c], prefix + "Volume");
        connect (tube[(size_t) c], prefix + "Tube-Model");
        connect (tone[(size_t) c][bass], prefix + "Bass");
        connect (tone[(size_t) c][middle], prefix + "Middle");
        connect (tone[(size_t) c][treble], prefix + "Treble");
    }
    connect (channel1LoEq, "Channel-1-Lo-EQ-Switch");
    connect (channel2M45, "Channel-2-M45-Switch");
    connect (channel3M45, "Channel-3-M45-Switch");
    connect (master, "Amp-Master");
    connect (channelSwitch, "Amp-Channel-Switch");
}

int AmpProcessor::getSelectedChannel() const noexcept
{
    return juce::jlimit (0, 2, (int) std::lround (cachedInRange (channelSwitch)));
}

AmpProcessor::Setup AmpProcessor::wantedSetup() const noexcept
{
    const int c = getSelectedChannel();
    const auto i = (size_t) c;
    const auto& loEqOrM45 = c == 0 ? channel1LoEq : (c == 1 ? channel2M45 : channel3M45);
    return { c, cachedNormalised (bright[i]), cachedNormalised (loEqOrM45), cachedNormalised (feed[i]), cachedNormalised (tube[i]) };
}

// The voice that plays the setup wanted: the one that takes changes (the
// incoming one when both play it: a jump of the gain).  While a change of
// voice is crossfaded to a setup that is no longer wanted, none.
AmpProcessor::Voice* AmpProcessor::liveVoice() noexcept
{
    const auto wanted = wantedSetup();
    if (incoming >= 0 && voices[(size_t) incoming].setup == wanted)
        return &voices[(size_t) incoming];
    if (! inputJump && voices[(size_t) heard].setup == wanted)
        return &voices[(size_t) heard];
    return nullptr;
}

QRTMorvane100& AmpProcessor::getModel (int side) noexcept
{
    auto* voice = liveVoice();
    if (voice == nullptr)
        voice = &voices[(size_t) (incoming >= 0 && voices[(size_t) incoming].setup.channel == getSelectedChannel() ? incoming : heard)];
    return *voice->models[side == 0 ? 0 : 1];
}

void AmpProcessor::reset()
{
    for (auto& voice : voices)
    {
        for (auto& model : voice.models)
            model->reset();
        voice.brightFilter.reset();
    }
    // A change of voice in progress ends on the voice wanted.
    if (incoming >= 0 && voices[(size_t) incoming].setup == wantedSetup())
        heard = incoming;
    incoming = -1;
    channelMix = 0.0f;
    inputJump = false;
    comeToRest();
}

// The models are at rest: silent input may be held at once.
void AmpProcessor::comeToRest() noexcept
{
    quietSamples = restSamples;
}

void AmpProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    for (auto& voice : voices)
    {
        for (auto& model : voice.models)
        {
            model->setParameter (pLoadModel, loadModel);
            model->setParameter (pCleanBright, cleanBright);
            model->prepare ((float) sampleRate);
        }
        voice.brightFilter.reset();
        voice.brightFilter.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });
    }
    leftBuffer.assign (spec.maximumBlockSize, 0.0);
    rightBuffer.assign (spec.maximumBlockSize, 0.0);
    incomingBuffer.setSize (2, (int) spec.maximumBlockSize);
    designBrightFilterFromSettings();

    pieceLength = ControlGlide::pieceSamples (sampleRate);
    restSamples = (int) std::lround (restSeconds * sampleRate);
    for (auto& voice : voices)
    {
        auto& k = voice.controls;
        for (auto* glide : { &k.gain, &k.volume, &k.presence, &k.depth, &k.master, &k.compensation, &k.cleanGainTravel })
            glide->prepare (sampleRate);
        for (auto& glide : k.tone)
            glide.prepare (sampleRate);
    }

    pushAllParameters();

    // Every voice voiced for the channel, and at rest on its controls: a
    // freshly started amp idles where it would after a long silence.
    restAtVoicing();
}

bool AmpProcessor::takeValuesAtOnce()
{
    const auto played = voices[(size_t) heard].setup;
    const bool changingVoice = incoming >= 0;
    pushAllParameters();
    if (voices[(size_t) heard].setup == played && ! changingVoice)
    {
        // On silence the amp would wait for the next note where the old
        // controls left it (held, or drifting there slower than it comes to
        // rest): it waits at the rest of the new ones.
        if (inputSilent)
            restAtVoicing();
        return false;
    }

    voices[(size_t) heard].brightFilter.reset();
    restAtVoicing();
    return true;
}

void AmpProcessor::restAtVoicing()
{
    // Only the voice heard: the other is voiced and reset from rest by
    // startVoice when it comes in.
    applyChannelConstantsByChannel();
    auto& voice = voices[(size_t) heard];
    sendVoicingEntries (voice);
    for (auto& model : voice.models)
        model->reset();
    comeToRest();
}

void AmpProcessor::pushAllParameters()
{
    // Every record refreshed from the tree, every control at its value at
    // once, and both voices set up for the channel selected.
    for (int c = 0; c < 3; ++c)
    {
        const auto i = (size_t) c;
        for (auto* p : { &feed[i], &bright[i], &presence[i], &depth[i], &gain[i], &volume[i], &tube[i], &tone[i][bass], &tone[i][middle], &tone[i][treble] })
            readNormalised (*p);
    }
    for (auto* p : { &channel1LoEq, &channel2M45, &channel3M45, &master, &channelSwitch })
        readNormalised (*p);
    designBrightFilter (cachedNormalised (bright[0]));

    incoming = -1;
    channelMix = 0.0f;
    inputJump = false;
    for (auto& voice : voices)
    {
        voice.setup = wantedSetup();
        moveControlsToLiveValues (voice, true);
        sendAllEntries (voice);
        voice.brightFilter.setDesign (brightDesign);
    }
}

// Every entry of the models from the records: the voice's own channel with the
// switches of its setup, the other channels' gains, volumes and tone as they
// stand (the model plays only the channel selected), then the master and the
// channel's feed, depth, presence and tube model.
void AmpProcessor::sendAllEntries (Voice& voice)
{
    const auto& setup = voice.setup;
    const int c = setup.channel;
    const auto n = [this] (const ConnectedParameter& p) { return cachedNormalised (p); };
    for (auto& m : voice.models)
    {
        auto& model = *m;
        model.setParameter (pChannel, 0.5f * (float) c);
        model.setParameter (pCleanGain, cleanGainModelValue (n (gain[0])));
        model.setParameter (pDrive1Gain, n (gain[1]));
        model.setParameter (pDrive2Gain, n (gain[2]));
        model.setParameter (pCleanVolume, n (volume[0]));
        model.setParameter (pDrive1Volume, driveVolumeModelValue (n (volume[1])));
        model.setParameter (pDrive2Volume, driveVolumeModelValue (n (volume[2])));
        model.setParameter (pDrive1Bright, c == 1 ? setup.bright : n (bright[1]));
        model.setParameter (pDrive2Bright, c == 2 ? setup.bright : n (bright[2]));
        for (int t = 0; t < 3; ++t)
            model.setParameter (cleanToneEntries[t], n (tone[0][(size_t) t]));
        if (c == 0)
        {
            model.setParameter (pCleanLoEq, setup.loEqOrM45);
        }
        else
        {
            for (int t = 0; t < 3; ++t)
                model.setParameter (driveToneEntries[t], n (tone[(size_t) c][(size_t) t]));
            model.setParameter (pDriveM45, setup.loEqOrM45);
        }
        model.setParameter (pMaster1, n (master));
        model.setParameter (pFeedback, setup.feed);
        model.setParameter (pDepth, n (depth[(size_t) c]));
        model.setParameter (pPresence, n (presence[(size_t) c]));
        model.setParameter (pPowerTubes, setup.tube);
    }
}

// The voice's controls towards the values of the tree: at once (a voice being
// set up), or gliding there (the live voice; a glide starts only when a value
// changed).
void AmpProcessor::moveControlsToLiveValues (Voice& voice, bool atOnce)
{
    const int c = voice.setup.channel;
    const auto i = (size_t) c;
    auto& k = voice.controls;
    const auto move = [atOnce] (ControlGlide& glide, float value) {
        if (atOnce)
            glide.jumpTo (value);
        else
            glide.setTarget (value);
    };
    move (k.gain, cachedInRange (gain[i]));
    move (k.volume, cachedInRange (volume[i]));
    move (k.presence, cachedInRange (presence[i]));
    move (k.depth, cachedInRange (depth[i]));
    move (k.master, cachedInRange (master));
    for (size_t t = 0; t < 3; ++t)
        move (k.tone[t], cachedInRange (tone[i][t]));
    move (k.compensation, gainCompensationDb (c, k.gain.getTarget()));
    if (atOnce)
        voice.previousCompensationDb = k.compensation.getCurrent();
    if (c != 0)
        return;
    // The travel glide starts, restarts and ends with the knob's own glide.
    const float travel = cleanGainTravel (cleanGainModelValue (normalisedOf (gain[0], k.gain.getTarget())));
    move (k.cleanGainTravel, travel);
    if (! k.gain.isGliding())
        k.cleanGainTravel.jumpTo (travel);
}

void AmpProcessor::updateChangedParameters()
{
    if (refreshIfChanged (channelSwitch))
        applyChannelConstantsByChannel();
    for (size_t c = 0; c < 3; ++c)
        for (auto* p : { &feed[c], &presence[c], &depth[c], &gain[c], &volume[c], &tube[c], &tone[c][bass], &tone[c][middle], &tone[c][treble] })
            refreshIfChanged (*p);
    for (auto* p : { &bright[1], &bright[2], &channel1LoEq, &channel2M45, &channel3M45, &master })
        refreshIfChanged (*p);
    // Channel 1's bright filter follows its switch whichever channel plays (a
    // voice set up for Channel 1 takes the design).
    if (refreshIfChanged (bright[0]))
        designBrightFilter (cachedNormalised (bright[0]));

    // The setup wanted that no voice plays is taken by the other voice; one
    // that is still unheard is set up again; a crossfade under way ends first.
    // A jump of the gain is taken as a change of voice too.
    if (auto* voice = liveVoice())
    {
        if (incoming < 0 && gainJumps (*voice))
            startVoice (1 - heard, voice->setup);
        else
            moveControlsToLiveValues (*voice, false);
    }
    else if (incoming < 0)
        startVoice (1 - heard, wantedSetup());
    else if (channelMix == 0.0f)
        startVoice (incoming, wantedSetup());
}

// A jump of the live voice's gain from where it stands, as no turn of the
// knob makes (a host, an undo): gliding there, the circuit would follow with
// transients of its own (louder while the preamp's bias has not yet shifted
// to the new drive, near silent while a stage driven hard recovers, the
// power amp's filters lagging behind a clean gain), so the stage changes
// voice to it instead.
bool AmpProcessor::gainJumps (const Voice& voice) const noexcept
{
    const auto& parameter = gain[(size_t) voice.setup.channel];
    return std::abs (cachedNormalised (parameter) - normalisedOf (parameter, voice.controls.gain.getCurrent())) >= gainJumpShare;
}

bool AmpProcessor::anyGliding() noexcept
{
    auto* voice = liveVoice();
    if (voice == nullptr)
        return false;
    auto& k = voice->controls;
    for (const auto* glide : { &k.gain, &k.volume, &k.presence, &k.depth, &k.master, &k.compensation, &k.tone[0], &k.tone[1], &k.tone[2] })
        if (glide->isGliding())
            return true;
    return false;
}

void AmpProcessor::sendGain (Voice& voice)
{
    const int c = voice.setup.channel;
    auto& k = voice.controls;
    float value = normalisedOf (gain[(size_t) c], k.gain.getCurrent());
    if (c == 0)
        value = k.cleanGainTravel.isGliding() ? cleanGainFromTravel (k.cleanGainTravel.getCurrent())
                                              : cleanGainModelValue (value); // arrived: exactly the knob's value
    for (auto& model : voice.models)
        model->setParameter (gainEntries[c], value);
}

void AmpProcessor::sendVolume (Voice& voice)
{
    const int c = voice.setup.channel;
    const float n = normalisedOf (volume[(size_t) c], voice.controls.volume.getCurrent());
    for (auto& model : voice.models)
        model->setParameter (volumeEntries[c], c == 0 ? n : driveVolumeModelValue (n));
}

// The live voice's gliding controls, a piece further on, reach its models.
void AmpProcessor::sendGlidingControls (Voice& voice, int numSamples)
{
    const int c = voice.setup.channel;
    const auto i = (size_t) c;
    auto& k = voice.controls;
    const auto send = [&voice] (int index, float value) {
        for (auto& model : voice.models)
            model->setParameter (index, value);
    };
    if (k.gain.isGliding())
    {
        k.gain.advance (numSamples);
        k.cleanGainTravel.advance (numSamples);
        sendGain (voice);
    }
    if (k.volume.isGliding())
    {
        k.volume.advance (numSamples);
        sendVolume (voice);
    }
    for (size_t t = 0; t < 3; ++t)
        if (k.tone[t].isGliding())
            send (c == 0 ? cleanToneEntries[t] : driveToneEntries[t], normalisedOf (tone[i][t], k.tone[t].advance (numSamples)));
    if (k.presence.isGliding())
        send (pPresence, normalisedOf (presence[i], k.presence.advance (numSamples)));
    if (k.depth.isGliding())
        send (pDepth, normalisedOf (depth[i], k.depth.advance (numSamples)));
    if (k.master.isGliding())
        send (pMaster1, normalisedOf (master, k.master.advance (numSamples)));
    if (k.compensation.isGliding())
        k.compensation.advance (numSamples);
}

void AmpProcessor::applyChannelConstantsByChannel()
{
    const int c = getSelectedChannel();
    voicing[modM45Entry].value = modM45ByChannel[(size_t) c];
    voicing[modBiasEL34Entry].value = modBiasEL34ByChannel[(size_t) c];
    voicing[modBright].value = 0.5f;
    voicing[modFeedback].value = 0.7f;
    voicing[modBias6L6].value = 0.7f;
}

void AmpProcessor::sendVoicingEntries (Voice& voice)
{
    for (auto& model : voice.models)
        for (const auto& entry : voicing)
            model->setParameter (entry.modelIndex, entry.value);
}

// The idle voice takes a setup: every entry of its models, the voicing of
// its channel, and a reset to the circuit's rest on those controls with every
// filter settled, so that it needs no coefficient crossfade.  It starts
// unheard (processPiece).
void AmpProcessor::startVoice (int v, const Setup& setup)
{
    auto& voice = voices[(size_t) v];
    voice.setup = setup;
    moveControlsToLiveValues (voice, true);
    sendAllEntries (voice);
    sendVoicingEntries (voice);
    for (auto& model : voice.models)
        model->reset();
    voice.brightFilter.setDesign (brightDesign);
    voice.brightFilter.reset();
    incoming = v;
    warmUpLeft = (int) std::lround (voiceWarmUpSeconds * sampleRate);
    channelMix = 0.0f;
}

void AmpProcessor::designBrightFilter (float brightSwitch)
{
    if (brightSwitch < 0.33f) // "I"
    {
        brightGainDb = 6.0f;
        brightQ = 0.5f;
        brightHz = 5500.0f;
    }
    else if (brightSwitch > 0.67f) // "II"
    {
        brightGainDb = 4.0f;
        brightQ = 1.5f;
        brightHz = 4500.0f;
    }
    else // "OFF": flat, frequency and Q kept
    {
        brightGainDb = 0.0f;
    }
    designBrightFilterFromSettings();
}

void AmpProcessor::designBrightFilterFromSettings()
{
    if (sampleRate < StageFilter::lowestDesignRate)
        return;
    brightDesign = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, StageFilter::limitToHalfRate (sampleRate, brightHz), brightQ,
                                                                            trimToGain (brightGainDb));
}

void AmpProcessor::runModel (int side, double* samples, int numSamples) noexcept
{
    voices[(size_t) runningVoice].models[side == 0 ? 0 : 1]->process (samples, samples, numSamples);
}

void AmpProcessor::runSide (int side, float* samples, int numSamples) noexcept
{
    auto& buffer = side == 0 ? leftBuffer : rightBuffer;
    const int capacity = (int) buffer.size();
    if (capacity == 0) // not prepared
        return;
    int start = 0;
    do // a block longer than prepared runs in pieces; an empty block still reaches the model
    {
        const int n = juce::jmin (capacity, numSamples - start);
        for (int i = 0; i < n; ++i)
            buffer[(size_t) i] = (double) samples[start + i];
        runModel (side, buffer.data(), n);
        for (int i = 0; i < n; ++i)
            samples[start + i] = (float) buffer[(size_t) i];
        start += n;
    } while (start < numSamples);
}

void AmpProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    updateChangedParameters();

    // On silent input, once at rest, the amp holds still: the block passes.
    const auto block = context.getOutputBlock();
    const bool gliding = anyGliding();
    holding = inputSilent && incoming < 0 && quietSamples >= restSamples && ! gliding;
    if (holding)
        return;

    // While a control glides the block runs in pieces, each with the
    // control's value of its time.
    if (! gliding)
    {
        processPiece (block);
    }
    else
    {
        ControlGlide::forEachPiece (block, pieceLength, [this] (juce::dsp::AudioBlock<float> piece) {
            if (auto* voice = liveVoice())
                sendGlidingControls (*voice, (int) piece.getNumSamples());
            processPiece (piece);
        });
    }
    followRest (block);
}

// Counts the samples in a row that ran on silent input and came out below restLevel.
void AmpProcessor::followRest (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! inputSilent)
    {
        quietSamples = 0;
        return;
    }
    float peak = 0.0f;
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (block.getChannelPointer (ch), (int) block.getNumSamples());
        peak = juce::jmax (peak, -range.getStart(), range.getEnd());
    }
    quietSamples = peak < restLevel ? quietSamples + (int) block.getNumSamples() : 0;
}

void AmpProcessor::processPiece (juce::dsp::AudioBlock<float> block) noexcept
{
    if (incoming < 0)
    {
        runVoice (heard, block);
        return;
    }

    // A change of voice: both run, each on its own copy of the input.
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), incomingBuffer.getNumChannels());
    const auto n = juce::jmin ((int) block.getNumSamples(), incomingBuffer.getNumSamples());
    for (int ch = 0; ch < numChannels; ++ch)
        incomingBuffer.copyFrom (ch, 0, block.getChannelPointer ((size_t) ch), n);
    juce::dsp::AudioBlock<float> next (incomingBuffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
    const bool inputArriving = inputJump && arrivingLevel.isSmoothing();
    if (inputJump)
        feedEachVoiceItsLevel (block, next);
    runVoice (heard, block);
    runVoice (incoming, next);

    // Back to the heard voice only when it is the live one again (never
    // during an input jump: it plays the level left).  The voice of a new
    // input level is heard only once the input has arrived there.
    const bool towardsIncoming = liveVoice() != &voices[(size_t) heard];
    if (towardsIncoming && (warmUpLeft > 0 || inputArriving))
    {
        warmUpLeft -= n;
        return;
    }

    float* heardChannels[2] = { nullptr, nullptr };
    for (int ch = 0; ch < numChannels; ++ch)
        heardChannels[ch] = block.getChannelPointer ((size_t) ch);
    const auto* incomingChannels = incomingBuffer.getArrayOfReadPointers();
    if (inputJump)
        channelMix = kxdsp::crossfadeLouderInDecibels (heardChannels, incomingChannels, numChannels, n, channelMix,
                                                       (float) (1.0 / (inputJumpFadeSeconds * sampleRate)), jumpRatio > 1.0f);
    else
        channelMix = kxdsp::crossfadeTowards (heardChannels, incomingChannels, numChannels, n, channelMix,
                                              (float) (1.0 / (voiceFadeSeconds * sampleRate)), towardsIncoming);
    if (channelMix == 1.0f)
    {
        heard = std::exchange (incoming, -1);
        inputJump = false;
    }
    else if (channelMix == 0.0f && ! towardsIncoming)
        incoming = -1;
}

// Each voice's input at its own level while the stage's input glides from
// the heard voice's level to the incoming one's: the glide divided out.
void AmpProcessor::feedEachVoiceItsLevel (juce::dsp::AudioBlock<float> heardInput, juce::dsp::AudioBlock<float> incomingInput) noexcept
{
    const auto numChannels = juce::jmin (heardInput.getNumChannels(), incomingInput.getNumChannels());
    const auto n = juce::jmin (heardInput.getNumSamples(), incomingInput.getNumSamples());
    if (! arrivingLevel.isSmoothing())
    {
        heardInput.multiplyBy (1.0f / jumpRatio);
        return;
    }
    for (size_t i = 0; i < n; ++i)
    {
        const float arriving = arrivingLevel.getNextValue();
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            heardInput.getChannelPointer (ch)[i] /= arriving;
            incomingInput.getChannelPointer (ch)[i] *= jumpRatio / arriving;
        }
    }
}

bool AmpProcessor::takeInputJump (float ratio, double glideSeconds)
{
    auto* voice = liveVoice();
    if (incoming >= 0 || holding || voice == nullptr || ! (ratio > 0.0f))
        return false;
    startVoice (1 - heard, voice->setup);
    inputJump = true;
    jumpRatio = ratio;
    arrivingLevel.reset (sampleRate, glideSeconds);
    arrivingLevel.setCurrentAndTargetValue (1.0f);
    arrivingLevel.setTargetValue (ratio);
    return true;
}

void AmpProcessor::endInputJump() noexcept
{
    if (! inputJump)
        return;
    heard = std::exchange (incoming, -1);
    channelMix = 0.0f;
    inputJump = false;
}

// One voice on a block: its channel's input pad, its models, its corrections.
void AmpProcessor::runVoice (int v, juce::dsp::AudioBlock<float> block) noexcept
{
    const int numSamples = (int) block.getNumSamples();
    const int c = voices[(size_t) v].setup.channel;

    if (c == 1)
        block.multiplyBy (minus3Db);
    else if (c == 2)
        block.multiplyBy (minus2Db);

    runningVoice = v;
    if (block.getNumChannels() > 0)
        runSide (0, block.getChannelPointer (0), numSamples);
    if (isStereo && block.getNumChannels() > 1)
        runSide (1, block.getChannelPointer (1), numSamples);

    applyCorrections (voices[(size_t) v], block);
}

// The level corrections of a voice's setup, and its gain compensation as it stands.
void AmpProcessor::applyCorrections (Voice& voice, juce::dsp::AudioBlock<float> block) noexcept
{
    const auto& setup = voice.setup;
    const int c = setup.channel;
    if (setup.feed < 0.5f)
        block.multiplyBy (feedOffTrim);

    const float tubeTrimDb = setup.tube > 0.5f ? el34TrimDb[(size_t) c] : sixL6TrimDb[(size_t) c];
    if (tubeTrimDb != 0.0f)
        block.multiplyBy (std::pow (10.0f, 0.05f * tubeTrimDb));

    const float compensationDb = voice.controls.compensation.getCurrent();
    if (c == 0)
    {
        const float b = setup.bright;
        if (b != 0.5f)
        {
            voice.brightFilter.process (block);
            block.multiplyBy (b < 0.33f ? brightOneTrim : (b > 0.67f ? brightTwoTrim : 1.0f));
        }
        if (modBiasEL34ByChannel[0] > 0.5f) // Channel 1's "ModBiasEL34 " (0.8)
            block.multiplyBy (minus2_3Db);

        applyOutputGainRamp (block, voice.previousCompensationDb, compensationDb);
        applyOutputGainRamp (block, previousPostGainDb[0], postGainDb[0]);
        block.multiplyBy (minus2_3Db);
    }
    else if (c == 1)
    {
        if (voicing[modBias6L6].value > 0.5f)
            block.multiplyBy (channel2Lift);
        applyOutputGainRamp (block, voice.previousCompensationDb, compensationDb);
        applyOutputGainRamp (block, previousPostGainDb[1], postGainDb[1]);
        block.multiplyBy (minus3_2Db);
    }
    else
    {
        if (voicing[modBias6L6].value > 0.5f)
            block.multiplyBy (channel3Lift);
        applyOutputGainRamp (block, previousPostGainDb[2], postGainDb[2]);
        block.multiplyBy (-minus3_2Db); // Channel 3 comes out polarity-inverted
    }
}
