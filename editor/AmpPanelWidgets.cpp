/*
 * Gives the amp head's knobs, toggles and selectors their pictures, drag directions and clickable
 * areas. Each hitTest passes the widget's float bounds to one of two shape helpers, and both end
 * in insideArea, which decides in whole pixels. The toggles load their pictures while they are
 * constructed; the selectors start without any and cut theirs from the knob filmstrip in
 * loadImages.
 */
#include "editor/AmpPanelWidgets.h"

#include "editor/PanelLayout.h"

namespace
{
constexpr int knobFrames = 127, knobFrameWidth = 244, knobFrameHeight = 237;

/** [left, left + side) x [top, top + height): the clickable areas of the amp widgets. */
bool insideArea (int x, int y, float left, float top, float side, float height)
{
    // Position and size are truncated separately: left 6.9 with side 46.2 accepts x from 6 to 51.
    // The far edges are excluded, so a side below one pixel accepts nothing.
    const int l = (int) left, t = (int) top;
    return x >= l && x < l + (int) side && y >= t && y < t + (int) height;
}

/** The centred square of half the width (knobs and selectors). */
bool insideCentredHalfSquare (const juce::Rectangle<float>& r, int x, int y)
{
    // The width sets both dimensions, so the area stays square in a widget that is not: at 244 x
    // 237 from the origin it covers x 61 to 182 and y 57 to 178.
    const float cx = r.getX() + 0.5f * r.getWidth(), cy = r.getY() + 0.5f * r.getHeight();
    const float side = 0.5f * r.getWidth();
    return insideArea (x, y, cx - 0.25f * r.getWidth(), cy - 0.25f * r.getWidth(), side, side);
}

/** A square of `fraction` x the width, centred horizontally, from the top edge,
    `heightFraction` of the side high (the toggle switches). */
bool insideLeverArea (const juce::Rectangle<float>& r, int x, int y, float fraction, float heightFraction)
{
    // The height derives from the side, not from the widget's height. A width of 60 with 0.77 and
    // 0.88 gives a side of 46.2 and a height of about 40.7, so y runs from 0 to 39.
    const float side = fraction * r.getWidth();
    return insideArea (x, y, r.getX() + 0.5f * r.getWidth() - 0.5f * side, r.getY(), side, heightFraction * side);
}
} // namespace

//==============================================================================
AmpKnob::AmpKnob (const juce::String& name) : PngKnob (name, knobFrames, knobFrameWidth, knobFrameHeight) {}

bool AmpKnob::hitTest (int x, int y)
{
    return insideCentredHalfSquare (localFloatBounds, x, y);
}

//==============================================================================
AmpPowerSwitch::AmpPowerSwitch (const juce::String& name)
    : ThreePositionPngSwitchKnob (name, loadImageAsset ("amp_switch_power_down"), loadImageAsset ("amp_switch_power_up"), {})
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
}

bool AmpPowerSwitch::hitTest (int x, int y)
{
    return insideLeverArea (localFloatBounds, x, y, 0.68f, 1.0f);
}

AmpTwoPositionHorizontalSwitchKnob::AmpTwoPositionHorizontalSwitchKnob (const juce::String& name)
    : ThreePositionPngSwitchKnob (name, loadImageAsset ("amp_switch_left"), loadImageAsset ("amp_switch_right"), {})
{
    setSliderStyle (juce::Slider::RotaryHorizontalDrag);
}

bool AmpTwoPositionHorizontalSwitchKnob::hitTest (int x, int y)
{
    return insideLeverArea (localFloatBounds, x, y, 0.77f, 0.88f);
}

AmpThreePositionHorizontalSwitchKnob::AmpThreePositionHorizontalSwitchKnob (const juce::String& name)
    : ThreePositionPngSwitchKnob (name, loadImageAsset ("amp_switch_left"), loadImageAsset ("amp_switch_center"),
                                  loadImageAsset ("amp_switch_right"))
{
    setSliderStyle (juce::Slider::RotaryHorizontalDrag);
}

bool AmpThreePositionHorizontalSwitchKnob::hitTest (int x, int y)
{
    return insideLeverArea (localFloatBounds, x, y, 0.77f, 0.88f);
}

//==============================================================================
AmpSelectorKnob::AmpSelectorKnob (const juce::String& name, juce::String id)
    : ThreePositionPngSwitchKnob (name, {}, {}, {}), layoutId (std::move (id))
{
    imagesReady = false; // nothing to draw until the frames are cut
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
}

void AmpSelectorKnob::loadImages()
{
    const auto filmstrip = loadImageAsset ("amp_knob");
    frames = kx::layout::positions ("amp_head", layoutId);

    // Sub-images share the filmstrip's pixels; a frame outside the strip stays null.
    std::array<juce::Image, 3> pictures;
    // Positions beyond the third are ignored; with fewer than three, the remaining pictures stay
    // null.
    for (size_t i = 0; i < pictures.size() && i < frames.size(); ++i)
    {
        // Frames are stacked downwards, so frame 53 starts at y = 53 * 237 = 12561. The bounds
        // check below also rejects a negative frame number.
        const juce::Rectangle<int> area (0, frames[i] * knobFrameHeight, knobFrameWidth, knobFrameHeight);
        if (filmstrip.isValid() && filmstrip.getBounds().contains (area))
            pictures[i] = filmstrip.getClippedImage (area);
    }
    setPictures (pictures[0], pictures[1], pictures[2]);
}

bool AmpSelectorKnob::hitTest (int x, int y)
{
    return insideCentredHalfSquare (localFloatBounds, x, y);
}

//==============================================================================
AmpOffImageComponent::AmpOffImageComponent (const juce::String& name) : PngImageComponent (name, "amp_off")
{
    setInterceptsMouseClicks (false, false);
}
