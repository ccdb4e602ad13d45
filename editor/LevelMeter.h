#pragma once

// The thin peak meter under each in/out fader: a red bar that follows the decaying
// peak level in dBFS and a clip lamp that stays lit for two seconds (60 updates at
// 30 Hz) after a peak reached full scale. It draws no background: the fader's track
// picture shows through.

#include "modules/KX_core/gui/FloatPrecision.h"
#include "modules/KX_core/gui/Theme.h"

#include <memory>

class LevelMeter : public FloatPrecisionComponent
{
public:
    explicit LevelMeter (const juce::String& componentName);

    /** One update with the linear peak magnitude since the previous one (1.0 = full scale). */
    void pushLevel (float peak);

    void paint (juce::Graphics&) override;

    /** The bar's share of its full length for a linear level: -60 dBFS and below
        empty, 0 dBFS 0.96, +2.5 dBFS and above full. */
    static float barFraction (float level);

    static constexpr float decayPerUpdate = 0.95f;
    static constexpr int clipHoldUpdates = 60;

    std::shared_ptr<Colors> colours;
    float shownLevel = 0.0f;
    bool clip = false;
    int clipHold = 0;
};
