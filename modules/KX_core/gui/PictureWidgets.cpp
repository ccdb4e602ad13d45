#include "PictureWidgets.h"

#include "ImageResampler.h"

#include <array>
#include <initializer_list>

void KXImageAssetComponent::setHiDpi (bool flag)
{
    hiDpi = flag;
    if (! flag)
        rescaleImages();
}

void KXImageAssetComponent::setScale (double newScale)
{
    scale.exchange (newScale);
    if (! hiDpi)
        rescaleImages();
}

namespace
{
juce::Image resampledAt (const juce::Image& image, double s)
{
    if (! image.isValid())
        return {};
    return resampleImage (image, (int) (image.getWidth() * s), (int) (image.getHeight() * s), "lanczos3", 1.0f);
}
} // namespace

std::vector<juce::Image> KXImageAssetComponent::resampleForScale (const std::vector<juce::Image>& pictures, double s)
{
    std::vector<juce::Image> copies;
    copies.reserve (pictures.size());
    for (const auto& picture : pictures)
        copies.push_back (resampledAt (picture, s));
    return copies;
}

void KXImageAssetComponent::orderCopies (std::vector<juce::Image> pictures,
                                         std::function<void (std::vector<juce::Image>)> install)
{
    const auto count = pictures.size();
    copies.order<std::vector<juce::Image>> (
        [pictures = std::move (pictures), s = scale.load()] { return resampleForScale (pictures, s); },
        [this, count, install = std::move (install)] (std::vector<juce::Image> rendered) {
            if (rendered.size() == count) // none when the render failed
                install (std::move (rendered));
            if (auto* component = dynamic_cast<juce::Component*> (this))
                component->repaint();
        });
}

void KXImageAssetComponent::renderCopies()
{
    orderCopies (getPicturesToResample(), [this] (std::vector<juce::Image> rendered) { setResampledCopies (std::move (rendered)); });
}

bool KXImageAssetComponent::drawsCopy (const juce::Image& fullSize, const juce::Image& resampledCopy) const
{
    if (hiDpi || ! resampledCopy.isValid() || copies.isPending())
        return false;
    const auto s = scale.load();
    return ! fullSize.isValid()
           || (resampledCopy.getWidth() == (int) (fullSize.getWidth() * s)
               && resampledCopy.getHeight() == (int) (fullSize.getHeight() * s));
}

void KXImageAssetComponent::drawPicture (juce::Graphics& g, const juce::Image& fullSize, const juce::Image& resampledCopy,
                                         juce::Rectangle<float> bounds) const
{
    if (drawsCopy (fullSize, resampledCopy))
    {
        g.drawImageAt (resampledCopy, 0, 0);
        return;
    }
    // Hi-DPI, or the copy for this scale is still on its way: the picture there is,
    // scaled into place.
    if (const auto& picture = fullSize.isValid() ? fullSize : resampledCopy; picture.isValid())
        g.drawImage (picture, bounds, juce::RectanglePlacement::centred);
}

namespace
{
juce::Image load (const std::string& assetName)
{
    return assetName.empty() ? juce::Image() : loadImageAsset (assetName);
}

/** Each valid copy into its place (a null one leaves the copy there). */
void takeCopies (std::vector<juce::Image>& rendered, std::initializer_list<juce::Image*> places)
{
    size_t i = 0;
    for (auto* place : places)
    {
        if (i < rendered.size() && rendered[i].isValid())
            *place = std::move (rendered[i]);
        ++i;
    }
}

template <typename Names>
std::vector<std::string> givenNames (const Names& names)
{
    std::vector<std::string> given;
    for (const auto& name : names)
        if (! name.empty())
            given.push_back (name);
    return given;
}
} // namespace

//==============================================================================
PngImageComponent::PngImageComponent (const juce::String& name, std::string asset)
    : FloatPrecisionComponent (name), assetName (std::move (asset))
{
}

void PngImageComponent::loadImages()
{
    if (! assetName.empty())
        image = load (assetName);
}

std::vector<std::string> PngImageComponent::getPictureNames() const
{
    return givenNames (std::array<std::string, 1> { assetName });
}

std::vector<juce::Image> PngImageComponent::getPicturesToResample() const
{
    return { image };
}

void PngImageComponent::setResampledCopies (std::vector<juce::Image> rendered)
{
    takeCopies (rendered, { &resampledImage });
}

void PngImageComponent::rescaleImages()
{
    renderCopies();
}

void PngImageComponent::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawPicture (g, image, resampledImage, localFloatBounds);
}

void PngLed::paint (juce::Graphics& g)
{
    if (isOn)
        PngImageComponent::paint (g);
}

//==============================================================================
PngStateLabel::PngStateLabel (const juce::String& name, std::array<std::string, 3> names)
    : FloatPrecisionComponent (name), assetNames (std::move (names))
{
}

void PngStateLabel::loadImages()
{
    for (size_t i = 0; i < 3; ++i)
        if (! assetNames[i].empty())
            stateImages[i] = load (assetNames[i]);
}

std::vector<std::string> PngStateLabel::getPictureNames() const
{
    return givenNames (assetNames);
}

std::vector<juce::Image> PngStateLabel::getPicturesToResample() const
{
    return { stateImages.begin(), stateImages.end() };
}

void PngStateLabel::setResampledCopies (std::vector<juce::Image> rendered)
{
    takeCopies (rendered, { &resampledStateImages[0], &resampledStateImages[1], &resampledStateImages[2] });
}

void PngStateLabel::rescaleImages()
{
    renderCopies();
}

void PngStateLabel::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const size_t i = (state == 1 || state == 2) ? (size_t) state : 0;
    drawPicture (g, stateImages[i], resampledStateImages[i], localFloatBounds);
}

//==============================================================================
PngToggleButton::PngToggleButton (const juce::String& name, std::string onAsset, std::string offAsset)
    : KXTooltipConnectedToggleButton (name), onAssetName (std::move (onAsset)), offAssetName (std::move (offAsset))
{
    setClickingTogglesState (true);
}

void PngToggleButton::loadImages()
{
    if (! onAssetName.empty())
        onImage = load (onAssetName);
    if (! offAssetName.empty())
        offImage = load (offAssetName);
}

std::vector<std::string> PngToggleButton::getPictureNames() const
{
    return givenNames (std::array<std::string, 2> { onAssetName, offAssetName });
}

void PngToggleButton::setResampledCopies (std::vector<juce::Image> rendered)
{
    takeCopies (rendered, { &resampledOnImage, &resampledOffImage });
}

void PngToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const bool on = getToggleState();
    drawPicture (g, on ? onImage : offImage, on ? resampledOnImage : resampledOffImage, localFloatBounds);
    paintOverlay (g, highlighted, down);
}

void PngToggleButton::buttonStateChanged()
{
    if (! wasPressed && isDown())
        wasPressed = true;
}

//==============================================================================
ThreePositionPngSwitchKnob::ThreePositionPngSwitchKnob (const juce::String& name, juce::Image p0, juce::Image p1, juce::Image p2)
    : KXPopupLabelKnob (name)
{
    setPictures (std::move (p0), std::move (p1), std::move (p2));
}

void ThreePositionPngSwitchKnob::setPictures (juce::Image p0, juce::Image p1, juce::Image p2)
{
    sourceImages = { std::move (p0), std::move (p1), std::move (p2) };
    imagesReady = true;
    kx::repaintSafely (*this);
}

void ThreePositionPngSwitchKnob::setResampledCopies (std::vector<juce::Image> copies)
{
    resampledImages = std::move (copies);
    setResampledReady (1);
}

void ThreePositionPngSwitchKnob::rescaleImages()
{
    renderCopies();
}

void ThreePositionPngSwitchKnob::paint (juce::Graphics& g)
{
    if (! imagesReady)
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto p = (size_t) juce::jmax (0, (int) getValue());
    if (! hiDpi && (resampledReady.load() & 1) != 0 && ! copies.isPending())
    {
        if (p < resampledImages.size() && resampledImages[p].isValid())
            simpleDrawResampled (g, resampledImages[p]);
    }
    else if (p < sourceImages.size() && sourceImages[p].isValid())
    {
        drawWithRect (g, sourceImages[p], localFloatBounds);
    }
}

void ThreePositionPngSwitchKnob::mouseUp (const juce::MouseEvent& e)
{
    if (kx::isControlAndCommandDown (e.mods))
        return;

    FloatPrecisionRotarySlider::mouseUp (e);
    labelOnRelease (e);

    if (e.mods.isAltDown())
        return;

    const auto travel = (float) juce::roundToInt (e.getDistanceFromDragStart());
    if (travel < 0.15f * localFloatBounds.getHeight())
    {
        const int p = (int) getValue();
        const int next = p == 0 ? 1 : ((p == 1 && (int) getMaximum() == 2) ? 2 : 0);
        setValue (next, juce::sendNotificationAsync);
    }
}

//==============================================================================
PngHorizontalSliderWithHandleAsset::PngHorizontalSliderWithHandleAsset (const juce::String& name, float factor,
                                                                        std::string handleAsset, std::string selectedAsset)
    : PopupLabelSlider (name), handleWidthFactor (factor),
      handleAssetName (std::move (handleAsset)), selectedHandleAssetName (std::move (selectedAsset))
{
}

void PngHorizontalSliderWithHandleAsset::loadImages()
{
    if (! handleAssetName.empty())
        handleImage = load (handleAssetName);
    if (! selectedHandleAssetName.empty())
        handleSelectedImage = load (selectedHandleAssetName);
}

std::vector<std::string> PngHorizontalSliderWithHandleAsset::getPictureNames() const
{
    return givenNames (std::array<std::string, 2> { handleAssetName, selectedHandleAssetName });
}

void PngHorizontalSliderWithHandleAsset::setResampledCopies (std::vector<juce::Image> rendered)
{
    takeCopies (rendered, { &resampledHandleImage, &resampledHandleSelectedImage });
}

void PngHorizontalSliderWithHandleAsset::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto r = localFloatBounds;

    // The copies until a newer pair is on its way; meanwhile (and on hi-DPI) the
    // full-size handle drawn at the fader's height.
    const bool fromCopies = drawsCopy (handleSelectedImage, resampledHandleSelectedImage);
    float handleW = handleWidthFactor * r.getHeight(), handleH = r.getHeight();
    if (fromCopies)
    {
        handleW = (float) resampledHandleSelectedImage.getWidth();
        handleH = (float) resampledHandleSelectedImage.getHeight();
    }
    const auto proportion = (float) valueToProportionOfLength (getValue());
    handleBounds = { r.getX() + proportion * (r.getWidth() - handleWidthFactor * r.getHeight()), r.getY(), handleW, handleH };

    positionValueLabel();

    const bool highlighted = isMouseOverOrDragging() || selected;
    const auto& picture = ! fromCopies ? (highlighted ? handleSelectedImage : handleImage)
                                       : (highlighted ? resampledHandleSelectedImage : resampledHandleImage);
    if (picture.isValid())
        g.drawImage (picture, handleBounds, juce::RectanglePlacement::stretchToFit);
}

InOutFader::InOutFader (const juce::String& name, float factor)
    : PngHorizontalSliderWithHandleAsset (name, factor, "handle_slider", "handle_slider_select")
{
}

void InOutFader::positionValueLabel()
{
    if (valueLabel == nullptr)
        return;
    const float handleCentre = handleBounds.getX() + handleBounds.getWidth() / 2.0f;
    auto topLeft = getPosition().toFloat();
    if (auto* labelParent = valueLabel->getParentComponent(); labelParent != nullptr && labelParent != getParentComponent())
        topLeft = labelParent->getLocalPoint (getParentComponent(), topLeft);

    const auto w = valueLabel->labelSize.x, h = valueLabel->labelSize.y;
    valueLabel->setFloatBounds (topLeft.x + handleCentre - w / 2.0f,
                                topLeft.y - 0.15f * localFloatBounds.getHeight() - valueLabel->verticalGap - h, w, h);
}
