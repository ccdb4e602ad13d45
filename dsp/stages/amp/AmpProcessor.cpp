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
    jumpGlidesToLiveValues();
    for (auto& voice : voices)
        for (auto& model : voice.models)
        {
            model->setParameter (pChannel, 1.0f);
            model->setParameter (pLoadModel, loadModel);
            model->setParameter (pCleanBright, cleanBright);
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

QRTMorvane100& AmpProcessor::getModel (int side) noexcept
{
    auto* voice = voiceOf (getSelectedChannel());
    return *(voice != nullptr ? voice : &voices[(size_t) heard])->models[side == 0 ? 0 : 1];
}

AmpProcessor::Voice* AmpProcessor::voiceOf (int c) noexcept
{
    if (incoming >= 0 && voices[(size_t) incoming].channel == c)
        return &voices[(size_t) incoming];
    if (voices[(size_t) heard].channel == c)
        return &voices[(size_t) heard];
    return nullptr;
}

void AmpProcessor::sendToVoice (Voice& voice, int index, float value)
{
    voice.models[0]->setParameter (index, value);
    voice.models[1]->setParameter (index, value);
}

// Controls that every channel shares reach both voices.
void AmpProcessor::sendToModels (int index, float value)
{
    for (auto& voice : voices)
        sendToVoice (voice, index, value);
}

void AmpProcessor::reset()
{
    for (auto& voice : voices)
        for (auto& model : voice.models)
            model->reset();
    brightFilter.reset();
    // A change of channel in progress ends on the channel selected.
    if (incoming >= 0 && voices[(size_t) incoming].channel == getSelectedChannel())
        heard = incoming;
    incoming = -1;
    channelMix = 0.0f;
}

void AmpProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    for (auto& voice : voices)
        for (auto& model : voice.models)
        {
            model->setParameter (pLoadModel, loadModel);
            model->setParameter (pCleanBright, cleanBright);
            model->prepare ((float) sampleRate);
        }
    leftBuffer.assign (spec.maximumBlockSize, 0.0);
    rightBuffer.assign (spec.maximumBlockSize, 0.0);
    incomingBuffer.setSize (2, (int) spec.maximumBlockSize);

    brightFilter.reset();
    brightFilter.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });
    designBrightFilterFromSettings();

    pieceLength = ControlGlide::pieceSamples (sampleRate);
    for (int c = 0; c < 3; ++c)
    {
        for (auto* glide : { &gainGlide[(size_t) c], &volumeGlide[(size_t) c], &presenceGlide[(size_t) c], &depthGlide[(size_t) c] })
            glide->prepare (sampleRate);
        for (auto& glide : toneGlide[(size_t) c])
            glide.prepare (sampleRate);
    }
    masterGlide.prepare (sampleRate);
    for (auto& glide : compensationGlide)
        glide.prepare (sampleRate);
    cleanGainTravelGlide.prepare (sampleRate);

    pushAllParameters();

    applyChannelConstantsByChannel();
    for (auto& voice : voices)
        sendVoicingEntries (voice, 0, numVoicingEntries - 1);
}

void AmpProcessor::jumpGlidesToLiveValues()
{
    for (int c = 0; c < 3; ++c)
    {
        jumpToLive (gain[(size_t) c], gainGlide[(size_t) c]);
        jumpToLive (volume[(size_t) c], volumeGlide[(size_t) c]);
        jumpToLive (presence[(size_t) c], presenceGlide[(size_t) c]);
        jumpToLive (depth[(size_t) c], depthGlide[(size_t) c]);
        for (int t = 0; t < 3; ++t)
            jumpToLive (tone[(size_t) c][(size_t) t], toneGlide[(size_t) c][(size_t) t]);
    }
    jumpToLive (master, masterGlide);
    for (int c = 0; c < 2; ++c)
        compensationGlide[(size_t) c].jumpTo (gainCompensationDb (c, gainGlide[(size_t) c].getCurrent()));
    followCleanGainGlide();
}

void AmpProcessor::pushAllParameters()
{
    // Every control at its value at once; then every record refreshed from
    // the tree and the values sent in the model's order.
    jumpGlidesToLiveValues();
    const auto n = [this] (ConnectedParameter& p) { return readNormalised (p); };
    const float channelValue = n (channelSwitch);
    const float gains[3] = { 0.95f * n (gain[0]) + 0.05f, n (gain[1]), n (gain[2]) };
    const float volumes[3] = { n (volume[0]), std::pow (n (volume[1]), 0.75f), std::pow (n (volume[2]), 0.75f) };
    const float drive1Bright = n (bright[1]), drive2Bright = n (bright[2]);
    float cleanTone[3];
    for (int i = 0; i < 3; ++i)
        cleanTone[i] = n (tone[0][(size_t) i]);
    for (int c = 0; c < 3; ++c)
    {
        for (auto* p : { &feed[(size_t) c], &presence[(size_t) c], &depth[(size_t) c], &tube[(size_t) c], &tone[(size_t) c][bass], &tone[(size_t) c][middle], &tone[(size_t) c][treble] })
            n (*p);
    }
    for (auto* p : { &bright[0], &channel1LoEq, &channel2M45, &channel3M45, &master })
        n (*p);

    const int c = getSelectedChannel();
    incoming = -1;
    channelMix = 0.0f;
    for (auto& voice : voices)
    {
      voice.channel = c;
      for (int side = 0; side < 2; ++side)
      {
        auto& model = *voice.models[(size_t) side];
        model.setParameter (pChannel, channelValue);
        model.setParameter (pCleanGain, gains[0]);
        model.setParameter (pDrive1Gain, gains[1]);
        model.setParameter (pDrive2Gain, gains[2]);
        model.setParameter (pCleanVolume, volumes[0]);
        model.setParameter (pDrive1Volume, volumes[1]);
        model.setParameter (pDrive2Volume, volumes[2]);
        if (side == 0)
        {
            model.setParameter (pDrive1Bright, drive1Bright);
            model.setParameter (pDrive2Bright, drive2Bright);
        }
        model.setParameter (pCleanBass, cleanTone[bass]);
        model.setParameter (pCleanMid, cleanTone[middle]);
        model.setParameter (pCleanTreble, cleanTone[treble]);
        if (side == 1)
        {
            model.setParameter (pDrive1Bright, drive1Bright);
            model.setParameter (pDrive2Bright, drive2Bright);
        }
        sendSelectedChannelEntries (voice, c, side == 1);
      }
    }
}

// The entries that depend on the selected channel: Channel 1's low-EQ switch
// (and its bright filter, designed once), or the drive tone and M45 switch of
// Channel 2 or 3; then the master and the channel's feed, depth, presence and
// tube model.
void AmpProcessor::sendSelectedChannelEntries (Voice& voice, int c, bool toRight)
{
    auto& model = *voice.models[toRight ? 1 : 0];
    if (c == 0)
    {
        model.setParameter (pCleanLoEq, cachedNormalised (channel1LoEq));
        if (! toRight)
            designBrightFilter (cachedNormalised (bright[0]));
    }
    else
    {
        for (int t = 0; t < 3; ++t)
            model.setParameter (driveToneEntries[t], normalisedOf (tone[(size_t) c][(size_t) t], toneGlide[(size_t) c][(size_t) t].getCurrent()));
        model.setParameter (pDriveM45, cachedNormalised (c == 1 ? channel2M45 : channel3M45));
    }
    model.setParameter (pMaster1, normalisedOf (master, masterGlide.getCurrent()));
    model.setParameter (pFeedback, cachedNormalised (feed[(size_t) c]));
    model.setParameter (pDepth, normalisedOf (depth[(size_t) c], depthGlide[(size_t) c].getCurrent()));
    model.setParameter (pPresence, normalisedOf (presence[(size_t) c], presenceGlide[(size_t) c].getCurrent()));
    model.setParameter (pPowerTubes, cachedNormalised (tube[(size_t) c]));
}

void AmpProcessor::updateChangedParameters()
{
    const bool channelChanged = refreshIfChanged (channelSwitch);
    const int c = getSelectedChannel();
    if (channelChanged)
        applyChannelConstantsByChannel();
    // A channel that no voice plays is taken by the idle voice, unless a change
    // is still being crossfaded (process() ends it first).
    if (incoming < 0 && voices[(size_t) heard].channel != c)
        startChannelChange (c);

    // The continuous controls of the selected channel glide towards their new
    // values (sendGlidingControls hands them on piece by piece); those of the
    // other channels are not heard, so they stand at their values at once.
    for (int ch = 0; ch < 3; ++ch)
    {
        const auto i = (size_t) ch;
        const bool selectedChannel = ch == c;
        const auto retarget = [this, selectedChannel] (ConnectedParameter& p, ControlGlide& glide) {
            const bool changed = retargetIfChanged (p, glide);
            if (changed && ! selectedChannel)
                glide.jumpTo (cachedInRange (p));
            return changed && ! selectedChannel;
        };
        const bool gainJumped = retarget (gain[i], gainGlide[i]);
        if (ch == 0)
            followCleanGainGlide();
        if (gainJumped)
            sendGain (ch);
        if (retarget (volume[i], volumeGlide[i]))
            sendVolume (ch);
        for (int t = 0; t < 3; ++t)
            if (retarget (tone[i][(size_t) t], toneGlide[i][(size_t) t]) && ch == 0)
                sendToModels (cleanToneEntries[t], cachedNormalised (tone[i][(size_t) t]));
        retarget (presence[i], presenceGlide[i]); // sent with their channel
        retarget (depth[i], depthGlide[i]);

        // The level correction glides in dB beside the gain: following the
        // gliding gain through its steep law it would dip within a millisecond.
        if (ch < 2)
        {
            const float compensation = gainCompensationDb (ch, gainGlide[i].getTarget());
            if (selectedChannel)
                compensationGlide[i].setTarget (compensation);
            else
                compensationGlide[i].jumpTo (compensation);
        }
    }
    retargetIfChanged (master, masterGlide);

    if (refreshIfChanged (bright[0]))
        designBrightFilter (cachedNormalised (bright[0]));
    if (refreshIfChanged (bright[1]))
        sendToModels (pDrive1Bright, cachedNormalised (bright[1]));
    if (refreshIfChanged (bright[2]))
        sendToModels (pDrive2Bright, cachedNormalised (bright[2]));

    // Records of the selected channel go out when they changed and also when
    // the channel did; those of the other channels wait for their channel.
    auto* selected = voiceOf (c);
    const auto sendIfDue = [this, channelChanged, selected] (ConnectedParameter& p, int index) {
        if ((refreshIfChanged (p) || channelChanged) && selected != nullptr)
            sendToVoice (*selected, index, cachedNormalised (p));
    };

    if (c == 0)
        sendIfDue (channel1LoEq, pCleanLoEq);
    else
        sendIfDue (c == 1 ? channel2M45 : channel3M45, pDriveM45);

    sendIfDue (feed[(size_t) c], pFeedback);
    sendIfDue (tube[(size_t) c], pPowerTubes);

    // A newly selected channel brings its own presence, depth and drive tone,
    // from wherever their glides stand.
    if (channelChanged && selected != nullptr)
    {
        sendToVoice (*selected, pDepth, normalisedOf (depth[(size_t) c], depthGlide[(size_t) c].getCurrent()));
        sendToVoice (*selected, pPresence, normalisedOf (presence[(size_t) c], presenceGlide[(size_t) c].getCurrent()));
        if (c != 0)
            for (int t = 0; t < 3; ++t)
                sendToVoice (*selected, driveToneEntries[t], normalisedOf (tone[(size_t) c][(size_t) t], toneGlide[(size_t) c][(size_t) t].getCurrent()));
    }
}

void AmpProcessor::sendGain (int ch)
{
    const float n = normalisedOf (gain[(size_t) ch], gainGlide[(size_t) ch].getCurrent());
    if (ch != 0)
        sendToModels (gainEntries[ch], n);
    else if (cleanGainTravelGlide.isGliding())
        sendToModels (gainEntries[0], cleanGainFromTravel (cleanGainTravelGlide.getCurrent()));
    else
        sendToModels (gainEntries[0], cleanGainModelValue (n)); // arrived: exactly the knob's value
}

// The travel glide starts, restarts and ends with the knob's own glide.
void AmpProcessor::followCleanGainGlide()
{
    const float travel = cleanGainTravel (cleanGainModelValue (normalisedOf (gain[0], gainGlide[0].getTarget())));
    if (gainGlide[0].isGliding())
        cleanGainTravelGlide.setTarget (travel);
    else
        cleanGainTravelGlide.jumpTo (travel);
}

void AmpProcessor::sendVolume (int ch)
{
    const float n = normalisedOf (volume[(size_t) ch], volumeGlide[(size_t) ch].getCurrent());
    sendToModels (volumeEntries[ch], ch == 0 ? n : std::pow (n, 0.75f));
}

bool AmpProcessor::anyGliding() const noexcept
{
    for (size_t c = 0; c < 3; ++c)
    {
        for (const auto* glide : { &gainGlide[c], &volumeGlide[c], &presenceGlide[c], &depthGlide[c], &toneGlide[c][0], &toneGlide[c][1], &toneGlide[c][2] })
            if (glide->isGliding())
                return true;
    }
    return masterGlide.isGliding() || compensationGlide[0].isGliding() || compensationGlide[1].isGliding();
}

// Gains, volumes, Channel 1's tone and the master reach every voice; the
// presence, depth and drive tone of the selected channel reach its voice.
void AmpProcessor::sendGlidingControls (int numSamples)
{
    const int c = getSelectedChannel();
    auto* selected = voiceOf (c);
    for (int ch = 0; ch < 3; ++ch)
    {
        const auto i = (size_t) ch;
        if (gainGlide[i].isGliding())
        {
            gainGlide[i].advance (numSamples);
            if (ch == 0)
                cleanGainTravelGlide.advance (numSamples);
            sendGain (ch);
        }
        if (volumeGlide[i].isGliding())
        {
            volumeGlide[i].advance (numSamples);
            sendVolume (ch);
        }
        for (int t = 0; t < 3; ++t)
        {
            auto& glide = toneGlide[i][(size_t) t];
            if (! glide.isGliding())
                continue;
            const float n = normalisedOf (tone[i][(size_t) t], glide.advance (numSamples));
            if (ch == 0)
                sendToModels (cleanToneEntries[t], n);
            else if (ch == c && selected != nullptr)
                sendToVoice (*selected, driveToneEntries[t], n);
        }
        if (presenceGlide[i].isGliding())
        {
            const float n = normalisedOf (presence[i], presenceGlide[i].advance (numSamples));
            if (ch == c && selected != nullptr)
                sendToVoice (*selected, pPresence, n);
        }
        if (depthGlide[i].isGliding())
        {
            const float n = normalisedOf (depth[i], depthGlide[i].advance (numSamples));
            if (ch == c && selected != nullptr)
                sendToVoice (*selected, pDepth, n);
        }
    }
    if (masterGlide.isGliding())
        sendToModels (pMaster1, normalisedOf (master, masterGlide.advance (numSamples)));
    for (auto& glide : compensationGlide)
        if (glide.isGliding())
            glide.advance (numSamples);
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

void AmpProcessor::sendVoicingEntries (Voice& voice, int first, int last)
{
    for (auto& model : voice.models)
        for (int e = first; e <= last; ++e)
            model->setParameter (voicing[(size_t) e].modelIndex, voicing[(size_t) e].value);
}

// The idle voice takes channel c: every control that the channel's models
// hold, its voicing, then a reset to the circuit's rest with every filter
// settled on its controls, so that it needs no coefficient crossfade.  It
// starts unheard (process()).
void AmpProcessor::startChannelChange (int c)
{
    const int v = 1 - heard;
    auto& voice = voices[(size_t) v];
    voice.channel = c;
    sendToVoice (voice, pChannel, cachedNormalised (channelSwitch));
    sendSelectedChannelEntries (voice, c, false);
    sendSelectedChannelEntries (voice, c, true);
    sendVoicingEntries (voice, 0, numVoicingEntries - 1);
    for (auto& model : voice.models)
        model->reset();
    incoming = v;
    warmUpLeft = (int) std::lround (channelWarmUpSeconds * sampleRate);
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
    brightFilter.setDesign (juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate,
                                                                                     StageFilter::limitToHalfRate (sampleRate, brightHz),
                                                                                     brightQ,
                                                                                     trimToGain (brightGainDb)));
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

    // While a control glides the block runs in pieces, each with the
    // control's value of its time.
    const auto block = context.getOutputBlock();
    if (! anyGliding())
    {
        processPiece (block);
        return;
    }
    ControlGlide::forEachPiece (block, pieceLength, [this] (juce::dsp::AudioBlock<float> piece) {
        sendGlidingControls ((int) piece.getNumSamples());
        processPiece (piece);
    });
}

void AmpProcessor::processPiece (juce::dsp::AudioBlock<float> block) noexcept
{
    if (incoming < 0)
    {
        runVoice (heard, block);
        return;
    }

    // A change of channel: both voices run, each on its own copy of the input.
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), incomingBuffer.getNumChannels());
    const auto n = juce::jmin ((int) block.getNumSamples(), incomingBuffer.getNumSamples());
    for (int ch = 0; ch < numChannels; ++ch)
        incomingBuffer.copyFrom (ch, 0, block.getChannelPointer ((size_t) ch), n);
    juce::dsp::AudioBlock<float> next (incomingBuffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
    runVoice (heard, block);
    runVoice (incoming, next);

    const bool towardsIncoming = voices[(size_t) incoming].channel == getSelectedChannel();
    if (towardsIncoming && warmUpLeft > 0)
    {
        warmUpLeft -= n;
        return;
    }

    float* heardChannels[2] = { nullptr, nullptr };
    for (int ch = 0; ch < numChannels; ++ch)
        heardChannels[ch] = block.getChannelPointer ((size_t) ch);
    channelMix = kxdsp::crossfadeTowards (heardChannels, incomingBuffer.getArrayOfReadPointers(), numChannels, n, channelMix,
                                          (float) (1.0 / (channelFadeSeconds * sampleRate)), towardsIncoming);
    if (channelMix == 1.0f)
        heard = std::exchange (incoming, -1);
    else if (channelMix == 0.0f && ! towardsIncoming)
        incoming = -1;
}

// One voice on a block: its channel's input pad, its models, its channel's corrections.
void AmpProcessor::runVoice (int v, juce::dsp::AudioBlock<float> block) noexcept
{
    const int numSamples = (int) block.getNumSamples();
    const int c = voices[(size_t) v].channel;

    if (c == 1)
        block.multiplyBy (minus3Db);
    else if (c == 2)
        block.multiplyBy (minus2Db);

    runningVoice = v;
    if (block.getNumChannels() > 0)
        runSide (0, block.getChannelPointer (0), numSamples);
    if (isStereo && block.getNumChannels() > 1)
        runSide (1, block.getChannelPointer (1), numSamples);

    applyChannelCorrections (block, c);
}

void AmpProcessor::applyChannelCorrections (juce::dsp::AudioBlock<float> block, int c) noexcept
{
    if (cachedNormalised (feed[(size_t) c]) < 0.5f)
        block.multiplyBy (feedOffTrim);

    const bool el34 = cachedNormalised (tube[(size_t) c]) > 0.5f;
    const float tubeTrimDb = el34 ? el34TrimDb[(size_t) c] : sixL6TrimDb[(size_t) c];
    if (tubeTrimDb != 0.0f)
        block.multiplyBy (std::pow (10.0f, 0.05f * tubeTrimDb));

    if (c == 0)
    {
        const float b = cachedNormalised (bright[0]);
        if (b != 0.5f)
        {
            brightFilter.process (block);
            block.multiplyBy (b < 0.33f ? brightOneTrim : (b > 0.67f ? brightTwoTrim : 1.0f));
        }
        if (modBiasEL34ByChannel[0] > 0.5f) // Channel 1's "ModBiasEL34 " (0.8)
            block.multiplyBy (minus2_3Db);

        applyOutputGainRamp (block, previousCompensationDb[0], compensationGlide[0].getCurrent());
        applyOutputGainRamp (block, previousPostGainDb[0], postGainDb[0]);
        block.multiplyBy (minus2_3Db);
    }
    else if (c == 1)
    {
        if (voicing[modBias6L6].value > 0.5f)
            block.multiplyBy (channel2Lift);
        applyOutputGainRamp (block, previousCompensationDb[1], compensationGlide[1].getCurrent());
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
