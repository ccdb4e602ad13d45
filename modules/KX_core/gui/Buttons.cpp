/*
 * Draws the plugin's custom buttons and SVG images, and connects mouse hover to a shared tooltip
 * bar. The painted buttons work out strokes, radii and font sizes as fractions of their current
 * height, so they scale with the component, and they read colours and fonts by index from shared
 * singletons. Hover handlers update the tooltip bar first and then call the base class. The SVG
 * classes load their drawables in the constructor and only draw them later, while the overlay
 * paints nothing and passes mouse events to another component.
 */
#include "Buttons.h"

#include "ImageAssets.h"

MorvaneTextButton::MorvaneTextButton (const juce::String& text)
    : KXTooltipConnectedTextButton (text), fonts (Fonts::getInstance()), colors (Colors::getInstance())
{
}

void MorvaneLoadIRButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int W = getWidth(), H = getHeight();
    if (highlighted || down)
    {
        // Pressed wins over hovered: the white veil is 20% opaque while down and 10% on hover
        // alone.
        g.setColour (juce::Colours::white.withAlpha (down ? 0.2f : 0.1f));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, 0.05f * localFloatBounds.getHeight());
    }
    g.setColour ((*colors)[77]);
    g.setFont ((*fonts)[3].withHeight (0.58f * (float) H));
    // The left inset is 0.068 W and the width loses twice that, so the margins match: at W = 200
    // the text starts at 13.6 and is 172.8 wide.
    g.drawText ("Load IR...", juce::Rectangle<float> (0.068f * (float) W, 0.0f, (float) W - 0.136f * (float) W, (float) H),
                juce::Justification::centredLeft, true);
}

//==============================================================================
MorvaneToggleButton::MorvaneToggleButton (const juce::String& text)
    : KXTooltipConnectedToggleButton (text), fonts (Fonts::getInstance()), colors (Colors::getInstance())
{
}

void MorvaneToggleButton::mouseEnter (const juce::MouseEvent& e)
{
    kx::showTooltip (tooltipBar, tooltipId);
    // The callback is optional, hence the check; it runs after the tooltip call and before the
    // base class handler.
    if (onMouseEnter != nullptr)
        onMouseEnter();
    FloatPrecisionToggleButton::mouseEnter (e);
}

void MorvaneToggleButton::mouseExit (const juce::MouseEvent& e)
{
    kx::hideTooltip (tooltipBar);
    if (onMouseExit != nullptr)
        onMouseExit();
    FloatPrecisionToggleButton::mouseExit (e);
}

void MorvaneLeftRightColorCodedToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    const float h = r.getHeight();
    const auto centre = r.getCentre();
    const bool on = getToggleState();
    const float alpha = down ? 1.0f : (highlighted ? 0.9f : 0.8f);

    // Takes a centre point, whereas drawEllipse wants the top-left corner, so half the diameter is
    // subtracted on both axes.
    auto ring = [&] (juce::Point<float> c, float diameter, float thickness) {
        g.drawEllipse (c.x - diameter / 2.0f, c.y - diameter / 2.0f, diameter, diameter, thickness);
    };

    g.setColour ((on ? juce::Colours::royalblue : (*colors)[27]).withAlpha (alpha));
    ring (centre, 0.4f * h, 0.065f * h);
    g.setColour (on ? (*colors)[27] : (*colors)[26]);
    // The 0.2 h offset equals the large ring's radius, so the small rings sit centred on its left
    // and right edges. At h = 100 the large ring is 40 across and the small ones, 18 across, lie
    // 20 either side of the centre. Drawn later, they cover its stroke where they cross.
    ring (centre.translated (-0.2f * h, 0.0f), 0.18f * h, 0.035f * h);
    // Colours 26 and 27 swap sides with the toggle state, so the left and right rings always
    // differ in index.
    g.setColour (on ? (*colors)[26] : (*colors)[27]);
    ring (centre.translated (0.2f * h, 0.0f), 0.18f * h, 0.035f * h);
}

void MorvaneBaseToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    const float h = r.getHeight();
    const float radius = 0.12f * h;
    const bool enabled = isEnabled();
    // Hover and press change the opacity only while enabled; a disabled button uses colour 17 as
    // it is.
    const auto base = enabled ? (*colors)[76].withAlpha (down ? 1.0f : (highlighted ? 0.9f : 0.8f)) : (*colors)[17];

    juce::Colour caption;
    g.setColour (base);
    if (getToggleState())
    {
        g.fillRoundedRectangle (r, radius);
        caption = enabled ? (*colors)[2] : (*colors)[17];
    }
    else
    {
        const float t = 0.08f * h;
        // A stroke is centred on its path, so insetting by half the thickness keeps the outline
        // inside the bounds: at h = 50 it is 4 thick and inset by 2.
        g.drawRoundedRectangle (r.reduced (t / 2.0f), radius, t);
        caption = enabled ? (*colors)[76] : (*colors)[17];
    }

    g.setColour (caption);
    g.setFont ((*fonts)[4].withHeight (0.5f * h));
    // The caption is the component's name, so renaming the component changes what is painted.
    g.drawText (getName(), r, juce::Justification::centred, true);
}

//==============================================================================
SvgButton::SvgButton (const juce::String& name, const std::string& resourceBaseName)
    : juce::DrawableButton (name, juce::DrawableButton::ImageFitted)
{
    setClickingTogglesState (true);
    // The suffix order fixes the indices 0 to 3 read below, so change both together.
    for (const char* suffix : { "_svg", "_off_svg", "_hover_svg", "_on_svg" })
        drawables.push_back (createDrawableFromResource (juce::String (resourceBaseName) + suffix));

    auto* plain = drawables[0].get();
    auto* off = drawables[1].get();
    auto* hover = drawables[2].get();
    auto* on = drawables[3].get();
    // The first four arguments are the normal, over, down and disabled images for the off state,
    // and the last four are the same for the on state. The plain drawable is used only when the
    // "_off_svg" one is null.
    setImages (off != nullptr ? off : plain, hover, on, nullptr, on, hover, on, on);
}

void SvgButton::mouseEnter (const juce::MouseEvent& e)
{
    kx::showTooltip (tooltipBar, tooltipId);
    // The JUCE handler moves the button into its over state, which selects the hover image.
    juce::DrawableButton::mouseEnter (e);
}

void SvgButton::mouseExit (const juce::MouseEvent& e)
{
    kx::hideTooltip (tooltipBar);
    juce::DrawableButton::mouseExit (e);
}

//==============================================================================
SVGToggleButton::SVGToggleButton (const juce::String& name, const juce::String& offResourceName, const juce::String& onResourceName)
    : KXTooltipConnectedToggleButton (name),
      offDrawable (createDrawableFromResource (offResourceName)),
      onDrawable (createDrawableFromResource (onResourceName))
{
}

void SVGToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Hover or press selects the drawable here, and the toggle state is not consulted. A null
    // drawable paints nothing, and stretchToFit fills the bounds without keeping the aspect ratio.
    if (auto* d = (highlighted || down) ? onDrawable.get() : offDrawable.get())
        d->drawWithin (g, localFloatBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
}

SVGImage::SVGImage (const juce::String& componentName, const juce::String& resourceName)
    : FloatPrecisionComponent (componentName), drawable (createDrawableFromResource (resourceName))
{
}

void SVGImage::paint (juce::Graphics& g)
{
    if (drawable != nullptr)
        drawable->drawWithin (g, localFloatBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
}

//==============================================================================
ExpandedButtonOverlay::ExpandedButtonOverlay (juce::Component& t) : juce::Component (t.getName()), target (t)
{
    // The overlay receives the mouse in place of whatever it covers, so it has to set the hand
    // cursor itself.
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Events are forwarded unchanged, so their positions stay relative to the overlay, not the target.
// The target is held from construction and used without a check, so it must outlive the overlay's
// last mouse event.
void ExpandedButtonOverlay::mouseMove (const juce::MouseEvent& e) { target.mouseMove (e); }
void ExpandedButtonOverlay::mouseEnter (const juce::MouseEvent& e) { target.mouseEnter (e); }
void ExpandedButtonOverlay::mouseExit (const juce::MouseEvent& e) { target.mouseExit (e); }
void ExpandedButtonOverlay::mouseDown (const juce::MouseEvent& e) { target.mouseDown (e); }
void ExpandedButtonOverlay::mouseUp (const juce::MouseEvent& e) { target.mouseUp (e); }
