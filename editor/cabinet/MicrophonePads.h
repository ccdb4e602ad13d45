#pragma once

// The two pads that place a cabinet's microphone: the microphone pad (the
// chosen microphone's picture in front of the speaker) and the small grid pad
// (a dot on the 9 x 9 grid). Both edit the cabinet's X position, distance and
// angle as normalised values:
//   - a horizontal drag sets the X position (mirrored on the right cabinet),
//     a vertical drag the distance;
//   - with Shift a drag sets the angle; the mouse wheel steps it;
//   - Ctrl (Command on macOS) makes a drag five times finer;
//   - a press opens one undo transaction and change gestures on the parameters
//     it edits; each wheel step is one transaction and gesture of its own.
// Values are computed from the start value and the total offset, so dragging
// past an edge and back returns to the start; a modifier change re-bases the
// drag at the pointer, so nothing jumps.

#include "editor/cabinet/MicrophonePictures.h"
#include "editor/cabinet/PictureTasks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class MorvanePad : public FloatPrecisionComponent
{
public:
    explicit MorvanePad (bool isRight);
    ~MorvanePad() override;

    virtual void setScale (double) = 0;
    virtual void setHiDpi (bool) = 0;

    /** Binds the pad to the cabinet's three parameters (no undo manager: the
        pad's gestures record into undoManager themselves) and reads them. */
    void attachParameters (juce::RangedAudioParameter* x, juce::RangedAudioParameter* distance,
                           juce::RangedAudioParameter* angle);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;

    /** Reads the three parameters and places the pictures; then onXChange, onZChange. */
    void refreshFromParameters();

    double scale = 1.0;
    bool hiDpi = true;
    std::function<void()> onMouseDown = [] {};
    std::function<void()> onMouseUp = [] {};
    std::function<void()> onWheelMove = [] {};
    std::function<void()> onXChange = [] {};
    std::function<void()> onZChange = [] {};
    /** The parameter-change callback the attachments get (the pad's refresh by default). */
    std::function<void (float)> xyzValueChanged;

    const bool isRight;
    float startX = 0.5f, startDistance = 0.5f, startAngle = 0.5f;
    juce::Point<float> mouseDownPosition;
    bool shiftDown = false, commandDown = false, restartGesture = false;

    float currentX = 0.5f, currentDistance = 0.5f, currentAngle = 0.5f;
    juce::RangedAudioParameter* xParameter = nullptr;
    juce::RangedAudioParameter* distanceParameter = nullptr;
    juce::RangedAudioParameter* angleParameter = nullptr;
    juce::UndoManager* undoManager = nullptr;
    juce::Label* tooltipLabel = nullptr;
    int tooltipId = 0;

    /** Has the pad's visible pictures installed now (cabinet::PictureTasks::finishVisible). */
    void finishPictureLoads() { pictureLoads.finishVisible(); }

protected:
    /** Places the pictures (microphone pad) or the dot (grid pad) at currentX and currentDistance. */
    virtual void placeIndicator() = 0;
    /** Shows the angle. */
    virtual void showAngle (float angle) = 0;
    /** Divisors of a drag: pixels for the whole X, distance and angle ranges. */
    virtual float xDragPixels() const = 0;
    virtual float distanceDragPixels() const = 0;
    virtual float angleDragPixels() const = 0;

    void readParameters (bool notify);

    cabinet::PictureTasks pictureLoads;

private:
    enum class Gesture
    {
        none, position, angle
    };

    void beginGesture (Gesture);
    void endGesture();
    void syncModifiers (const juce::ModifierKeys&);
    void beginNewTransaction();

    Gesture openGesture = Gesture::none;
    std::unique_ptr<juce::ParameterAttachment> xAttachment, distanceAttachment, angleAttachment;
};

class MorvaneMicPad : public MorvanePad
{
public:
    explicit MorvaneMicPad (bool isRight);

    /** Shows picture n (0 Dynamic 57, 1 Tube 67, 2 Dynamic 7A, 3 Ribbon 121,
        4 Dynamic R20; anything else shows none) and re-reads X and the angle. */
    void setSelectedMicrophone (int n);

    /** Decodes the five pictures in the background; with `wait`, returns once
        the shown one is in place. */
    void loadImages (bool wait);

    void setScale (double) override;
    void setHiDpi (bool) override;
    bool hitTest (int x, int y) override;
    void resized() override;

    /** The first visible picture in the order r67, r121, re20, sm57, sm7b (null when none is). */
    PngMicIndicator* firstVisiblePicture() const;

    const float xDragScale = 0.256f;
    const float distanceDragScale = 0.15f;
    const float distanceShift = 0.13f;
    const float angleDragScale = 0.5f;

    SM57MicIndicator sm57Picture;
    R67MicIndicator r67Picture;
    SM7BMicIndicator sm7bPicture;
    R121MicIndicator r121Picture;
    RE20MicIndicator re20Picture;
    const std::array<PngMicIndicator*, 5> pictures;
    int selectedMicrophone = 0;

protected:
    void placeIndicator() override;
    void showAngle (float angle) override;
    float xDragPixels() const override { return xDragScale * localFloatBounds.getWidth(); }
    float distanceDragPixels() const override { return distanceDragScale * localFloatBounds.getHeight(); }
    float angleDragPixels() const override { return angleDragScale * localFloatBounds.getWidth(); }
};

class MorvaneMicGridPad : public MorvanePad
{
public:
    explicit MorvaneMicGridPad (bool isRight);

    /** Decodes grid and dot in the background; with `wait`, returns once both are in place. */
    void loadImages (bool wait);

    void setScale (double) override;
    void setHiDpi (bool) override;
    void resized() override;

    const float angleDragScale = 2.4f;
    CabDotPng dot;
    CabGridPng grid;

protected:
    void placeIndicator() override;
    void showAngle (float angle) override;
    float xDragPixels() const override { return localFloatBounds.getWidth() - 0.15f * localFloatBounds.getHeight(); }
    float distanceDragPixels() const override { return 0.85f * localFloatBounds.getHeight(); }
    float angleDragPixels() const override { return angleDragScale * localFloatBounds.getWidth(); }
};
