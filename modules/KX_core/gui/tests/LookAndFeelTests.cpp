/*
 * Checks the look-and-feel classes and SVG widgets by measuring sizes and by reading pixels from
 * component snapshots, so no window is needed. The drawing tests paint a component once per state
 * and compare chosen pixels or the extent of its text. Each test starts JUCE's GUI layer before it
 * creates fonts or components, and that object, declared first, is destroyed last. Expected font
 * entries come from the shared KXFonts table, and the SVG drawings are registered in memory by the
 * test.
 */
#include "GuiTestSupport.h"

#include <modules/KX_core/gui/LookAndFeels.h>
#include <modules/KX_core/gui/Tooltips.h>

#include <gtest/gtest.h>

TEST (BaseLookAndFeel, MenuItemSizesAndTexts)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    BaseLookAndFeel laf;
    int w = 0, h = 0;

    laf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    // A separator has a fixed size here: the standard height passed is 0, and no text is measured.
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 3);

    laf.getIdealPopupMenuItemSize ("---", false, 0, w, h);
    EXPECT_EQ (h, 2); // 0.2 x 12

    laf.getIdealPopupMenuItemSize ("Clean", false, 0, w, h);
    // 12 x 1.7 = 20.4, which rounds to 20.
    EXPECT_EQ (h, juce::roundToInt (12.0f * 1.7f));
    const auto font = laf.getPopupMenuFont();
    // The padding is 12 x 2.6 = 31.2, and the cast cuts the sum instead of rounding it: a text 30
    // wide gives 61.
    EXPECT_EQ (w, (int) (12.0f * 2.6f + (float) font.getStringWidth ("Clean")));

    // A 45-character text is measured as its first 19 + "..." + last 19 characters.
    const juce::String longText ("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHI");
    ASSERT_EQ (longText.length(), 45);
    laf.getIdealPopupMenuItemSize (longText, false, 0, w, h);
    // substring (26) is the last 19 characters, as 45 - 26 = 19, so 41 characters are measured
    // instead of 45.
    EXPECT_EQ (w, (int) (12.0f * 2.6f + (float) font.getStringWidth (longText.substring (0, 19) + "..." + longText.substring (26))));

    // A standard item height caps the font at height / 1.3.
    laf.getIdealPopupMenuItemSize ("Clean", false, 13, w, h);
    // 13 / 1.3 caps the font at 10, and 10 x 1.7 gives a row height of 17.
    EXPECT_EQ (h, juce::roundToInt (10.0f * 1.7f));

    // The part from the underscore on is not displayed; a name without one stays whole.
    EXPECT_EQ (kx::menuItemDisplayText ("Factory Presets_category"), "Factory Presets");
    EXPECT_EQ (kx::menuItemDisplayText ("No underscore"), "No underscore");
}

TEST (BaseLookAndFeel, PressedTextButtonSinksAndTheShadowStays)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    BaseLookAndFeel laf;
    juce::TextButton button ("SAVE");
    button.setLookAndFeel (&laf);
    button.setSize (100, 100);

    // setState puts the button in a state without mouse events, so both snapshots differ in
    // nothing but that state.
    button.setState (juce::Button::buttonNormal);
    const auto up = button.createComponentSnapshot (button.getLocalBounds());
    button.setState (juce::Button::buttonDown);
    const auto down = button.createComponentSnapshot (button.getLocalBounds());
    button.setLookAndFeel (nullptr);

    EXPECT_EQ (up.getPixelAt (50, 2).getARGB(), juce::Colour (65, 65, 65).getARGB());
    // A snapshot starts out transparent, so alpha 0 means that nothing was painted in this row.
    EXPECT_EQ (down.getPixelAt (50, 2).getAlpha(), 0);                              // the face moved down by 5 px
    // Row 8 lies 3 rows inside the face once it has moved down by 5.
    EXPECT_EQ (down.getPixelAt (50, 8).getARGB(), juce::Colour (80, 80, 80).getARGB()); // pressed face colour
    // Row 98 is near the bottom of the 100 px button, where the raised face leaves the shadow
    // visible.
    EXPECT_EQ (up.getPixelAt (50, 98).getARGB(), juce::Colour (0, 0, 0).getARGB());     // shadow strip below the face
}

TEST (TooltipLookAndFeel, ChineseUsesTheCjkFontTenPercentLargerAndOtherTextsTheirOwn)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    TooltipLookAndFeel laf;
    const auto fonts = KXFonts::getInstance();
    // A copied juce::Font keeps its typeface, so the pointer comparison below holds for this local
    // copy.
    juce::Font cjk = (*fonts)[7];

    tooltipCjkFont = &cjk;
    // The language is passed explicitly and currentTooltipLanguage stays as it is, so the font has
    // to follow from the text and from tooltipCjkFont.
    auto f = laf.getFontFor (getTooltipText (0, chinese));
    // 12 x 1.1 = 13.2, the normal height plus ten percent.
    EXPECT_FLOAT_EQ (f.getHeight(), 13.2f);
    EXPECT_EQ (f.getTypefacePtr(), cjk.getTypefacePtr());
    // Needed twice over: the pointer refers to a local font, and the checks below are about the
    // case without the Chinese setting.
    tooltipCjkFont = nullptr;

    f = laf.getFontFor (getTooltipText (0, english));
    EXPECT_FLOAT_EQ (f.getHeight(), 12.0f);
    EXPECT_EQ (f.getTypefacePtr(), (*fonts)[3].getTypefacePtr());

    // Japanese without the Chinese setting: the Japanese face, as Linux has no glyph fallback.
    f = laf.getFontFor (getTooltipText (0, japanese));
    EXPECT_EQ (f.getTypefacePtr(), (*fonts)[6].getTypefacePtr());
    EXPECT_FLOAT_EQ (f.getHeight(), 12.0f);
}

TEST (TooltipLookAndFeel, TwoLinesWhenTallEnoughAndHalfAlphaWhenDisabled)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    TooltipLookAndFeel laf;
    laf.fontHeight = 20.0f;
    juce::Label bar;
    bar.setLookAndFeel (&laf);
    bar.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    bar.setColour (juce::Label::textColourId, juce::Colours::white);
    bar.setColour (juce::Label::outlineColourId, juce::Colours::white);
    bar.setJustificationType (juce::Justification::topLeft);
    bar.setText (getTooltipText (microphonePad, english), juce::dontSendNotification);
    // The width leaves room for long lines, and 80 px of height for more than one line of 20 px
    // type.
    bar.setSize (2000, 80);

    // The text's height on screen: one line of 20 px type spans well under 30 rows.
    auto textExtent = [&] (const juce::Image& shot) {
        int first = -1, last = -1;
        // The scan skips the border rows and columns, since the white outline would count as text.
        for (int y = 2; y < shot.getHeight() - 2; ++y)
            for (int x = 5; x < 1500; ++x)
                if (shot.getPixelAt (x, y).getBrightness() > 0.5f)
                {
                    // first keeps the topmost bright row while last moves on to the lowest one.
                    // Bright rows 4 to 18 give 14; a picture without any gives 0, as both stay at
                    // -1.
                    first = first < 0 ? y : first;
                    last = y;
                    // One bright pixel is enough for a row, so this leaves the column loop and
                    // goes on with the next row.
                    break;
                }
        return last - first;
    };
    // More than 35 rows cannot come from a single 20 px line, so this text must have been laid out
    // on two.
    EXPECT_GT (textExtent (bar.createComponentSnapshot (bar.getLocalBounds())), 35);
    bar.setText (getTooltipText (gain1, english), juce::dontSendNotification);
    EXPECT_LT (textExtent (bar.createComponentSnapshot (bar.getLocalBounds())), 25);

    bar.setEnabled (false);
    const auto disabled = bar.createComponentSnapshot (bar.getLocalBounds());
    // The pixel is on the left edge, halfway down. White at half strength over black gives about
    // 0.5, against 1.0 for an enabled bar.
    EXPECT_NEAR (disabled.getPixelAt (0, 40).getBrightness(), 0.5f, 0.02f); // the outline at half alpha
    bar.setLookAndFeel (nullptr);
}

TEST (TooltipLookAndFeel, RegressionAPlateKeepsTheArtBeneathFromShowingBetweenTheLetters)
{
    // The tooltip's line ran through the bright corner pieces of the cabinets' art,
    // which showed between its letters. Over white art: where the text's lines lie,
    // nothing is brighter than the text; away from them the art shows.
    const juce::ScopedJuceInitialiser_GUI gui;
    struct WhiteArt : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    } art;
    // The bar is a child that covers this component fully, so a snapshot of the parent shows the
    // text blended over the art.
    art.setSize (900, 60);
    TooltipLookAndFeel laf;
    laf.fontHeight = 16.0f;
    juce::Label bar;
    bar.setLookAndFeel (&laf);
    bar.setColour (juce::Label::textColourId, juce::Colour (180, 180, 180));
    bar.setJustificationType (juce::Justification::centred);
    bar.setText (getTooltipText (recordingsFolderButton, english), juce::dontSendNotification);
    bar.setBounds (art.getLocalBounds());
    art.addAndMakeVisible (bar);

    // The lines' extent: where the text alone changes the white art.
    const auto bare = art.createComponentSnapshot (art.getLocalBounds());
    // Grows to the smallest rectangle holding all darkened pixels. The text's grey 180 has a
    // brightness of about 0.71, well below the 0.99 limit, while untouched art stays at 1.0.
    juce::Rectangle<int> text;
    for (int y = 0; y < bare.getHeight(); ++y)
        for (int x = 0; x < bare.getWidth(); ++x)
            if (bare.getPixelAt (x, y).getBrightness() < 0.99f)
                text = text.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : text.getUnion ({ x, y, 1, 1 });
    ASSERT_FALSE (text.isEmpty());
    // Also keeps the probe at (2, 2) below clear of the text and its plate.
    ASSERT_GT (text.getX(), 20) << "a short line, centred";

    // Black at 0.8 over white leaves a brightness of about 0.2 between the letters, under the
    // limit of 0.71 + 0.02; bare art there would give 1.0. The next snapshot paints afresh, so no
    // repaint call is needed.
    laf.plateColour = juce::Colours::black.withAlpha (0.8f);
    const auto plated = art.createComponentSnapshot (art.getLocalBounds());
    float brightest = 0.0f;
    for (int y = text.getY(); y < text.getBottom(); ++y)
        for (int x = text.getX(); x < text.getRight(); ++x)
            brightest = juce::jmax (brightest, plated.getPixelAt (x, y).getBrightness());
    EXPECT_LE (brightest, juce::Colour (180, 180, 180).getBrightness() + 0.02f);
    EXPECT_EQ (plated.getPixelAt (2, 2), juce::Colours::white) << "the art away from the text";
    bar.setLookAndFeel (nullptr);
}

#include <modules/KX_core/gui/Buttons.h>

namespace
{
std::vector<unsigned char> svgRect (const char* colour)
{
    const juce::String svg = juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                           "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"")
                             + colour + "\"/></svg>";
    // Both pointers refer to the same string's storage, and getNumBytesAsUTF8 leaves out the
    // closing zero, so the bytes are exactly the document.
    return { svg.toRawUTF8(), svg.toRawUTF8() + svg.getNumBytesAsUTF8() };
}
} // namespace

TEST (SvgWidgets, DrawingsByNameAndState)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::TestPictures drawings;
    drawings.add ("tool_off_svg", svgRect ("#ff0000")).add ("tool_on_svg", svgRect ("#00ff00")).add ("plain_svg", svgRect ("#0000ff"));
    // Comes before the widgets are made, so that their lookups can find these drawings; the object
    // also outlives them, being declared earlier.
    drawings.install();

    SVGToggleButton tool ("tool", "tool_off_svg", "tool_on_svg");
    tool.setFloatBounds (0, 0, 20, 20);
    tool.setToggleState (true, juce::dontSendNotification); // the state alone does not change the picture
    // Takes a new snapshot at each call, so it reports the state at that moment. (10, 10) is the
    // middle of the 20 x 20 button, inside the solid square.
    auto centre = [&] { return tool.createComponentSnapshot (tool.getLocalBounds()).getPixelAt (10, 10).getARGB(); };
    EXPECT_EQ (centre(), juce::Colour (255, 0, 0).getARGB());
    tool.setState (juce::Button::buttonOver);
    EXPECT_EQ (centre(), juce::Colour (0, 255, 0).getARGB());

    // Of this button's possible drawings just plain_svg is registered, so slot 0 is filled and the
    // other three stay null.
    SvgButton plainOnly ("plain", "plain");
    EXPECT_NE (plainOnly.getNormalImage(), nullptr); // the plain drawing stands in for the missing off one
    EXPECT_NE (plainOnly.drawables[0], nullptr);
    EXPECT_EQ (plainOnly.drawables[1], nullptr);
    EXPECT_EQ (plainOnly.drawables[2], nullptr); // no hover drawing was installed
    EXPECT_EQ (plainOnly.drawables[3], nullptr); // nor an on drawing

    SVGImage missing ("m", "no_such_svg");
    EXPECT_EQ (missing.drawable, nullptr);
    missing.setFloatBounds (0, 0, 10, 10);
    // A missing drawing is no error: the widget paints nothing and its middle stays transparent.
    EXPECT_EQ (missing.createComponentSnapshot (missing.getLocalBounds()).getPixelAt (5, 5).getAlpha(), 0);
}
