#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Coordinates the user-IR buttons of each cabinet (slot 0 left, slot 1
    right): a name button showing the loaded file's name or "CUSTOM", a load
    button, and previous / next buttons that step through the other IR files
    of the same folder.  It owns no button: the cabinet panel creates them and
    hands their pointers over.  Which buttons are enabled follows from three
    facts per slot: the cabinet is on, a file name is known, the folder offers
    files to step through.  Message thread only. */
class ExternalIRButtonsManager : public juce::Component
{
public:
    ExternalIRButtonsManager (int numSlots,
                              const juce::Array<juce::Button*>& nameButtons,
                              const juce::Array<juce::Button*>& loadButtons,
                              const juce::Array<juce::Button*>& previousButtons,
                              const juce::Array<juce::Button*>& nextButtons,
                              bool hideSwitchButtons = false);

    /** Opens the file chooser for the slot (installed by the editor-side IR manager). */
    std::function<void (int slot)> openBrowser = [] (int) {};
    /** Steps to the next (true) or previous (false) file (installed by the editor-side IR manager). */
    std::function<void (int slot, bool next)> switchIR = [] (int, bool) {};
    /** Extra refresh after a step or a repeated selection. */
    std::function<void (int slot)> updateIRNameExtra = [] (int) {};
    /** Runs before openBrowser on a load-button click. */
    std::function<void (int slot)> onLoadButtonClick = [] (int) {};

    /** The slot's cabinet is switched on or off: re-applies the rules to all four buttons. */
    void setCabEnabled (int slot, bool enabled);

    /** Shows the file name (or "CUSTOM" for none) on the name button. */
    void setCustomIRButtonName (int slot, const juce::String& name);

    /** Whether the slot's folder offers files to step through. */
    void setSwitchButtonsEnabled (int slot, bool enabled);

    /** Clicks the name button (asynchronously) unless it is already on. */
    void clickIRButton (int slot);

    int getNumSlots() const noexcept { return numSlots; }

    /** The slot's buttons (null for a slot without one). */
    juce::Button* getNameButton (int slot) const { return nameButtons[slot]; }
    juce::Button* getLoadButton (int slot) const { return loadButtons[slot]; }
    /** Whether the slot's name button shows a file name (not "CUSTOM"). */
    bool hasCustomIRName (int slot) const { return hasCustomName[slot]; }

private:
    void setLambdas();
    void applyRules (int slot);
    bool validSlot (int slot, const char* operation) const;

    int numSlots;
    bool hideSwitchButtons;
    juce::Array<bool> cabEnabled, switchEnabled, hasCustomName;
    juce::Array<juce::Button*> nameButtons, loadButtons, previousButtons, nextButtons;

    JUCE_DECLARE_NON_COPYABLE (ExternalIRButtonsManager)
};
