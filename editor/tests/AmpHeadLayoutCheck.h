#pragma once

// The amp head's layout table: every widget's reference rectangle in the pixels of
// the picture "amp", and a check that a head shows each widget where the layout
// puts it for a given head scale.

#include "PanelTestSupport.h"

#include <editor/MorvaneAmpSubSection.h>

#include <functional>
#include <string>
#include <vector>

namespace kxtest
{
struct HeadRow
{
    const char* id;
    float x, y, w, h;
    std::vector<std::function<juce::Component* (MorvaneAmpSubSection&)>> widgets;
    bool legend = false; ///< a legend set from the font: grows past its art below a legible size
};

template <typename Member>
std::function<juce::Component* (MorvaneAmpSubSection&)> each (int channel, Member member)
{
    return [channel, member] (MorvaneAmpSubSection& a) -> juce::Component* { return &(a.channels[(size_t) channel].*member); };
}

template <typename Member>
std::vector<std::function<juce::Component* (MorvaneAmpSubSection&)>> all (Member member)
{
    return { each (0, member), each (1, member), each (2, member) };
}

using Amp = MorvaneAmpSubSection;
using Ch = MorvaneAmpSubSection::Channel;

/** The reference rectangles of the head, in the pixels of the picture "amp". */
inline const std::vector<HeadRow>& headRectangles()
{
    static const std::vector<HeadRow> rows {
        { "power switch", 176, 831, 177, 177, { [] (Amp& a) -> juce::Component* { return &a.powerSwitch; } } },
        { "power lamp", 221, 950, 84, 84, { [] (Amp& a) -> juce::Component* { return &a.powerLamp; } } },
        { "gate knob", 302, 767, 244, 237, { [] (Amp& a) -> juce::Component* { return &a.gateKnob; } } },
        { "presence knobs", 561, 767, 244, 237, all (&Ch::presence) },
        { "depth knobs", 718, 767, 244, 237, all (&Ch::depth) },
        { "feedback switches", 702, 950, 114, 114, all (&Ch::feedbackSwitch) },
        { "feedback state labels", 675, 1030, 159, 17, all (&Ch::feedbackLabel), true },
        { "gain knobs", 958, 693, 244, 237, all (&Ch::gain) },
        { "volume knobs", 958, 837, 244, 237, all (&Ch::volume) },
        { "bass knobs", 1199, 767, 244, 237, all (&Ch::bass) },
        { "middle knobs", 1356, 767, 244, 237, all (&Ch::middle) },
        { "treble knobs", 1514, 767, 244, 237, all (&Ch::treble) },
        { "Lo EQ and M45 switches", 1301, 950, 114, 114, all (&Ch::eqSwitch) },
        { "Lo EQ state label", 1248, 1030, 207, 21, { [] (Amp& a) -> juce::Component* { return a.channels[0].eqLabel.get(); } }, true },
        { "M45 state labels", 1261, 1030, 178, 17,
          { [] (Amp& a) -> juce::Component* { return a.channels[1].eqLabel.get(); },
            [] (Amp& a) -> juce::Component* { return a.channels[2].eqLabel.get(); } },
          true },
        { "bright switches", 1538, 950, 114, 114, all (&Ch::brightSwitch) },
        { "bright state labels", 1528, 1030, 140, 17, all (&Ch::brightLabel), true },
        { "tube model switches", 1755, 767, 244, 237, all (&Ch::tubeModel) },
        { "master knob", 1914, 767, 244, 237, { [] (Amp& a) -> juce::Component* { return &a.masterKnob; } } },
        { "channel switch", 2167, 767, 244, 237, { [] (Amp& a) -> juce::Component* { return &a.channelSwitch; } } },
    };
    return rows;
}

/** Every widget of the head where the layout puts it, for the head's scale k. */
inline void expectHeadLayout (MorvaneAmpSubSection& amp, double k, const std::string& where)
{
    const auto r = amp.localFloatBounds;
    for (const auto& row : headRectangles())
        for (const auto& widget : row.widgets)
        {
            const auto art = floatRule (r.getX() + (float) k * row.x, r.getY() + (float) k * row.y, (float) k * row.w, (float) k * row.h);
            const auto bounds = widget (amp)->getBounds();
            // Legends are set at the height of the feedback legend's art (the Lo EQ
            // art is taller for the tail of its Q).
            constexpr float legendRow = 17.0f;
            if (! row.legend || (float) k * legendRow >= kx::legibleTextHeight())
            {
                EXPECT_EQ (bounds, art) << row.id << " " << where;
                continue;
            }
            // Grown to a legible height from the art's top, still under its switch.
            EXPECT_EQ (bounds.getY(), art.getY()) << row.id << " " << where;
            EXPECT_GE ((float) bounds.getHeight(), kx::legibleTextHeight()) << row.id << " " << where;
            EXPECT_TRUE (bounds.getHorizontalRange().intersects (art.getHorizontalRange())) << row.id << " " << where;
        }

    const float u = 0.18869426846504211f * r.getHeight();
    for (auto* knob : amp.knobsInLabelOrder())
    {
        const bool volume = knob == &amp.channels[0].volume || knob == &amp.channels[1].volume || knob == &amp.channels[2].volume;
        EXPECT_FLOAT_EQ (knob->valueLabel->labelSize.x, 0.48f * u) << where;
        EXPECT_FLOAT_EQ (knob->valueLabel->labelSize.y, 0.2f * u) << where;
        EXPECT_FLOAT_EQ (knob->valueLabel->verticalGap, (volume ? -1.15f : -0.05f) * u) << knob->getName() << " " << where;
    }

    const float h = 0.3917197585105896f * r.getHeight(), shift = amp.hiDpi ? 0.0f : 1.0f;
    EXPECT_EQ (amp.ampOffImage.getBounds(),
               floatRule (r.getX() + 0.0371f * r.getWidth() + shift, r.getY() + 0.175f * r.getHeight() + shift,
                                  4.792683124542236f * h, h))
        << where;
}
} // namespace kxtest
