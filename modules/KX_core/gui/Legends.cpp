#include "Legends.h"

#include "Theme.h"

#include <cmath>

LegendLabel::LegendLabel (const juce::String& name, std::array<Row, 3> rowsByState)
    : FloatPrecisionComponent (name), rows (std::move (rowsByState)), font ((*Fonts::getInstance())[1])
{
    setInterceptsMouseClicks (false, false);
}

const LegendLabel::Row& LegendLabel::currentRow() const
{
    return rows[(state == 1 || state == 2) ? (size_t) state : 0];
}

juce::Font LegendLabel::sizedFont() const
{
    return font.withHeight (textHeight).withExtraKerningFactor (tracking);
}

float LegendLabel::rowWidth (int rowState) const
{
    const auto f = sizedFont();
    const auto& row = rows[(size_t) juce::jlimit (0, 2, rowState)];
    float width = 0.0f;
    for (const auto& word : row)
        width += f.getStringWidthFloat (word.text);
    if (! row.empty())
        width += wordGap * textHeight * (float) (row.size() - 1);
    return width;
}

juce::Range<float> LegendLabel::textSpan() const
{
    float widest = 0.0f;
    for (int s = 0; s < 3; ++s)
        widest = juce::jmax (widest, rowWidth (s));
    const float centre = (float) getX() + localFloatBounds.getCentreX();
    return { centre - 0.5f * widest, centre + 0.5f * widest };
}

void LegendLabel::moveBy (float dx)
{
    setFloatBounds (localFloatBounds.withPosition ((float) getX() + localFloatBounds.getX() + dx,
                                                   (float) getY() + localFloatBounds.getY()));
}

juce::String LegendLabel::litText() const
{
    juce::StringArray lit;
    for (const auto& word : currentRow())
        if (word.lit)
            lit.add (word.text);
    return lit.joinIntoString (" ");
}

void LegendLabel::placeFor (juce::Rectangle<float> art, float textShare, bool growDown)
{
    textHeight = kx::legibleHeight (textShare * art.getHeight());

    float width = art.getWidth();
    for (int s = 0; s < 3; ++s)
        width = juce::jmax (width, rowWidth (s) + 0.25f * textHeight); // an eighth of a height spare each side
    const float height = juce::jmax (art.getHeight(), textHeight);
    const float top = growDown ? art.getY() : art.getCentreY() - 0.5f * height;
    setFloatBounds (art.getCentreX() - 0.5f * width, top, width, height);
    repaint();
}

void LegendLabel::paint (juce::Graphics& g)
{
    const auto f = sizedFont();
    const auto area = localFloatBounds;

    // Capitals centred on the rectangle's middle, whatever the font's ascent and descent.
    juce::GlyphArrangement capital;
    capital.addLineOfText (f, "H", 0.0f, 0.0f);
    const float capHeight = capital.getBoundingBox (0, -1, false).getHeight();
    // On a whole pixel, so that the foot of every capital is crisp.
    const float baseline = std::round (area.getCentreY() + 0.5f * capHeight);

    const auto& row = currentRow();
    float x = area.getCentreX() - 0.5f * rowWidth (state == 1 || state == 2 ? state : 0);
    for (const auto& word : row)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (f, word.text, x, baseline);
        juce::Path path;
        glyphs.createPath (path);

        if (word.lit && ! glowColour.isTransparent())
            juce::DropShadow (glowColour, juce::jmax (1, juce::roundToInt (0.25f * textHeight)), {}).drawForPath (g, path);
        g.setColour (word.lit ? litColour : dimColour);
        g.fillPath (path);

        x += f.getStringWidthFloat (word.text) + wordGap * textHeight;
    }
}
