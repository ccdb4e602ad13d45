/*
 * Turns mouse input into normalised parameter changes and draws the result back from the
 * parameters. A drag or wheel step writes only to the parameters; their attachments then call the
 * refresh, which re-reads all three values and has the subclass move its picture or dot, so host
 * automation and undo take the same path as the mouse. The base class owns the press state: which
 * gesture is open, the start values and the modifiers. The two subclasses supply the geometry and
 * the drag distances. Bind the parameters before expecting a drag to have any effect.
 */
#include "editor/cabinet/MicrophonePads.h"

#include "modules/KX_core/gui/FloatPrecision.h"

#include <cmath>

namespace
{
constexpr float fineDragFactor = 0.2f; // Ctrl: a fifth of the movement
constexpr float wheelAngleStep = 0.5f; // normalised angle per unit of wheel delta

float clampUnit (float v)
{
    return v < 0.0f ? 0.0f : juce::jmin (v, 1.0f);
}

// An unbound parameter yields the fallback, so callers that pass their current value simply keep
// it.
float valueOf (const juce::RangedAudioParameter* p, float fallback)
{
    return p != nullptr ? p->getValue() : fallback;
}

void setNormalised (juce::RangedAudioParameter* p, float v)
{
    if (p != nullptr)
        p->setValueNotifyingHost (v);
}
} // namespace

//==============================================================================
MorvanePad::MorvanePad (bool right) : isRight (right)
{
    // The argument is ignored because an attachment delivers the parameter's real-world value,
    // while the pad works in 0 to 1; the refresh reads the normalised values itself.
    xyzValueChanged = [this] (float) { refreshFromParameters(); };
}

MorvanePad::~MorvanePad()
{
    angleAttachment.reset();
    distanceAttachment.reset();
    xAttachment.reset();
}

void MorvanePad::attachParameters (juce::RangedAudioParameter* x, juce::RangedAudioParameter* distance,
                                   juce::RangedAudioParameter* angle)
{
    xParameter = x;
    distanceParameter = distance;
    angleParameter = angle;

    auto attach = [this] (std::unique_ptr<juce::ParameterAttachment>& slot, juce::RangedAudioParameter* p) {
        // The old attachment goes first, so rebinding never leaves two listeners, and binding null
        // just detaches. Each attachment gets its own copy of xyzValueChanged, so a callback
        // replaced later takes effect only at the next attachParameters.
        slot.reset();
        if (p != nullptr)
            slot = std::make_unique<juce::ParameterAttachment> (*p, xyzValueChanged, nullptr);
    };
    attach (xAttachment, x);
    attach (distanceAttachment, distance);
    attach (angleAttachment, angle);
    // Silent on purpose: binding shows the values without running onXChange and onZChange.
    readParameters (false);
}

// Calls pure virtual methods, so it must not run from this class's constructor. With notify, both
// callbacks run whichever of the three values changed, even if it was only the angle.
void MorvanePad::readParameters (bool notify)
{
    currentX = valueOf (xParameter, currentX);
    placeIndicator();
    currentDistance = valueOf (distanceParameter, currentDistance);
    placeIndicator();
    showAngle (valueOf (angleParameter, currentAngle));
    if (notify)
    {
        onXChange();
        onZChange();
    }
}

void MorvanePad::refreshFromParameters()
{
    readParameters (true);
}

void MorvanePad::beginNewTransaction()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

void MorvanePad::beginGesture (Gesture gesture)
{
    // Remembered even when the parameters are null, since mouseDrag and endGesture go by this
    // value and not by the modifiers.
    openGesture = gesture;
    if (gesture == Gesture::angle)
    {
        if (angleParameter != nullptr)
            angleParameter->beginChangeGesture();
    }
    else if (gesture == Gesture::position)
    {
        if (xParameter != nullptr)
            xParameter->beginChangeGesture();
        if (distanceParameter != nullptr)
            distanceParameter->beginChangeGesture();
    }
}

void MorvanePad::endGesture()
{
    // Ends exactly the gestures that are open, whatever the modifiers say now.
    if (openGesture == Gesture::angle)
    {
        if (angleParameter != nullptr)
            angleParameter->endChangeGesture();
    }
    else if (openGesture == Gesture::position)
    {
        if (xParameter != nullptr)
            xParameter->endChangeGesture();
        if (distanceParameter != nullptr)
            distanceParameter->endChangeGesture();
    }
    openGesture = Gesture::none;
}

// Called from both the key callback and mouseDrag; it acts only on a difference from the stored
// flags, so a second call with the same modifiers does nothing.
void MorvanePad::syncModifiers (const juce::ModifierKeys& mods)
{
    if (mods.isShiftDown() != shiftDown)
    {
        shiftDown = ! shiftDown;
        if (openGesture != Gesture::none)
        {
            // Switch between position and angle editing inside the same press.
            endGesture();
            // The new gesture stays in the undo transaction opened by the press, so a drag that
            // switches with Shift is undone as one step.
            beginGesture (shiftDown ? Gesture::angle : Gesture::position);
        }
        restartGesture = true;
    }
    if (kx::isFineDragModifierDown (mods) != commandDown)
    {
        commandDown = ! commandDown;
        // Without a new base the factor would apply to the whole offset: a drag that had added
        // 0.25 would jump back to 0.05 as soon as the fine modifier went down.
        restartGesture = true;
    }
}

void MorvanePad::modifierKeysChanged (const juce::ModifierKeys& mods)
{
    syncModifiers (mods);
}

void MorvanePad::mouseEnter (const juce::MouseEvent& e)
{
    if (tooltipLabel != nullptr)
        kx::showTooltip (tooltipLabel, tooltipId);
    FloatPrecisionComponent::mouseEnter (e);
}

void MorvanePad::mouseExit (const juce::MouseEvent& e)
{
    if (tooltipLabel != nullptr)
        kx::hideTooltip (tooltipLabel);
    FloatPrecisionComponent::mouseExit (e);
}

void MorvanePad::mouseDown (const juce::MouseEvent& e)
{
    mouseDownPosition = e.position;
    shiftDown = e.mods.isShiftDown();
    commandDown = kx::isFineDragModifierDown (e.mods);
    restartGesture = false;
    endGesture(); // a press that never saw its release

    // Must come before the gesture and the first value change, so that the whole drag falls into
    // the new transaction.
    beginNewTransaction();
    if (shiftDown)
    {
        // Only the values this mode edits are captured; if Shift changes later, restartGesture
        // makes mouseDrag capture all three.
        startAngle = valueOf (angleParameter, currentAngle);
        beginGesture (Gesture::angle);
    }
    else
    {
        startX = valueOf (xParameter, currentX);
        startDistance = valueOf (distanceParameter, currentDistance);
        beginGesture (Gesture::position);
    }
    onMouseDown();
}

void MorvanePad::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || openGesture == Gesture::none)
        return;

    syncModifiers (e.mods);
    if (restartGesture)
    {
        mouseDownPosition = e.position;
        startX = valueOf (xParameter, currentX);
        startDistance = valueOf (distanceParameter, currentDistance);
        startAngle = valueOf (angleParameter, currentAngle);
        restartGesture = false;
    }

    const float f = commandDown ? fineDragFactor : 1.0f;
    // The total offset is rounded, not each movement, so slow drags lose nothing to rounding.
    const auto dx = (float) juce::roundToInt (e.position.x - mouseDownPosition.x);
    const auto dy = (float) juce::roundToInt (e.position.y - mouseDownPosition.y);

    if (! shiftDown)
    {
        const float sdx = isRight ? -dx : dx;
        // The divisor is kept at 1 or more, so a pad without a size does not divide by zero. On a
        // left microphone pad 400 wide the divisor is 102.4: 51 pixels to the right take X from
        // 0.25 to about 0.75, or to about 0.35 with the fine factor.
        setNormalised (xParameter, clampUnit (startX + f * sdx / juce::jmax (1.0f, xDragPixels())));
        setNormalised (distanceParameter, clampUnit (startDistance + f * dy / juce::jmax (1.0f, distanceDragPixels())));
    }
    else
    {
        // The sign is opposite to the position drag: on the left pad, moving left raises the
        // angle. Horizontal and vertical parts add up, so with a divisor of 200, 20 pixels left
        // and 30 down give 0.1 + 0.15 = 0.25, while equal movement right and down cancels out.
        const float sdx = isRight ? dx : -dx;
        const float da = juce::jmax (1.0f, angleDragPixels());
        setNormalised (angleParameter, clampUnit (startAngle + f * sdx / da + f * dy / da));
    }
}

void MorvanePad::mouseUp (const juce::MouseEvent&)
{
    // Gestures are closed before the owner's callback runs.
    endGesture();
    onMouseUp();
}

void MorvanePad::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isShiftDown() || ! isEnabled() || angleParameter == nullptr)
        return;

    // Steps from the last shown angle: a delta of 0.1 adds 0.05, and 0.98 stops at 1.
    const float angle = clampUnit (currentAngle + wheel.deltaY * wheelAngleStep);
    beginNewTransaction();
    angleParameter->beginChangeGesture();
    angleParameter->setValueNotifyingHost (angle);
    angleParameter->endChangeGesture();
    onWheelMove();
}

//==============================================================================
MorvaneMicPad::MorvaneMicPad (bool right)
    : MorvanePad (right),
      sm57Picture ("sm57 indicator", right),
      r67Picture ("r67 indicator", right),
      sm7bPicture ("sm7b indicator", right),
      r121Picture ("r121 indicator", right),
      re20Picture ("re20 indicator", right),
      pictures { &sm57Picture, &r67Picture, &sm7bPicture, &r121Picture, &re20Picture }
{
    for (auto* picture : pictures)
        addChildComponent (*picture);
}

void MorvaneMicPad::setSelectedMicrophone (int n)
{
    selectedMicrophone = n;
    // Visibility is set first because placing and turning skip hidden pictures and the size
    // depends on which one is visible.
    for (int i = 0; i < (int) pictures.size(); ++i)
        pictures[(size_t) i]->setVisible (i == n);

    // The shown picture never waits for its background load (which a busy machine
    // may not have served yet): taken here, from the image cache or decoded.
    if (juce::isPositiveAndBelow (n, (int) pictures.size()) && ! pictures[(size_t) n]->filmstrip.isValid())
        pictures[(size_t) n]->loadImages();

    // The newly shown picture may still have the place and frame of an earlier time, so both are
    // set again here. The distance is taken from currentDistance.
    if (xParameter != nullptr && angleParameter != nullptr)
    {
        currentX = xParameter->getValue();
        placeIndicator();
        showAngle (angleParameter->getValue());
    }
}

PngMicIndicator* MorvaneMicPad::firstVisiblePicture() const
{
    // The casts give the braced list one element type, which the loop needs.
    for (auto* picture : { (PngMicIndicator*) &r67Picture, (PngMicIndicator*) &r121Picture, (PngMicIndicator*) &re20Picture,
                           (PngMicIndicator*) &sm57Picture, (PngMicIndicator*) &sm7bPicture })
        if (picture->isVisible())
            return picture;
    return nullptr;
}

void MorvaneMicPad::placeIndicator()
{
    auto* first = firstVisiblePicture();
    if (first == nullptr)
        return;

    const float w = localFloatBounds.getWidth(), h = localFloatBounds.getHeight();
    const float X = currentX, Z = currentDistance;
    const float m = 0.015f * h;
    // P is the edge the picture hangs from, measured for the left cabinet. X moves it by the same
    // 0.256 w that xDragPixels returns, so the picture keeps pace with the pointer; more distance
    // also pulls it left by up to 0.13 h. For w = 400, h = 200 and both values 0.5: 400 - 3 - 51.2
    // - 13 = 332.8.
    const float P = w - m - xDragScale * w * (1.0f - X) - distanceShift * h * Z;

    // Height, width (the frame's aspect) and offsets of each picture, by index.
    float hp = 0.0f, wp = 0.0f, ox = 0.0f, oy = 0.0f;
    if (first == &sm57Picture)
    {
        hp = 0.218f * h, wp = 3.4375f * hp, ox = 0.128f * wp, oy = 0.01f * hp;
    }
    else if (first == &r67Picture)
    {
        hp = 0.915f * h, wp = 0.36585367f * hp, ox = isRight ? 0.0f : -0.02f * wp, oy = 0.11f * hp;
    }
    else if (first == &sm7bPicture)
    {
        hp = 0.51f * h, wp = 1.5555556f * hp, ox = 0.02f * wp, oy = 0.13f * hp;
    }
    else if (first == &r121Picture)
    {
        hp = 0.705f * h, wp = 0.36585367f * hp, ox = (isRight ? 0.2f : 0.159f) * wp, oy = 0.04f * hp;
    }
    else
    {
        hp = 0.3f * h, wp = 3.4375f * hp, ox = 0.06f * wp, oy = 0.11f * hp;
    }

    // The left cabinet puts the picture's right edge at P - ox, the right one its left edge at w -
    // P + ox. With P = 332.8 and sm57 at h = 200 (wp about 149.9, ox about 19.2), left is about
    // 163.7 or 86.4, a mirror image.
    const float left = isRight ? (w - P) + ox : P - wp - ox;
    const float top = m + distanceDragScale * h * Z - oy;
    const auto origin = localFloatBounds.getPosition();
    for (auto* picture : pictures)
        if (picture->isVisible())
            picture->setFloatBounds (origin.x + left, origin.y + top, wp, hp);
}

void MorvaneMicPad::showAngle (float angle)
{
    currentAngle = angle;
    for (auto* picture : pictures)
        if (picture->isVisible())
            picture->setFrame (picture->frameForAngle (angle));
}

void MorvaneMicPad::loadImages (bool wait)
{
    std::vector<cabinet::PictureLoad> loads;
    for (int i = 0; i < (int) pictures.size(); ++i)
    {
        auto* picture = pictures[(size_t) i];
        // The pointer is captured by value because the loop variable is gone when the closure
        // runs. Only the selected index can wait, so select the microphone before calling with
        // wait.
        loads.push_back ({ { picture->assetName }, picture, [picture] { picture->loadImages(); },
                           wait && i == selectedMicrophone });
    }
    pictureLoads.start (std::move (loads));
}

void MorvaneMicPad::setScale (double newScale)
{
    // In the order of pictures, so both lists must change together. A scale of 2 gives the first
    // picture 1.14 and the third 1.5.
    static constexpr std::array<double, 5> factors { 0.57, 0.74, 0.75, 0.57, 0.78 };
    for (size_t i = 0; i < pictures.size(); ++i)
        pictures[i]->setScale (newScale * factors[i]);
}

void MorvaneMicPad::setHiDpi (bool flag)
{
    for (auto* picture : pictures)
        picture->setHiDpi (flag);
}

// Takes the mouse only inside a visible picture's rectangle; elsewhere, or when disabled, clicks
// go to whatever lies behind the pad.
bool MorvaneMicPad::hitTest (int x, int y)
{
    if (! isEnabled())
        return false;
    for (auto* picture : pictures)
        if (picture->isVisible() && picture->getBounds().contains (x, y))
            return true;
    return false;
}

void MorvaneMicPad::resized()
{
    placeIndicator();
}

//==============================================================================
MorvaneMicGridPad::MorvaneMicGridPad (bool right) : MorvanePad (right), dot (right)
{
    // The grid is added first so that the dot is drawn over it.
    addAndMakeVisible (grid);
    addAndMakeVisible (dot);
}

void MorvaneMicGridPad::resized()
{
    const auto r = localFloatBounds;
    // The margin comes from the width on the left, right and bottom, with none at the top: a 100 x
    // 80 pad gets an 80 x 70 grid at (10, 0).
    const auto m = (float) (0.1 * (double) r.getWidth());
    grid.setFloatBounds (r.getX() + m, r.getY(), r.getWidth() - 2.0f * m, r.getHeight() - m);
    placeIndicator();
}

void MorvaneMicGridPad::placeIndicator()
{
    const auto r = localFloatBounds;
    const float w = r.getWidth(), h = r.getHeight();
    const float d = 0.2f * h, m = 0.04f * w;
    // Keeps the whole dot inside the pad. At 100 x 80, d is 16 and m is 4, so cx runs from 12 to
    // 88 and cy from 10 to 70; X = 0.25 gives 31, or 69 on the right cabinet.
    float cx = m + d / 2.0f + (w - d - 2.0f * m) * currentX;
    if (isRight)
        cx = w - cx;
    const float cy = m / 2.0f + d / 2.0f + (h - d - m) * currentDistance;
    dot.setCentredFloatBounds (r.getX() + cx, r.getY() + cy, d, d);
}

void MorvaneMicGridPad::showAngle (float angle)
{
    currentAngle = angle;
    dot.angle = angle;
    dot.repaint();
}

void MorvaneMicGridPad::loadImages (bool wait)
{
    auto install = [] (PngImageComponent& picture) {
        // Capturing the reference parameter by reference binds to the component itself, so the
        // closure stays valid after install returns. Rescaling follows loading because it works on
        // the loaded images.
        return [&picture] {
            picture.loadImages();
            if (! picture.hiDpi)
                picture.rescaleImages();
            picture.repaint();
        };
    };
    pictureLoads.start ({ { { dot.assetName }, &dot, install (dot), wait }, { { grid.assetName }, &grid, install (grid), wait } });
}

void MorvaneMicGridPad::setScale (double newScale)
{
    // Only forwarded: the pad's own scale member, which setHiDpi uses, is not changed here.
    dot.setScale (newScale);
    grid.setScale (newScale);
}

void MorvaneMicGridPad::setHiDpi (bool flag)
{
    // At the pad's scale, which the owner stores first.
    dot.scale.store (scale);
    grid.scale.store (scale);
    dot.setHiDpi (flag);
    grid.setHiDpi (flag);
}
