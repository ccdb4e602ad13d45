/*
 * Hands tooltip targets to widgets found by component name, and sets up the base of the preset
 * bar. setTooltipTargets matches names to direct children and leaves the writing of the two
 * tooltip fields to kx::connectTooltip.
 */
#include "modules/KX_core/editor/PresetManagerComponent.h"

#include "modules/KX_core/gui/Buttons.h"
#include "modules/KX_core/gui/Knobs.h"

namespace kx
{
bool connectTooltip (juce::Component& widget, juce::Label* tooltipBar, TooltipId id)
{
    const auto set = [&] (auto* target) {
        if (target == nullptr)
            return false;
        target->tooltipBar = tooltipBar;
        target->tooltipId = id;
        return true;
    };
    // A failed cast yields null, which set turns into false, so the chain goes on to the next type
    // and stops at the first match.
    return set (dynamic_cast<SvgButton*> (&widget)) || set (dynamic_cast<KXTooltipConnectedToggleButton*> (&widget))
        || set (dynamic_cast<KXTooltipConnectedTextButton*> (&widget)) || set (dynamic_cast<KXValueLabelControl*> (&widget))
        || set (dynamic_cast<PresetManagerComponent*> (&widget));
}
} // namespace kx

PresetManagerComponent::PresetManagerComponent (StateAndPresetManager& manager, bool showUndoRedoIn)
    : PresetBar (manager), FloatPrecisionPositioner (static_cast<juce::Component&> (*this)), showUndoRedo (showUndoRedoIn)
{
    setName ("PresetManager");
}

void PresetManagerComponent::setTooltipTargets (juce::Label* bar, const std::vector<std::pair<juce::String, TooltipId>>& ids)
{
    // Names without a child are skipped silently; children sharing a name all get the id.
    for (const auto& [name, id] : ids)
        for (auto* child : getChildren())
            if (child->getName() == name)
                kx::connectTooltip (*child, bar, id);
}
