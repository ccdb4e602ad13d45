// A screen's first visit finds its pictures ready. Once the editor's background
// work has had its time, after the start and after a resize, a click on a screen
// that has not been shown at the window's size decodes and resamples nothing on the
// message thread, and the screen's first paint draws its pictures from copies made
// for its scale (the amp head's face among them), as a later repaint does, not
// their full-size pictures scaled.

#include "editor/MorvaneAudioProcessorEditor.h"
#include "editor/tests/EditorTestSupport.h"
#include "editor/tests/OpenEditorSupport.h"

#include "modules/KX_core/gui/PictureWork.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
using namespace edtest;

/** The largest picture the editor's paint draws scaled, in pixels on screen. */
float largestScaledDraw (MorvaneAudioProcessorEditor& e)
{
    juce::Image picture (juce::Image::RGB, e.getWidth(), e.getHeight(), true);
    ScaledDrawCounter renderer (picture);
    juce::Graphics g (renderer);
    e.paintEntireComponent (g, true);
    return renderer.largestScaled;
}

/** Each screen clicked in turn, as the player's first visits at this size: the
    message thread's picture work for the click and the first paint of the window. */
void expectFirstVisitsReady (MorvaneAudioProcessorEditor& e, std::initializer_list<int> screens, const char* when)
{
    for (const int screen : screens)
    {
        const auto before = kx::pictureWorkOnThisThread();
        showScreen (e, screen);
        const float firstPaint = largestScaledDraw (e);
        const auto after = kx::pictureWorkOnThisThread();

        // The player looks at the screen before the next click.
        e.waitForPictureRenders();
        pump (20);
        const float laterPaint = largestScaledDraw (e);

        const auto name = juce::String (screenName (screen)) + " screen at " + juce::String (e.getWidth()) + " " + when;
        EXPECT_EQ (after.resamples - before.resamples, 0) << "pictures resampled for the first visit of the " << name;
        EXPECT_EQ (after.decodes - before.decodes, 0) << "pictures decoded for the first visit of the " << name;
        EXPECT_LE (firstPaint, laterPaint) << "the first paint of the " << name << " draws a picture of " << firstPaint
                                           << " pixels scaled, a later one at most " << laterPaint;
    }
}
} // namespace

TEST (EditorPictures, RegressionAFirstVisitFindsItsPicturesReady)
{
    OpenEditor opened (2021, SectionIndex::preamp);
    auto& e = *opened.editor;
    settledPicture (e);
    expectFirstVisitsReady (e, { SectionIndex::stomp, SectionIndex::cab, SectionIndex::eq, SectionIndex::fx }, "after the start");

    // The corner dragged to another width on the effects screen; the size settles.
    e.setSize (1350, (int) (1350 * MorvaneAudioProcessorEditor::heightPerWidth));
    e.finishPictureRenders();
    settledPicture (e);
    expectFirstVisitsReady (e, { SectionIndex::preamp, SectionIndex::stomp, SectionIndex::cab, SectionIndex::eq },
                            "after a resize");
}
