/*
 * Paints a rotary slider from plain shapes, taking value, mouse state and enablement afresh on
 * each paint. Disc, pointer and caption sizes derive from the height alone; the width only moves
 * the centre and the caption.
 */
#include "editor/SimpleKnob.h"

SimpleKnob::SimpleKnob() : fonts (Fonts::getInstance()), colors (Colors::getInstance()) {}

void SimpleKnob::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    const float w = r.getWidth(), h = r.getHeight();
    const float p = (float) juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
    const float radius = (h - 2.0f * 0.04f * h - 0.1f * h) / 2.0f;
    const float cx = r.getX() + 0.5f * w, cy = r.getY() + 0.5f * h;
    // Slider angles start at twelve o'clock, cosine and sine at three o'clock, hence the quarter
    // turn subtracted. With the default angles, p = 0.5 gives 1.5 pi, which points straight up
    // because y grows downwards.
    const float angle = startAngle + (endAngle - startAngle) * p - juce::MathConstants<float>::halfPi;

    // The first match wins: disabled overrides pressed, and pressed overrides hover.
    const auto& body = ! isEnabled() ? (*colors)[25]             // (55, 55, 55)
                       : isMouseButtonDown() ? (*colors)[26]     // (200, 200, 200)
                       : isMouseOver() ? (*colors)[23]           // (150, 150, 150)
                                       : (*colors)[27];          // (100, 100, 100)
    g.setColour (body);
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);

    const float c = std::cos (angle), s = std::sin (angle);
    g.setColour ((*colors)[2]);
    g.drawLine (cx + 0.15f * radius * c, cy + 0.15f * radius * s, cx + 0.75f * radius * c, cy + 0.75f * radius * s, 0.1f * h);

    if (caption.isEmpty())
        return;
    const float t = 0.2f * h;
    g.setColour ((*colors)[28]); // royal blue
    g.setFont ((*fonts)[2].withHeight (t));
    // "Gain_2" is drawn as "Gain". At h = 100 the text box is 40 x 20 and ends 4 pixels above the
    // bottom.
    const auto text = caption.containsChar ('_') ? caption.upToFirstOccurrenceOf ("_", false, false) : caption;
    g.drawText (text, (int) (r.getX() + w - 2.0f * t), (int) (r.getY() + h - 1.2f * t), (int) (2.0f * t), (int) t,
                juce::Justification::right, true);
}

void SimpleKnob::positionValueLabel()
{
    if (valueLabel != nullptr)
        kx::placeValueLabelAbove (*valueLabel, *this, localFloatBounds.getWidth() / 2.0f);
}
