// The factory presets as a player meets them: about equally loud, at the
// level they were set to, and the clean ones with room for a guitar that
// plays hotter than the test DI.

#include "processor/presets/PluginPresets.h"
#include "tools/render/Loudness.h"
#include "tools/render/Performance.h"
#include "tools/stage_render/RenderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
/** The test DI through a factory preset at normal quality, as the standalone program plays it. */
juce::AudioBuffer<float> play (const juce::String& preset, const juce::AudioBuffer<float>& di)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    MorvaneAudioProcessor processor;
    EXPECT_TRUE (kxrender::setUpChannels (processor, false));
    EXPECT_TRUE (kxrender::loadPresetByName (processor, preset.toStdString()));
    kxrender::prepareForRender (processor, "normal", 48000.0, 256);
    return kxrender::renderPerformance (processor, di, {}, nullptr);
}

kxrender::Audio guitarDI (const std::string& name)
{
    kxrender::Audio di;
    EXPECT_TRUE (kxrender::readInput (name, 1, di));
    return di;
}
} // namespace

TEST (FactoryPresetLevels, CleanPresetsStayBelowFullScaleWithAGuitarSixDecibelsHotter)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto di = guitarDI (kxrender::guitarDIName);
    di.samples.applyGain (juce::Decibels::decibelsToGain (6.0f));

    const auto presets = PluginPresets::getInstance();
    const auto clean = std::find (presets->categoryNames.begin(), presets->categoryNames.end(), juce::String ("Clean"));
    ASSERT_NE (clean, presets->categoryNames.end());
    for (const auto& name : presets->categoryPresets[(size_t) (clean - presets->categoryNames.begin())])
    {
        const auto output = play (name, di.samples);
        const auto peak = juce::Decibels::gainToDecibels (output.getMagnitude (0, output.getNumSamples()), -200.0f);
        std::cout << name << ": peak " << peak << " dBFS with the DI 6 dB hotter\n";
        EXPECT_LT (peak, -0.5f) << name;
    }
}

// The presets were levelled to play the DI at about -17 LUFS (at ultra
// quality; normal quality plays it as loud to a tenth).
constexpr double levelledLufs = -17.0, levelTolerance = 1.5;

TEST (FactoryPresetLevels, EveryPresetPlaysTheDIAtItsLevelWithinTwoLoudnessUnits)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto di = guitarDI (std::string (kxrender::guitarDIName) + ":8");

    const auto presets = PluginPresets::getInstance();
    double quietest = 0.0, loudest = -200.0;
    for (const auto& category : presets->categoryPresets)
    {
        for (const auto& name : category)
        {
            const auto lufs = kxrender::integratedLoudness (play (name, di.samples), di.sampleRate);
            std::cout << name << ": " << lufs << " LUFS\n";
            EXPECT_NEAR (lufs, levelledLufs, levelTolerance) << name;
            quietest = std::min (quietest, lufs);
            loudest = std::max (loudest, lufs);
        }
    }
    EXPECT_LT (loudest - quietest, 2.0);
}
