#pragma once

// The pictures of a cabinet's microphone area: the five stock microphones, each
// a filmstrip of 45 frames turning from 0 to 45 degrees (drawn for the right
// cabinet, mirrored for the left one), the speaker seen from above, and the
// grid and dot of the grid pad.

#include "modules/KX_core/gui/PictureWidgets.h"

#include <string>

class PngMicIndicator : public FloatPrecisionComponent, public KXImageAssetComponent
{
public:
    PngMicIndicator (const juce::String& name, bool isRight, int frameWidth, int frameHeight, std::string assetName);

    /** Takes the filmstrip and cuts the current frame. */
    void loadImages() override;
    void setScale (double newScale) override;
    void setHiDpi (bool flag) override;
    void rescaleImages() override { renderScaledFrame(); }
    void paint (juce::Graphics&) override;

    /** Cuts frameImage from the filmstrip at currentFrame (nothing while the filmstrip is missing). */
    void cutFrame();
    /** Shows frame `frame`; cuts and repaints only when it changes. */
    void setFrame (int frame);
    /** The frame of a normalised angle 0..1: trunc ((frameCount - 1) x angle). */
    int frameForAngle (float angle) const;

    const int frameCount = 45;
    const int frameWidth, frameHeight;
    const bool isRight;
    const std::string assetName;
    int currentFrame = 0;
    juce::Image filmstrip, frameImage, scaledFrame;

private:
    void renderScaledFrame();
};

class SM57MicIndicator : public PngMicIndicator
{
public:
    SM57MicIndicator (const juce::String& name, bool isRight) : PngMicIndicator (name, isRight, 880, 256, "mic_sm_57_r") {}
};

class R67MicIndicator : public PngMicIndicator
{
public:
    R67MicIndicator (const juce::String& name, bool isRight) : PngMicIndicator (name, isRight, 300, 820, "mic_r67_r") {}
};

class SM7BMicIndicator : public PngMicIndicator
{
public:
    SM7BMicIndicator (const juce::String& name, bool isRight) : PngMicIndicator (name, isRight, 700, 450, "mic_sm7b_r") {}
};

class R121MicIndicator : public PngMicIndicator
{
public:
    R121MicIndicator (const juce::String& name, bool isRight) : PngMicIndicator (name, isRight, 300, 820, "mic_r121_r") {}
};

class RE20MicIndicator : public PngMicIndicator
{
public:
    RE20MicIndicator (const juce::String& name, bool isRight) : PngMicIndicator (name, isRight, 880, 256, "mic_re20_r") {}
};

class CabSpeakerPng : public PngImageComponent
{
public:
    explicit CabSpeakerPng (const juce::String& name) : PngImageComponent (name, "speaker") {}
};

/** The 9 x 9 grid; clicks pass through to the grid pad. */
class CabGridPng : public PngImageComponent
{
public:
    CabGridPng();
    bool hitTest (int, int) override { return false; }
};

/** The microphone dot, turned by the angle (0 to 45 degrees) and never drawn
    larger than its picture; clicks pass through to the grid pad. */
class CabDotPng : public PngImageComponent
{
public:
    explicit CabDotPng (bool isRight);

    bool hitTest (int, int) override { return false; }
    void paint (juce::Graphics&) override;

    /** Normalised angle 0..1, written by the grid pad. */
    float angle = 0.0f;
    const bool isRight;
};
