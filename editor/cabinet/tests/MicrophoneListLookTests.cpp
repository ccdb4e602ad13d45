/*
 * Checks how the microphone list is drawn and measured, mostly by painting the same thing twice
 * with one difference and comparing the pixels. The central rule is the trailing "*" that marks
 * the current entry: it is stripped from plain entries and from the closed box, but kept in
 * sub-menu names. Sizes and shortened names are compared as numbers and strings, and the custom IR
 * toggle is driven with mouse events made by hand.
 */
#include "editor/cabinet/MicrophoneListLook.h"
#include "editor/cabinet/tests/CabinetTestSupport.h"

namespace
{
// Paints one active, unhighlighted entry, or a heading, on a transparent image of fixed size, so
// two results differ only through the arguments passed.
juce::Image menuItem (MicSelectorLookAndFeel& laf, const juce::String& text, bool ticked, bool subMenu, bool header = false)
{
    juce::Image image (juce::Image::ARGB, 300, 40, true);
    juce::Graphics g (image);
    if (header)
        laf.drawPopupMenuSectionHeader (g, { 0, 0, 300, 40 }, text);
    else
        laf.drawPopupMenuItem (g, { 0, 0, 300, 40 }, false, true, false, ticked, subMenu, text, {}, nullptr, nullptr);
    return image;
}

// Only a's area is walked, so both images must have the same size.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (MicSelectorLookAndFeel, TheCurrentMarkIsDrawnOnlyOnSubMenus)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MicSelectorLookAndFeel laf;
    EXPECT_TRUE (samePixels (menuItem (laf, "Jensen*", false, false), menuItem (laf, "Jensen", false, false)));
    EXPECT_TRUE (samePixels (menuItem (laf, "Jensen*", true, false), menuItem (laf, "Jensen", true, false)));
    EXPECT_FALSE (samePixels (menuItem (laf, "Jensen*", false, true), menuItem (laf, "Jensen", false, true)))
        << "a sub-menu shows its whole name";
    // Also proves that the comparison can fail: if nothing were painted, the equalities above
    // would hold too.
    EXPECT_FALSE (samePixels (menuItem (laf, "Jensen", true, false), menuItem (laf, "Jensen", false, false)))
        << "the ticked entry is drawn bold and white";
    EXPECT_TRUE (samePixels (menuItem (laf, "Custom", false, false, true), menuItem (laf, "", false, false, true)))
        << "a heading is only a divider line";
}

TEST (MicSelectorLookAndFeel, ItemSizes)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MicSelectorLookAndFeel laf;
    int w = 0, h = 0;
    // The first argument true asks for a separator: a tenth of the standard height (40 gives 4),
    // or 10 when no standard height is given.
    laf.getIdealPopupMenuItemSize ({}, true, 40, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 4);
    laf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (h, 10);

    const juce::String longName = "abcdefghijklmnopqrstuvwxyz0123456789ABCD"; // 40 characters
    int longW = 0, shortW = 0;
    laf.getIdealPopupMenuItemSize (longName, false, 40, longW, h);
    // Characters 0 to 13, three dots and characters 26 to 39 make 31 characters. That is over 30
    // again, but shortening it by the same rule returns the same text, so the widths must be
    // equal.
    laf.getIdealPopupMenuItemSize (longName.substring (0, 14) + "..." + longName.substring (26), false, 40, shortW, h);
    EXPECT_EQ (longW, shortW) << "over 30 characters: sized as 14 + ... + 14";
    EXPECT_EQ (h, 40);

    PresetButtonComponentWrapper wrapper (nullptr);
    wrapper.setLookAndFeel (&laf);
    wrapper.getIdealSize (w, h);
    EXPECT_EQ (h, 38) << "without a list the standard item height is 38";
    wrapper.setLookAndFeel (nullptr);

    // The toggle has its own rule: 25 characters become the first 9, three dots and the last 9,
    // while a name of exactly 20 stays whole.
    EXPECT_EQ (MorvaneCustomIRToggleButton::shortenedName ("abcdefghijklmnopqrstuvwxy"), "abcdefghi...qrstuvwxy");
    EXPECT_EQ (MorvaneCustomIRToggleButton::shortenedName ("twenty characters!!!"), "twenty characters!!!");
}

TEST (MicSelectorLookAndFeel, TheBoxDrawsItsTextWithoutTheCurrentMark)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MicSelectorLookAndFeel laf;
    // Builds a new box for each text, so no state carries over between the pictures compared.
    auto snapshot = [&laf] (const juce::String& text) {
        MorvaneComboBox box ("list");
        box.setLookAndFeel (&laf);
        box.addItem (text, 11);
        box.setSelectedId (11, juce::dontSendNotification);
        box.setBounds (0, 0, 300, 44);
        auto image = box.createComponentSnapshot (box.getLocalBounds());
        box.setLookAndFeel (nullptr);
        return image;
    };
    EXPECT_TRUE (samePixels (snapshot ("V30 close*"), snapshot ("V30 close")));
    // Guards the check above, which a box that draws no text would pass as well.
    EXPECT_FALSE (samePixels (snapshot ("V30 close"), snapshot ("V30 far")));
}

TEST (MorvaneCustomIRToggleButton, AClickCanSwitchItOnButNeverOff)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MorvaneCustomIRToggleButton toggle;
    toggle.setBounds (0, 0, 200, 30);
    int exits = 0;
    toggle.onMouseExit = [&exits] { ++exits; };

    // Calls the handlers directly, with press and release at the same point inside the toggle; the
    // release carries no button, as in a real click.
    auto click = [&toggle] {
        const juce::Point<float> at (10.0f, 10.0f);
        toggle.mouseDown (cabtest::mouse (toggle, at, juce::ModifierKeys::leftButtonModifier, at));
        toggle.mouseUp (cabtest::mouse (toggle, at, {}, at));
    };
    click();
    EXPECT_EQ (exits, 1) << "a press hides the name label";

    // Switched on silently and before onClick is installed, so clicks counts nothing but the press
    // that follows.
    toggle.setToggleState (true, juce::dontSendNotification);
    int clicks = 0;
    toggle.onClick = [&clicks] { ++clicks; };
    click();
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (clicks, 0) << "a press on the switched-on toggle reaches nothing";
    EXPECT_EQ (exits, 2) << "but still hides the name label";
}
