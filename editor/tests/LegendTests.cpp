// The small legends (switch positions under the amp head's switches, "In" and
// "Out", the pan knob's "L" and "R") stay legible in a small window and clear of
// their neighbours, and the pan knob and its legends stay off the amp head.

#include "editor/tests/LegendInk.h"
#include "editor/tests/OpenEditorSupport.h"
#include "editor/tests/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace edtest;

/** A legend and the control it names, if any (its switch overlaps it by design). */
struct Legend
{
    juce::Component* text;
    juce::Component* owner;
    juce::String name;
};

/** Where a legend's ink lies in the editor: pixels at least 60 % covered (a lit
    word's glow is fainter). */
juce::Rectangle<int> inkBounds (juce::Component& c, juce::Component& editor)
{
    const auto shot = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    const juce::Image::BitmapData data (shot, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> strong;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() >= 153)
                strong = strong.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : strong.getUnion ({ x, y, 1, 1 });
    return editor.getLocalArea (&c, strong);
}

Capitals capitalsOf (LegendLabel& legend)
{
    const auto glow = legend.glowColour;
    legend.glowColour = juce::Colours::transparentBlack;
    const auto shot = legend.createComponentSnapshot (legend.getLocalBounds(), true, 1.0f);
    legend.glowColour = glow;
    return capitalsOfInk (shot.getWidth(), shot.getHeight(), [&shot] (int x, int y) {
        return (float) shot.getPixelAt (x, y).getAlpha() / 255.0f;
    });
}

/** Visible with every parent up to the editor (the editor is on no desktop). */
bool shown (juce::Component& c, juce::Component& editor)
{
    for (auto* p = &c; p != nullptr && p != &editor; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

juce::Rectangle<int> boundsIn (juce::Component& editor, juce::Component& c)
{
    return editor.getLocalArea (&c, c.getLocalBounds());
}

/** The visible legends of the shown screen's amp head and of the strips. */
std::vector<Legend> shownLegends (MorvaneAudioProcessorEditor& e, MorvaneAmpSubSection& head)
{
    std::vector<Legend> legends { { &e.inOutNav.inputCaption, nullptr, "In" },
                                  { &e.inOutNav.outputCaption, nullptr, "Out" },
                                  { &e.stereoPan.leftCaption, nullptr, "L" },
                                  { &e.stereoPan.rightCaption, nullptr, "R" } };
    for (auto& c : head.channels)
    {
        legends.push_back ({ &c.feedbackLabel, &c.feedbackSwitch, "LO FEED HI" });
        legends.push_back ({ c.eqLabel.get(), &c.eqSwitch, "LO EQ / M45" });
        legends.push_back ({ &c.brightLabel, &c.brightSwitch, "I BRIGHT II" });
    }
    std::vector<Legend> showing;
    for (const auto& legend : legends)
        if (shown (*legend.text, e))
            showing.push_back (legend);
    return showing;
}

/** Every shown knob, fader, switch and button of the editor. */
void collectControls (juce::Component& c, std::vector<juce::Component*>& controls)
{
    if (! c.isVisible())
        return;
    if (dynamic_cast<juce::Slider*> (&c) != nullptr || dynamic_cast<juce::Button*> (&c) != nullptr)
        controls.push_back (&c);
    for (auto* child : c.getChildren())
        collectControls (*child, controls);
}

void setPlain (MorvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** The editor at a width with a mono input into a stereo output, so that the pan
    knob shows. */
struct MonoIntoStereoEditor : OpenEditor
{
    MonoIntoStereoEditor (int width) : OpenEditor (width, SectionIndex::preamp)
    {
        auto layout = processor->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        EXPECT_TRUE (processor->setBusesLayout (layout));
        processor->onChannelConfigUpdate();
        processor->onStereoConfigChange();
        EXPECT_TRUE (editor->stereoPan.isVisible());
    }
};

const char* const screenNames[] { "stomp", "pre-amp", "cabinet", "EQ", "effects" };
} // namespace

TEST (Legends, LegibleAndClearOfTheirNeighboursInSmallWindows)
{
    // Capitals of 5 pixels read at 970 wide, the width a 1366 x 768 screen gives.
    constexpr float legibleCapitals = 5.0f;

    for (const int width : { 700, 970 })
    {
        MonoIntoStereoEditor opened (width);
        auto& e = *opened.editor;
        for (int screen = 0; screen < SectionIndex::count; ++screen)
            for (const float channel : { 0.0f, 1.0f }) // channel 1 shows its Lo EQ legend, channel 2 its M45
            {
                showScreen (e, screen);
                setPlain (*opened.processor, "Amp-Channel-Switch", channel);
                settledPicture (e);
                auto& head = *e.sections[(size_t) screen]->getAmpHead();
                const auto where = juce::String (screenNames[screen]) + " screen at " + juce::String (width) + ", channel "
                                   + juce::String ((int) channel + 1) + ": ";

                std::vector<juce::Component*> controls;
                collectControls (e, controls);
                const auto legends = shownLegends (e, head); 
                EXPECT_EQ (legends.size(), 7u) << where << "In, Out, L, R and the three legends of the channel";
                std::vector<juce::Rectangle<int>> inks;
                for (const auto& legend : legends)
                    inks.push_back (inkBounds (*legend.text, e));

                for (size_t i = 0; i < legends.size(); ++i)
                {
                    const auto what = where + legends[i].name;
                    auto* legend = dynamic_cast<LegendLabel*> (legends[i].text);
                    ASSERT_NE (legend, nullptr) << what;
                    EXPECT_GE (capitalsOf (*legend).height(), legibleCapitals) << what;
                    for (size_t j = 0; j < legends.size(); ++j)
                        EXPECT_TRUE (j == i || ! inks[i].intersects (inks[j])) << what << " on " << legends[j].name;
                    for (auto* control : controls)
                        if (control != legends[i].owner)
                            EXPECT_FALSE (inks[i].intersects (boundsIn (e, *control)))
                                << what << " on " << control->getName() << " " << boundsIn (e, *control).toString()
                                << ", ink " << inks[i].toString();
                }
            }
    }
}

TEST (Legends, RegressionCleanLoEqShowsTheTailOfItsQAtItsNeighboursSize)
{
    // "CLEAN LO EQ" read "LO EO": its baseline lay on the legend's bottom edge, which
    // cut off the Q's tail; and it was set a fifth larger than "LO FEED HI" and
    // "I BRIGHT II" beside it, from its taller art (room for that tail). The head
    // at full size, at half size and as the stomp screen shows it at 970 wide.
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, false);
    amp.hiDpi = false;
    auto& channel = amp.channels[0];
    for (const double scale : { 1.0, 0.5, 970.0 / 2560.0 * MorvaneAmpSubSection::pedalScreensScale })
    {
        amp.scale = scale;
        amp.setFloatBounds (0.0f, 0.0f, (float) (2553.0 * scale), (float) (1256.0 * scale));
        const auto where = "at scale " + juce::String (scale) + ": ";

        const auto inHead = [&amp] (LegendLabel& legend) {
            const auto c = capitalsOf (legend);
            const float y = (float) amp.getLocalPoint (&legend, juce::Point<int>()).y;
            return Capitals { y + c.top, y + c.bottom, c.inkedRowsBelow };
        };
        const auto loEq = inHead (*channel.eqLabel);
        EXPECT_GE (loEq.inkedRowsBelow, 1) << where << "the tail of the Q shows below the capitals";
        for (auto* neighbour : { static_cast<LegendLabel*> (&channel.feedbackLabel), static_cast<LegendLabel*> (&channel.brightLabel) })
        {
            const auto other = inHead (*neighbour);
            EXPECT_NEAR (loEq.height(), other.height(), 0.5f) << where << "capitals as high as those of " << neighbour->getName();
            EXPECT_NEAR (loEq.bottom, other.bottom, 0.5f) << where << "on the baseline of " << neighbour->getName();
        }
    }
}

TEST (Legends, PanKnobAndItsLegendsStayOffTheAmpHead)
{
    for (const int width : { 700, 1350, 2560 })
    {
        MonoIntoStereoEditor opened (width);
        auto& e = *opened.editor;
        for (int screen = 0; screen < SectionIndex::count; ++screen)
        {
            showScreen (e, screen);
            settledPicture (e);
            const auto head = boundsIn (e, *e.sections[(size_t) screen]->getAmpHead());
            for (juce::Component* part : { (juce::Component*) &e.stereoPan.knob, (juce::Component*) &e.stereoPan.leftCaption,
                                           (juce::Component*) &e.stereoPan.rightCaption })
                EXPECT_FALSE (boundsIn (e, *part).intersects (head))
                    << part->getName() << " " << boundsIn (e, *part).toString() << " on the " << screenNames[screen]
                    << " screen's amp head " << head.toString() << " at " << width;
        }
    }
}

TEST (Legends, RegressionZoltLegendsAreLegibleInSmallWindows)
{
    // The ZOLT amount's "0" and "150" and the "SPEAKER DYNAMICS" under its logo were
    // printed in their pictures and shrank with the window: the digits 4 pixels high
    // at 970 wide and 3 at 700, the words a smudge at 700. Measured on the screen's
    // picture, in the area each legend takes (reference rectangles on the editor's
    // 2560-wide grid, clear of the logo, the knob's scale and the switch).
    constexpr float legibleCapitals = 5.0f, mergedWithNeighbour = 8.0f;
    const struct
    {
        const char* text;
        juce::Rectangle<float> area;
    } legends[] = { { "0", { 1305.0f, 1738.0f, 70.0f, 46.0f } },
                    { "150", { 1545.0f, 1738.0f, 80.0f, 46.0f } },
                    { "SPEAKER DYNAMICS", { 990.0f, 1647.0f, 350.0f, 37.0f } } };

    for (const int width : { 700, 970 })
    {
        OpenEditor opened (width, SectionIndex::cab);
        const auto picture = settledPicture (*opened.editor);
        const float s = (float) width / 2560.0f;
        for (const auto& legend : legends)
        {
            const auto where = juce::String (legend.text) + " at " + juce::String (width) + " wide";
            const auto area = juce::Rectangle<float> (legend.area.getX() * s, (legend.area.getY() - 66.0f) * s,
                                                      legend.area.getWidth() * s, legend.area.getHeight() * s)
                                  .getSmallestIntegerContainer();
            const auto crop = picture.getClippedImage (area);

            // Ink is what stands out above the panel behind it.
            std::vector<float> lumas;
            for (int y = 0; y < crop.getHeight(); ++y)
                for (int x = 0; x < crop.getWidth(); ++x)
                    lumas.push_back (crop.getPixelAt (x, y).getBrightness());
            std::nth_element (lumas.begin(), lumas.begin() + (long) lumas.size() / 2, lumas.end());
            const float panel = lumas[lumas.size() / 2] + 0.05f;
            const auto capitals = capitalsOfInk (crop.getWidth(), crop.getHeight(), [&crop, panel] (int x, int y) {
                return juce::jlimit (0.0f, 1.0f, (crop.getPixelAt (x, y).getBrightness() - panel) / (0.8f - panel));
            });
            EXPECT_GE (capitals.height(), legibleCapitals) << where;
            EXPECT_LE (capitals.height(), mergedWithNeighbour) << where;
        }
    }
}
