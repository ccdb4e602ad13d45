/*
 * Hosts one plug-in processor in a program of its own: it creates the processor, opens the audio
 * and MIDI devices, and keeps state and device set-up in a property set. Device audio enters
 * through the size enforcer, which splits blocks that are too long before its inner callback sees
 * them; the holder's own callback then applies the input mute and hands the block to the player,
 * which runs the processor. The processor is swapped only under processorChangeLock, which the
 * audio callback tries but does not wait for. At start the order is processor, devices, stored
 * state, playing; teardown detaches the processor before deleting it. The settings panel at the
 * end shares the holder's mute value, so its switch acts on the running audio.
 */
#include "app/KastolStandalonePluginHolder.h"

#include "modules/KX_core/gui/MessageBoxes.h"
#include "modules/KX_core/ids/KXFolders.h"
#include "modules/KX_core/settings/XmlTextCheck.h"


namespace juce
{

//==============================================================================
void KastolStandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (AudioIODevice* device)
{
    if (device != nullptr)
    {
        // The pointer arrays get their size here, before audio runs, so the callback only
        // overwrites entries and allocates nothing. The inner callback is told of the same device,
        // so it prepares for the block length that the splitting keeps to.
        maximumSize = device->getCurrentBufferSizeSamples();
        storedInputChannels.resize ((size_t) device->getActiveInputChannels().countNumberOfSetBits());
        storedOutputChannels.resize ((size_t) device->getActiveOutputChannels().countNumberOfSetBits());
    }

    inner.audioDeviceAboutToStart (device);
}

// Some devices deliver more samples than the buffer size they announced. Such a call is cut into
// consecutive blocks of at most maximumSize: with 512 announced and 1200 delivered, the inner
// callback runs for 512, 512 and 176 samples. Nothing is copied; the inner callback gets pointers
// into the device's own buffers.
void KastolStandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (
    const float* const* inputChannelData,
    int numInputChannels,
    float* const* outputChannelData,
    int numOutputChannels,
    int numSamples,
    const AudioIODeviceCallbackContext& context)
{
    // Set once out here, this covers the processing of each block below.
    const ScopedNoDenormals noDenormals;

    // Without an announced buffer size there is no block length the processor was
    // prepared for (and splitting by 0 would never advance): play silence.
    if (maximumSize <= 0)
    {
        if (outputChannelData != nullptr)
            for (int ch = 0; ch < numOutputChannels; ++ch)
                if (outputChannelData[ch] != nullptr && numSamples > 0)
                    FloatVectorOperations::clear (outputChannelData[ch], numSamples);
        return;
    }

    // The channel counts are those of the device start; a call with fewer channels
    // passes on only the channels it really has.
    const auto numIns = (size_t) jlimit (0, (int) storedInputChannels.size(), inputChannelData != nullptr ? numInputChannels : 0);
    const auto numOuts = (size_t) jlimit (0, (int) storedOutputChannels.size(), outputChannelData != nullptr ? numOutputChannels : 0);

    // A call with no samples skips the loop, so the inner callback is not run at all. Since
    // maximumSize is above 0 here, each pass advances by at least one sample and the loop ends.
    for (int position = 0; position < numSamples;)
    {
        const auto blockLength = jmin (maximumSize, numSamples - position);

        // A null channel pointer stays null; adding the position to it would turn it into an
        // invalid address that later null checks let through.
        for (size_t ch = 0; ch < numIns; ++ch)
            storedInputChannels[ch] = inputChannelData[ch] != nullptr ? inputChannelData[ch] + position : nullptr;

        for (size_t ch = 0; ch < numOuts; ++ch)
            storedOutputChannels[ch] = outputChannelData[ch] != nullptr ? outputChannelData[ch] + position : nullptr;

        inner.audioDeviceIOCallbackWithContext (storedInputChannels.data(),
                                                (int) numIns,
                                                storedOutputChannels.data(),
                                                (int) numOuts,
                                                blockLength,
                                                context);
        position += blockLength;
    }
}

void KastolStandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

//==============================================================================
KastolStandalonePluginHolder::KastolStandalonePluginHolder (PropertySet* settingsToUse,
                                                            bool takeOwnershipOfSettings,
                                                            const String& preferredDefaultDeviceName,
                                                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                            const Array<PluginInOuts>& channels,
                                                            bool shouldAutoOpenMidiDevices)
    : settings (settingsToUse, takeOwnershipOfSettings),
      channelConfiguration (channels),
      autoOpenMidiDevices (shouldAutoOpenMidiDevices)
{
    onSettingsButtonClicked = [this] { showAudioSettingsDialog(); };

    // The listener is registered before the first assignment, so that change reaches valueChanged
    // too. The input starts out muted until stored settings say otherwise.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;

    // The processor must exist before the channel counts are read below, because without a channel
    // configuration they come from its main buses.
    createPlugin();

    // A copy is kept because init may run from the permission callback, after this constructor has
    // returned and the caller's set-up is gone.
    if (preferredSetupOptions != nullptr)
        options = std::make_unique<AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    const auto audioInputRequired = getNumInputChannels() > 0;

    if (audioInputRequired && RuntimePermissions::isRequired (RuntimePermissions::recordAudio)
        && ! RuntimePermissions::isGranted (RuntimePermissions::recordAudio))
    {
        // The answer may arrive later, so the devices may still be closed when the constructor
        // returns. A refusal still runs init, with the input disabled: the program then plays with
        // outputs only.
        RuntimePermissions::request (RuntimePermissions::recordAudio,
                                     [this, preferredDefaultDeviceName] (bool granted)
                                     { init (granted, preferredDefaultDeviceName); });
    }
    else
    {
        init (audioInputRequired, preferredDefaultDeviceName);
    }
}

// The processor is gone after deletePlugin, and savePluginState does nothing without one, so a
// caller that wants to keep the plug-in state has to save it before destroying the holder. The
// device set-up, in contrast, is written here, while the device manager is still as the user left
// it.
KastolStandalonePluginHolder::~KastolStandalonePluginHolder()
{
    stopTimer();
    deletePlugin();
    saveAudioDeviceState();
    // The empty identifier has to match the one used at registration in setupAudioDevices, or the
    // player would stay registered.
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (&maxSizeEnforcer);
    shouldMuteInput.removeListener (this);
}

// The stored state goes into the processor before the player gets it, so no block is rendered with
// the constructor's defaults first. While the devices already run, the player still has no
// processor.
void KastolStandalonePluginHolder::init (bool enableAudioInput, const String& preferredDefaultDeviceName)
{
    setupAudioDevices (enableAudioInput, preferredDefaultDeviceName, options.get());
    reloadPluginState();
    startPlaying();

    if (autoOpenMidiDevices)
        startTimer (500);
}

//==============================================================================
void KastolStandalonePluginHolder::createPlugin()
{
    PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Standalone;

    // The processor's constructor can ask which wrapper it runs in, so the type is announced just
    // before creation and withdrawn straight after, leaving it unset for processors created later.
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Standalone);
    processor.reset (createPluginFilter());
    AudioProcessor::setTypeOfNextNewPlugin (AudioProcessor::wrapperType_Undefined);

    if (processor != nullptr)
    {
        // With the other buses off, the main bus counts describe what is exchanged with the
        // device. The rate and block size are provisional figures, replaced when the player
        // prepares the processor for the real device.
        processor->disableNonMainBuses();
        processor->setRateAndBufferSizeDetails (44100, 512);
    }

    // Feedback is possible only with both an input and an output, for example 1 in and 2 out; an
    // instrument with 0 in gives false. The settings panel shows its mute switch by this flag.
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

// The player has to let go of the processor first: once stopPlaying returns, no audio callback can
// be inside it, and deleting it is possible while the devices keep running.
void KastolStandalonePluginHolder::deletePlugin()
{
    stopPlaying();
    processor = nullptr;
}

void KastolStandalonePluginHolder::startPlaying()
{
    // The lock is held only while the pointer is handed over; an audio callback that comes in
    // meanwhile plays silence for that block.
    const SpinLock::ScopedLockType lock (processorChangeLock);
    player.setProcessor (processor.get());
}

void KastolStandalonePluginHolder::stopPlaying()
{
    const SpinLock::ScopedLockType lock (processorChangeLock);
    player.setProcessor (nullptr);
}

// The first entry of the channel configuration, if there is one, overrides the processor's main
// bus. Its number is returned as it stands, so callers that need a count clamp it at 0 themselves.
// Without configuration and processor the result is 0.
int KastolStandalonePluginHolder::getNumInputChannels() const
{
    if (! channelConfiguration.isEmpty())
        return channelConfiguration.getReference (0).numIns;

    return processor != nullptr ? processor->getMainBusNumInputChannels() : 0;
}

int KastolStandalonePluginHolder::getNumOutputChannels() const
{
    if (! channelConfiguration.isEmpty())
        return channelConfiguration.getReference (0).numOuts;

    return processor != nullptr ? processor->getMainBusNumOutputChannels() : 0;
}

std::optional<std::pair<int, int>> KastolStandalonePluginHolder::getFirstChannelConfiguration() const
{
    if (channelConfiguration.isEmpty())
        return std::nullopt;

    const auto& config = channelConfiguration.getReference (0);
    return std::pair<int, int> { (int) config.numIns, (int) config.numOuts };
}

// These counts are the upper limits offered in the device selector. They follow the same choice as
// the two getters above, with negative configured numbers turned into 0.
std::pair<int, int> KastolStandalonePluginHolder::getSelectorChannelCounts() const
{
    if (const auto first = getFirstChannelConfiguration())
        return { jmax (0, first->first), jmax (0, first->second) };

    return { processor != nullptr ? processor->getMainBusNumInputChannels() : 0,
             processor != nullptr ? processor->getMainBusNumOutputChannels() : 0 };
}

//==============================================================================
File KastolStandalonePluginHolder::getDocumentsFolder()
{
    return kx::folders::userDocuments();
}

// A suffix may come with or without its dot: "abc" and ".abc" both give "*.abc". Any dot inside
// counts, so "a.b" gives "*a.b". An empty suffix gives an empty pattern, which filters nothing.
String KastolStandalonePluginHolder::getFilePatterns (const String& fileSuffix)
{
    if (fileSuffix.isEmpty())
        return {};

    return (fileSuffix.containsChar ('.') ? "*" : "*.") + fileSuffix;
}

File KastolStandalonePluginHolder::getLastFile() const
{
    if (settings != nullptr)
    {
        const auto path = settings->getValue ("lastStateFile");

        // File expects an absolute path, so an empty or relative stored value falls through to the
        // documents folder.
        if (path.isNotEmpty() && File::isAbsolutePath (path))
            return File (path);
    }

    return getDocumentsFolder();
}

void KastolStandalonePluginHolder::setLastFile (const FileChooser& chooser)
{
    if (settings != nullptr)
        settings->setValue ("lastStateFile", chooser.getResult().getFullPathName());
}

void KastolStandalonePluginHolder::askUserToSaveState (const String& fileSuffix)
{
    // The chooser is a member because launchAsync returns at once and the dialog needs the object
    // until the user answers. Asking again replaces the previous chooser.
    stateFileChooser = std::make_unique<FileChooser> ("Save current state", getLastFile(), getFilePatterns (fileSuffix), true);

    const auto flags = FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles
                     | FileBrowserComponent::warnAboutOverwriting;

    stateFileChooser->launchAsync (flags, [this] (const FileChooser& chooser)
    {
        // A cancelled dialog yields an empty File; neither the remembered path nor any data is
        // touched then.
        if (chooser.getResult() == File())
            return;

        setLastFile (chooser);

        MemoryBlock data;

        if (processor != nullptr)
            processor->getStateInformation (data);

        if (! chooser.getResult().replaceWithData (data.getData(), data.getSize()))
            kx::showWarning ("Error whilst saving", "Couldn't write to the specified file!");
    });
}

void KastolStandalonePluginHolder::askUserToLoadState (const String& fileSuffix)
{
    stateFileChooser = std::make_unique<FileChooser> ("Load a saved state", getLastFile(), getFilePatterns (fileSuffix), true);

    const auto flags = FileBrowserComponent::openMode | FileBrowserComponent::canSelectFiles;

    stateFileChooser->launchAsync (flags, [this] (const FileChooser& chooser)
    {
        if (chooser.getResult() == File())
            return;

        // The path is remembered before reading, so the next dialog opens there even if this file
        // turns out to be unreadable.
        setLastFile (chooser);

        // A state block is never larger than what "filterState" may hold; a bigger
        // file is not read into memory at all and reported like any unreadable one.
        const auto file = chooser.getResult();
        MemoryBlock data;

        if (file.getSize() <= (int64) maxStoredStateBytes && file.loadFileAsData (data))
        {
            if (processor != nullptr)
                processor->setStateInformation (data.getData(), (int) data.getSize());
        }
        else
        {
            kx::showWarning ("Error whilst loading", "Couldn't read from the specified file!");
        }
    });
}

//==============================================================================
bool KastolStandalonePluginHolder::decodeStoredState (const String& text, MemoryBlock& result)
{
    // Cleared first, so text turned down by one of the checks below leaves an empty block and not
    // the caller's earlier data.
    result.reset();

    // "<byte count>.<payload>", the count in decimal and the payload six bits per
    // character, exactly as MemoryBlock::toBase64Encoding writes it. The count is
    // checked before anything is allocated.
    const auto dot = text.indexOfChar ('.');
    constexpr int maxCountDigits = 9;

    // Missing dots give -1 and a leading dot gives 0, so both mean there is no count. At most nine
    // digits are let through, which cannot overflow the 64-bit conversion below.
    if (dot <= 0 || dot > maxCountDigits)
        return false;

    const auto count = text.substring (0, dot);

    if (! count.containsOnly ("0123456789"))
        return false;

    const auto numBytes = (uint64) count.getLargeIntValue();

    if (numBytes > (uint64) maxStoredStateBytes)
        return false;

    const auto payload = text.substring (dot + 1);
    // Bits divided by six, rounded up: 4 bytes are 32 bits, and (32 + 5) / 6 gives 6 characters; 3
    // bytes are 24 bits and give exactly 4. A truncated or lengthened payload therefore fails
    // before decoding.
    const auto expectedChars = (numBytes * 8 + 5) / 6;

    if ((uint64) payload.length() != expectedChars)
        return false;

    if (! payload.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"))
        return false;

    return result.fromBase64Encoding (text) && result.getSize() == (size_t) numBytes;
}

// The text written here is the form that decodeStoredState accepts. Without a processor the
// earlier stored state is left as it is, not overwritten with an empty one.
void KastolStandalonePluginHolder::savePluginState()
{
    if (settings != nullptr && processor != nullptr)
    {
        MemoryBlock data;
        processor->getStateInformation (data);
        settings->setValue ("filterState", data.toBase64Encoding());
    }
}

void KastolStandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    MemoryBlock data;

    // The text "0." decodes successfully to no bytes, hence the separate size check: a missing,
    // damaged or empty state leaves the processor with the state its constructor gave it.
    if (decodeStoredState (settings->getValue ("filterState"), data) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

//==============================================================================
KastolStandalonePluginHolder::PreferredDevice KastolStandalonePluginHolder::findPreferredDevice (const String& name)
{
    // The name may hold wildcards and is compared without regard to case. The first match in the
    // device type's own order wins.
    auto firstMatch = [&name] (const StringArray& names) -> String
    {
        for (const auto& n : names)
            if (n.matchesWildcard (name, true))
                return n;

        return {};
    };

    PreferredDevice partial;
    bool havePartial = false;

    // A type with both a matching input and output wins at once, even over an earlier partial
    // match. If the first type matches only an output and the second matches both, the second is
    // returned; if none has both, the first partial match stands.
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        // Device names can be asked for only after a scan of that type.
        type->scanForDevices();
        const auto in = firstMatch (type->getDeviceNames (true));
        const auto out = firstMatch (type->getDeviceNames (false));

        if (in.isNotEmpty() && out.isNotEmpty())
            return { type->getTypeName(), in, out };

        if (! havePartial && (in.isNotEmpty() || out.isNotEmpty()))
        {
            partial = { type->getTypeName(), in, out };
            havePartial = true;
        }
    }

    if (havePartial)
        return partial;

    // Nothing matched: keeping the current type with empty names makes the type switch in
    // buildDeviceSetup change nothing and names no device.
    return { deviceManager.getCurrentAudioDeviceType(), {}, {} };
}

AudioDeviceManager::AudioDeviceSetup KastolStandalonePluginHolder::buildDeviceSetup (
    const String& preferredDefaultDeviceName,
    const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    AudioDeviceManager::AudioDeviceSetup setup;

    // A complete set-up takes precedence, and the preferred name is then not searched for here.
    // Otherwise the search also switches the manager's device type, since the names found are
    // meaningful only within that type.
    if (preferredSetupOptions != nullptr)
    {
        setup = *preferredSetupOptions;
    }
    else if (preferredDefaultDeviceName.isNotEmpty())
    {
        const auto found = findPreferredDevice (preferredDefaultDeviceName);
        deviceManager.setCurrentAudioDeviceType (found.typeName, true);
        setup.inputDeviceName = found.inputName;
        setup.outputDeviceName = found.outputName;
    }

    // A guitar on the first input: only channel 0 unless the set-up asks otherwise.
    setup.useDefaultInputChannels = false;

    if (setup.inputChannels.countNumberOfSetBits() > 1)
        setup.inputChannels.setBit (1, false);

    // Channel 0 ends up set in each case: an empty mask becomes {0}, and {0, 1} has lost channel 1
    // above and stays {0}.
    setup.inputChannels.setBit (0);
    return setup;
}

void KastolStandalonePluginHolder::setupAudioDevices (bool enableAudioInput,
                                                      const String& preferredDefaultDeviceName,
                                                      const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    // Both callbacks are registered before the devices open, so the enforcer hears of the first
    // device start and can size its arrays. The empty MIDI identifier means input from whichever
    // devices are enabled.
    deviceManager.addAudioCallback (&maxSizeEnforcer);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    const auto setup = buildDeviceSetup (preferredDefaultDeviceName, preferredSetupOptions);
    deviceWatcher.setFirstStartSetup (setup);
    reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName, &setup);
}

void KastolStandalonePluginHolder::reloadAudioDeviceState (bool enableAudioInput,
                                                           const String& preferredDefaultDeviceName,
                                                           const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<XmlElement> savedState;

    if (settings != nullptr)
    {
        // Read back from the properties file: text that the XML parser would hang
        // or overflow on counts as no saved set-up.
        const auto text = settings->getValue ("audioSetup");

        if (kx::checkXmlTextBeforeParsing (text, maxAudioSetupElements).isEmpty())
            savedState = parseXML (text);

        // The device callback reads muteInput, which the value's listener
        // would set only once the message loop runs (after the window is
        // built): set here, the input plays as soon as the device starts.
        const auto mute = settings->getBoolValue ("shouldMuteInput", true);
        shouldMuteInput.setValue (mute);
        muteInput = mute;
    }

    // A negative configured number asks for no channels.
    const auto inputChannels = jmax (0, getNumInputChannels());
    auto outputChannels = jmax (0, getNumOutputChannels());

    // A MIDI effect has no audio channels, yet the device callback is what drives its processing.
    // Asking for one output, so 0 in and 0 out become 0 in and 1 out, gives the manager a device
    // to open.
    if (inputChannels == 0 && outputChannels == 0 && processor != nullptr && processor->isMidiEffect())
        outputChannels = 1;

    // An error while opening is shown by the device window, not here.
    deviceManager.initialise (enableAudioInput ? inputChannels : 0,
                              outputChannels,
                              savedState.get(),
                              true,
                              preferredDefaultDeviceName,
                              preferredSetupOptions);
}

void KastolStandalonePluginHolder::saveAudioDeviceState()
{
    if (settings != nullptr)
    {
        // The manager returns no XML while it is still in its default state, so xml may be null
        // here; the overload taking an XML pointer accepts that and stores an empty value.
        const auto xml = deviceManager.createStateXml();
        settings->setValue ("audioSetup", xml.get());
        settings->setValue ("shouldMuteInput", (bool) shouldMuteInput.getValue());
    }
}

//==============================================================================
void KastolStandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                                     int numInputChannels,
                                                                     float* const* outputChannelData,
                                                                     int numOutputChannels,
                                                                     int numSamples,
                                                                     const AudioIODeviceCallbackContext& context)
{
    // The audio thread must not wait for the message thread, so it only tries the lock. If the
    // processor is being swapped, this block is cleared, as leftover data in the output buffers
    // would be audible.
    const SpinLock::ScopedTryLockType processorNotChanging (processorChangeLock);
    if (! processorNotChanging.isLocked())
    {
        for (int ch = 0; outputChannelData != nullptr && ch < numOutputChannels; ++ch)
            if (outputChannelData[ch] != nullptr)
                FloatVectorOperations::clear (outputChannelData[ch], numSamples);
        return;
    }

    if (muteInput.load())
    {
        emptyBuffer.clear(); // a no-op while the buffer is still clear

        // The silent buffer has the device's channel count and block size. A block that fits reads
        // from it, so the processor still sees its input channels; a longer one would read past
        // its end and gets no input channels instead.
        if (numSamples <= emptyBuffer.getNumSamples())
        {
            inputChannelData = emptyBuffer.getArrayOfReadPointers();
            numInputChannels = jmin (numInputChannels, emptyBuffer.getNumChannels());
        }
        else
        {
            inputChannelData = nullptr;
            numInputChannels = 0;
        }
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels,
                                             outputChannelData, numOutputChannels,
                                             numSamples, context);
}

void KastolStandalonePluginHolder::audioDeviceAboutToStart (AudioIODevice* device)
{
    // Sized here so that muting needs no allocation in the callback. It is cleared afterwards
    // because resizing does not promise zeroed samples.
    if (device != nullptr)
        emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(),
                             jmax (0, device->getCurrentBufferSizeSamples()));
    emptyBuffer.clear();

    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void KastolStandalonePluginHolder::audioDeviceStopped()
{
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    emptyBuffer.setSize (0, 0);
}

// Runs on the message thread when shouldMuteInput changes, whether from the settings panel or
// elsewhere. The audio callback reads only the muteInput copy, as a Value is not made for access
// from the audio thread.
void KastolStandalonePluginHolder::valueChanged (Value& value)
{
    muteInput = (bool) value.getValue();
}

// Each tick compares the connected devices with those of the last change and touches only the
// differences. Going from {A, B} to {B, C} disables A and enables C, while B keeps whatever
// setting the user gave it.
void KastolStandalonePluginHolder::timerCallback()
{
    const auto newMidiDevices = MidiInput::getAvailableDevices();

    if (newMidiDevices == lastMidiDevices)
        return;

    for (const auto& oldDevice : lastMidiDevices)
        if (! newMidiDevices.contains (oldDevice))
            deviceManager.setMidiInputDeviceEnabled (oldDevice.identifier, false);

    for (const auto& newDevice : newMidiDevices)
        if (! lastMidiDevices.contains (newDevice))
            deviceManager.setMidiInputDeviceEnabled (newDevice.identifier, true);

    lastMidiDevices = newMidiDevices;
}

//==============================================================================
void KastolStandalonePluginHolder::runSettingsAction()
{
    if (onSettingsButtonClicked)
        onSettingsButtonClicked();
    else
        showAudioSettingsDialog();
}

void KastolStandalonePluginHolder::showAudioSettingsDialog()
{
    // The panel refers back to this holder, so the holder has to outlive the dialog.
    auto content = std::make_unique<KastolStandaloneAudioSettingsComponent> (*this);

    DialogWindow::LaunchOptions o;
    o.dialogTitle = "Audio Settings";
    // The colour is read before release() below, which leaves content empty; from then on the
    // dialog owns the panel.
    o.dialogBackgroundColour = content->getLookAndFeel().findColour (ResizableWindow::backgroundColourId);
    o.content.setOwned (content.release());
    o.escapeKeyTriggersCloseButton = true;
    o.useNativeTitleBar = true;
    o.resizable = false;
    o.launchAsync();
}

//==============================================================================
namespace
{
    constexpr int settingsPanelWidth = 500;
    constexpr int settingsPanelHeight = 550;
} // namespace

// The selector's limits are taken once, at construction. MIDI inputs are always listed, a MIDI
// output only for a processor that produces MIDI, and channels are shown as stereo pairs.
KastolStandaloneAudioSettingsComponent::KastolStandaloneAudioSettingsComponent (KastolStandalonePluginHolder& holder)
    : owner (holder),
      deviceSelector (holder.deviceManager,
                      0, holder.getSelectorChannelCounts().first,
                      0, holder.getSelectorChannelCounts().second,
                      true,
                      holder.processor != nullptr && holder.processor->producesMidi(),
                      true,
                      false)
{
    setOpaque (true);

    muteSwitch.setClickingTogglesState (true);
    // The button now shares the holder's value: a click changes the mute for the audio, and a
    // change made elsewhere moves the switch. This comes before the first updateSwitchText, so the
    // text shows the current state.
    muteSwitch.getToggleStateValue().referTo (owner.shouldMuteInput);
    muteSwitch.onStateChange = [this] { updateSwitchText(); };
    updateSwitchText();

    addAndMakeVisible (deviceSelector);

    if (owner.processorHasPotentialFeedbackLoop)
    {
        addAndMakeVisible (muteSwitch);
        addAndMakeVisible (muteLabel);
        muteLabel.attachToComponent (&muteSwitch, true);
    }

    // The first call gives the selector a width to lay itself out in; the second then takes the
    // height that the selector settled on.
    setSize (settingsPanelWidth, settingsPanelHeight);
    setToRecommendedSize();
}

KastolStandaloneAudioSettingsComponent::~KastolStandaloneAudioSettingsComponent()
{
    muteSwitch.getToggleStateValue().referTo (Value());
}

void KastolStandaloneAudioSettingsComponent::updateSwitchText()
{
    muteSwitch.setButtonText (muteSwitch.getToggleState() ? "Mute on" : "Mute off");
}

void KastolStandaloneAudioSettingsComponent::paint (Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (ResizableWindow::backgroundColourId));
}

void KastolStandaloneAudioSettingsComponent::resized()
{
    // Setting the selector's bounds can make it change its own height, which calls
    // childBoundsChanged. The flag keeps that from resizing the panel again from within its own
    // layout.
    const ScopedValueSetter<bool> scope (isResizing, true);
    auto r = getLocalBounds();

    if (owner.processorHasPotentialFeedbackLoop)
    {
        const auto itemHeight = deviceSelector.getItemHeight();
        const auto separator = itemHeight / 2;
        auto row = r.removeFromTop (itemHeight + separator);
        // With an item height of 24 the row takes 36 pixels, and in a panel 500 wide the switch
        // sits at x 175, y 12, 300 wide. The space to its left holds the attached label.
        muteSwitch.setBounds (row.proportionOfWidth (0.35f), separator, row.proportionOfWidth (0.6f), itemHeight);
    }

    deviceSelector.setBounds (r);
}

void KastolStandaloneAudioSettingsComponent::childBoundsChanged (Component* child)
{
    // Reached with the flag off when the selector grows or shrinks by itself, for instance after
    // another device type is chosen; the panel then follows its height.
    if (! isResizing && child == &deviceSelector)
        setToRecommendedSize();
}

void KastolStandaloneAudioSettingsComponent::setToRecommendedSize()
{
    const auto itemHeight = deviceSelector.getItemHeight();
    // This has to equal the height of the row that resized() removes, for example 24 + 12 = 36, or
    // the selector would be given a height other than the one it asked for.
    const auto extra = owner.processorHasPotentialFeedbackLoop ? itemHeight + itemHeight / 2 : 0;
    setSize (getWidth(), deviceSelector.getHeight() + extra);
}

} // namespace juce
