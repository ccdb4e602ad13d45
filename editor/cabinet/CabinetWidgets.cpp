/*
 * Draws the cabinet screen's pictures, labels and chevrons, choosing between a full-size picture
 * and a copy already resampled to the current scale. For the fader, a change of value, scale or
 * picture goes through refreshFrame, which cuts the frame from the strip and, off hi-DPI, orders
 * its copy; paint then takes the picture that fits. The filmstrips must be loaded before a frame
 * can be cut. The two mix labels share one juce::Value: the fader's own label writes it, and the
 * follower copies its text and takes its place from the component it follows.
 */
#include "editor/cabinet/CabinetWidgets.h"

#include "modules/KX_core/gui/ImageAssets.h"
#include "modules/KX_core/gui/ImageResampler.h"

#include <cmath>
#include <sstream>

namespace
{
// Theme positions used here (Colors, Fonts).
constexpr int white = 1;
} // namespace

//==============================================================================
PngSlider::PngSlider (const juce::String& name, int frames, int width, int height, bool isHorizontal, bool hover)
    : PopupLabelSlider (name),
      frameCount (juce::jmax (1, frames)),
      frameWidth (width),
      frameHeight (height),
      horizontal (isHorizontal),
      hasHoverPicture (hover)
{
    // Only the vertical case sets a style; a horizontal fader keeps the one its base class gives
    // it.
    if (! horizontal)
        setSliderStyle (juce::Slider::LinearVertical);
}

int PngSlider::getFrameIndex() const
{
    // With a range of 0 to 100 and 127 frames a step is about 0.787, so value 50 gives 63.5 and
    // frame 63.
    const double step = (getMaximum() - getMinimum()) / frameCount;
    // An empty range has no step to divide by and shows the first frame.
    if (step <= 0.0)
        return 0;
    const auto k = (int) ((getValue() - getMinimum()) / step);
    // The maximum itself comes out as frameCount, one past the last frame, so 127 becomes 126
    // here.
    return juce::jlimit (0, frameCount - 1, k);
}

void PngSlider::refreshFrame()
{
    // A value or scale can arrive before loadImages has run; loadImages calls this again once the
    // strip is there.
    if (! filmstrip.isValid())
        return;

    const juce::Rectangle<int> area (0, frameHeight * getFrameIndex(), frameWidth, frameHeight);
    // The intersection keeps the cut inside a strip that is shorter than expected. A clipped
    // juce::Image refers to the strip's pixels and does not copy them.
    framePicture = filmstrip.getClippedImage (area.getIntersection (filmstrip.getBounds()));
    if (hasHoverPicture && hoverFilmstrip.isValid())
        hoverFramePicture = hoverFilmstrip.getClippedImage (area.getIntersection (hoverFilmstrip.getBounds()));

    // On hi-DPI the full-size frame is painted, so no copy is ordered.
    if (! hiDpi)
    {
        const double s = scale.load();
        // Sizes are truncated to whole pixels: 386 by 61 at scale 0.5 becomes 193 by 30.
        const int w = (int) (frameWidth * s), h = (int) (frameHeight * s);
        // The rendering function works only on what it captured by value, so a later refresh can
        // replace the members without changing its input. The second function alone touches the
        // widget.
        copies.order<std::pair<juce::Image, juce::Image>> (
            [frame = framePicture, hoverFrame = hasHoverPicture ? hoverFramePicture : juce::Image(), w, h] {
                return std::pair (resampleImage (frame, w, h, "lanczos3", 1.0f),
                                  hoverFrame.isValid() ? resampleImage (hoverFrame, w, h, "lanczos3", 1.0f) : juce::Image());
            },
            [this] (std::pair<juce::Image, juce::Image> rendered) {
                resampledFrame = std::move (rendered.first);
                if (rendered.second.isValid())
                    resampledHoverFrame = std::move (rendered.second);
                repaint();
            });
    }
    // Asks for a repaint without waiting for the copy, whose arrival asks for another.
    kx::repaintSafely (*this);
}

void PngSlider::valueChanged()
{
    refreshFrame();
    PopupLabelSlider::valueChanged();
}

void PngSlider::setHiDpi (bool flag)
{
    // The flag is stored first because refreshFrame reads it to decide whether a copy is needed.
    hiDpi = flag;
    refreshFrame();
}

void PngSlider::setScale (double newScale)
{
    // Stored before the refresh, which computes the size of the new copy from it.
    scale.exchange (newScale);
    refreshFrame();
}

void PngSlider::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const bool hover = hasHoverPicture && isMouseOver (false);
    // The full frame and the copy each fall back to the normal picture when their hover picture is
    // not there, so hovering does not leave the fader blank.
    const auto& full = hover && hoverFramePicture.isValid() ? hoverFramePicture : framePicture;
    const auto& copy = hover && resampledHoverFrame.isValid() ? resampledHoverFrame : resampledFrame;
    // The frame's copy 1:1 once it is the one for the scale; until then (and on
    // hi-DPI) the frame scaled.
    if (drawsCopy (full, copy))
        g.drawImageAt (copy, 0, 0);
    else if (full.isValid())
        g.drawImage (full, localFloatBounds, juce::RectanglePlacement::stretchToFit);
}

void PngSlider::positionValueLabel()
{
    if (valueLabel == nullptr)
        return;

    auto* parent = getParentComponent();
    auto topLeft = getPosition().toFloat() + localFloatBounds.getPosition();
    // The label may live in another parent than the fader; the corner is then converted into that
    // parent's coordinates, in which the label's bounds are set.
    if (auto* labelParent = valueLabel->getParentComponent(); labelParent != nullptr && parent != nullptr && labelParent != parent)
        topLeft = labelParent->getLocalPoint (parent, topLeft);

    const float w = localFloatBounds.getWidth(), h = localFloatBounds.getHeight();
    const float lw = valueLabel->labelSize.x, lh = valueLabel->labelSize.y, gap = valueLabel->verticalGap;

    // By default the label ends one gap above the fader. For a horizontal track of 386 by 61 the
    // thumb's centre runs from 19.8 to 366.2, half a thumb from either end, and proportion 0.5
    // puts it at 193.
    float centreX = 0.0f, bottom = topLeft.y - gap;
    if (horizontal && fixedHorizontalLabel)
        centreX = topLeft.x + 0.325f * h; // the thumb's centre (0.65 h wide) at the track's left end
    else if (! horizontal && fixedVerticalLabel)
    {
        centreX = topLeft.x + 10.0f;
        bottom -= 21.0f;
    }
    else if (horizontal)
        centreX = topLeft.x + 0.325f * h + (float) valueToProportionOfLength (getValue()) * (w - 0.65f * h);
    else
    {
        // Following the thumb of a vertical fader: beside it, at its height.
        centreX = topLeft.x + w / 2.0f;
        // Proportion 0 is the bottom of a vertical track: at 0.25 and a height of 100 the thumb is
        // 75 below the top.
        bottom = topLeft.y + (1.0f - (float) valueToProportionOfLength (getValue())) * h - gap;
    }
    // Turns the centre and bottom edge into the top left corner that the bounds need.
    valueLabel->setFloatBounds (centreX - lw / 2.0f, bottom - lh, lw, lh);
}

//==============================================================================
CabMixFader::CabMixFader() : PngSlider ("Cab Mix", 127, 386, 61, true, true) {}

// Mirrors the track: with a range of 0 to 100, proportion 0.25 gives 75. It must stay the exact
// inverse of valueToProportionOfLength, or the thumb would leave the mouse while dragging.
double CabMixFader::proportionOfLengthToValue (double proportion)
{
    return getMinimum() + (1.0 - proportion) * (getMaximum() - getMinimum());
}

double CabMixFader::valueToProportionOfLength (double value)
{
    const double range = getMaximum() - getMinimum();
    return range > 0.0 ? 1.0 - (value - getMinimum()) / range : 0.0;
}

void CabMixFader::loadImages()
{
    // Both strips are set before the refresh, which cuts the same area from each.
    filmstrip = loadImageAsset ("slider_mix");
    hoverFilmstrip = loadImageAsset ("slider_mix_hover");
    refreshFrame();
}

//==============================================================================
MixSliderValueLabel::MixSliderValueLabel (juce::Value& sharedValue, bool isFollower) : follower (isFollower)
{
    // After referTo both labels' values share one source, so a write by one is seen by the other.
    // Only the follower listens, as the writer sets its own text.
    value.referTo (sharedValue);
    if (follower)
        value.addListener (this);
}

MixSliderValueLabel::~MixSliderValueLabel()
{
    value.removeListener (this);
}

void MixSliderValueLabel::setValue (float mix)
{
    // An exact half rounds up: 12.5 gives 13.
    const auto a = (int) std::floor ((double) mix + 1.5e-8 + 0.5);
    // Subtracting the rounded share keeps the sum at 100: a mix of 12.5 shows 87% here and 13% on
    // the follower.
    valueText = juce::String (100 - a) + valueSuffix;
    value = juce::String (a) + valueSuffix;
    repaint();
}

void MixSliderValueLabel::valueChanged (juce::Value&)
{
    valueText = value.toString();
    repaint();
}

void MixSliderValueLabel::follow (juce::Component& followed)
{
    valueText = value.toString();
    setVisible (followed.isVisible());
    // A hidden label needs no position; the next change of visibility comes through here again and
    // places it.
    if (! isVisible())
        return;

    auto* other = dynamic_cast<FloatPrecisionPositioner*> (&followed);
    const auto size = other != nullptr ? other->localFloatBounds.getBottomRight() - other->localFloatBounds.getPosition()
                                       : followed.getLocalBounds().getBottomRight().toFloat();
    // The offset shrinks with the panel: at offsetScale 0.5 it is 105 and 7.5 pixels. The size is
    // that of the followed component, in float precision where it has one.
    setCentredFloatBounds ((float) followed.getX() + 210.0f * offsetScale, (float) followed.getY() + 15.0f * offsetScale,
                           size.x, size.y);
}

void MixSliderValueLabel::componentMovedOrResized (juce::Component& followed, bool, bool)
{
    follow (followed);
}

void MixSliderValueLabel::componentVisibilityChanged (juce::Component& followed)
{
    follow (followed);
}

//==============================================================================
void ZOLTvalueLabel::setValue (float amount)
{
    std::ostringstream text; // %g: at most six significant digits, no trailing zeros
    text << (double) amount;
    // 12.5 shows as "12.5 %" and 33.33333 as "33.3333 %".
    valueText = juce::String (text.str()) + valueSuffix;
    repaint();
}

void MorvaneAngleValueLabel::setValue (float degrees)
{
    // The cast cuts towards zero: 44.9 shows 44 and -12.7 shows -12.
    valueText = juce::String ((int) degrees);
    repaint();
}

//==============================================================================
ZOLTOnPngButton::ZOLTOnPngButton() : PngToggleButton ("ZOLT On/off Switch", "ultra_quality_switch_on", "ultra_quality_switch_off") {}

//==============================================================================
CabFilmstripKnob::CabFilmstripKnob (const juce::String& name, int frames, int width, int height, std::string asset)
    : PngKnob (name, frames, width, height), assetName (std::move (asset))
{
}

void CabFilmstripKnob::loadImages()
{
    setFilmstrip (loadImageAsset (assetName));
}

//==============================================================================
CabBackgroundPng::CabBackgroundPng() : PngImageComponent ("Cab background") {}

void CabBackgroundPng::loadImages()
{
    // modernPicture is a reference to the base class's image, so this fills the base's picture
    // too.
    modernPicture = loadImageAsset ("cab");
    vintagePicture = loadImageAsset ("cab2");
}

std::vector<juce::Image> CabBackgroundPng::getPicturesToResample() const
{
    // The order matters: setResampledCopies takes index 0 as modern and 1 as vintage.
    return { modernPicture, vintagePicture };
}

void CabBackgroundPng::setResampledCopies (std::vector<juce::Image> rendered)
{
    // Any other count cannot be matched to the two pictures, so the present copies stay.
    if (rendered.size() != 2)
        return;
    resampledModernPicture = std::move (rendered[0]);
    resampledVintagePicture = std::move (rendered[1]);
}

void CabBackgroundPng::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Type 1 picks the modern picture, any other value the vintage one.
    const auto pick = [this] (int type, bool full) -> const juce::Image& {
        if (full)
            return type == 1 ? modernPicture : vintagePicture;
        return type == 1 ? resampledModernPicture : resampledVintagePicture;
    };

    // The right half first; the left part is 0.6 % wider than half and covers the seam.
    const auto placement = juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid | juce::RectanglePlacement::onlyReduceInSize;
    const auto r = localFloatBounds;
    // Off hi-DPI the copies 1:1 once they are the ones for the scale; until then (and
    // on hi-DPI) the full-size pictures scaled.
    if (! drawsCopy (modernPicture, resampledModernPicture) || ! drawsCopy (vintagePicture, resampledVintagePicture))
    {
        // One unfit copy sends both halves down this path, so a scaled half never stands beside a
        // copied one.
        if (const auto& right = pick (rightCabType, true); right.isValid())
        {
            const int W = right.getWidth(), H = right.getHeight();
            g.drawImage (right.getClippedImage ({ W / 2, 0, W / 2, H }),
                         { r.getX() + r.getWidth() / 2.0f, r.getY(), r.getWidth() / 2.0f, r.getHeight() }, placement);
        }
        if (const auto& left = pick (leftCabType, true); left.isValid())
        {
            const int W = left.getWidth(), H = left.getHeight();
            // For a picture 1000 wide the right half starts at 500 and the left part reaches to
            // 506, six pixels over it.
            g.drawImage (left.getClippedImage ({ 0, 0, (int) (W * splitRatio), H }),
                         { r.getX(), r.getY(), splitRatio * r.getWidth(), r.getHeight() }, placement);
        }
        return;
    }

    if (const auto& right = pick (rightCabType, false); right.isValid())
    {
        // Positions come from the copy's own size here, as it is drawn pixel for pixel.
        const int W = right.getWidth(), H = right.getHeight();
        g.drawImageAt (right.getClippedImage ({ W / 2, 0, W / 2, H }), W / 2, 0);
    }
    if (const auto& left = pick (leftCabType, false); left.isValid())
    {
        const int W = left.getWidth(), H = left.getHeight();
        g.drawImageAt (left.getClippedImage ({ 0, 0, (int) (W * splitRatio), H }), 0, 0);
    }
}

//==============================================================================
MorvanePrevNextButton::MorvanePrevNextButton (bool isNextButton) : isNext (isNextButton) {}

void MorvanePrevNextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    if (down || highlighted)
    {
        g.setColour ((*colors)[white].withAlpha (down ? 0.35f : 0.25f));
        g.fillRoundedRectangle (r, 0.075f * h);
    }

    // Disabled wins over pressed, and pressed over hovered.
    const juce::uint8 grey = ! isEnabled() ? 105 : (down ? 255 : (highlighted ? 220 : 180));
    g.setColour (juce::Colour (grey, grey, grey));

    // Inset, middle height and line thickness all follow the height: 12, 20 and 2.2 for a button
    // 40 high. The two strokes meet at the tip on the middle line.
    const float i = 0.3f * h, m = y + 0.5f * h, t = 0.055f * h;
    if (isNext)
    {
        g.drawLine (x + i, y + i, x + w - i, m, t);
        g.drawLine (x + w - i, m, x + i, y + h - i, t);
    }
    else
    {
        g.drawLine (x + w - i, y + i, x + i, m, t);
        g.drawLine (x + i, m, x + w - i, y + h - i, t);
    }
}
