/*
 * Fills the preset bar's list from the shared name table: one menu for the factory categories and
 * one for the artists.
 */
#include "processor/presets/PluginPresetManagerComponent.h"

PluginPresetManagerComponent::PluginPresetManagerComponent (juce::Component& editorToUse, StateAndPresetManager& manager,
                                                            bool showUndoRedo)
    : PresetManagerComponent (editorToUse, manager, showUndoRedo), presets (PluginPresets::getInstance())
{
    // Called here because a virtual call made while the base class is being constructed cannot
    // reach this class's addPresetCategories(), and presets is not yet set at that point.
    rebuildPresetList (true);
    refreshSnapshotButtons();
}

PluginPresetManagerComponent::~PluginPresetManagerComponent() = default;

void PluginPresetManagerComponent::addPresetCategories()
{
    // The menus are members and outlive a call, so without clearing, a rebuild would add the
    // categories twice.
    factoryMenu.clear();
    for (size_t c = 0; c < presets->categoryNames.size(); ++c)
        PresetList::addPresetItem (factoryMenu, presets->categoryNames[c], presets->categoryPresets[c], nextItemId);
    presetList.addCategoryMenu (presets->factoryHeading + "_category", factoryMenu);

    // Artists without presets get no sub-menu, and an empty category no item.
    artistMenu.clear();
    for (size_t a = 0; a < presets->artistNames.size(); ++a)
        if (! presets->artistPresets[a].isEmpty())
            PresetList::addPresetItem (artistMenu, presets->artistNames[a], presets->artistPresets[a], nextItemId);
    if (artistMenu.getNumItems() > 0)
        presetList.addCategoryMenu (presets->artistHeading + "_category", artistMenu);
}
