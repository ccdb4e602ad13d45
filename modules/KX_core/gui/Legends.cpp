/*
 * Measures, places and paints legends from glyph outlines. placeFor settles the text height, the
 * capitals' middle and the rectangle; rowWidth, textSpan and paint read what it left, so call it
 * before textSpan or moveBy. A change of state needs no new placement, since the rectangle is
 * sized for the widest row and the deepest tail of all three.
 */
#include "Legends.h"

#include "Theme.h"

#include <cmath>

namespace
{
/** The ink of a text set at (0, 0) on its baseline. */
juce::Rectangle<float> inkOf (const juce::Font& font, const juce::String& text)
{
    // y grows downward from the baseline, so a letter's tail ends at a positive bottom while a
    // capital lies at negative y.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path.getBounds();
}

juce::Font legendFont() { return (*Fonts::getInstance())[1]; }
} // namespace

float kx::capitalHeightPerTextHeight (const juce::Font& font)
{
    // A glyph's box is its text height (ascent plus descent), not its ink.
    constexpr float probeHeight = 100.0f;
    return inkOf (font.withHeight (probeHeight), "H").getHeight() / probeHeight;
}

float kx::legibleTextHeight()
{
    // Measured once, at the first call. If an H took 0.7 of the text height, the minimum would be
    // 5.25 / 0.7 = 7.5 pixels.
    static const float height = legibleCapitalHeight / capitalHeightPerTextHeight (legendFont());
    return height;
}

LegendLabel::LegendLabel (const juce::String& name, std::array<Row, 3> rowsByState)
    : FloatPrecisionComponent (name), rows (std::move (rowsByState)), font (legendFont())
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
    // An index out of range is clamped, so 3 measures row 2, while currentRow shows row 0 for it;
    // paint therefore maps the state before it calls.
    const auto& row = rows[(size_t) juce::jlimit (0, 2, rowState)];
    float width = 0.0f;
    for (const auto& word : row)
        width += f.getStringWidthFloat (word.text);
    // size() - 1 is unsigned and would wrap to a huge number for an empty row.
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

float LegendLabel::lowestInkBelowBaseline() const
{
    const auto f = sizedFont();
    float lowest = 0.0f;
    for (const auto& row : rows)
        for (const auto& word : row)
            lowest = juce::jmax (lowest, inkOf (f, word.text).getBottom());
    return lowest;
}

void LegendLabel::placeFor (juce::Rectangle<float> art, float textShare, bool growDown, float textRow)
{
    const float row = textRow > 0.0f ? juce::jmin (textRow, art.getHeight()) : art.getHeight();
    // Set first, because rowWidth and lowestInkBelowBaseline measure at this height.
    textHeight = kx::legibleHeight (textShare * row);

    float width = art.getWidth();
    for (int s = 0; s < 3; ++s)
        width = juce::jmax (width, rowWidth (s) + 0.25f * textHeight); // an eighth of a height spare each side

    // Below the capitals' middle: half the capitals, the letters' tails and the
    // pixel that the baseline may move to land on a whole pixel.
    const float below = 0.5f * kx::capitalHeightPerTextHeight (font) * textHeight + lowestInkBelowBaseline() + 1.0f;
    float top = 0.0f, height = 0.0f;
    if (growDown)
    {
        // With a 10-pixel row, text 14 high and below = 9, the capitals centre at 7 and the box is
        // at least 16 high; its top stays at the art's top.
        const float textBox = juce::jmax (row, textHeight);
        capitalsCentre = 0.5f * textBox;
        height = juce::jmax (art.getHeight(), textBox, capitalsCentre + below);
        top = art.getY();
    }
    else
    {
        // The same room is kept above as below, so the art's centre stays put: art 10 high, text
        // 14 and below = 9 give a half of 9 and a height of 18.
        const float half = juce::jmax (0.5f * art.getHeight(), 0.5f * textHeight, below);
        capitalsCentre = half;
        height = 2.0f * half;
        top = art.getCentreY() - half;
    }
    setFloatBounds (art.getCentreX() - 0.5f * width, top, width, height);
    repaint();
}

void LegendLabel::paint (juce::Graphics& g)
{
    const auto f = sizedFont();
    const auto area = localFloatBounds;

    // Capitals centred on their row, whatever the font's ascent and descent, with
    // the baseline on a whole pixel, so that the foot of every capital is crisp.
    const float capHeight = kx::capitalHeightPerTextHeight (font) * textHeight;
    const float centre = area.getY() + (capitalsCentre >= 0.0f ? capitalsCentre : 0.5f * area.getHeight());
    const float baseline = std::round (centre + 0.5f * capHeight);

    const auto& row = currentRow();
    float x = area.getCentreX() - 0.5f * rowWidth (state == 1 || state == 2 ? state : 0);
    for (const auto& word : row)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (f, word.text, x, baseline);
        juce::Path path;
        glyphs.createPath (path);

        // The glow is drawn before the fill so that it stays behind the letters; DropShadow needs
        // a radius of at least 1.
        if (word.lit && ! glowColour.isTransparent())
            juce::DropShadow (glowColour, juce::jmax (1, juce::roundToInt (0.25f * textHeight)), {}).drawForPath (g, path);
        g.setColour (word.lit ? litColour : dimColour);
        g.fillPath (path);

        // The same step as in rowWidth, or the row would drift off centre.
        x += f.getStringWidthFloat (word.text) + wordGap * textHeight;
    }
}
