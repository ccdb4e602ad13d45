#pragma once

// Small printed legends (switch positions, strip captions) set from the vector
// font at the size they are shown. A picture of such a legend, scaled down with a
// small window, becomes a smudge a few pixels high; set from the font, a legend
// keeps the art's size where that is legible and its capitals are never smaller
// than kx::legibleCapitalHeight.

#include "FloatPrecision.h"

#include <array>
#include <vector>

namespace kx
{
/** The smallest height of a legend's capitals, in pixels: on a 1366 x 768 screen
    (a 970-pixel editor) a smaller switch legend is hard to read. */
inline constexpr float legibleCapitalHeight = 5.25f;

/** The height of a font's capitals per text height (ascent plus descent), from the
    ink of an "H". */
float capitalHeightPerTextHeight (const juce::Font& font);

/** The smallest text height (ascent plus descent, in pixels) a legend is set at:
    the height whose capitals are legibleCapitalHeight high in the legends' font. */
float legibleTextHeight();

/** A legend's text height: its height at the current scale, or the legible minimum. */
inline float legibleHeight (float scaledHeight) { return juce::jmax (scaledHeight, legibleTextHeight()); }
} // namespace kx

/** A row of words under a switch or beside a control. Each of up to three states
    shows its own row (the switch position's word lit, the others dim); the text is
    set at `textHeight`, centred in the float rectangle. It never takes a click. */
class LegendLabel : public FloatPrecisionComponent
{
public:
    struct Word
    {
        juce::String text;
        bool lit = false;
    };
    using Row = std::vector<Word>;

    LegendLabel (const juce::String& name, std::array<Row, 3> rowsByState);

    /** Places the legend for the rectangle its art takes in the parent: the text is
        `textShare` of the art's text row (at least legible), the row being the top
        `textRow` pixels of the art (all of it when 0; art taller than its row has
        room below for the tails of letters such as Q), with the capitals centred in
        it. The rectangle widens about its centre as far as the widest row needs and,
        when the text outgrows it, grows downward from its top (growDown) or about
        its centre, always with room for the letters' tails. */
    void placeFor (juce::Rectangle<float> art, float textShare, bool growDown, float textRow = 0.0f);

    /** Width of a state's row at the current text height. */
    float rowWidth (int state) const;
    /** Where the widest row's text lies across the parent. */
    juce::Range<float> textSpan() const;
    /** Moves the legend sideways by dx pixels of the parent. */
    void moveBy (float dx);

    /** The lit words of the current state, joined by spaces (empty when none is lit). */
    juce::String litText() const;

    void paint (juce::Graphics&) override;

    std::array<Row, 3> rows;
    int state = 0; ///< 1 and 2 pick their rows; any other value shows row 0
    juce::Font font;
    float textHeight = 7.0f;
    float capitalsCentre = -1.0f; ///< from the top of the float rectangle; below 0: its middle
    float tracking = 0.0f;  ///< extra space after each letter, in text heights
    float wordGap = 0.74f;  ///< space between words, in text heights (0.9 of the em)
    juce::Colour litColour { 233, 222, 190 }, dimColour { 120, 114, 98 };
    juce::Colour glowColour { juce::Colour (255, 190, 110).withAlpha (0.59f) }; ///< behind lit words; transparent: none

private:
    const Row& currentRow() const;
    juce::Font sizedFont() const;
    /** How far the rows' ink reaches below their baseline. */
    float lowestInkBelowBaseline() const;
};
