// The small legends (switch positions under the amp head's switches, "In" and
// "Out", the pan knob's "L" and "R") stay legible in a small window and clear of
// their neighbours, and the pan knob and its legends stay off the amp head.

#include "editor/tests/OpenEditorSupport.h"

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

/** Where a component's ink lies in the editor, and how high its text is: the sum
    over its rows of the strongest coverage in the row against the strongest of all
    (a thin stroke never covers a whole pixel), so an edge row half covered counts
    half. The bounds take pixels at least 60 % covered (a lit word's glow is fainter). */
struct Ink
{
    juce::Rectangle<int> bounds;
    float height = 0.0f;
};

Ink inkOf (juce::Component& c, juce::Component& editor)
{
    const auto shot = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    const juce::Image::BitmapData data (shot, juce::Image::BitmapData::readOnly);
    std::vector<int> rowMax ((size_t) shot.getHeight(), 0);
    juce::Rectangle<int> strong;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            const int alpha = data.getPixelColour (x, y).getAlpha();
            rowMax[(size_t) y] = juce::jmax (rowMax[(size_t) y], alpha);
            if (alpha >= 153)
                strong = strong.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : strong.getUnion ({ x, y, 1, 1 });
        }

    Ink ink;
    const int peak = juce::jmax (1, *std::max_element (rowMax.begin(), rowMax.end()));
    for (const int row : rowMax)
        ink.height += (float) row / (float) peak;
    ink.bounds = editor.getLocalArea (&c, strong);
    return ink;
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
    // A text 7 pixels high (ascent and descent) has capitals 4 pixels high; measured
    // by their ink, rounded tops and anti-aliased edges take up to a fifth of that.
    constexpr float legibleCapitals = 0.8f * 4.0f;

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
                std::vector<Ink> inks;
                for (const auto& legend : legends)
                    inks.push_back (inkOf (*legend.text, e));

                for (size_t i = 0; i < legends.size(); ++i)
                {
                    const auto what = where + legends[i].name;
                    EXPECT_GE (inks[i].height, legibleCapitals) << what;
                    for (size_t j = 0; j < legends.size(); ++j)
                        EXPECT_TRUE (j == i || ! inks[i].bounds.intersects (inks[j].bounds)) << what << " on " << legends[j].name;
                    for (auto* control : controls)
                        if (control != legends[i].owner)
                            EXPECT_FALSE (inks[i].bounds.intersects (boundsIn (e, *control)))
                                << what << " on " << control->getName() << " " << boundsIn (e, *control).toString()
                                << ", ink " << inks[i].bounds.toString();
                }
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
