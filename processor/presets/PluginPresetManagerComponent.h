#pragma once

#include "modules/KX_core/presetbar/PresetManagerComponent.h"
#include "processor/presets/PluginPresets.h"

/** The product's preset bar: the maker's bar with the factory presets by
    category (and the artist presets, when the table holds any) in its list. */
class PluginPresetManagerComponent : public PresetManagerComponent
{
public:
    PluginPresetManagerComponent (juce::Component& editor, StateAndPresetManager& manager, bool showUndoRedo);
    ~PluginPresetManagerComponent() override;

    void addPresetCategories() override;

    juce::PopupMenu factoryMenu, artistMenu;
    const std::shared_ptr<const PluginPresets> presets;
};
