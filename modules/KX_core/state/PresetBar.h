#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StateAndPresetManager;

/** What the state manager needs of the editor's preset bar.

    The bar itself belongs to the editor; it derives from this class, which
    registers nothing by itself but detaches the bar from its manager when the
    bar goes away (under the manager's preset-list lock), so the manager never
    talks to a destroyed bar. */
class PresetBar : public juce::Component
{
public:
    explicit PresetBar (StateAndPresetManager& managerToUse);
    ~PresetBar() override;

    /** Enables "Undo" and "Redo". */
    virtual void setUndoRedoEnabled (bool canUndo, bool canRedo) = 0;

    /** Shows the changed name ("*") asynchronously and refreshes Undo/Redo. */
    virtual void modifiedCurrentPreset() = 0;

    /** Refills the preset list from the manager's lists. */
    virtual void rebuildPresetList (bool flag) = 0;

    /** The preset list's text and selection, both set without notification. */
    virtual void setPresetListText (const juce::String& text) = 0;
    virtual void selectPresetListId (int presetId) = 0;
    virtual void updateTickedItems() = 0;

    virtual void setPreviousNextEnabled (bool shouldBeEnabled) = 0;
    virtual void setSnapshotButtonsEnabled (bool snapshotAEnabled, bool snapshotBEnabled) = 0;

    /** Makes the editor redraw its section switches. */
    virtual void refreshSectionSwitches() = 0;

    /** Tells the player that a picked preset was not loaded, and why. */
    virtual void presetNotLoaded (const juce::String& presetName, const juce::String& why) = 0;

    StateAndPresetManager& getManager() noexcept { return manager; }

private:
    StateAndPresetManager& manager;
};
