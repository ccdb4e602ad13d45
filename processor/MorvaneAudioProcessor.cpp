#include "processor/MorvaneAudioProcessor.h"

#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/settings/SettingsManager.h"
#include "processor/parameters/MorvaneParameterIDs.h"
#include "processor/parameters/MorvaneParameters.h"
#include "processor/presets/PluginStateAndPresetManager.h"

namespace
{
constexpr float minus6dB = 0.5011872f;

float magnitude (const juce::AudioBuffer<float>& buffer, int channel, int numSamples)
{
    return buffer.getMagnitude (channel, 0, numSamples);
}
} // namespace

MorvaneAudioProcessor::MorvaneAudioProcessor()
    : KastolProcessorBase (&parameters),
      parameters (*this, &undoManager, "PARAMETERS", MorvaneParameters::createParameterLayout()),
      pluginStateManager (std::make_unique<PluginStateAndPresetManager> (*this, parameters, undoManager, &externalIRManager, guiState))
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
    guiState.setProperty (GuiStateIDs::monoInputMode, juce::PluginHostType().isReaper(), nullptr);
    updateChannelConfig();

    const auto* settings = SettingsManager::getInstance();
    if (settings != nullptr && settings->hasValue ("Ultra-Quality"))
        ultraQuality = settings->getBoolValue ("Ultra-Quality");

    onProcessorConstructed();

    websiteNews.latestNews = websiteNews.requestLatestNewsAsync (settings != nullptr ? settings->getIntValue ("last_store_version_checked") : 0);

    inputVolumeParam = parameters.getRawParameterValue (MorvaneParameterIDs::inputVolume.getParamID());
    outputVolumeParam = parameters.getRawParameterValue (MorvaneParameterIDs::outputVolume.getParamID());
    panParam = parameters.getRawParameterValue (MorvaneParameterIDs::pan.getParamID());
    jassert (inputVolumeParam != nullptr && outputVolumeParam != nullptr && panParam != nullptr);

    panner.setRule (juce::dsp::PannerRule::squareRoot3dB);

    pluginStateManager->setUltraQualityFlag (&ultraQuality);
    initializeStateAndPresetManager (*pluginStateManager);

    kx::bindToGuiState (levelMeter, guiState);
}

MorvaneAudioProcessor::~MorvaneAudioProcessor() = default;

void MorvaneAudioProcessor::loadUserIRIntoCabinet (int slot)
{
    if (! juce::isPositiveAndBelow (slot, 2) || userIRBuffers[(size_t) slot].getNumSamples() < 2)
        return;

    juce::Logger::writeToLog ("Setting new IR for cab processor. Called from ExternalIRProcessorManager's updateProcessorAfterIRChange()");
    // The cabinet stage takes the slot's IR here once it exists.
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
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (1.0f);
        parameter->endChangeGesture();
    }
}

void MorvaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto numChannels = (juce::uint32) juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    processSpec = { sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlock), numChannels };

    if (! isNonRealtime())
    {
        onChannelConfigUpdate();
        onStereoConfigChange();
    }

    levelMeter.prepare (sampleRate, (int) processSpec.maximumBlockSize, (int) numChannels);

    tunerCollector.detector.setSampleRate ((double) (int) sampleRate);
    if (wrapperType == wrapperType_Standalone)
    {
        recorder.setSampleRate (sampleRate);
        metronome.setSampleRate ((int) processSpec.maximumBlockSize, sampleRate);
    }

    // Scratch storage for the largest block, so processBlock never allocates.
    workBuffer.setSize (2, (int) processSpec.maximumBlockSize, false, true, true);
    stereoBuffer.setSize (2, (int) processSpec.maximumBlockSize, false, true, true);
    clickBuffer.setSize (2, (int) processSpec.maximumBlockSize, false, true, true);

    panner.reset();
    panner.prepare ({ sampleRate, processSpec.maximumBlockSize, 2 });
    lastPan = panParam->load();
    panner.setPan (lastPan / 100.0f);
}

void MorvaneAudioProcessor::releaseResources() {}

double MorvaneAudioProcessor::getTailLengthSeconds() const
{
    return std::numeric_limits<double>::infinity();
}

juce::AudioProcessorEditor* MorvaneAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool MorvaneAudioProcessor::isMonoToMono() const
{
    return getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 1;
}

bool MorvaneAudioProcessor::isMonoToStereo() const
{
    const auto ins = getTotalNumInputChannels();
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
    return dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
}

void MorvaneAudioProcessor::raisePeak (std::atomic<float>& peak, float value) noexcept
{
    auto current = peak.load();
    while (value > current && ! peak.compare_exchange_weak (current, value))
    {
    }
}

void MorvaneAudioProcessor::routeInput (const juce::AudioBuffer<float>& host, int n, bool monoToStereo)
{
    const auto numIns = getTotalNumInputChannels();

    if (monoToStereo)
    {
        workBuffer.setSize (1, n, false, false, true);
        stereoBuffer.setSize (2, n, false, false, true);
        workBuffer.clear();
        stereoBuffer.clear();

        if (numIns >= 2)
        {
            workBuffer.copyFromWithRamp (0, 0, host.getReadPointer (0), n, minus6dB, minus6dB);
            workBuffer.addFrom (0, 0, host, 1, 0, n, minus6dB);
        }
        else
        {
            workBuffer.copyFrom (0, 0, host, 0, 0, n);
        }
        return;
    }

    const auto numWorking = juce::jlimit (1, 2, numIns);
    workBuffer.setSize (numWorking, n, false, false, true);
    workBuffer.clear();
    for (int ch = 0; ch < numWorking; ++ch)
        workBuffer.copyFrom (ch, 0, host, ch, 0, n);
}

void MorvaneAudioProcessor::widenAndPan (int n)
{
    stereoBuffer.copyFrom (0, 0, workBuffer, 0, 0, n);
    stereoBuffer.copyFrom (1, 0, workBuffer, 0, 0, n);

    if (const auto pan = panParam->load(); pan != lastPan)
    {
        panner.setPan (pan / 100.0f);
        lastPan = pan;
    }

    juce::dsp::AudioBlock<float> block (stereoBuffer.getArrayOfWritePointers(), 2, (size_t) n);
    panner.process (juce::dsp::ProcessContextReplacing<float> (block));
}

// The host block has as many channels as the larger of the input and output
// counts; what reaches the device is the output channels, so a stereo chain on
// a single output is summed into it.
void MorvaneAudioProcessor::copyBack (const juce::AudioBuffer<float>& chain, juce::AudioBuffer<float>& host, int numOutputs, int n)
{
    const auto chainChannels = chain.getNumChannels();
    const auto hostChannels = juce::jmin (2, numOutputs, host.getNumChannels());

    if (hostChannels == 1)
    {
        host.copyFrom (0, 0, chain, 0, 0, n);
        if (chainChannels > 1)
            host.addFrom (0, 0, chain, 1, 0, n);
        return;
    }

    host.copyFrom (0, 0, chain, 0, 0, n);
    host.copyFrom (1, 0, chain, chainChannels > 1 ? 1 : 0, 0, n);
}

// A host may hand over more samples than it announced to prepareToPlay. The
// chain's scratch buffers hold only the announced size, so a longer block runs
// in pieces instead of growing them on the audio thread.
void MorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto maxBlock = (int) processSpec.maximumBlockSize;
    const auto total = buffer.getNumSamples();

    if (total <= maxBlock)
    {
        processPreparedBlock (buffer, midi);
        return;
    }

    for (int start = 0; start < total; start += maxBlock)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (maxBlock, total - start));
        processPreparedBlock (piece, midi);
    }
}

void MorvaneAudioProcessor::processPreparedBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();

    if (numIns < 1 || numOuts < 1 || buffer.getNumChannels() < 1)
    {
        resetPeakLevels();
        return;
    }

    // Preset loads: fade out, stay silent while loading, fade back in after.
    if (presetLoadEnded.load())
    {
        presetLoadEnded.exchange (false);
        presetLoadStarted.exchange (false);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp (ch, 0, n, blockFadeGain, 1.0f);
        blockFadeGain = 1.0f;
    }
    else if (presetLoadStarted.load())
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp (ch, 0, n, blockFadeGain, 0.0f);
        blockFadeGain = 0.0f;
        return;
    }

    if (n == 0)
        return;

    if (numIns < numOuts && ! buffer.hasBeenCleared())
        for (int ch = numIns; ch < juce::jmin (numOuts, buffer.getNumChannels()); ++ch)
            buffer.clear (ch, 0, n);

    const auto monoToStereo = isMonoToStereo();
    routeInput (buffer, n, monoToStereo);
    tunerCollector.pushBlock (workBuffer);

    const auto inputGainDb = inputVolumeParam->load();
    for (int ch = 0; ch < workBuffer.getNumChannels(); ++ch)
        workBuffer.applyGainRamp (ch, 0, n, decibelsToGainOrSilence (lastInputGainDb), decibelsToGainOrSilence (inputGainDb));
    lastInputGainDb = inputGainDb;

    raisePeak (inputPeakLeft, magnitude (workBuffer, 0, n));
    if (workBuffer.getNumChannels() > 1)
        raisePeak (inputPeakRight, magnitude (workBuffer, 1, n));

    levelMeter.process (juce::dsp::AudioBlock<float> (workBuffer.getArrayOfWritePointers(),
                                                     (size_t) workBuffer.getNumChannels(), (size_t) n));

    if (monoToStereo)
        widenAndPan (n);

    auto& chain = monoToStereo ? stereoBuffer : workBuffer;

    const auto outputGainDb = outputVolumeParam->load();
    for (int ch = 0; ch < chain.getNumChannels(); ++ch)
        chain.applyGainRamp (ch, 0, n, decibelsToGainOrSilence (lastOutputGainDb), decibelsToGainOrSilence (outputGainDb));
    lastOutputGainDb = outputGainDb;

    copyBack (chain, buffer, numOuts, n);

    raisePeak (outputPeakLeft, magnitude (buffer, 0, n));
    if (numOuts > 1 && buffer.getNumChannels() > 1)
        raisePeak (outputPeakRight, magnitude (buffer, 1, n));

    if (wrapperType == wrapperType_Standalone)
        runPracticeTools (buffer, n);
}

// The recorder takes the block before the clicks are added, so recordings
// never contain the metronome.
void MorvaneAudioProcessor::runPracticeTools (juce::AudioBuffer<float>& host, int n) noexcept
{
    if (recorder.isRecording())
        recorder.writeBlock (host.getArrayOfReadPointers(), n);

    if (metronome.isTapTempoActive())
        metronome.processTapTempo (host);

    if (metronome.isPlaying())
    {
        const auto channels = juce::jmin (2, host.getNumChannels());
        clickBuffer.setSize (channels, n, false, false, true);
        clickBuffer.clear();
        metronome.renderBlock (clickBuffer);
        for (int ch = 0; ch < channels; ++ch)
            host.addFrom (ch, 0, clickBuffer, ch, 0, n);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvaneAudioProcessor();
}
