/*
 * Builds alert boxes, shows them without blocking the caller, and paints them with the icon inside
 * the frame. showWarning fills in a set of options and passes them to showMessageBox, which
 * creates a KXMessageBox, gives it buttons and starts its modal state. The box installs its own
 * look and feel, so painting it leads to drawAlertBox, which gets the icon's square from iconArea.
 * Each button carries a number, which reaches the caller's callback when the box closes.
 */
#include "MessageBoxes.h"

namespace
{
// The alert window keeps this many pixels free left of its text for an icon.
constexpr float iconColumnWidth = 80.0f;
// The icon's distance from the box's left edge and the column's right edge, and
// its top: level with the title, which the window sets 30 pixels down.
constexpr float iconMargin = 14.0f;
constexpr float iconTop = 22.0f;
// The text begins this far down the box (as in the framework's look).
constexpr int textTop = 30;
constexpr float cornerSize = 4.0f;
} // namespace

juce::Rectangle<float> KXMessageBoxLookAndFeel::iconArea (juce::Rectangle<int> box)
{
    const auto b = box.toFloat();
    // The column allows 80 - 2 * 14 = 52 pixels. A box less than 88 high gives a smaller square:
    // at 70 it is 70 - 22 - 14 = 34. The outer jmax keeps the side from going negative in a very
    // low box.
    const float side = juce::jmax (0.0f, juce::jmin (iconColumnWidth - 2.0f * iconMargin, b.getHeight() - iconTop - iconMargin));
    return { b.getX() + iconMargin, b.getY() + iconTop, side, side };
}

void KXMessageBoxLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                            juce::TextLayout& textLayout)
{
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The 2 pixel stroke is centred on the component's edge, so only its inner pixel shows. The
    // fill below is inset by 1 to leave that pixel visible.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    // From here on the fill, icon and text cannot paint over the outline.
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    int iconSpaceUsed = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto area = iconArea (bounds);
        juce::Path icon;
        juce::juce_wchar character = '!';
        // Alpha 0x66 is 102 / 255 = 0.4, the same strength as the other icons' colour below. The
        // character and colour set here are the warning's.
        juce::Colour colour (0x66ff2a00);
        auto characterArea = area;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            // For a 52 pixel square the corner radius is 5.2, and the character's area loses 15.6
            // at the top and 4.16 at the bottom, leaving about 32 pixels of height. Rounding comes
            // before the glyph is added, so the glyph keeps its own corners.
            icon = icon.createPathWithRoundedCorners (0.1f * area.getWidth());
            // In the triangle's wide lower part, clear of its apex.
            characterArea = area.withTrimmedTop (0.3f * area.getHeight()).withTrimmedBottom (0.08f * area.getHeight());
        }
        else
        {
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (area);
        }

        // The sign's character is cut out of it.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText ({ 0.9f * characterArea.getHeight(), juce::Font::bold }, juce::String::charToString (character),
                              characterArea.getX(), characterArea.getY(), characterArea.getWidth(),
                              characterArea.getHeight(), juce::Justification::centred, false);
        glyphs.createPath (icon);
        // With the even-odd rule, the glyph's outline lying inside the shape counts as a hole, so
        // the background shows through it.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);

        iconSpaceUsed = (int) iconColumnWidth;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // With an icon the text starts at x = 1 + 80 = 81, without one at 1. The height leaves out the
    // button row and 20 pixels more.
    const juce::Rectangle<int> text (bounds.getX() + iconSpaceUsed, textTop, bounds.getWidth(),
                                     bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, text.toFloat());
}

//==============================================================================
KXMessageBox::KXMessageBox (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                            juce::Component* associatedComponent)
    : juce::AlertWindow (title, message, icon, associatedComponent)
{
    setLookAndFeel (&look);
}

KXMessageBox::~KXMessageBox()
{
    // look is a member and is destroyed before the AlertWindow base, which must not be left
    // pointing at it.
    setLookAndFeel (nullptr);
}

//==============================================================================
void kx::showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
{
    auto box = std::make_unique<KXMessageBox> (options.getTitle(), options.getMessage(), options.getIconType(),
                                               options.getAssociatedComponent());

    // The buttons and keys of the framework's own alert boxes.
    const auto text = [&options] (int i) {
        // A missing or empty label falls back to a default, so the text is never empty and
        // shortcut can take its first character.
        const auto t = options.getButtonText (i);
        return t.isNotEmpty() ? t : juce::String (i == 0 ? "OK" : "Cancel");
    };
    const auto shortcut = [&text] (int i) { return juce::KeyPress ((int) juce::CharacterFunctions::toLowerCase (text (i)[0]), 0, 0); };
    switch (options.getNumButtons())
    {
        case 0:
        case 1:
            // Options without any button still get one, labelled "OK", so the box can be
            // dismissed.
            box->addButton (text (0), 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
            break;
        case 2:
            box->addButton (text (0), 1, juce::KeyPress (juce::KeyPress::returnKey), shortcut (0));
            box->addButton (text (1), 0, juce::KeyPress (juce::KeyPress::escapeKey),
                            shortcut (1) == shortcut (0) ? juce::KeyPress() : shortcut (1));
            break;
        default:
            box->addButton (text (0), 1, shortcut (0));
            box->addButton (text (1), 2, shortcut (1));
            box->addButton (text (2), 0, juce::KeyPress (juce::KeyPress::escapeKey));
            break;
    }

    // Ownership passes from the unique_ptr to the modal state, whose last argument asks for
    // deletion on dismissal. The callback outlives this call, so it takes onResult by move and
    // captures nothing by reference.
    box.release()->enterModalState (true, juce::ModalCallbackFunction::create ([onResult = std::move (onResult)] (int result) {
                                        if (onResult != nullptr)
                                            onResult (result);
                                    }),
                                    true);
}

void kx::showWarning (const juce::String& title, const juce::String& message, juce::Component* associatedComponent)
{
    // No callback is passed, so the answer is dropped and the caller continues at once.
    showMessageBox (juce::MessageBoxOptions()
                        .withIconType (juce::MessageBoxIconType::WarningIcon)
                        .withTitle (title)
                        .withMessage (message)
                        .withButton ("OK")
                        .withAssociatedComponent (associatedComponent));
}
