#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

/** The names of the embedded factory presets by category.  One live table is
    shared by its holders (the product state manager and the preset bar); it
    is built on first demand and goes when the last holder lets go. */
class PluginPresets
{
public:
    static constexpr int numCategories = 4;
    static constexpr int numArtists = 17;

    static std::shared_ptr<const PluginPresets> getInstance();

    const juce::String factoryHeading { "Factory Presets" };
    const juce::String artistHeading { "Artist Presets" };
    const std::array<juce::String, numCategories> categoryNames { "Clean", "Crunch", "High Gain", "Lead" };
    const std::array<juce::StringArray, numCategories> categoryPresets;
    /** The artist category ships empty. */
    const std::array<juce::String, numArtists> artistNames {};
    const std::array<juce::StringArray, numArtists> artistPresets {};

    PluginPresets();
};
