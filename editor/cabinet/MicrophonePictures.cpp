/*
 * Draws a cabinet's microphone from a vertical filmstrip, and the dot that marks it on the grid,
 * each mirrored for one of the two sides. For the microphone, a frame is cut from the filmstrip
 * into frameImage and, off hi-DPI, resampled into scaledFrame at the current scale. The setters
 * for frame, scale and hi-DPI renew what depends on them and then repaint. Painting prefers the
 * resampled copy and falls back to stretching the full-size frame while the copy does not match.
 */
#include "editor/cabinet/MicrophonePictures.h"

#include "modules/KX_core/gui/ImageAssets.h"

PngMicIndicator::PngMicIndicator (const juce::String& name, bool right, int width, int height, std::string asset)
    : FloatPrecisionComponent (name), frameWidth (width), frameHeight (height), isRight (right), assetName (std::move (asset))
{
    // The pad decides which clicks it takes, from the pictures' bounds.
    setInterceptsMouseClicks (false, false);
}

void PngMicIndicator::loadImages()
{
    filmstrip = loadImageAsset (assetName);
    cutFrame();
    repaint();
}

int PngMicIndicator::frameForAngle (float angle) const
{
    // An angle of 0.5 gives 44 x 0.5 = frame 22 and 0.99 gives 43.56, cut to 43; the last frame,
    // 44, needs the full 1.0. Angles outside 0..1 stay on an end frame.
    return juce::jlimit (0, frameCount - 1, (int) ((float) (frameCount - 1) * angle));
}

void PngMicIndicator::cutFrame()
{
    if (! filmstrip.isValid())
        return;
    const juce::Rectangle<int> area (0, frameHeight * currentFrame, frameWidth, frameHeight);
    // The cut refers to the filmstrip's pixels instead of copying them. With frames 256 high,
    // frame 22 starts at y = 5632; the intersection keeps the area inside a picture that is too
    // short.
    frameImage = filmstrip.getClippedImage (area.getIntersection (filmstrip.getBounds()));
    if (! hiDpi)
        renderScaledFrame();
}

void PngMicIndicator::renderScaledFrame()
{
    if (! frameImage.isValid())
        return;
    const double s = scale.load();
    // Sizes are cut to whole pixels, so 880 x 256 at 0.75 gives 660 x 192. The size test in paint
    // uses the same cut and must change together with this one.
    copies.orderResampled (frameImage, { (int) (frameWidth * s), (int) (frameHeight * s) }, scaledFrame, *this);
}

void PngMicIndicator::setFrame (int frame)
{
    frame = juce::jlimit (0, frameCount - 1, frame);
    if (frame == currentFrame)
        return;
    // Stored before the cut, because cutFrame reads the frame number from here.
    currentFrame = frame;
    cutFrame();
    repaint();
}

void PngMicIndicator::setScale (double newScale)
{
    scale.exchange (newScale);
    if (! hiDpi)
        renderScaledFrame();
    kx::repaintSafely (*this);
}

void PngMicIndicator::setHiDpi (bool flag)
{
    hiDpi = flag;
    if (! flag)
        renderScaledFrame();
    kx::repaintSafely (*this);
}

void PngMicIndicator::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto r = localFloatBounds;
    float targetX = r.getX();
    if (! isRight)
    {
        // The art shows the right cabinet's microphone: mirror it about the component's width.
        const auto W = (float) getWidth();
        g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (W, 0.0f));
        // The transform sends x to W - x, so the target is mirrored beforehand and lands back on
        // r. With W = 102, x = 0.5 and width 100 it starts at 1.5, and its far edge 101.5 is drawn
        // at 0.5.
        targetX = W - r.getX() - r.getWidth();
    }

    // Off hi-DPI the frame's copy 1:1 once it is the one for the scale; until then
    // (and on hi-DPI) the frame scaled.
    const auto s = scale.load();
    // All frames share one size, so this test notices a changed scale but not a changed frame; the
    // pending test next to it is needed as well.
    const bool copyFits = scaledFrame.getWidth() == (int) (frameWidth * s) && scaledFrame.getHeight() == (int) (frameHeight * s);
    if (! hiDpi && scaledFrame.isValid() && copyFits && ! copies.isPending())
        g.drawImageAt (scaledFrame, 0, 0);
    else if (frameImage.isValid())
        g.drawImage (frameImage, { targetX, r.getY(), r.getWidth(), r.getHeight() }, juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
CabGridPng::CabGridPng() : PngImageComponent ("Mic Grid", "grid")
{
    setInterceptsMouseClicks (false, false);
}

CabDotPng::CabDotPng (bool right) : PngImageComponent ("Mic Dot Indicator", "dot"), isRight (right)
{
    setInterceptsMouseClicks (false, false);
}

void CabDotPng::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    auto target = localFloatBounds;
    if (isRight)
    {
        // Here the right side is the mirrored one, the reverse of the microphone pictures.
        const auto W = (float) getWidth();
        g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (W, 0.0f));
        target.setX (W - localFloatBounds.getX() - localFloatBounds.getWidth());
    }

    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid
                                                     | juce::RectanglePlacement::onlyReduceInSize);
    const auto centre = localFloatBounds.getCentre();
    // The normalised angle spans an eighth of a turn: 1.0 gives 45 degrees, 0.5 gives 22.5.
    const auto transform = placement.getTransformToFit (image.getBounds().toFloat(), target)
                               .rotated (angle * juce::MathConstants<float>::pi / 4.0f, centre.x, centre.y);
    g.drawImageTransformed (image, transform);
}
