// The editor's message boxes ("Preset not loaded", a refused impulse response, a
// recorder problem) as the player sees them: their warning sign whole inside the
// box, clear of its edges and of the text.

#include "editor/tests/OpenEditorSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<juce::AlertWindow*> openAlertWindows()
{
    std::vector<juce::AlertWindow*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            windows.push_back (w);
    return windows;
}

/** Where the warning sign's red ink lies in the box's picture. */
juce::Rectangle<int> warningSignInk (const juce::Image& box)
{
    juce::Rectangle<int> ink;
    for (int y = 0; y < box.getHeight(); ++y)
        for (int x = 0; x < box.getWidth(); ++x)
        {
            const auto c = box.getPixelAt (x, y);
            if ((int) c.getRed() - juce::jmax ((int) c.getGreen(), (int) c.getBlue()) > 40)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        }
    return ink;
}
} // namespace

TEST (MessageBoxes, RegressionWarningSignLiesWholeInsideItsBox)
{
    // The sign was drawn from above and left of the box's corner and cut off by its
    // edges. Whole, it is a triangle about as wide as it is high, a margin inside
    // the box and left of the text, which begins 80 pixels in.
    constexpr int margin = 6, textColumn = 80;

    edtest::OpenEditor opened (1350, SectionIndex::cab);
    auto& e = *opened.editor;
    ASSERT_NE (e.presetManagerComponent, nullptr);

    const struct
    {
        const char* what;
        std::function<void()> show;
    } boxes[] = {
        { "preset not loaded", [&e] { e.presetManagerComponent->showMessage ("Preset not loaded", "The preset \"Lead 1\" was not loaded: its file cannot be read."); } },
        { "custom IR not loaded", [&e] { e.cab.showRefusedIR (0, "The file is no WAV file."); } },
        { "recorder problem", [&e] { e.showRecorderProblem ("Recording stopped", "The disk is full."); } },
    };

    for (const auto& box : boxes)
    {
        SCOPED_TRACE (box.what);
        box.show();
        edtest::pump (100);
        const auto windows = openAlertWindows();
        ASSERT_EQ (windows.size(), 1u);
        auto& window = *windows.front();

        const auto picture = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        const auto sign = warningSignInk (picture);
        EXPECT_GE (sign.getX(), margin) << sign.toString() << " in a box of " << picture.getBounds().toString();
        EXPECT_GE (sign.getY(), margin) << sign.toString();
        EXPECT_LE (sign.getRight(), textColumn - margin) << sign.toString();
        EXPECT_LE (sign.getBottom(), picture.getHeight() - margin) << sign.toString();
        EXPECT_NEAR ((float) sign.getWidth() / (float) juce::jmax (1, sign.getHeight()), 1.15f, 0.2f) << sign.toString();

        window.exitModalState (0);
        edtest::pump (50);
        EXPECT_TRUE (openAlertWindows().empty());
    }
}
