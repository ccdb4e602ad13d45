// The pedal pictures on the stomp and effects screens: their face, and with it
// every name printed on it, begins below the screen buttons that cover the
// pictures' top rows.

#include "editor/MorvaneAudioProcessorEditor.h"
#include "editor/SectionIndex.h"
#include "editor/tests/EditorTestSupport.h"

#include "modules/KX_core/gui/ImageAssets.h"

#include <gtest/gtest.h>

namespace
{
class TestEditor : public MorvaneAudioProcessorEditor
{
public:
    using MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor;
    DisplayInfo getCurrentDisplay() const override { return { 1.0, { 0, 0, 5120, 4000 } }; }
};

/** The first row of the picture's column x that is opaque. */
int firstOpaqueRow (const juce::Image& picture, int x)
{
    for (int y = 0; y < picture.getHeight(); ++y)
        if (picture.getPixelAt (x, y).getAlpha() > 128)
            return y;
    return picture.getHeight();
}
} // namespace

TEST (PedalArt, EachPedalsFaceBeginsBelowTheScreenButtons)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto processor = edtest::makeProcessor();
    TestEditor editor (*processor);
    for (const int width : { 2560, 1350 })
    {
        editor.setSize (width, (int) std::round (width * MorvaneAudioProcessorEditor::heightPerWidth));
        int buttonsBottom = 0;
        for (auto* button : editor.inOutNav.sectionButtons)
            buttonsBottom = juce::jmax (buttonsBottom, editor.getLocalArea (button->getParentComponent(), button->getBounds()).getBottom());

        struct Pedal
        {
            int screen;
            MorvaneSection& panel;
            const char* picture;
        };
        const Pedal pedals[] = { { SectionIndex::stomp, editor.stomp.saffrelSky, "saffral_sky_pedal" },
                                 { SectionIndex::stomp, editor.stomp.vaz1, "ovd_1_pedal" },
                                 { SectionIndex::fx, editor.fx.delay, "delay_pedals" },
                                 { SectionIndex::fx, editor.fx.reverb, "reverb_pedals" } };
        for (const auto& p : pedals)
        {
            SCOPED_TRACE (juce::String (p.picture) + " at " + juce::String (width));
            editor.showSection (p.screen);
            const auto bounds = editor.getLocalArea (p.panel.getParentComponent(), p.panel.getBounds()).toFloat();
            const auto picture = loadImageAsset (p.picture);
            ASSERT_TRUE (picture.isValid());
            const float rowsPerPixel = (float) picture.getHeight() / bounds.getHeight();
            const float coveredRows = ((float) buttonsBottom - bounds.getY()) * rowsPerPixel;
            // Between the jacks on its top edge, the face's first row.
            EXPECT_GT ((float) firstOpaqueRow (picture, 200), coveredRows);
        }
    }
}
