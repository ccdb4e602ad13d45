/*
 * Draws the preset bar's menu entries, dialog buttons and close cross, and flashes a snapshot
 * button from a timer. The three text buttons take shared pointers to the colour and font sets
 * when constructed, so those sets live at least as long as the buttons, and painting derives its
 * geometry from the current bounds. A blink is a countdown: blinksRemaining must be set before the
 * first tick, or that tick ends the blink at once.
 */
#include "modules/KX_core/presetbar/PresetBarTheme.h"

#include "modules/KX_core/gui/KXSharedInstance.h"

namespace KX_Core::PresetManager
{
// Callers pick colours by position, so inserting or reordering entries shifts what they get. A
// missing last entry would still compile and leave transparent black there.
Colors::Colors()
    : colours { {
          juce::Colour (40, 40, 44),   // dialog background
          juce::Colour (70, 70, 70),   // close cross pressed
          juce::Colour (55, 55, 55),   // close cross hovered
          juce::Colour (55, 55, 55),   // name field background
          juce::Colour (70, 70, 70),   // name field highlight
          juce::Colour (200, 200, 200), // name field text, lit cross lines
          juce::Colour (150, 150, 150)  // cross lines
      } }
{
}

std::shared_ptr<Colors> Colors::getInstance() { return kx::getSharedInstance<Colors>(); }

Fonts::Fonts()
    : fonts { { createEmbeddedFont ("Montserrat_Medium_ttf"), createEmbeddedFont ("Montserrat_Regular_ttf") } }
{
}

std::shared_ptr<Fonts> Fonts::getInstance() { return kx::getSharedInstance<Fonts>(); }
} // namespace KX_Core::PresetManager

//==============================================================================
SvgButtonWithBlinking::SvgButtonWithBlinking (const juce::String& name, const std::string& pictureBaseName)
    : SvgButton (name, pictureBaseName)
{
}

SvgButtonWithBlinking::~SvgButtonWithBlinking()
{
    // Ends the ticks while the whole object still exists, because a tick uses the pictures and
    // calls setImages.
    stopTimer();
}

void SvgButtonWithBlinking::restoreNormalPictures()
{
    auto* plain = drawables[0].get();
    auto* off = drawables[1].get();
    auto* hover = drawables[2].get();
    auto* on = drawables[3].get();
    // Without an off picture the plain one fills the normal slot. The last four slots apply while
    // the button is toggled on.
    setImages (off != nullptr ? off : plain, hover, on, nullptr, on, hover, on, on);
    showingBlink = false;
}

void SvgButtonWithBlinking::timerCallback()
{
    // Takes the count before lowering it. Starting from 4, the ticks see 4 (on), 3 (normal), 2
    // (on) and 1 (normal, stop), which gives two flashes.
    const int n = blinksRemaining--;

    // Also catches a timer started with a count of zero or less; the reset below keeps the count
    // from staying negative.
    if (n <= 1)
    {
        stopTimer();
        blinksRemaining = 0;
        restoreNormalPictures();
    }
    else if (n % 2 != 0)
    {
        restoreNormalPictures();
    }
    else if (auto* on = drawables[3].get())
    {
        // Only the normal slot differs from the restored set, so a hovered button keeps its hover
        // picture during a flash. With no on picture this tick changes nothing.
        setImages (on, drawables[2].get(), on, nullptr, on, drawables[2].get(), on, on);
        showingBlink = true;
    }
}

//==============================================================================
PresetManagerDropdownButton::PresetManagerDropdownButton (const juce::String& name)
    : PresetManagerDropdownButton (name, {})
{
}

PresetManagerDropdownButton::PresetManagerDropdownButton (const juce::String& name, const juce::String& text)
    : juce::TextButton (name),
      displayText (text),
      presetColours (KX_Core::PresetManager::Colors::getInstance()),
      presetFonts (KX_Core::PresetManager::Fonts::getInstance())
{
}

void PresetManagerDropdownButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // Widened so the entry's text sits where an ordinary item's text sits.
    const int b = (int) std::floor (0.07f * (float) getHeight());
    // Negative trims grow the area: at height 30, b is 2, so it starts at x = -2 and is 4 pixels
    // wider than the button.
    const auto area = getLocalBounds().withTrimmedLeft (-b).withTrimmedRight (-b);
    getLookAndFeel().drawPopupMenuItem (g, area, false, true, highlighted, false, false, displayText, {}, nullptr, nullptr);
}

//==============================================================================
PresetManagerPopupWindowButton::PresetManagerPopupWindowButton (const juce::String& text)
    : FloatPrecisionTextButton (text),
      presetColours (KX_Core::PresetManager::Colors::getInstance()),
      popupColours (PopupColors::getInstance()),
      presetFonts (KX_Core::PresetManager::Fonts::getInstance()),
      popupFonts (PopupFonts::getInstance())
{
    setButtonText (text);
    // Lets a focused button be pressed with the Return key.
    setWantsKeyboardFocus (true);
}

// Disabled is tested before hovered or pressed, so a disabled button never shows its active face.
juce::Colour PresetManagerPopupWindowButton::getFaceColour (bool highlighted, bool down) const
{
    if (! hasCustomColour)
    {
        const auto& set = popupColours->greyButton;
        return ! isEnabled() ? set.faceDisabled : (highlighted || down ? set.faceActive : set.face);
    }

    // Saturation is scaled but alpha is replaced: a saturation of 0.8 becomes 0.24, and the alpha
    // is 0.7 whatever the custom colour had.
    if (! isEnabled())
        return customColour.withMultipliedSaturation (0.3f).withAlpha (0.7f);
    const auto& set = popupColours->lightButton;
    return highlighted || down ? set.faceActive : set.face;
}

void PresetManagerPopupWindowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const float h = bounds.getHeight();

    g.setColour (getFaceColour (highlighted, down));
    g.fillRoundedRectangle (bounds, 0.15f * h);

    // Must follow the same hasCustomColour choice as getFaceColour, so that text and face come
    // from one set.
    const auto& set = hasCustomColour ? popupColours->lightButton : popupColours->greyButton;
    g.setColour (isEnabled() ? set.text : set.textDisabled);
    // withHeight returns a resized copy, leaving the shared font untouched; a 40 pixel button gets
    // a height of 18.
    g.setFont (popupFonts->medium.withHeight (0.45f * h));
    g.drawText (getButtonText(), bounds, juce::Justification::centred, false);
}

//==============================================================================
PresetManagerQuitButton::PresetManagerQuitButton()
    : FloatPrecisionTextButton ("quit"),
      presetColours (KX_Core::PresetManager::Colors::getInstance()),
      presetFonts (KX_Core::PresetManager::Fonts::getInstance())
{
    setButtonText ("quit");
}

void PresetManagerQuitButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // A copy, so reassigning it below does not alter the shared colours.
    auto lines = (*presetColours)[6];

    if (down || highlighted)
    {
        // Pressed wins over hovered when both hold.
        g.setColour ((*presetColours)[down ? 1 : 2].withAlpha (0.8f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.2f * h);
        lines = (*presetColours)[5];
    }

    g.setColour (lines);
    // The strokes span 31% to 69% of each side, so 6.2 to 13.8 in a 20 pixel square, and stay 1
    // pixel thick at any size.
    g.drawLine (0.31f * w, 0.31f * h, 0.69f * w, 0.69f * h, 1.0f);
    g.drawLine (0.31f * w, 0.69f * h, 0.69f * w, 0.31f * h, 1.0f);
}
