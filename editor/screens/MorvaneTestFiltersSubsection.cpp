/*
 * Builds a grid of four columns and three rows of knobs under a row of filter titles, all sized
 * from the panel's own rectangle. Captions, knobs and value labels are matched purely by index, so
 * the order in which the constructor fills the captions must agree with the arithmetic in
 * layoutComponents.
 */
#include "editor/screens/MorvaneTestFiltersSubsection.h"

#include "editor/screens/DeveloperPanelParts.h"

using namespace kx::developerpanel;

MorvaneTestFiltersSubsection::MorvaneTestFiltersSubsection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, false)
{
    for (int n = 1; n <= 4; ++n)
        captions.push_back (std::make_unique<QuorelCentredLabel> ("Filter " + juce::String (n), "Filter " + juce::String (n)));
    for (const char* row : { "Freq", "Q", "Gain" })
        for (int n = 1; n <= 4; ++n)
            captions.push_back (std::make_unique<QuorelCentredLabel> (juce::String (row) + " " + juce::String (n), row));
    for (auto& c : captions)
        styleCaption (*c, *colors);

    // Comes after the captions are made, because addComponents walks them.
    runConstructionProtocol();
}

MorvaneTestFiltersSubsection::~MorvaneTestFiltersSubsection() = default;

void MorvaneTestFiltersSubsection::addComponents()
{
    for (auto& c : captions)
        addAndMakeVisible (*c);
    for (auto& k : knobs)
        addAndMakeVisible (k);
    // Added without being made visible, unlike the captions and knobs.
    for (auto& l : valueLabels)
        addChildComponent (l);
}

void MorvaneTestFiltersSubsection::attachLabels()
{
    connectValueLabels (knobs, valueLabels);
}

void MorvaneTestFiltersSubsection::layoutComponents()
{
    const auto r = localFloatBounds;
    const float W = r.getWidth(), H = r.getHeight();
    const float d = 0.16f * H;
    const auto& font = (*fonts)[2];

    for (int n = 0; n < 4; ++n)
    {
        const float x = r.getX() + 0.2f * (float) (n + 1) * W;
        captions[(size_t) n]->setCentredBoundsAndFontHeight (font, x, r.getY() + 0.08f * H, 0.49f * H, 0.07f * H);
        for (int row = 0; row < 3; ++row)
        {
            const float y = r.getY() + 0.25f * (float) (row + 1) * H;
            // Knobs run row by row and the four titles precede the row captions: Gain of filter 3
            // is row 2, n 2, so knob 10 and caption 14.
            const auto i = (size_t) (4 * row + n);
            knobs[i].setCentredFloatBounds (x, y, d, d);
            captions[4 + i]->setCentredBoundsAndFontHeight (font, x, y + 0.71f * d, 0.66f * H, 0.055f * H);
            sizeValueLabel (valueLabels[i], d);
        }
    }
}

void MorvaneTestFiltersSubsection::paintWithoutBackground (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    paintDarkPanel (g, r);
    // Drawn after the panel so that the outline stays on top; its corner radius is 1% of the
    // height, 5 for a panel 500 high.
    g.setColour ((*colors)[49]); // (40, 40, 40)
    g.drawRoundedRectangle (r, 0.01f * r.getHeight(), 1.0f);
}
