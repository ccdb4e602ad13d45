/*
 * Keeps the state of the user-IR buttons in step with a few flags per slot and turns their clicks
 * into callbacks. The constructor copies the button pointers, starts with the flags off and
 * installs the click handlers. After that the setters record a fact and recompute the buttons that
 * depend on it, so they can be called in whatever order the facts arrive. Loading and stepping
 * happen behind openBrowser and switchIR, which report back through the same setters.
 */
#include "dsp/cabinet/ui/ExternalIRButtonsManager.h"

namespace
{
// Null is an expected input: juce::Array returns a null pointer for an index past its end, so a
// button list may be shorter than the number of slots.
void enableButton (juce::Button* button, bool enabled)
{
    if (button != nullptr)
        button->setEnabled (enabled);
}

void showButton (juce::Button* button, bool visible)
{
    if (button != nullptr)
        button->setVisible (visible);
}
} // namespace

ExternalIRButtonsManager::ExternalIRButtonsManager (int numSlotsToUse,
                                                   const juce::Array<juce::Button*>& names,
                                                   const juce::Array<juce::Button*>& loads,
                                                   const juce::Array<juce::Button*>& previous,
                                                   const juce::Array<juce::Button*>& next,
                                                   bool hide)
    : numSlots (juce::jmax (0, numSlotsToUse)),
      hideSwitchButtons (hide),
      nameButtons (names),
      loadButtons (loads),
      previousButtons (previous),
      nextButtons (next)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        cabEnabled.add (false);
        switchEnabled.add (false);
        hasCustomName.add (false);

        enableButton (nameButtons[slot], false);
        if (hideSwitchButtons)
        {
            showButton (previousButtons[slot], false);
            showButton (nextButtons[slot], false);
        }
        else
        {
            enableButton (previousButtons[slot], false);
            enableButton (nextButtons[slot], false);
        }
    }

    setLambdas();
}

// The handlers look up the callbacks at click time, so an owner may install openBrowser or
// switchIR after construction. They capture this, so the manager must outlive clicks on its
// buttons.
void ExternalIRButtonsManager::setLambdas()
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (auto* load = loadButtons[slot])
            load->onClick = [this, slot] {
                onLoadButtonClick (slot);
                openBrowser (slot);
            };
        if (auto* next = nextButtons[slot])
            next->onClick = [this, slot] {
                switchIR (slot, true);
                updateIRNameExtra (slot);
            };
        if (auto* previous = previousButtons[slot])
            previous->onClick = [this, slot] {
                switchIR (slot, false);
                updateIRNameExtra (slot);
            };
    }
}

bool ExternalIRButtonsManager::validSlot (int slot, const char* operation) const
{
    if (juce::isPositiveAndBelow (slot, numSlots))
        return true;
    juce::Logger::writeToLog (juce::String ("ir buttons manager error (") + operation + ") - wrong index called");
    return false;
}

// With the cabinet on, files to step through and no name, load, previous and next are enabled and
// the name button is not. With the cabinet off, all four are disabled.
void ExternalIRButtonsManager::applyRules (int slot)
{
    const auto on = cabEnabled[slot];
    enableButton (loadButtons[slot], on);
    enableButton (nameButtons[slot], on && hasCustomName[slot]);
    enableButton (previousButtons[slot], on && switchEnabled[slot]);
    enableButton (nextButtons[slot], on && switchEnabled[slot]);
}

void ExternalIRButtonsManager::setCabEnabled (int slot, bool enabled)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;
    cabEnabled.set (slot, enabled);
    applyRules (slot);
}

void ExternalIRButtonsManager::setCustomIRButtonName (int slot, const juce::String& name)
{
    if (! validSlot (slot, "setCustomIRButtonName"))
        return;

    // Recorded before the button is looked up, so hasCustomIRName() is right even for a slot
    // without a name button.
    hasCustomName.set (slot, name.isNotEmpty());
    if (auto* button = nameButtons[slot])
    {
        button->setButtonText (name.isNotEmpty() ? name : juce::String ("CUSTOM"));
        button->setEnabled (cabEnabled[slot] && hasCustomName[slot]);
        button->repaint();
    }
}

void ExternalIRButtonsManager::setSwitchButtonsEnabled (int slot, bool enabled)
{
    if (! validSlot (slot, "setSwitchButtonsEnabled"))
        return;

    if (hideSwitchButtons)
    {
        showButton (nextButtons[slot], enabled);
        showButton (previousButtons[slot], enabled);
        return;
    }

    // The flag is kept while the cabinet is off, so that setCabEnabled() can bring the buttons
    // back later.
    switchEnabled.set (slot, enabled);
    enableButton (nextButtons[slot], switchEnabled[slot] && cabEnabled[slot]);
    enableButton (previousButtons[slot], switchEnabled[slot] && cabEnabled[slot]);
}

void ExternalIRButtonsManager::clickIRButton (int slot)
{
    if (! validSlot (slot, "clickIRButton"))
        return;

    auto* button = nameButtons[slot];
    if (button == nullptr)
        return;

    // A button that is already on gets the extra refresh instead of a click, since its file may
    // have changed while the selection did not.
    if (button->getToggleState())
    {
        juce::Logger::writeToLog ("ir buttons manager error (clickIRButton) - button already on");
        updateIRNameExtra (slot);
        return;
    }

    button->triggerClick();
}
