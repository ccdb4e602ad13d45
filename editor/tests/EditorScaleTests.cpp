// The editor looks the same at every width: each screen, whether it is first shown
// at a width or shown after a resize, is the 2560-wide reference picture scaled down.
// Pictures are compared by the mean colour of a grid of cells, so that resampling
// and text rendered at another size count for little and a panel drawn at the wrong
// scale or out of place counts for a lot.

#include "editor/MorvaneAudioProcessorEditor.h"
#include "editor/tests/EditorTestSupport.h"
#include "editor/tests/OpenEditorSupport.h"

#include "modules/KX_core/state/StateAndPresetManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
using namespace edtest;

constexpr int referenceWidth = 2560;

/** Mean red, green and blue (0..255) of each of columns x rows cells of the editor
    above its bottom row (tooltip bar, header tools), cells taken in shares of the
    picture's size so that pictures of two widths line up. */
std::vector<float> cellMeans (const juce::Image& picture, int columns, int rows)
{
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    const double top = 0.0, bottom = 0.94 * picture.getHeight();
    std::vector<float> means;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
        {
            const int x0 = (int) std::ceil (column * (double) picture.getWidth() / columns);
            const int x1 = (int) std::ceil ((column + 1) * (double) picture.getWidth() / columns);
            const int y0 = (int) std::ceil (top + row * (bottom - top) / rows);
            const int y1 = (int) std::ceil (top + (row + 1) * (bottom - top) / rows);
            double sum = 0.0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                {
                    const auto c = data.getPixelColour (x, y);
                    sum += c.getRed() + c.getGreen() + c.getBlue();
                }
            means.push_back ((float) (sum / (3.0 * juce::jmax (1, (x1 - x0) * (y1 - y0)))));
        }
    return means;
}

/** The largest difference of a cell's mean between two pictures. */
float largestCellDifference (const juce::Image& a, const juce::Image& b)
{
    constexpr int columns = 24, rows = 14;
    const auto ma = cellMeans (a, columns, rows), mb = cellMeans (b, columns, rows);
    float largest = 0.0f;
    for (size_t i = 0; i < ma.size(); ++i)
        largest = juce::jmax (largest, std::abs (ma[i] - mb[i]));
    return largest;
}

/** A correct picture moves no cell by more than this; a cabinet at twice its size,
    a panel out of place or its pictures missing move many cells by far more. */
constexpr float sameLook = 12.0f;

/** Each screen at the reference width (where every picture is drawn at its own
    size, so a scale gone wrong cannot show), once per test program. */
const juce::Image& referencePicture (int screen)
{
    static const auto pictures = [] {
        std::array<juce::Image, SectionIndex::count> shots;
        OpenEditor reference (referenceWidth, SectionIndex::preamp);
        for (int i = 0; i < SectionIndex::count; ++i)
        {
            showScreen (*reference.editor, i);
            shots[(size_t) i] = settledPicture (*reference.editor);
        }
        return shots;
    }();
    return pictures[(size_t) screen];
}

void expectReferenceLook (MorvaneAudioProcessorEditor& e, int screen, const char* when)
{
    const auto shot = settledPicture (e);
    const float difference = largestCellDifference (shot, referencePicture (screen));
    EXPECT_LE (difference, sameLook) << "the " << screenName (screen) << " screen at " << e.getWidth() << " " << when;
}
} // namespace

TEST (EditorScale, EveryScreenFirstShownAtTheDefaultWidthIsTheReferenceScaledDown)
{
    // Opened on the cabinet screen (its pictures loaded before it shows), then each
    // other screen shown for the first time.
    OpenEditor opened (1350, SectionIndex::cab);
    auto& e = *opened.editor;
    ASSERT_EQ (e.getWidth(), 1350);
    for (const int screen : { SectionIndex::cab, SectionIndex::stomp, SectionIndex::preamp, SectionIndex::eq, SectionIndex::fx })
    {
        showScreen (e, screen);
        expectReferenceLook (e, screen, "on its first visit");
    }
}

TEST (EditorScale, EveryScreenAfterAResizeIsTheReferenceScaledDown)
{
    // Opened on the pre-amp screen, every screen shown once, resized twice on the
    // pre-amp screen: the pre-amp screen resized in view, the others shown again
    // after the resize (their pictures made for the old width until then).
    OpenEditor opened (1350, SectionIndex::preamp);
    auto& e = *opened.editor;
    for (const int screen : { SectionIndex::cab, SectionIndex::stomp, SectionIndex::fx, SectionIndex::eq, SectionIndex::preamp })
    {
        showScreen (e, screen);
        settledPicture (e);
    }
    e.setSize (1750, (int) (1750 * MorvaneAudioProcessorEditor::heightPerWidth));
    settledPicture (e);
    e.setSize (970, (int) (970 * MorvaneAudioProcessorEditor::heightPerWidth));
    for (const int screen : { SectionIndex::preamp, SectionIndex::cab, SectionIndex::stomp, SectionIndex::fx, SectionIndex::eq })
    {
        showScreen (e, screen);
        expectReferenceLook (e, screen, "after a resize");
    }

    // Resized in view on the cabinet screen, to a width it has been drawn at before.
    showScreen (e, SectionIndex::cab);
    e.setSize (1350, (int) (1350 * MorvaneAudioProcessorEditor::heightPerWidth));
    expectReferenceLook (e, SectionIndex::cab, "resized in view");
}

TEST (EditorScale, ADragRendersThePicturesOnceTheSizeHasSettled)
{
    const auto& expected = referencePicture (SectionIndex::cab);
    OpenEditor opened (1350, SectionIndex::cab);
    auto& e = *opened.editor;
    settledPicture (e);
    const auto renderedBefore = e.cab.zoltLogo.resampledImage;
    ASSERT_TRUE (renderedBefore.isValid());

    // The corner dragged: a size every few pixels.
    for (int width = 1366; width <= 1600; width += 18)
        e.setSize (width, (int) (width * MorvaneAudioProcessorEditor::heightPerWidth));
    EXPECT_TRUE (e.cab.zoltLogo.resampledImage == renderedBefore) << "no copy is rendered while the size changes";
    EXPECT_TRUE (e.picturesAwaitRender());

    // Meanwhile the full-size pictures are drawn scaled: the same look.
    pump (30);
    EXPECT_LE (largestCellDifference (e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f), expected), sameLook)
        << "the cabinet screen while its corner is dragged";

    // The size has settled: its copies are rendered, once.
    e.finishPictureRenders();
    EXPECT_FALSE (e.picturesAwaitRender());
    EXPECT_EQ (e.cab.zoltLogo.resampledImage.getWidth(), (int) (e.cab.zoltLogo.image.getWidth() * (e.getWidth() / 2560.0)));
    expectReferenceLook (e, SectionIndex::cab, "after the drag");
}

namespace
{
/** Root mean square of the colour differences (0..1) of two equally sized pictures
    within `area`; 1 for pictures of other sizes. */
double rmse (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    if (a.getBounds() != b.getBounds())
        return 1.0;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);
            for (const auto d : { ca.getRed() - cb.getRed(), ca.getGreen() - cb.getGreen(), ca.getBlue() - cb.getBlue() })
                sum += (double) (d * d);
        }
    return std::sqrt (sum / (3.0 * 255.0 * 255.0 * juce::jmax (1, area.getWidth() * area.getHeight())));
}
} // namespace

TEST (EditorScale, TheEQScreenShownAfterAResizeElsewhereIsDrawnAsOneOpenedAtThatWidth)
{
    // Opened on the pre-amp screen, the EQ screen first shown at 1350, the editor
    // resized while the pre-amp screen shows; shown again, the EQ screen is pixel
    // for pixel what an editor opened at the new width on it draws.
    for (const int width : { 970, 2021 })
    {
        OpenEditor opened (1350, SectionIndex::preamp);
        auto& e = *opened.editor;
        settledPicture (e);
        showScreen (e, SectionIndex::eq);
        settledPicture (e);
        showScreen (e, SectionIndex::preamp);
        settledPicture (e);
        e.setSize (width, (int) (width * MorvaneAudioProcessorEditor::heightPerWidth));
        settledPicture (e);
        showScreen (e, SectionIndex::eq);
        const auto shown = settledPicture (e);

        OpenEditor fresh (width, SectionIndex::eq);
        ASSERT_EQ (fresh.editor->getWidth(), width);
        EXPECT_LE (rmse (shown, settledPicture (*fresh.editor), e.eq.getBounds()), 0.01)
            << "the EQ screen shown at " << width << " after a resize on the pre-amp screen";
    }
}


TEST (EditorScale, AShownScreenDrawsItsLargePicturesFromCopiesMadeForItsScale)
{
    // Each repaint of a screen (a visit, a knob turned over a picture) draws what it
    // shows: a large picture drawn scaled each time costs far more than its copy drawn
    // 1:1. The pre-amp screen draws its cabinet strip from the full-size picture.
    constexpr float largestScaledArea = 300.0f * 300.0f; // a knob's filmstrip frame may be drawn scaled
    OpenEditor opened (2021, SectionIndex::eq);
    auto& e = *opened.editor;
    for (const int screen : { SectionIndex::eq, SectionIndex::stomp, SectionIndex::cab, SectionIndex::fx })
    {
        showScreen (e, screen);
        settledPicture (e);
        auto& shown = *e.sections[(size_t) screen];
        juce::Image picture (juce::Image::ARGB, shown.getWidth(), shown.getHeight(), true);
        ScaledDrawCounter renderer (picture);
        juce::Graphics g (renderer);
        shown.paintEntireComponent (g, true);
        EXPECT_LE (renderer.largestScaled, largestScaledArea)
            << "the " << screenName (screen) << " screen at 2021 draws a picture of " << renderer.largestScaled
            << " pixels scaled";
    }
}
