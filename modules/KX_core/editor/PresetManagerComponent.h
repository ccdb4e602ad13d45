#pragma once

// What the editor base knows of the preset bar: the callbacks through which the
// bar reports its dialogs and refreshes, the two dialogs it may open over the
// editor, and the tooltip ids of its controls. The bar itself (list, arrows,
// snapshots, undo) derives from this class.

#include "modules/KX_core/gui/FloatPrecision.h"
#include "modules/KX_core/state/PresetBar.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kx
{
/** Gives a kit widget that writes tooltips (picture buttons, tooltip-connected
    buttons, knobs and faders) the bar and its id. Returns false for any other
    component. */
bool connectTooltip (juce::Component& widget, juce::Label* tooltipBar, TooltipId id);
} // namespace kx

class PresetManagerComponent : public PresetBar, public FloatPrecisionPositioner
{
public:
    PresetManagerComponent (StateAndPresetManager& manager, bool showUndoRedo);

    /** Gives each named child the tooltip bar and its id (kx::connectTooltip on the
        child of that component name); bars with controls of their own kind extend it. */
    virtual void setTooltipTargets (juce::Label* tooltipBar, const std::vector<std::pair<juce::String, TooltipId>>& ids);

    /** The callbacks the editor base installs, in this order: a snapshot button
        asks for a refresh; "SAVE" opened the save dialog; "DELETE" opened the
        delete dialog; the save dialog (or its file chooser) closed; the delete
        dialog closed; a preset was loaded. */
    std::function<void()> onSnapshotButtonClicked = [] {};
    std::function<void()> onSavePopupOpen = [] {};
    std::function<void()> onDeletePopupOpen = [] {};
    std::function<void()> onSavePopupClose = [] {};
    std::function<void()> onDeletePopupClose = [] {};
    std::function<void()> onPresetLoaded = [] {};

    /** The open dialogs, children of the editor; the editor may close them (delete
        them and clear the flag) when the player clicks beside them. */
    std::unique_ptr<juce::Component> saveDialog, deleteDialog;
    bool savePopupOpen = false, deletePopupOpen = false;

    juce::Label* tooltipBar = nullptr;
    TooltipId tooltipId = TooltipId (0);
    const bool showUndoRedo;
};
