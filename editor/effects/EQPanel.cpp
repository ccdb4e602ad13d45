/*
 * Runs the ten-band equaliser panel: an on button with its lamp, and ten faders bound to their
 * parameters. A fader turns its value into a frame number, cuts that one frame from a filmstrip
 * and, off hi-DPI, orders a copy resampled to its size; until the copy arrives it paints the frame
 * scaled. Pictures are exchanged under spin locks held just long enough to swap image references,
 * with loading, rendering and drawing done outside them. The section reaches its widgets through
 * pictureWidgets for loading, mode and scale changes.
 */
#include "editor/effects/EQPanel.h"

#include "modules/KX_core/gui/ImageResampler.h"

PngToggleButtonWithFourStates::PngToggleButtonWithFourStates (const juce::String& name) : KXTooltipConnectedToggleButton (name)
{
    setClickingTogglesState (true);
}

void PngToggleButtonWithFourStates::paintButton (juce::Graphics& g, bool, bool down)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto index = (size_t) pictureFor (getToggleState(), down);
    // juce::Image is a counted reference, so taking both under the lock is cheap, and the pixels
    // stay alive while they are drawn without it.
    juce::Image full, copy;
    {
        const juce::SpinLock::ScopedLockType l (pictureLock);
        full = pictures[index];
        copy = resampledPictures[index];
    }
    if (drawsCopy (full, copy))
        g.drawImageAt (copy, 0, 0);
    else if (full.isValid())
        g.drawImage (full, localFloatBounds, juce::RectanglePlacement::centred);
}

void PngToggleButtonWithFourStates::rescaleImages()
{
    std::vector<juce::Image> full;
    {
        const juce::SpinLock::ScopedLockType l (pictureLock);
        full.assign (pictures.begin(), pictures.end());
    }
    // The lock is taken again when the copies arrive, since the one above was released before the
    // order. The double bound on the loop copes with fewer results than pictures.
    orderCopies (std::move (full), [this] (std::vector<juce::Image> rendered) {
        const juce::SpinLock::ScopedLockType l (pictureLock);
        for (size_t i = 0; i < resampledPictures.size() && i < rendered.size(); ++i)
            resampledPictures[i] = std::move (rendered[i]);
    });
}

// The order is the index used for pictures and resampledPictures, so it has to agree with
// pictureFor.
std::vector<std::string> EQOnButton::getPictureNames() const
{
    return { "eq_button_out_lamp_on", "eq_button_in_lamp_on", "eq_button_out_lamp_off", "eq_button_in_lamp_off" };
}

void EQOnButton::loadImages()
{
    const auto names = getPictureNames();
    // All four are loaded before the lock is taken and then replaced together, so a paint never
    // finds a mixture of old and new pictures nor waits for the loading.
    std::array<juce::Image, 4> loaded { loadImageAsset (names[0]), loadImageAsset (names[1]),
                                        loadImageAsset (names[2]), loadImageAsset (names[3]) };
    const juce::SpinLock::ScopedLockType l (pictureLock);
    pictures = loaded;
}

//==============================================================================
EQFader::EQFader (const juce::String& name, int bandIndex, std::string filmstripAsset)
    : PopupLabelSlider (name), band (bandIndex), filmstripName (std::move (filmstripAsset))
{
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // A click on the track does not make the value jump to the mouse; dragging moves it from where
    // it is.
    setSliderSnapsToMousePosition (false);
}

// Divides the range into frameCount equal steps. Were frameCount 4 over 0 ... 8, a step would be
// 2: value 5 gives 2.5 and so frame 2, while 8 gives 4, one past the end, and is limited to 3. An
// empty or reversed range gives frame 0.
int EQFader::frameIndexFor (double value, double minimum, double maximum)
{
    if (! (maximum > minimum))
        return 0;
    const double index = (value - minimum) / ((maximum - minimum) / frameCount);
    return juce::jlimit (0, frameCount - 1, (int) index);
}

void EQFader::loadImages()
{
    auto picture = loadImageAsset (filmstripName);
    {
        const juce::SpinLock::ScopedLockType l (lock);
        filmstrip = picture;
    }
    // Cuts the frame last asked for by refreshFrame, which may have run before there was a strip.
    // No copy is ordered here; off hi-DPI the next refreshFrame sees the empty copySize and orders
    // one.
    cutFrame (frameWanted.load(), false);
}

void EQFader::refreshFrame()
{
    // Recorded before anything else, so that a strip loaded later is cut at the current value even
    // though cutFrame can do nothing yet.
    frameWanted = getFrameIndex();
    const int index = frameWanted.load();
    {
        // The frame on show is kept while it is the one wanted, cut for the mode and
        // rendered at the fader's size: a screen laid out again without a change
        // (shown again, for one) renders nothing.
        const juce::SpinLock::ScopedLockType l (lock);
        // An empty copySize means the frame was cut without ordering a copy, which is right for
        // hi-DPI alone. Changing the mode therefore always fails this test and cuts again.
        if (frameShown == index && frame.isValid() && copySize == (hiDpi ? std::nullopt : std::optional (renderedSize())))
            return;
    }
    cutFrame (index, ! hiDpi);
}

// The copy's size in whole pixels, at least 1 x 1: bounds of 20.6 x 100.4 give 21 x 100. A fader
// not yet laid out uses the frame's nominal size times scale instead.
juce::Point<int> EQFader::renderedSize() const
{
    const auto r = localFloatBounds;
    const auto size = r.isEmpty() ? juce::Point<double> (frameWidth * scale.load(), frameHeight * scale.load())
                                  : juce::Point<double> (r.getWidth(), r.getHeight());
    return { juce::jmax (1, juce::roundToInt (size.x)), juce::jmax (1, juce::roundToInt (size.y)) };
}

void EQFader::cutFrame (int index, bool render)
{
    juce::Image strip;
    {
        const juce::SpinLock::ScopedLockType l (lock);
        strip = filmstrip;
    }
    // An image not yet loaded has height 0, so this gives 0 and the method leaves the frame on
    // show untouched. The index must lie in 0 ... frameCount - 1, as frameIndexFor ensures.
    const int stripFrameHeight = strip.getHeight() / frameCount;
    if (! strip.isValid() || stripFrameHeight <= 0)
        return;

    // A copy of the frame's pixels: only this frame is ever rendered.
    auto cut = strip.getClippedImage ({ 0, index * stripFrameHeight, strip.getWidth(), stripFrameHeight }).createCopy();
    const auto size = render ? std::optional (renderedSize()) : std::nullopt;
    {
        // Frame, number and copy size change together, because refreshFrame compares all three.
        // When a copy is ordered the old one stays in resampledFrame, and paint passes over it
        // while the order is pending.
        const juce::SpinLock::ScopedLockType l (lock);
        frame = cut;
        frameShown = index;
        copySize = size;
        ++cuts;
        if (! render)
            resampledFrame = {};
    }
    // The rendering step holds its own references and size and does not touch the fader. Without a
    // render, a pending order is cancelled, or it could bring back a copy after resampledFrame was
    // cleared.
    if (render)
        copies.order<juce::Image> ([cut, size = *size] { return resampleImage (cut, size.x, size.y, "lanczos3", 1.0f); },
                                   [this] (juce::Image copy) {
                                       {
                                           const juce::SpinLock::ScopedLockType l (lock);
                                           resampledFrame = std::move (copy);
                                       }
                                       repaint();
                                   });
    else
        copies.cancel();
    kx::repaintSafely (*this);
}

int EQFader::shownFrame() const
{
    const juce::SpinLock::ScopedLockType l (lock);
    return frameShown;
}

// Grows when cutFrame really replaces the frame; a refresh that found nothing to do is not
// counted.
int EQFader::framesCut() const
{
    const juce::SpinLock::ScopedLockType l (lock);
    return cuts;
}

void EQFader::setHiDpi (bool flag)
{
    // Set before the refresh, which reads it: switching on drops the copy, switching off orders
    // one.
    hiDpi = flag;
    refreshFrame();
}

// The scale counts in renderedSize only while the fader has no bounds. Once it is laid out, a new
// scale alone leaves the size as it was and refreshFrame returns early.
void EQFader::setScale (double newScale)
{
    scale.exchange (newScale);
    if (! hiDpi)
        refreshFrame();
}

void EQFader::valueChanged()
{
    PopupLabelSlider::valueChanged();
    refreshFrame();
}

void EQFader::resized()
{
    PopupLabelSlider::resized();
    // On hi-DPI the frame is scaled while painting, so a new size needs no new cut.
    if (! hiDpi)
        refreshFrame();
}

void EQFader::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // An image's bounds start at 0, 0, so their bottom right corner is its width and height; the
    // test below uses that to reject a copy made for an earlier size.
    juce::Image full, copy;
    {
        const juce::SpinLock::ScopedLockType l (lock);
        full = frame;
        copy = resampledFrame;
    }
    // The frame's copy 1:1 once it is the one for the fader's size; until then (and on
    // hi-DPI) the frame scaled.
    if (! hiDpi && copy.isValid() && ! copies.isPending() && copy.getBounds().getBottomRight() == renderedSize())
        g.drawImageAt (copy, 0, 0);
    else if (full.isValid())
        g.drawImage (full, localFloatBounds, juce::RectanglePlacement::stretchToFit);
}

// Works in the parent's coordinates, so the label has to be a sibling of the fader. A fader at
// 100, 200 with a 46 x 20 label and a gap of 2 puts it at x 100 + 10 - 23 = 87 and y 200 - 21 - 2
// - 20 = 157.
void EQFader::positionValueLabel()
{
    if (valueLabel == nullptr)
        return;
    const float w = valueLabel->labelSize.x, h = valueLabel->labelSize.y;
    valueLabel->setFloatBounds ((float) getX() + 10.0f - w / 2.0f, (float) getY() - 21.0f - valueLabel->verticalGap - h, w, h);
}

//==============================================================================
const std::array<MorvaneEQSubSection::Band, MorvaneEQSubSection::bandCount> MorvaneEQSubSection::bands { {
    { "31 Hz Fader", "EQ-31-Hz", "EQ_slider_31" },
    { "63 Hz Fader", "EQ-63-Hz", "EQ_slider_63" },
    { "125 Hz Fader", "EQ-125-Hz", "EQ_slider_125" },
    { "250 Hz Fader", "EQ-250-Hz", "EQ_slider_250" },
    { "500 Hz Fader", "EQ-500-Hz", "EQ_slider_500" },
    { "1 kHz Fader", "EQ-1kHz", "EQ_slider_1k" },
    { "2 kHz Fader", "EQ-2kHz", "EQ_slider_2k" },
    { "4 kHz Fader", "EQ-4kHz", "EQ_slider_4k" },
    { "8 kHz Fader", "EQ-8kHz", "EQ_slider_8k" },
    { "16 kHz Fader", "EQ-16kHz", "EQ_slider_16k" },
} };

MorvaneEQSubSection::MorvaneEQSubSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar) : MorvaneSection (state, bar, true)
{
    referenceSize = { 1326, 449 }; // the panel face "eq"
    // The faders must exist before the construction protocol, as the set-up methods below
    // dereference them without a null test.
    for (int i = 0; i < bandCount; ++i)
        faders[(size_t) i] = std::make_unique<EQFader> (bands[(size_t) i].componentName, i, bands[(size_t) i].filmstrip);
    runConstructionProtocol();
}

MorvaneEQSubSection::~MorvaneEQSubSection()
{
    // Has to happen while the button, lamp and faders still exist, since picture loading was given
    // pointers to them.
    abandonImageTasks();
}

void MorvaneEQSubSection::addComponents()
{
    addAndMakeVisible (lamp);
    addAndMakeVisible (button);
    // The attachment sets the button with a synchronous notification: the lamp
    // follows "EQ-On" from a click, a preset, an undo or the host.
    button.onClick = [this] {
        lamp.isOn = button.getToggleState();
        lamp.repaint();
    };
    for (size_t i = 0; i < faders.size(); ++i)
    {
        // At most the pressed fader's value label stays up.
        faders[i]->additionalOnMouseDown = [this, i] {
            for (size_t j = 0; j < valueLabels.size(); ++j)
                if (j != i)
                    valueLabels[j].setVisible (false);
        };
        addAndMakeVisible (*faders[i]);
    }
    // Added after the faders so that a label lies in front of its neighbours.
    for (auto& label : valueLabels)
        addChildComponent (label);
}

// One index ties together bands, faders, faderAttachments and valueLabels, so a band's row decides
// its parameter, picture and place.
void MorvaneEQSubSection::attachParameters()
{
    attachButton (buttonAttachment, button, "EQ-On");
    for (size_t i = 0; i < faders.size(); ++i)
        attachSlider (faderAttachments[i], *faders[i], bands[i].parameterID);
}

void MorvaneEQSubSection::attachLabels()
{
    for (size_t i = 0; i < faders.size(); ++i)
        faders[i]->valueLabel = &valueLabels[i];
}

void MorvaneEQSubSection::initialiseTooltips()
{
    button.tooltipBar = tooltipBar;
    button.tooltipId = eqPower;
    for (size_t i = 0; i < faders.size(); ++i)
    {
        faders[i]->tooltipBar = tooltipBar;
        // Relies on the tooltip ids following eq31Hz without gaps in the order of bands.
        faders[i]->tooltipId = TooltipId (eq31Hz + (int) i);
    }
}

// Each entry is one widget seen through two base classes: the first takes pictures, scale and
// mode, the second can be repainted. The pointers do not own anything.
std::vector<std::pair<KXImageAssetComponent*, juce::Component*>> MorvaneEQSubSection::pictureWidgets()
{
    std::vector<std::pair<KXImageAssetComponent*, juce::Component*>> widgets { { &button, &button }, { &lamp, &lamp } };
    for (auto& fader : faders)
        widgets.emplace_back (fader.get(), fader.get());
    return widgets;
}

void MorvaneEQSubSection::loadImages (bool wait)
{
    imagesLoaded = true;
    startBackgroundImageTask ("eq", wait);
    loadPictures (pictureWidgets(), wait);
}

// Widgets already in the wanted mode are skipped, so repeating a call orders no new copies, though
// it still lays the panel out again.
void MorvaneEQSubSection::setHiDpi (bool flag)
{
    for (auto [picture, component] : pictureWidgets())
        if (picture->hiDpi != flag)
        {
            picture->scale.store (scale); // stored by the caller: the copies are rendered at it
            picture->setHiDpi (flag);
            component->repaint();
        }
    resized(); // the lamp's place depends on the mode
}

// force passes the scale on even where it is unchanged.
void MorvaneEQSubSection::setScale (bool force, double newScale)
{
    for (auto [picture, component] : pictureWidgets())
        if (force || picture->scale.load() != newScale)
        {
            picture->setScale (newScale);
            component->repaint();
        }
}

void MorvaneEQSubSection::layoutComponents()
{
    const auto r = localFloatBounds;
    const float W = r.getWidth(), H = r.getHeight();
    const float ox = r.getX(), oy = r.getY();

    const float bh = 0.18354046f * H;
    button.setCentredFloatBounds (ox + 0.893f * W, oy + 0.712f * H, 1.0240964f * bh, bh);

    // Off hi-DPI the lamp draws its copy at its integer origin: one pixel up and left.
    const float lh = 0.33833352f * H;
    const float nudge = hiDpi ? 0.0f : -1.0f;
    lamp.setCentredFloatBounds (ox + 0.9048f * W + nudge, oy + 0.559f * H + nudge, 1.2222222f * lh, lh);

    // F is the fader height. Ten centres span nine gaps: at W = 1326 they run from 232 to about
    // 1096, some 96 apart.
    const float F = 0.6258068f * H;
    const int n = (int) faders.size();
    for (int i = 0; i < n; ++i)
        faders[(size_t) i]->setCentredFloatBounds (ox + 0.175f * W + (float) i * 0.6514f * W / (float) (n - 1), oy + 0.64f * H,
                                                   0.1696113f * F, F);

    const float d = 0.09840426f * H;
    for (auto& label : valueLabels)
    {
        label.labelSize = { 2.3f * d, d };
        label.verticalGap = 0.1f * d;
    }
    // Comes after the label sizes are set, because positionValueLabel reads them. Only labels on
    // show are moved here.
    for (auto& fader : faders)
        if (valueLabels[(size_t) fader->band].isVisible())
            fader->positionValueLabel();
}
