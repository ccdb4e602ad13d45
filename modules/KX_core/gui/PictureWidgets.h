#pragma once

// Widgets drawn from bitmap art. Each holds its full-size pictures and, on a
// normal-density display (hiDpi false), copies resampled to the display scale
// with resampleImage ("lanczos3"), drawn pixel for pixel. On a high-density
// display the full-size picture is drawn into the float rectangle.
//
// Everything paint reads (the pictures, their copies, hiDpi and scale) is written
// on the message thread only. A panel decodes a widget's pictures (getPictureNames)
// into the image cache on a picture task and then runs loadImages() on the message
// thread, which finds them in the cache. A widget orders its copies through
// `copies` (kx::PictureCopies): rendered at once, or within a
// kx::ScopedBackgroundCopies on a picture task, the widget drawing its full-size
// picture scaled until they are in place. A picture that is missing or does not
// decode stays null and draws nothing.

#include "ImageAssets.h"
#include "Knobs.h"
#include "PictureCopies.h"

#include <atomic>
#include <string>
#include <vector>

class KXImageAssetComponent
{
public:
    virtual ~KXImageAssetComponent() = default;

    /** Fetches the widget's pictures by name; message thread. */
    virtual void loadImages() {}
    /** The names loadImages fetches (loadImageAsset), for decoding them ahead on a
        picture task; any thread. A name left out is decoded by loadImages itself. */
    virtual std::vector<std::string> getPictureNames() const { return {}; }
    /** The full-size pictures whose copies paint draws off hi-DPI, in a fixed order
        (null entries allowed); message thread. */
    virtual std::vector<juce::Image> getPicturesToResample() const { return {}; }
    /** Takes the copies of getPicturesToResample's pictures, in its order, each
        rendered at `scale` by resampleForScale; message thread. */
    virtual void setResampledCopies (std::vector<juce::Image>) {}
    /** Stores the flag; a false flag has the copies rendered (rescaleImages). */
    virtual void setHiDpi (bool flag);
    /** Stores the scale; has the copies rendered unless hiDpi. */
    virtual void setScale (double newScale);
    /** Orders the copies for the scale of now (see `copies`); nothing by default. */
    virtual void rescaleImages() {}
    virtual void setResampledReady (int ready) { resampledReady.exchange (ready); }
    virtual std::vector<juce::Image>& getResampledImages() { return resampledImages; }
    virtual std::vector<juce::Image>& getSourceImages() { return sourceImages; }

    /** Draws a resampled picture: at (0, 0), unscaled. */
    std::function<void (juce::Graphics&, juce::Image&)> simpleDrawResampled = [] (juce::Graphics& g, juce::Image& image) {
        g.drawImageAt (image, 0, 0);
    };
    /** Draws a full-size picture into a rectangle: fitted, centred horizontally, top-aligned. */
    std::function<void (juce::Graphics&, juce::Image&, juce::Rectangle<float>)> drawWithRect =
        [] (juce::Graphics& g, juce::Image& image, juce::Rectangle<float> r) {
            g.drawImage (image, r, juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop);
        };

    bool hiDpi = true;
    std::atomic<double> scale { 1.0 };
    std::atomic<int> resampledReady { 0 };
    std::vector<juce::Image> sourceImages, resampledImages;
    /** The renders of the copies; while one is pending the widget draws its
        full-size pictures scaled. */
    kx::PictureCopies copies;

    /** Copies of `pictures` at `scale` (null for a null picture); any thread. */
    static std::vector<juce::Image> resampleForScale (const std::vector<juce::Image>& pictures, double scale);

protected:
    /** Orders copies of `pictures` at the current scale (null for a null picture) for
        `install`, and repaints the widget once they are in place. */
    void orderCopies (std::vector<juce::Image> pictures, std::function<void (std::vector<juce::Image>)> install);
    /** setResampledCopies with copies of getPicturesToResample at the current scale. */
    void renderCopies();
    /** Whether a copy is drawn 1:1: off hi-DPI, when it is there, no newer one is on
        its way, and it is the size of `fullSize` at the scale (or `fullSize` is null). */
    bool drawsCopy (const juce::Image& fullSize, const juce::Image& resampledCopy) const;
    /** The paint rule of the simple picture widgets: off hi-DPI the copy 1:1 once it
        is the one for the scale; until then (and on hi-DPI) the full-size picture
        scaled into `bounds`. */
    void drawPicture (juce::Graphics&, const juce::Image& fullSize, const juce::Image& resampledCopy,
                      juce::Rectangle<float> bounds) const;
};

/** A still picture. With an asset name, loadImages fetches it. */
class PngImageComponent : public FloatPrecisionComponent, public KXImageAssetComponent
{
public:
    explicit PngImageComponent (const juce::String& name = {}, std::string assetName = {});

    void loadImages() override;
    std::vector<std::string> getPictureNames() const override;
    std::vector<juce::Image> getPicturesToResample() const override;
    void setResampledCopies (std::vector<juce::Image>) override;
    void rescaleImages() override;
    void paint (juce::Graphics&) override;

    std::string assetName;
    juce::Image image, resampledImage;
};

/** A lamp: draws its picture only while lit (the owner sets isOn and repaints). */
class PngLed : public PngImageComponent
{
public:
    using PngImageComponent::PngImageComponent;
    void paint (juce::Graphics&) override;

    bool isOn = false;
};

/** One of three pictures by state (any other state shows picture 0). */
class PngStateLabel : public FloatPrecisionComponent, public KXImageAssetComponent
{
public:
    explicit PngStateLabel (const juce::String& name = {}, std::array<std::string, 3> assetNames = {});

    void loadImages() override;
    std::vector<std::string> getPictureNames() const override;
    std::vector<juce::Image> getPicturesToResample() const override;
    void setResampledCopies (std::vector<juce::Image>) override;
    void rescaleImages() override;
    void paint (juce::Graphics&) override;

    std::array<std::string, 3> assetNames;
    std::array<juce::Image, 3> stateImages, resampledStateImages;
    int state = 0;
};

/** A toggle drawn from an on and an off picture. */
class PngToggleButton : public KXTooltipConnectedToggleButton, public KXImageAssetComponent
{
public:
    explicit PngToggleButton (const juce::String& name = {}, std::string onAssetName = {}, std::string offAssetName = {});

    void loadImages() override;
    std::vector<std::string> getPictureNames() const override;
    std::vector<juce::Image> getPicturesToResample() const override { return { onImage, offImage }; }
    void setResampledCopies (std::vector<juce::Image>) override;
    void rescaleImages() override { renderCopies(); }
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    virtual void paintOverlay (juce::Graphics&, bool highlighted, bool down) {}
    void buttonStateChanged() override;

    std::string onAssetName, offAssetName;
    juce::Image onImage, offImage, resampledOnImage, resampledOffImage;
    /** Set the first time the button is seen down; subclasses read and clear it. */
    bool wasPressed = false;
};

/** A two- or three-position switch: a click steps 0 -> 1 (-> 2) -> 0. */
class ThreePositionPngSwitchKnob : public KXPopupLabelKnob, public KXImageAssetComponent
{
public:
    ThreePositionPngSwitchKnob (const juce::String& name, juce::Image position0, juce::Image position1, juce::Image position2);

    /** Replaces the three pictures (for example once a picture task has loaded them). */
    void setPictures (juce::Image position0, juce::Image position1, juce::Image position2);

    std::vector<juce::Image> getPicturesToResample() const override { return sourceImages; }
    void setResampledCopies (std::vector<juce::Image>) override;
    void rescaleImages() override;
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}

    std::atomic<bool> imagesReady { false };
};

/** A fader whose handle is a picture (the track is a separate picture). */
class PngHorizontalSliderWithHandleAsset : public PopupLabelSlider, public KXImageAssetComponent
{
public:
    explicit PngHorizontalSliderWithHandleAsset (const juce::String& name = {}, float handleWidthFactor = 1.0f,
                                                 std::string handleAssetName = {}, std::string selectedHandleAssetName = {});

    void loadImages() override;
    std::vector<std::string> getPictureNames() const override;
    std::vector<juce::Image> getPicturesToResample() const override { return { handleImage, handleSelectedImage }; }
    void setResampledCopies (std::vector<juce::Image>) override;
    void rescaleImages() override { renderCopies(); }
    void paint (juce::Graphics&) override;

    bool selected = false;
    juce::Rectangle<float> handleBounds;
    float handleWidthFactor;
    std::string handleAssetName, selectedHandleAssetName;
    juce::Image handleImage, handleSelectedImage, resampledHandleImage, resampledHandleSelectedImage;
};

/** The input and output faders: their value label floats above the handle. */
class InOutFader : public PngHorizontalSliderWithHandleAsset
{
public:
    explicit InOutFader (const juce::String& name = {}, float handleWidthFactor = 1.0f);

    void positionValueLabel() override;
};
