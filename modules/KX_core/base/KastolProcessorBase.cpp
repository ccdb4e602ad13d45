/*
 * Holds what the product's processing and its editor share, and passes state saving and loading on
 * to a state manager. The constructor installs the shared logger, starts listening to guiState and
 * works out the channel configuration. The product must then call initializeStateAndPresetManager,
 * which fills the state hooks; until then, saving and restoring do nothing. From then on each load
 * is announced to the audio thread through presetLoad, while changes of the mono input mode reach
 * it through an atomic.
 */
#include "modules/KX_core/base/KastolProcessorBase.h"

#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/settings/SettingsManager.h"
#include "modules/KX_core/state/StateAndPresetManager.h"

#include <mutex>

namespace
{
const juce::Identifier channelConfigId { GuiStateIDs::channelConfig };

// Goes through an unsigned integer of pointer size, so the whole address survives the conversion
// to decimal text.
juce::String addressAsDecimal (const void* p)
{
    return juce::String ((juce::uint64) reinterpret_cast<juce::pointer_sized_uint> (p));
}

// The framework's current logger is one unguarded pointer that every thread
// reads when it logs.  It is written only when the first base of the process
// is made and when the last one goes, never while another base (and its
// stages' threads) may be logging.
std::mutex loggerLock;
// Guarded by loggerLock; counts the bases constructed and not yet destroyed.
int basesAlive = 0;

kx::Logger& sharedLogger()
{
    // Built on the first call, which comes from installLogger.
    static kx::Logger logger;
    return logger;
}

void installLogger()
{
    const std::lock_guard<std::mutex> lock (loggerLock);
    // The old count is tested: only the step from 0 to 1 installs the logger, and a second base
    // just raises the count.
    if (basesAlive++ == 0)
        juce::Logger::setCurrentLogger (&sharedLogger());
}

void removeLogger()
{
    const std::lock_guard<std::mutex> lock (loggerLock);
    // The decrement stands first so that it happens on every call. A logger that someone else has
    // installed meanwhile is left in place.
    if (--basesAlive == 0 && juce::Logger::getCurrentLogger() == &sharedLogger())
        juce::Logger::setCurrentLogger (nullptr);
}
} // namespace

KastolProcessorBase::BusesProperties KastolProcessorBase::getBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

KastolProcessorBase::KastolProcessorBase (juce::AudioProcessorValueTreeState* parameterTreeToUse)
    : juce::AudioProcessor (getBusesProperties()),
      parameterTree (parameterTreeToUse)
{
    // The header gives this array no starting values, so every switch is set here: all sections
    // start enabled.
    for (auto& s : sectionEnabled)
        s.store (true);

    installLogger();
    juce::Logger::writeToLog ("entering kastol processor base, address is " + addressAsDecimal (this));

    // Every write of "monoInputMode" reaches the audio thread through an atomic copy.
    guiState.addListener (this);
    // Written after the listener is added, so this first write already updates the atomic copy.
    guiState.setProperty (GuiStateIDs::monoInputMode, true, nullptr);
    updateChannelConfig();
    // A virtual call in a constructor never reaches a derived override; the qualified name makes
    // that plain.
    KastolProcessorBase::numChannelsChanged();
    updateChannelConfig();
}

KastolProcessorBase::~KastolProcessorBase()
{
    guiState.removeListener (this);
    // Logged before removeLogger, which may take the logger away.
    juce::Logger::writeToLog ("exiting kastol processor base, address is " + addressAsDecimal (this));

    removeLogger();
}

juce::URL KastolProcessorBase::getStoreVersionAddress()
{
    // Falls back to the built-in address when there is no settings object or no stored value. It
    // also runs while websiteNews is initialised, before the constructor's body, so it must not
    // rely on members.
    if (auto* settings = SettingsManager::getInstance(); settings != nullptr && settings->hasValue (storeVersionAddressKey))
        return juce::URL (settings->getStringValue (storeVersionAddressKey));

    return juce::URL (WebsiteNews::defaultStoreAddress);
}

void KastolProcessorBase::getStateInformation (juce::MemoryBlock& destData)
{
    if (stateHooks.getFullState)
        stateHooks.getFullState (destData);
}

void KastolProcessorBase::setStateInformation (const void* data, int sizeInBytes)
{
    if (stateHooks.setFullState)
        stateHooks.setFullState (data, sizeInBytes);

    // Only a Pro Tools host reloads the default state on its first restore.
    if (juce::PluginHostType().isProTools() && wrapperType == wrapperType_AAX && firstLoadInProTools)
    {
        firstLoadInProTools = false;
        if (stateHooks.loadDefaultState)
            stateHooks.loadDefaultState();
        // Keeps undo from stepping back to values from before the load.
        undoManager.clearUndoHistory();
        reloadUltraQualitySetting();
    }
}

void KastolProcessorBase::numChannelsChanged()
{
    guiState.setProperty (GuiStateIDs::numInputChannels, getTotalNumInputChannels(), nullptr);
    guiState.setProperty (GuiStateIDs::numOutputChannels, getTotalNumOutputChannels(), nullptr);
    updateChannelConfig();
}

bool KastolProcessorBase::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only upper limits on the main buses: mono or no input passes, six channels are refused.
    return layouts.getMainInputChannels() <= maxBusChannels
        && layouts.getMainOutputChannels() <= maxBusChannels;
}

juce::AudioProcessorValueTreeState::ParameterLayout KastolProcessorBase::createBaseParameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto& id = dspQualityParameterID;
    layout.add (std::make_unique<juce::AudioParameterChoice> (id,
                                                              id.getParamID().replace ("-", " "),
                                                              juce::StringArray { "Normal", "High" },
                                                              1));
    // The last argument above is the default index, so 1 selects "High".
    return layout;
}

void KastolProcessorBase::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The listener also hears changes in child trees, hence the check of the tree itself. Relaxed
    // order is enough, as the flag guards no other data.
    if (tree == guiState && property == GuiStateIDs::monoInputMode)
        monoInputModeForAudio.store ((bool) guiState.getProperty (GuiStateIDs::monoInputMode, true), std::memory_order_relaxed);
}

void KastolProcessorBase::updateChannelConfig()
{
    guiState.setProperty (channelConfigId, computeChannelConfig(), nullptr);
}

// One input gives monoToMono or monoToStereo by the number of outputs. With two inputs the mono
// input mode decides, whatever the outputs: on gives monoToStereo, off gives stereo. No input
// counts as stereo.
int KastolProcessorBase::computeChannelConfig() const
{
    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();

    if (numIns < 2)
    {
        if (numIns == 1 && numOuts == 2)
            return monoToStereo;
        if (numIns == 1 && numOuts == 1)
            return monoToMono;
        return stereo;
    }

    return (bool) guiState.getProperty (GuiStateIDs::monoInputMode, true) ? monoToStereo : stereo;
}

void KastolProcessorBase::initializeStateAndPresetManager (StateAndPresetManager& manager)
{
    stateManager = &manager;

    // Set before the default load below, so that load is signalled too.
    manager.onStateLoadingStart = [this] { presetLoad.begin(); };
    manager.onStateLoadingEnd = [this]
    {
        // Must come before end(), or the audio thread could act on the end while this work is
        // still going on.
        stateLoadEnding();
        presetLoad.end();
    };

    if (wrapperType == wrapperType_Standalone)
        manager.setIsStandalone (true);

    manager.setUserIRBuffers (userIRBufferPointers);
    manager.setSectionSwitches (&sectionEnabled);
    manager.setFirstLoadFlag (&firstLoadInProTools);
    manager.setCurrentSectionPointer (&currentSection);

    // The hooks hold the manager by reference, so it must live as long as they can be called.
    stateHooks.getFullState = [&manager] (juce::MemoryBlock& destination) { manager.getState (destination, true); };
    stateHooks.setFullState = [&manager] (const void* data, int size)
    {
        juce::String name;
        // A negative size would turn into a huge size_t, so it is passed as 0.
        manager.setState (data, size > 0 ? (size_t) size : 0, true, name);
    };
    stateHooks.loadDefaultState = [&manager] { manager.loadDefaultState(); };

    // An AAX plug-in inside Pro Tools loads its default on the first restore.
    const bool isProToolsAAX = juce::PluginHostType().isProTools() && wrapperType == wrapperType_AAX;
    if (! isProToolsAAX)
    {
        manager.loadDefaultState();
        undoManager.clearUndoHistory();
        // The default load's transaction is over: the next change is a step of its own.
        undoManager.beginNewTransaction();
    }
}
