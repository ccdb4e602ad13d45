#pragma once

// Shared pieces of the cabinet screen's tests: the product's parameters with an
// undo history (no audio engine), the user-IR slots with the editor's manager
// wired to a screen as the editor wires them, and mouse events.

#include "editor/cabinet/CabinetIRWiring.h"
#include "processor/parameters/MorvaneParameters.h"
#include "tests/support/ParameterTreeProcessor.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace cabtest
{
/** The log lines of the managers go nowhere, as in the product. */
struct QuietLog : juce::Logger
{
    QuietLog() { juce::Logger::setCurrentLogger (this); }
    ~QuietLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String&) override {}
};

/** The product's 89 parameters and an undo history, nothing else. */
class ParameterHost : public kxtest::ParameterTreeProcessor
{
public:
    ParameterHost() : kxtest::ParameterTreeProcessor (MorvaneParameters::createParameterLayout()) {}

    juce::RangedAudioParameter& param (const juce::String& id) { return *parameters.getParameter (id); }
    float plain (const juce::String& id) { return parameters.getRawParameterValue (id)->load(); }
    /** Writes pending parameter changes into the undo history (the tree does it on a timer). */
    void flush() { parameters.copyState(); }

    juce::ValueTree guiState { "GuiState" };
};

inline juce::File fixture (const char* name)
{
    return juce::File (KX_CAB_FIXTURES).getChildFile (name);
}

/** The cabinet screen with both user-IR slots and the editor's IR manager, wired
    as the editor wires them; the processor's part (External IR switched on
    when a file arrives from the browser) is played by the test. */
struct WiredScreen
{
    explicit WiredScreen (ParameterHost& hostToUse) : host (hostToUse)
    {
        slots.setBuffer (0, &buffers[0]);
        slots.setBuffer (1, &buffers[1]);
        slots.setExternalIRParameter = [this] (int slot) {
            auto& p = host.param (slot == 0 ? "Speaker-Left-External-IR" : "Speaker-Right-External-IR");
            p.beginChangeGesture();
            p.setValueNotifyingHost (1.0f);
            p.endChangeGesture();
        };
        screen.setUndoManager (&host.undoManager);
        screen.showMessage = [this] (const juce::String& title, const juce::String& text) { messages.add (title + ": " + text); };
        cabinet::connectUserIRs (screen, manager, slots, host.parameters);
        cabinet::refreshUserIRs (screen, manager, slots);
        screen.refreshCabState();
    }

    ~WiredScreen() { home.deleteRecursively(); }

    /** A folder in the test's home holding copies of fixtures under new names. */
    juce::File folder (const char* folderName, std::initializer_list<std::pair<const char*, const char*>> files)
    {
        auto dir = home.getChildFile (folderName);
        dir.createDirectory();
        for (const auto& [target, source] : files)
            fixture (source).copyFileTo (dir.getChildFile (target));
        return dir;
    }

    /** Lets the framework's asynchronous list notifications arrive. */
    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    /** pump, then until the folder lists asked for have come from their thread. */
    void settle()
    {
        pump();
        for (int i = 0; i < 1000 && manager.isScanPending(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    ParameterHost& host;
    QuorelBuffer buffers[2];
    ExternalIRProcessorManager slots { 2 };
    juce::StringArray stateNames { "", "" };
    juce::StringArray messages;
    MorvaneCabSection screen { host.parameters, nullptr, host.guiState };
    ExternalIREditorManager manager { 2, screen.irButtonsManager, slots,
                                      [this] (int slot, const juce::String& path) { stateNames.set (slot, path); } };
    juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("cabinet test IRs");
};

/** A mouse event on a component at a local position. */
inline juce::MouseEvent mouse (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {},
                               juce::Point<float> downPosition = {})
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             now, downPosition, now, 1, false);
}
} // namespace cabtest
