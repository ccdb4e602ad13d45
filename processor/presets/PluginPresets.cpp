/*
 * Supplies the factory preset names as one table that its users share.
 */
#include "processor/presets/PluginPresets.h"


// The groups match categoryNames by position: the first list belongs to "Clean", the fourth to
// "Lead", so both must be reordered together.
PluginPresets::PluginPresets()
    : categoryPresets { juce::StringArray { "Clean Breakup", "Sweet Clean", "Clean Pushy", "Clean Swag", "Real Sparkle", "Sore Clean" },
                        juce::StringArray { "Rock Twang", "80's Rhythm", "Great Rock", "Rock Rhythm", "Wet Rhythm" },
                        juce::StringArray { "Metal Rhythm", "Mega Metal", "Extreme Metal", "Metal Rhythm 2", "Gnarly Metal", "Metal Rhythm 3" },
                        juce::StringArray { "Broken Lead", "Crunch Lead", "Metal Solo", "Moderate Lead", "Prog Metal Solo",
                                            "Rock Solo", "Soaring Lead", "Sober Lead", "Vintage Lead", "Hero Lead" } }
{
}

std::shared_ptr<const PluginPresets> PluginPresets::getInstance()
{
    static juce::SpinLock lock;
    static std::weak_ptr<const PluginPresets> holder;

    // The lock spans the check and the build, so two simultaneous first callers cannot each create
    // a table.
    const juce::SpinLock::ScopedLockType sl (lock);
    if (auto live = holder.lock())
        return live;

    auto fresh = std::make_shared<const PluginPresets>();
    holder = fresh;
    return fresh;
}
