/*
 * Builds the screen buttons from an icon pair chosen by index, mouse handling that separates
 * selecting a screen from switching its section, and a layered overlay. The overlay paints the
 * hover wash, then the dots through the virtual paintIndicators(), then the veil, so a
 * switched-off section dims its dots too. The flags behind dots and veil are plain fields read
 * while painting: whoever changes one must also repaint the button.
 */
#include "editor/SectionButtons.h"

#include "modules/KX_core/gui/ImageAssets.h"

namespace
{
// Rows are indexed by sectionIndex, so their order must follow SectionIndex; the off icon comes
// first in each row.
constexpr const char* iconNames[][2] {
    { "pedals_button_off_svg", "pedals_button_on_svg" },
    { "amp_button_off_svg", "amp_button_on_svg" },
    { "cab_button_off_svg", "cab_button_on_svg" },
    { "eq_button_off_svg", "eq_button_on_svg" },
    { "post_fx_button_off_svg", "post_fx_button_on_svg" },
};
} // namespace

SvgSectionButton::SvgSectionButton (const juce::String& name, int index)
    : SvgToggleButton (name), sectionIndex (index)
{
    setButtonText (name);
    setClickingTogglesState (true);
}

void SvgSectionButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
    {
        // A section switch, not a click: the button neither toggles nor selects.
        onSectionStateChange();
        // The base mouseUp is skipped on this path, so the pressed look has to be released here.
        setState (isMouseOver() ? buttonOver : buttonNormal);
        return;
    }
    SvgToggleButton::mouseUp (e); // drops Control + Command itself
}

void SvgSectionButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Tested here as well because the callback runs before the base class sees the event.
    if (kx::isControlAndCommandDown (e.mods))
        return;
    onSectionStateChange();
    SvgToggleButton::mouseDoubleClick (e);
}

void SvgSectionButton::loadDrawables()
{
    if (! juce::isPositiveAndBelow (sectionIndex, (int) std::size (iconNames)))
        return;
    offDrawable = createDrawableFromResource (iconNames[sectionIndex][0]);
    onDrawable = createDrawableFromResource (iconNames[sectionIndex][1]);
}

void SvgSectionButton::paintOverlay (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    const float h = r.getHeight();

    if (! getToggleState() && (highlighted || down))
    {
        g.setColour (juce::Colour (128, 128, 128).withAlpha (0.35f));
        g.fillRoundedRectangle (r, 0.06f * h);
    }

    paintIndicators (g);

    if (! sectionEnabled)
    {
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.04f * h);
    }
}

void SvgSectionButton::paintDot (juce::Graphics& g, float x, juce::Colour colour)
{
    const float h = localFloatBounds.getHeight();
    const float y = 0.08f * h;
    if (getToggleState())
    {
        // The black disc reaches 0.01 h beyond the dot on each side: at h = 100, a 12-pixel disc
        // under a 10-pixel dot leaves a 1-pixel ring.
        g.setColour (juce::Colours::black);
        g.fillEllipse (x - 0.01f * h, y - 0.01f * h, 0.12f * h, 0.12f * h);
    }
    g.setColour (colour);
    g.fillEllipse (x, y, 0.1f * h, 0.1f * h);
}

void StompSectionButton::paintIndicators (juce::Graphics& g)
{
    const float h = localFloatBounds.getHeight();
    const float x0 = localFloatBounds.getX();
    if (saffrelSkyOn)
        paintDot (g, x0 + 0.07f * h, juce::Colour (213, 217, 224));
    // One dot width and a 0.026 h gap after the first: at h = 100 the dots span 7 to 17 and 19.6
    // to 29.6 from the left edge.
    if (ovd1On)
        paintDot (g, x0 + 0.07f * h + 0.1f * h + 0.026f * h, juce::Colour (165, 53, 48));
}

void FXSectionButton::paintIndicators (juce::Graphics& g)
{
    const float h = localFloatBounds.getHeight();
    const float right = localFloatBounds.getX() + localFloatBounds.getWidth();
    // Measured from the right edge so that the pair stays in that corner: at h = 100 the dots
    // start 29.6 and 17 pixels before it.
    if (delayOn)
        paintDot (g, right - 0.07f * h - 0.2f * h - 0.026f * h, juce::Colour (143, 73, 109));
    if (reverbOn)
        paintDot (g, right - 0.07f * h - 0.1f * h, juce::Colour (70, 139, 178));
}
