/*
 * Turns successive peaks into a decaying bar and a timed clip lamp. pushLevel updates the state
 * and requests a repaint; paint only reads it, scaling the bar through barFraction. Decay and hold
 * count calls, so their duration depends on the caller's rate.
 */
#include "editor/LevelMeter.h"

#include <cmath>

LevelMeter::LevelMeter (const juce::String& componentName)
    : FloatPrecisionComponent (componentName), colours (Colors::getInstance())
{
    setInterceptsMouseClicks (false, false);
}

void LevelMeter::pushLevel (float peak)
{
    if (peak == shownLevel)
        return;

    // A lower peak does not stop the fall: from 0.5, a peak of 0.49 gives 0.475, and the next 0.49
    // lifts it again.
    shownLevel = peak > shownLevel ? peak : decayPerUpdate * shownLevel;

    // The lamp follows the new peak, not the decayed level.
    if (peak > 0.0f && 20.0f * std::log10 (peak) >= 0.0f)
    {
        clipHold = clipHoldUpdates;
        clip = true;
    }

    if (clipHold <= 0)
    {
        clipHold = 0;
        clip = false;
    }
    else
    {
        // The update that lights the lamp already counts, taking 60 to 59.
        --clipHold;
    }

    repaint();
}

float LevelMeter::barFraction (float level)
{
    const float dB = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -100.0f) : -100.0f;
    // For example, -30 dB gives 30 * 0.96 / 60 = 0.48.
    return juce::jlimit (0.0f, 1.0f, (dB + 60.0f) * 0.96f / 60.0f);
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    const float top = y + h / 4.0f;
    const float fullLength = w - 0.092f * w;
    const float length = barFraction (shownLevel) * fullLength;
    const float corner = h / 4.0f;
    const float gap = 0.025f * h;

    // Three layers, each inset by `gap`; a layer with no area is not drawn.
    const auto& meterRed = (*colours)[20];
    const float alphas[] = { 0.1f, 0.25f, 0.9f };
    for (int layer = 0; layer < 3; ++layer)
    {
        const float inset = (float) layer * gap;
        const juce::Rectangle<float> bar (x + inset, top + inset, length - 2.0f * inset, h / 2.0f - 2.0f * inset);
        // Later layers are smaller still, so none of them could be drawn either.
        if (bar.getWidth() <= 0.0f || bar.getHeight() <= 0.0f)
            break;
        g.setColour (meterRed.withAlpha (alphas[layer]));
        g.fillRoundedRectangle (bar, corner);
    }

    if (clip)
    {
        g.setColour ((*colours)[21]);
        g.fillRoundedRectangle (w - 1.2f * h, y, 0.4f * h, h, corner);
    }
}
