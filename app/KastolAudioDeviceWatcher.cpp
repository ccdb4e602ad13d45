#include "app/KastolAudioDeviceWatcher.h"

#include "app/KastolGuardedAudioDevices.h"
#include "modules/KX_core/log/KXNotices.h"

namespace juce
{

KastolAudioDeviceWatcher::KastolAudioDeviceWatcher (AudioDeviceManager& managerToWatch, int retryMs)
    : problem (var (String())), manager (managerToWatch), retryInterval (retryMs)
{
    startTimer (checkIntervalMs);
}

KastolAudioDeviceWatcher::~KastolAudioDeviceWatcher()
{
    stopTimer();
}

String KastolAudioDeviceWatcher::chosenSetupText() const
{
    const auto xml = manager.createStateXml();
    return xml != nullptr ? xml->toString() : String();
}

void KastolAudioDeviceWatcher::report (const String& text)
{
    if (problem.toString() != text)
        problem = text;
}

void KastolAudioDeviceWatcher::reportAndNotice (const String& text)
{
    if (problem.toString() != text)
        kx::notice (text);
    report (text);
}

void KastolAudioDeviceWatcher::tell (const String& text)
{
    toldText = text;
    tellWhileReconnecting();
}

const KastolGuardedDeviceType* KastolAudioDeviceWatcher::silentSystem() const
{
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        auto* guarded = dynamic_cast<KastolGuardedDeviceType*> (type);
        if (guarded != nullptr && ! guarded->answers() && (lostType.isEmpty() || lostType == type->getTypeName()))
            return guarded;
    }
    return nullptr;
}

void KastolAudioDeviceWatcher::tellWhileReconnecting()
{
    // An audio system that does not answer is said so for as long as it lasts.
    const auto* silent = silentSystem();
    wasSilent = silent != nullptr;
    reportAndNotice (silent != nullptr ? silent->describeNoAnswer() : toldText);
}

namespace
{
    /** The set-up that a device state saved by the manager asks for (read as
        AudioDeviceManager::initialise reads it). */
    AudioDeviceManager::AudioDeviceSetup setupFromState (const XmlElement& state)
    {
        AudioDeviceManager::AudioDeviceSetup setup;
        const auto both = state.getStringAttribute ("audioDeviceName");
        setup.inputDeviceName = both.isNotEmpty() ? both : state.getStringAttribute ("audioInputDeviceName");
        setup.outputDeviceName = both.isNotEmpty() ? both : state.getStringAttribute ("audioOutputDeviceName");
        setup.bufferSize = state.getIntAttribute ("audioDeviceBufferSize", setup.bufferSize);
        setup.sampleRate = state.getDoubleAttribute ("audioDeviceRate", setup.sampleRate);
        setup.inputChannels.parseString (state.getStringAttribute ("audioDeviceInChans", "11"), 2);
        setup.outputChannels.parseString (state.getStringAttribute ("audioDeviceOutChans", "11"), 2);
        setup.useDefaultInputChannels = ! state.hasAttribute ("audioDeviceInChans");
        setup.useDefaultOutputChannels = ! state.hasAttribute ("audioDeviceOutChans");
        return setup;
    }

    String defaultDeviceName (const AudioIODeviceType& type, bool isInput)
    {
        const auto names = type.getDeviceNames (isInput);
        return names[jmax (0, type.getDefaultDeviceIndex (isInput))];
    }

    bool hasDevices (const AudioIODeviceType& type)
    {
        return ! type.getDeviceNames (false).isEmpty() || ! type.getDeviceNames (true).isEmpty();
    }
} // namespace

void KastolAudioDeviceWatcher::check()
{
    auto* device = manager.getCurrentAudioDevice();

    if (! reconnecting)
    {
        if (device == nullptr)
        {
            noteNoDevice();
            return;
        }

        if (device->isOpen())
        {
            report ({});
            return;
        }

        // Closed under the program (the JACK server stopped, the device went
        // away): let it go, so that the manager can make a new one.
        reconnecting = true;
        lostType = device->getTypeName();
        lostName = device->getName();
        lostSetup = manager.getAudioDeviceSetup();
        choiceWhenLost = chosenSetupText();
        manager.closeAudioDevice();
        nextRetry = Time::getMillisecondCounter() + (uint32) retryInterval;

        tell (lostType == "JACK" ? String ("The JACK server stopped: reconnecting when it is back")
                                 : "The audio device \"" + lostName + "\" stopped: reopening it when it is back");
        return;
    }

    const bool opened = device != nullptr && device->isOpen();

    if (opened || chosenSetupText() != choiceWhenLost)
    {
        // Opened again (here or in the audio settings), or the player chose
        // other devices (or none) meanwhile: that choice stands, and is looked
        // at as it is.
        reconnecting = false;
        if (opened)
            kx::notice ("The audio device \"" + device->getName() + "\" runs again");
        check();
        return;
    }

    // A system that has just answered again (a stopped server that goes on) is
    // tried at once: what was told before it went silent is stale by now.
    const bool answersAgain = wasSilent && silentSystem() == nullptr;

    if (device != nullptr || (! answersAgain && (int) (Time::getMillisecondCounter() - nextRetry) < 0))
    {
        tellWhileReconnecting();
        return;
    }

    retry();

    if (reconnecting)
        tellWhileReconnecting();
}

AudioIODeviceType* KastolAudioDeviceWatcher::findType (const String& typeName) const
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == typeName)
            return type;
    return nullptr;
}

void KastolAudioDeviceWatcher::noteNoDevice()
{
    const auto choice = manager.createStateXml();

    if (choice != nullptr)
    {
        lostSetup = setupFromState (*choice);

        // The player chose to have no device (or had nothing to choose from):
        // nothing is opened, and the player reads that nothing plays.
        if (lostSetup.inputDeviceName.isEmpty() && lostSetup.outputDeviceName.isEmpty())
        {
            const auto typeName = choice->getStringAttribute ("deviceType");
            const auto* type = findType (typeName);
            const auto text = type != nullptr && ! hasDevices (*type)
                                  ? "The audio system \"" + typeName + "\" has no device: nothing plays until another one is chosen in the audio settings"
                                  : String ("No audio device is chosen: nothing plays until one is chosen in the audio settings");
            reportAndNotice (text);
            return;
        }

        lostType = choice->getStringAttribute ("deviceType");
        lostName = lostSetup.outputDeviceName.isNotEmpty() ? lostSetup.outputDeviceName : lostSetup.inputDeviceName;
    }
    else
    {
        // Nothing chosen yet, and nothing opened by default.
        lostSetup = firstStartSetup;
        lostType = {};
        lostName = {};
    }

    reconnecting = true;
    choiceWhenLost = choice != nullptr ? choice->toString() : String();
    nextRetry = Time::getMillisecondCounter() + (uint32) retryInterval;

    tell (lostType == "JACK"     ? String ("The JACK server is not running: connecting to it when it starts")
          : lostName.isNotEmpty() ? "The audio device \"" + lostName + "\" cannot be opened: opening it when it is there"
                                  : String ("No audio device was found: opening one when it appears"));
}

void KastolAudioDeviceWatcher::retry()
{
    nextRetry = Time::getMillisecondCounter() + (uint32) retryInterval;

    // A server or a card that has come since the last look is listed only
    // after a new scan.
    AudioIODeviceType* type = nullptr;
    for (auto* candidate : manager.getAvailableDeviceTypes())
    {
        if (lostType.isNotEmpty() && candidate->getTypeName() != lostType)
            continue;

        candidate->scanForDevices();

        if (lostType.isNotEmpty() || hasDevices (*candidate))
        {
            type = candidate;
            break;
        }
    }

    if (type == nullptr)
        return;

    // The manager forgets the device names when an open fails, so the set-up
    // is given again each time; not as a choice of the player's.
    auto setup = lostSetup;
    if (setup.inputDeviceName.isEmpty() && setup.outputDeviceName.isEmpty())
    {
        setup.inputDeviceName = defaultDeviceName (*type, true);
        setup.outputDeviceName = defaultDeviceName (*type, false);
    }

    if (manager.getCurrentAudioDeviceType() != type->getTypeName())
        manager.setCurrentAudioDeviceType (type->getTypeName(), false);

    manager.setAudioDeviceSetup (setup, false);

    if (auto* reopened = manager.getCurrentAudioDevice(); reopened != nullptr && reopened->isOpen())
    {
        reconnecting = false;
        kx::notice ("The audio device \"" + reopened->getName() + "\" runs");
        report ({});
    }
}

} // namespace juce
