/*
 * Drives the button row's manager with two slots of real JUCE buttons and checks what it does to
 * them. Row turns the manager's callbacks into strings in one shared list, so a test reads their
 * order from calls and the enablement of a slot's buttons from states. Clicks are posted as
 * messages, so a test that clicks runs the message loop before it looks at the result. LogRecorder
 * takes over the JUCE logger where a misuse is expected to be reported.
 */
#include <gtest/gtest.h>

#include "dsp/cabinet/ui/ExternalIRButtonsManager.h"

#include <vector>

namespace
{
/** Counts log lines. */
struct LogRecorder : juce::Logger
{
    // JUCE keeps only the pointer and does not own the logger, so the destructor has to take it
    // out again before the object goes.
    LogRecorder() { juce::Logger::setCurrentLogger (this); }
    ~LogRecorder() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

/** Two slots of four buttons each, as the cabinet panel makes them. */
struct Row
{
    explicit Row (bool hide = false)
    {
        for (int slot = 0; slot < 2; ++slot)
        {
            // A TextButton does not toggle on a click by default, and the clickIRButton test
            // relies on the first click leaving the name button on.
            name[slot].setClickingTogglesState (true);
            names.add (&name[slot]);
            loads.add (&load[slot]);
            previous.add (&prev[slot]);
            nexts.add (&next[slot]);
        }
        manager = std::make_unique<ExternalIRButtonsManager> (2, names, loads, previous, nexts, hide);
        manager->openBrowser = [this] (int slot) { calls.add ("open " + juce::String (slot)); };
        manager->switchIR = [this] (int slot, bool forward) { calls.add ((forward ? "next " : "previous ") + juce::String (slot)); };
        manager->updateIRNameExtra = [this] (int slot) { calls.add ("extra " + juce::String (slot)); };
        manager->onLoadButtonClick = [this] (int slot) { calls.add ("close menus " + juce::String (slot)); };
    }

    // One letter per button in the order load, name, previous, next, a capital meaning enabled:
    // "Lnpx" is a slot where only the load button can be clicked.
    juce::String states (int slot) const
    {
        return juce::String (load[slot].isEnabled() ? "L" : "l") + (name[slot].isEnabled() ? "N" : "n")
               + (prev[slot].isEnabled() ? "P" : "p") + (next[slot].isEnabled() ? "X" : "x");
    }

    // Declared first, so that JUCE's message system is up before the buttons are made and goes
    // down after the manager and the buttons are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TextButton name[2], load[2], prev[2], next[2];
    juce::Array<juce::Button*> names, loads, previous, nexts;
    std::unique_ptr<ExternalIRButtonsManager> manager;
    juce::StringArray calls;
};
} // namespace

TEST (ExternalIRButtonsManager, EnablementFollowsPowerNameAndFolder)
{
    Row row;
    EXPECT_EQ (row.states (0), "Lnpx"); // the load buttons keep the panel's state until the first refresh

    struct Step
    {
        const char* action;
        std::function<void (ExternalIRButtonsManager&)> apply;
        const char* expected;
    };
    // The steps build on one another in a single Row. Switching the cabinet off disables all four
    // buttons but forgets nothing: "lnpx" goes straight back to "LNPX", and files announced while
    // the cabinet is off show as "LnPX" once it is on.
    const Step steps[] {
        { "cabinet on, nothing known", [] (auto& m) { m.setCabEnabled (0, true); }, "Lnpx" },
        { "a name", [] (auto& m) { m.setCustomIRButtonName (0, "Greenback 1"); }, "LNpx" },
        { "folder files", [] (auto& m) { m.setSwitchButtonsEnabled (0, true); }, "LNPX" },
        { "cabinet off", [] (auto& m) { m.setCabEnabled (0, false); }, "lnpx" },
        { "back on", [] (auto& m) { m.setCabEnabled (0, true); }, "LNPX" },
        { "no name", [] (auto& m) { m.setCustomIRButtonName (0, {}); }, "LnPX" },
        { "no files", [] (auto& m) { m.setSwitchButtonsEnabled (0, false); }, "Lnpx" },
        { "files while off", [] (auto& m) { m.setCabEnabled (0, false); m.setSwitchButtonsEnabled (0, true); }, "lnpx" },
        { "on again", [] (auto& m) { m.setCabEnabled (0, true); }, "LnPX" },
    };
    for (const auto& step : steps)
    {
        step.apply (*row.manager);
        EXPECT_EQ (row.states (0), step.expected) << step.action;
    }
    EXPECT_EQ (row.states (1), "Lnpx"); // the other slot untouched
}

TEST (ExternalIRButtonsManager, TheNameButtonShowsTheFileOrCustom)
{
    Row row;
    row.manager->setCabEnabled (1, true);
    row.manager->setCustomIRButtonName (1, "Room 2");
    EXPECT_EQ (row.name[1].getButtonText(), "Room 2");
    row.manager->setCustomIRButtonName (1, "");
    EXPECT_EQ (row.name[1].getButtonText(), "CUSTOM");
    EXPECT_FALSE (row.name[1].isEnabled());
}

TEST (ExternalIRButtonsManager, HiddenSwitchButtonsShowOnlyWithFolderFiles)
{
    Row row (true);
    EXPECT_FALSE (row.prev[0].isVisible());
    row.manager->setSwitchButtonsEnabled (0, true);
    EXPECT_TRUE (row.prev[0].isVisible());
    EXPECT_TRUE (row.next[0].isVisible());
    row.manager->setSwitchButtonsEnabled (0, false);
    EXPECT_FALSE (row.next[0].isVisible());
}

TEST (ExternalIRButtonsManager, ClicksBecomeCallbacks)
{
    Row row;
    row.manager->setCabEnabled (1, true);
    row.manager->setSwitchButtonsEnabled (1, true);
    row.load[1].triggerClick();
    row.next[1].triggerClick();
    row.prev[1].triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // The load click reaches onLoadButtonClick before openBrowser, and a step click reaches
    // switchIR before updateIRNameExtra.
    EXPECT_EQ (row.calls, (juce::StringArray { "close menus 1", "open 1", "next 1", "extra 1", "previous 1", "extra 1" }));
}

TEST (ExternalIRButtonsManager, ClickIRButtonClicksOnlyANameButtonThatIsOff)
{
    Row row;
    row.manager->setCabEnabled (0, true);
    row.manager->setCustomIRButtonName (0, "A");
    int clicks = 0;
    row.name[0].onClick = [&] { ++clicks; };

    row.manager->clickIRButton (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (row.name[0].getToggleState());

    LogRecorder log;
    row.manager->clickIRButton (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (clicks, 1);
    // One entry for the whole test: naming the button and both clickIRButton calls together gave a
    // single "extra 0".
    EXPECT_EQ (row.calls, (juce::StringArray { "extra 0" }));
    EXPECT_TRUE (log.lines.contains ("ir buttons manager error (clickIRButton) - button already on"));
}

TEST (ExternalIRButtonsManager, AWrongSlotIsReportedAndChangesNothing)
{
    Row row;
    row.manager->setCabEnabled (0, true);
    // Installed after the setup, so the exact comparison below sees only the lines of the three
    // calls with slot 2, one past the last slot.
    LogRecorder log;
    row.manager->setCustomIRButtonName (2, "x");
    row.manager->setSwitchButtonsEnabled (2, true);
    row.manager->clickIRButton (2);
    EXPECT_EQ (log.lines, (juce::StringArray { "ir buttons manager error (setCustomIRButtonName) - wrong index called",
                                               "ir buttons manager error (setSwitchButtonsEnabled) - wrong index called",
                                               "ir buttons manager error (clickIRButton) - wrong index called" }));
    EXPECT_EQ (row.states (0), "Lnpx");
    EXPECT_EQ (row.states (1), "Lnpx");
}
