#include "app/KastolAudioDeviceWatcher.h"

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

void KastolAudioDeviceWatcher::check()
{
    auto* device = manager.getCurrentAudioDevice();

    if (! reconnecting)
    {
        if (device == nullptr || device->isOpen())
            return;

        // Closed under the program (the JACK server stopped, the device went
        // away): let it go, so that the manager can make a new one.
        reconnecting = true;
        lostType = device->getTypeName();
        lostName = device->getName();
        lostSetup = manager.getAudioDeviceSetup();
        choiceWhenLost = chosenSetupText();
        manager.closeAudioDevice();
        nextRetry = Time::getMillisecondCounter() + (uint32) retryInterval;

        const auto text = lostType == "JACK" ? String ("The JACK server stopped: reconnecting when it is back")
                                             : "The audio device \"" + lostName + "\" stopped: reopening it when it is back";
        Logger::writeToLog (text);
        report (text);
        return;
    }

    const bool opened = device != nullptr && device->isOpen();

    if (opened || chosenSetupText() != choiceWhenLost)
    {
        // Opened again (here or in the audio settings), or the player chose
        // other devices (or none) meanwhile: that choice stands.
        reconnecting = false;
        if (opened)
            Logger::writeToLog ("The audio device \"" + device->getName() + "\" runs again");
        report ({});
        return;
    }

    if (device != nullptr || (int) (Time::getMillisecondCounter() - nextRetry) < 0)
        return;

    // The manager forgets the device names when an open fails, so the set-up
    // the device had is given again each time; not as a choice of the player's.
    nextRetry = Time::getMillisecondCounter() + (uint32) retryInterval;
    manager.setAudioDeviceSetup (lostSetup, false);

    if (auto* reopened = manager.getCurrentAudioDevice(); reopened != nullptr && reopened->isOpen())
    {
        reconnecting = false;
        Logger::writeToLog ("The audio device \"" + reopened->getName() + "\" runs again");
        report ({});
    }
}

} // namespace juce
