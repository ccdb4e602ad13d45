/*
 * Builds the amp plug-in's processor, readies it for a device rate and block size, and manages its
 * quality choice, reported latency and user impulse responses. The constructor wires up the state
 * manager and caches pointers to parameter values. prepareToPlay prepares all three oversampling
 * variants, so a later change of quality finds its variant ready. The ultra-quality flag takes
 * effect through applyQualityChoice, whose result selects the variant and enters the latency. A
 * state restore hands its latency realignment to the audio thread as an atomic request.
 */
#include "processor/MorvaneAudioProcessor.h"

#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/settings/SettingsManager.h"
#include "processor/parameters/MorvaneParameterIDs.h"
#include "processor/parameters/MorvaneParameters.h"
#include "processor/presets/PluginStateAndPresetManager.h"

#include <cmath>

namespace
{
constexpr const char* ultraQualityKey = "Ultra-Quality";

// HalfBandOversampler can be neither copied nor moved, so the array's elements are built in place
// from this returned temporary; returning a named local would not compile.
HalfBandOversampler makeOversampler (int factorLog2)
{
    return HalfBandOversampler (2, factorLog2);
}

// The pointer stays valid as long as the tree, which spares the audio thread a lookup by name.
// isOn and isNotZero dereference it directly, so the ID must exist in the layout.
std::atomic<float>* rawValue (juce::AudioProcessorValueTreeState& tree, const juce::ParameterID& id)
{
    auto* value = tree.getRawParameterValue (id.getParamID());
    jassert (value != nullptr);
    return value;
}
} // namespace

// The base is constructed before parameters, so its constructor may keep the address but must not
// use the tree yet.
MorvaneAudioProcessor::MorvaneAudioProcessor()
    : KastolProcessorBase (&parameters),
      parameters (*this, &undoManager, "PARAMETERS", MorvaneParameters::createParameterLayout()),
      pluginStateManager (std::make_unique<PluginStateAndPresetManager> (*this, parameters, undoManager, &externalIRManager, guiState)),
      stageSets { { StageSet (parameters), StageSet (parameters), StageSet (parameters) } },
      cab (parameters),
      eq (parameters),
      delay (parameters),
      reverb (parameters),
      speakerDynamics (parameters),
      oversamplers { { makeOversampler (1), makeOversampler (2), makeOversampler (3) } }
{
    externalIRManager.setBuffer (0, &userIRBuffers[0]);
    externalIRManager.setBuffer (1, &userIRBuffers[1]);
    externalIRManager.updateProcessorAfterIRChange = [this] (int slot) { loadUserIRIntoCabinet (slot); };
    externalIRManager.setExternalIRParameter = [this] (int slot) { switchUserIRParameterOn (slot); };

    if (wrapperType == wrapperType_Standalone)
    {
        ultraQuality = true;
        pluginStateManager->ultraQualityDefault = true;
    }

    // Only a REAPER host starts in mono input mode.
    const juce::PluginHostType host;
    hostIsProTools = host.isProTools();
    guiState.setProperty (GuiStateIDs::monoInputMode, host.isReaper(), nullptr);
    updateChannelConfig();

    const auto* settings = SettingsManager::getInstance();
    // Only a stored choice replaces the default set above, so a standalone without one stays in
    // ultra quality.
    if (settings != nullptr && settings->hasValue (ultraQualityKey))
        ultraQuality = settings->getBoolValue (ultraQualityKey);

    onProcessorConstructed();

    channelSwitchParam = rawValue (parameters, MorvaneParameterIDs::ampChannelSwitch);
    currentChannel = (int) channelSwitchParam->load();
    applyGateRow (currentChannel);
    monoGate.setThreshold (initialGateThresholdDb);
    stereoGate.setThreshold (initialGateThresholdDb);

    websiteNews.latestNews = websiteNews.requestLatestNewsAsync (settings != nullptr ? settings->getIntValue ("last_store_version_checked") : 0);

    gateThresholdParam = rawValue (parameters, MorvaneParameterIDs::gateThreshold);
    inputVolumeParam = rawValue (parameters, MorvaneParameterIDs::inputVolume);
    outputVolumeParam = rawValue (parameters, MorvaneParameterIDs::outputVolume);
    saffrelOnParam = rawValue (parameters, MorvaneParameterIDs::saffrelSkyOn);
    do808OnParam = rawValue (parameters, MorvaneParameterIDs::ovd1On);
    ampPowerParam = rawValue (parameters, MorvaneParameterIDs::ampPower);
    speakerLeftEnableParam = rawValue (parameters, MorvaneParameterIDs::speakerLeftEnable);
    speakerRightEnableParam = rawValue (parameters, MorvaneParameterIDs::speakerRightEnable);
    panParam = rawValue (parameters, MorvaneParameterIDs::pan);
    zoltEnableParam = rawValue (parameters, MorvaneParameterIDs::zoltEnable);
    delayOnParam = rawValue (parameters, MorvaneParameterIDs::delayOn);
    reverbOnParam = rawValue (parameters, MorvaneParameterIDs::reverbOn);
    if (auto* gate = parameters.getParameter (MorvaneParameterIDs::gateThreshold.getParamID()))
        gateThresholdRangeStart = gate->getNormalisableRange().start;

    panner.setRule (juce::dsp::PannerRule::squareRoot3dB);

    pluginStateManager->setUltraQualityFlag (&ultraQuality);
    initializeStateAndPresetManager (*pluginStateManager);

    kx::bindToGuiState (levelMeter, guiState);
}

// Defined here, where PluginStateAndPresetManager is a complete type; the header only declares it,
// and unique_ptr needs the full type to delete it.
MorvaneAudioProcessor::~MorvaneAudioProcessor() = default;

//==============================================================================
void MorvaneAudioProcessor::loadUserIRIntoCabinet (int slot)
{
    // Fewer than two samples count as an empty slot, here as in switchUserIRParameterOn and
    // prepareToPlay.
    if (! juce::isPositiveAndBelow (slot, 2) || userIRBuffers[(size_t) slot].getNumSamples() < 2)
        return;

    juce::Logger::writeToLog ("Setting new IR for cab processor. Called from ExternalIRProcessorManager's updateProcessorAfterIRChange()");
    cab.loadExternalIR (slot, userIRBuffers[(size_t) slot], externalIRManager.getSampleRate (slot));
}

void MorvaneAudioProcessor::switchUserIRParameterOn (int slot)
{
    if (! juce::isPositiveAndBelow (slot, 2) || userIRBuffers[(size_t) slot].getNumSamples() < 2)
        return;

    juce::Logger::writeToLog ("Setting new IR for cab processor. Called from ExternalIRProcessorManager's setExternalIRParameter()");
    if (slot == 0)
        juce::Logger::writeToLog ("CabProcessor: Setting external IR parameter");

    const auto& id = slot == 0 ? MorvaneParameterIDs::speakerLeftExternalIR : MorvaneParameterIDs::speakerRightExternalIR;
    if (auto* parameter = parameters.getParameter (id.getParamID()))
    {
        // The gesture marks the change as one edit for hosts that record automation. 1.0f is the
        // normalised value, so the switch goes fully on.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (1.0f);
        parameter->endChangeGesture();
    }
}

bool MorvaneAudioProcessor::isCabinetReady() const noexcept
{
    return cab.isReady();
}

void MorvaneAudioProcessor::applyGateRow (int channelIndex) noexcept
{
    // Negative indices go to the last row, where the clamp alone would send them to row 0; those
    // past the end are clamped to it. So -1 and 7 both give row 2, and 1 gives row 1.
    const auto& row = gateRows[(size_t) juce::jlimit (0, (int) gateRows.size() - 1, channelIndex < 0 ? (int) gateRows.size() - 1 : channelIndex)];
    for (auto* gate : { &monoGate, &stereoGate })
        gate->setRatioAttackRelease (row.ratio, row.attackMs, row.releaseMs);
}

//==============================================================================
void MorvaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto n = (juce::uint32) juce::jmax (1, samplesPerBlock);
    const auto numChannels = (juce::uint32) juce::jmax (1, juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()));
    processSpec = { sampleRate, n, numChannels };
    const juce::dsp::ProcessSpec monoSpec { sampleRate, n, 1 };

    if (! isNonRealtime())
        onChannelConfigUpdate();

    monoGate.prepare (monoSpec);
    stereoGate.prepare (processSpec);

    levelMeter.prepare (sampleRate, (int) n, (int) numChannels);

    if (! isNonRealtime())
        onStereoConfigChange();

    tunerCollector.detector.setSampleRate ((double) (int) sampleRate);
    if (wrapperType == wrapperType_Standalone)
    {
        recorder.setSampleRate (sampleRate);
        metronome.setSampleRate ((int) n, sampleRate);
    }

    for (auto& oversampler : oversamplers)
    {
        oversampler.initProcessing (n);
        oversampler.reset();
    }

    for (size_t k = 0; k < stageSets.size(); ++k)
    {
        // Every set is prepared for its own rate and block length, whichever will run. At 48000 Hz
        // with blocks of 512, the 4x set gets 192000 Hz and 2048 samples.
        const auto factor = (juce::uint32) oversamplingFactors[k];
        const juce::dsp::ProcessSpec spec { sampleRate * factor, n * factor, numChannels };
        auto& set = stageSets[k];
        set.do808.prepare (spec);
        set.saffrel.prepare (spec);
        set.amp.prepare (spec);
        set.preCabFilters.prepare (spec);
    }

    cab.sampleRate = sampleRate;
    cab.prepareWithSpec (processSpec);
    for (int slot = 0; slot < 2; ++slot)
        if (userIRBuffers[(size_t) slot].getNumSamples() >= 2)
            cab.loadExternalIR (slot, userIRBuffers[(size_t) slot], externalIRManager.getSampleRate (slot));

    eq.spec = processSpec;
    eq.pushAllParameters();

    delay.monoLayout = isMonoToMono();
    delay.isStereo = ! delay.monoLayout;
    delay.pushAllParameters();
    delay.getModel().prepareToPlay (sampleRate, (int) n);

    reverb.prepareWithSpec (processSpec);
    speakerDynamics.prepare (processSpec);

    postCabHighPass.reset();
    postCabHighPass.prepare (processSpec);
    postCabHighPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    // 10 Hz lies below hearing, so this removes DC offset and leaves the audible low end alone.
    postCabHighPass.setCutoffFrequency (10.0f);

    // Maps the pan from -100..100 to 0..1: -100 gives 0, the centre 0.5, and 50 gives 0.75.
    delay.getModel().setMixNormalisation ((panParam->load() / 100.0f + 1.0f) * 0.5f);

    releasedTail.prepare (2, sampleRate);
    loadWarmUpSamples = (int) std::lround (AmpProcessor::voiceWarmUpSeconds * sampleRate);
    loadFadeInSamples = (int) std::lround (AmpProcessor::voiceFadeSeconds * sampleRate);
    // A wait begun before this call counted samples at the old rate, so it is dropped.
    loadWarmUpLeft = 0;
    waitingForCabinet = false;
    cabinetWaitSamples = (int) std::lround (cabinetWaitSeconds * sampleRate);
    // Long enough for the incoming amp's filters to take the controls moved
    // while it rested (they crossfade over 150 ms).
    qualityWarmUpSamples = (int) std::lround (0.2 * sampleRate);

    // At 48000 Hz this is 1/2400, so a fade from 0 to 1 takes 2400 samples.
    fadeStep = (float) (1.0 / (sampleRate * (double) 0.05f));
    resetFades = true;
    // reset sets the ramp length and jumps to the present target. The two volume gains thus begin
    // at silence the first time, and a later call leaves them at their last target instead of
    // fading in again.
    inputGain.reset (sampleRate, volumeGlideSeconds);
    inputJumpGain.reset (sampleRate, volumeGlideSeconds);
    outputGain.reset (sampleRate, volumeGlideSeconds);

    // Scratch storage for the largest block, so processBlock never allocates.
    for (auto* buffer : { &workBuffer, &stereoBuffer, &clickBuffer, &fadeBuffer, &qualityBuffer })
        buffer->setSize (2, (int) n, false, false, true);
    oversampledFadeBuffer.setSize (2, (int) n * oversamplingFactors.back(), false, false, true);

    // The latency follows the oversampling that will run.
    applyQualityChoice();
    const auto [total, current] = computeLatencySamples();
    setLatencySamples (total);
    latencyDelay.prepare ({ sampleRate, n, 2 });
    latencyDelay.setMaximumDelayInSamples (total);
    // The line fills what the active stages leave over. At 48000 Hz, playing at 2x with the amp
    // and cabinet off, total is 13 and current 3, so it delays by 10 samples. The maximum has to
    // be set first, because setDelay clamps to it.
    latencyDelay.setDelay ((float) (total - current));
    latencyDelay.reset();
    // The line has just been aligned to the present switches, so an earlier request is already
    // met.
    latencyRealignRequested = false;
    latencyLinePrepared = true;

    panner.reset();
    panner.prepare ({ sampleRate, n, 2 });
    lastPan = panParam->load();
    panner.setPan (lastPan / 100.0f);

    heardChoice = oversamplingChoice.load();
    incomingChoice = -1;
}

void MorvaneAudioProcessor::releaseResources()
{
    monoGate.reset();
    stereoGate.reset();
}

double MorvaneAudioProcessor::getTailLengthSeconds() const
{
    // Hosts may stop calling a processor once its reported tail is over; an infinite one lets the
    // delay and reverb ring out.
    return std::numeric_limits<double>::infinity();
}

std::function<juce::AudioProcessorEditor* (MorvaneAudioProcessor&)>& MorvaneAudioProcessor::editorFactory()
{
    // A local static is built on the first call, so a factory can be installed even during static
    // initialisation. Every processor in the program shares it.
    static std::function<juce::AudioProcessorEditor* (MorvaneAudioProcessor&)> factory;
    return factory;
}

bool MorvaneAudioProcessor::hasEditor() const
{
    return editorFactory() != nullptr;
}

juce::AudioProcessorEditor* MorvaneAudioProcessor::createEditor()
{
    const auto& factory = editorFactory();
    return factory != nullptr ? factory (*this) : nullptr;
}

void MorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The base restores first, because the steps after it work from the restored values. The
    // realignment is only requested here and carried out by the next block, so the delay line
    // isn't changed while the audio thread uses it.
    KastolProcessorBase::setStateInformation (data, sizeInBytes);
    applyQualityChoice();
    onUltraQualityChange();
    latencyRealignRequested.store (true);
}

//==============================================================================
void MorvaneAudioProcessor::setUltraQuality (bool shouldBeUltra)
{
    ultraQuality = shouldBeUltra;
    if (wrapperType != wrapperType_Standalone)
        if (auto* settings = SettingsManager::getInstance())
            settings->setBoolValue (ultraQualityKey, shouldBeUltra);
}

void MorvaneAudioProcessor::applyQualityChoice()
{
    const bool offline = isNonRealtime();
    speakerDynamics.highQuality = ultraQuality.load() || offline;
    // Offline rendering outranks the flag, so a render runs at 8x either way. The number is an
    // index into stageSets and oversamplingLatency, whose orders must agree.
    oversamplingChoice.store (offline ? 2 : (ultraQuality.load() ? 1 : 0));
}

void MorvaneAudioProcessor::reloadUltraQualitySetting()
{
    if (const auto* settings = SettingsManager::getInstance(); settings != nullptr && settings->hasValue (ultraQualityKey))
        ultraQuality = settings->getBoolValue (ultraQualityKey);
    applyQualityChoice();
    onUltraQualityChange();
}

// Whole samples at the device rate (the rate of the last prepareToPlay): the
// oversampling filters of the factor that runs (3 at 2x, 4 at 4x, 5 at 8x, the
// group delay of JUCE's polyphase half-band filters rounded), and the amp (a),
// the cabinet (b) and the speaker dynamics below 50 kHz (c) each when active.
// The total is what every setting adds up to with everything on at the largest
// factor the mode runs (4x while playing, 8x when rendering offline), so it
// never changes at one rate in one mode.
std::pair<int, int> MorvaneAudioProcessor::computeLatencySamples()
{
    static constexpr int oversamplingLatency[] = { 3, 4, 5 };
    const auto fs = (int) processSpec.sampleRate;
    // Integer division drops the fractions. At 48000 Hz a, b and c are 1, 5 and 3, so the total is
    // 13 while playing and 14 offline; at 96000 Hz they are 2, 11 and 0.
    const int a = fs / 44100, b = fs / 8300, c = fs < 50000 ? 3 : 0;
    const int total = a + b + c + oversamplingLatency[isNonRealtime() ? 2 : 1];

    int current = oversamplingLatency[(size_t) juce::jlimit (0, 2, oversamplingChoice.load())];
    if (isSectionEnabled (1) && isOn (ampPowerParam))
        current += a;
    // One active speaker is enough for b, and c counts only together with the cabinet. At 48000 Hz
    // and 4x, with the amp and one speaker on but zoltEnableParam at 0, current is 4 + 1 + 5 = 10.
    if (isSectionEnabled (2) && (isOn (speakerLeftEnableParam) || isOn (speakerRightEnableParam)))
    {
        current += b;
        if (isNotZero (zoltEnableParam))
            current += c;
    }
    return { total, current };
}

//==============================================================================
bool MorvaneAudioProcessor::isMonoToMono() const
{
    return getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 1;
}

bool MorvaneAudioProcessor::isMonoToStereo() const
{
    const auto ins = getTotalNumInputChannels();
    // Two layouts count: a stereo input used as mono, whatever the outputs, and a single input
    // with two outputs.
    return (ins == 2 && isMonoInputMode()) || (ins == 1 && getTotalNumOutputChannels() == 2);
}

void MorvaneAudioProcessor::resetPeakLevels() noexcept
{
    inputPeakLeft.exchange (0.0f);
    inputPeakRight.exchange (0.0f);
    outputPeakLeft.exchange (0.0f);
    outputPeakRight.exchange (0.0f);
}

float MorvaneAudioProcessor::decibelsToGainOrSilence (float dB) noexcept
{
    // The factor 0.05 divides by 20, so -20 dB gives 0.1. The floor makes -100 dB exactly 0
    // instead of 0.00001, and NaN fails the comparison, so it gives 0 as well.
    return dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
}

void MorvaneAudioProcessor::raisePeak (std::atomic<float>& peak, float value) noexcept
{
    auto current = peak.load();
    // A failed exchange reloads current, so the test runs again against the newest peak and a
    // higher one is not lowered. If a meter read resets 0.3 to 0 just before 0.5 is stored, the
    // exchange fails, current becomes 0 and the retry stores 0.5.
    while (value > current && ! peak.compare_exchange_weak (current, value))
    {
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvaneAudioProcessor();
}
