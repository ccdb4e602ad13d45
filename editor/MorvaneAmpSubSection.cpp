#include "editor/MorvaneAmpSubSection.h"

#include "editor/PanelLayout.h"
#include "modules/KX_core/gui/ImageAssets.h"


namespace
{
using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

const char* const panelName = "amp_head";

juce::String channelName (int number, const char* control)
{
    return "Channel " + juce::String (number) + " " + control;
}
} // namespace

//==============================================================================
MorvaneAmpSubSection::Channel::Channel (int n)
    : presence (channelName (n, "Presence Knob")),
      depth (channelName (n, "Depth Knob")),
      gain (channelName (n, "Gain Knob")),
      volume (channelName (n, "Volume Knob")),
      bass (channelName (n, "Bass Knob")),
      middle (channelName (n, "Middle Knob")),
      treble (channelName (n, "Treble Knob")),
      feedbackSwitch (channelName (n, "Feedback Switch")),
      feedbackLabel (channelName (n, "Feedback State Label")),
      brightSwitch (channelName (n, "Bright Switch")),
      brightLabel ("Bright Switch State Label"),
      tubeModel (channelName (n, "Tube Model Switch")),
      eqSwitch (channelName (n, n == 1 ? "Lo Eq Switch" : "M45 Switch"))
{
    if (n == 1)
        eqLabel = std::make_unique<AmpLoEqStateLabel> ("Lo Eq Switch Label");
    else
        eqLabel = std::make_unique<AmpM4SStateLabel> ("M45 Switch State Label");
}

std::vector<juce::Component*> MorvaneAmpSubSection::Channel::components()
{
    return { &presence, &depth, &feedbackSwitch, &feedbackLabel, &gain, &volume, &bass, &middle, &treble,
             &eqSwitch, eqLabel.get(), &brightSwitch, &brightLabel, &tubeModel };
}

//==============================================================================
MorvaneAmpSubSection::MorvaneAmpSubSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar, bool async)
    : MorvaneSection (state, bar, true), asyncPictures (async)
{
    referenceSize = { 2553, 1256 }; // the picture "amp"

    runConstructionProtocol();

    // The callbacks came after the attachments, so construction fired none of them.
    showChannelControls ((int) channelSwitch.getValue());
    refreshStateLabels();
}

MorvaneAmpSubSection::~MorvaneAmpSubSection()
{
    // Loads not begun are dropped; renders that run end by themselves, and what
    // they render is thrown away.
    abandonImageTasks();
    stopTimer();
}

std::array<AmpKnob*, 23> MorvaneAmpSubSection::knobsInLabelOrder()
{
    auto& c = channels;
    return { &gateKnob,
             &c[0].presence, &c[1].presence, &c[2].presence,
             &c[0].depth, &c[1].depth, &c[2].depth,
             &c[1].gain, &c[2].gain, &c[0].gain,
             &c[1].volume, &c[2].volume, &c[0].volume,
             &c[0].bass, &c[0].middle, &c[0].treble,
             &c[1].bass, &c[1].middle, &c[1].treble,
             &c[2].bass, &c[2].middle, &c[2].treble,
             &masterKnob };
}

std::vector<KXImageAssetComponent*> MorvaneAmpSubSection::pictureWidgets()
{
    auto& c = channels;
    return { &powerSwitch, &powerLamp,
             &c[0].feedbackSwitch, &c[1].feedbackSwitch, &c[2].feedbackSwitch,
             &c[0].eqSwitch, &c[1].eqSwitch, &c[2].eqSwitch,
             &c[0].brightSwitch, &c[1].brightSwitch, &c[2].brightSwitch,
             &c[0].tubeModel, &c[1].tubeModel, &c[2].tubeModel,
             &channelSwitch, &ampOffImage };
}

std::vector<KXImageAssetComponent*> MorvaneAmpSubSection::scaledPictureWidgets()
{
    return { &powerSwitch, &powerLamp, &ampOffImage };
}

//==============================================================================
void MorvaneAmpSubSection::addComponents()
{
    auto& c = channels;
    auto visible = [this] (juce::Component& child) { addAndMakeVisible (child); };
    auto hidden = [this] (juce::Component& child) { addChildComponent (child); };

    visible (ampOffImage);
    visible (powerSwitch);
    visible (powerLamp);
    visible (gateKnob);
    visible (c[0].presence), hidden (c[1].presence), hidden (c[2].presence);
    visible (c[0].depth), hidden (c[1].depth), hidden (c[2].depth);
    visible (c[0].feedbackSwitch), hidden (c[1].feedbackSwitch), hidden (c[2].feedbackSwitch);
    visible (c[0].feedbackLabel), hidden (c[1].feedbackLabel), hidden (c[2].feedbackLabel);
    hidden (c[1].gain), hidden (c[2].gain), visible (c[0].gain);
    hidden (c[1].volume), hidden (c[2].volume), visible (c[0].volume);
    for (auto& channel : c)
        hidden (channel.bass), hidden (channel.middle), hidden (channel.treble);
    hidden (c[0].eqSwitch), hidden (*c[0].eqLabel);
    hidden (c[1].eqSwitch), hidden (c[2].eqSwitch), hidden (*c[1].eqLabel), hidden (*c[2].eqLabel);
    for (auto& channel : c)
        hidden (channel.brightSwitch);
    for (auto& channel : c)
        hidden (channel.brightLabel);
    visible (c[0].tubeModel), hidden (c[1].tubeModel), hidden (c[2].tubeModel);
    visible (masterKnob);
    visible (channelSwitch);
    for (auto& label : valueLabels)
        hidden (label);

    for (int i = 0; i < getNumChildComponents(); ++i)
        getChildComponent (i)->setExplicitFocusOrder (i);
}

void MorvaneAmpSubSection::attachLabels()
{
    const auto knobs = knobsInLabelOrder();
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->valueLabel = &valueLabels[i];

    // The gate reads "OFF" at the lowest threshold.
    auto& gateLabel = valueLabels[0];
    gateLabel.decimals = 1;
    const float offValue = valueTreeState.getParameterRange ("Gate-Threshold").start;
    gateLabel.valueToText = [offValue] (float value, int decimals) {
        return value == offValue ? juce::String ("OFF") : juce::String (value, decimals);
    };
}

void MorvaneAmpSubSection::attachParameters()
{
    auto& c = channels;
    const std::array<std::pair<juce::Slider*, const char*>, 37> rows { {
        { &powerSwitch, "Amp-Power" },
        { &c[0].brightSwitch, "Channel-1-Bright-Switch" },
        { &c[1].brightSwitch, "Channel-2-Bright-Switch" },
        { &c[2].brightSwitch, "Channel-3-Bright-Switch" },
        { &c[0].eqSwitch, "Channel-1-Lo-EQ-Switch" },
        { &c[1].eqSwitch, "Channel-2-M45-Switch" },
        { &c[2].eqSwitch, "Channel-3-M45-Switch" },
        { &c[0].feedbackSwitch, "Channel-1-Feed-Switch" },
        { &c[1].feedbackSwitch, "Channel-2-Feed-Switch" },
        { &c[2].feedbackSwitch, "Channel-3-Feed-Switch" },
        { &gateKnob, "Gate-Threshold" },
        { &c[0].presence, "Channel-1-Presence" },
        { &c[1].presence, "Channel-2-Presence" },
        { &c[2].presence, "Channel-3-Presence" },
        { &c[0].depth, "Channel-1-Depth" },
        { &c[1].depth, "Channel-2-Depth" },
        { &c[2].depth, "Channel-3-Depth" },
        { &c[1].gain, "Channel-2-Gain" },
        { &c[2].gain, "Channel-3-Gain" },
        { &c[0].gain, "Channel-1-Gain" },
        { &c[1].volume, "Channel-2-Volume" },
        { &c[2].volume, "Channel-3-Volume" },
        { &c[0].volume, "Channel-1-Volume" },
        { &c[0].bass, "Channel-1-Bass" },
        { &c[0].middle, "Channel-1-Middle" },
        { &c[0].treble, "Channel-1-Treble" },
        { &c[1].bass, "Channel-2-Bass" },
        { &c[1].middle, "Channel-2-Middle" },
        { &c[1].treble, "Channel-2-Treble" },
        { &c[2].bass, "Channel-3-Bass" },
        { &c[2].middle, "Channel-3-Middle" },
        { &c[2].treble, "Channel-3-Treble" },
        { &masterKnob, "Amp-Master" },
        { &c[0].tubeModel, "Channel-1-Tube-Model" },
        { &c[1].tubeModel, "Channel-2-Tube-Model" },
        { &c[2].tubeModel, "Channel-3-Tube-Model" },
        { &channelSwitch, "Amp-Channel-Switch" },
    } };
    for (size_t i = 0; i < rows.size(); ++i)
        attachSlider (attachments[i], *rows[i].first, rows[i].second);

    // The power switch and the selectors go back to their default only on a click
    // that holds Control, Option and Command together.
    const juce::ModifierKeys resetKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier
                                        | juce::ModifierKeys::commandModifier);
    for (juce::Slider* s : std::initializer_list<juce::Slider*> { &powerSwitch, &c[0].tubeModel, &c[1].tubeModel,
                                                                  &c[2].tubeModel, &channelSwitch })
        s->setDoubleClickReturnValue (true, s->getDoubleClickReturnValue(), resetKeys);
}

void MorvaneAmpSubSection::setLambdas()
{
    channelSwitch.onValueChange = [this] { showChannelControls ((int) channelSwitch.getValue()); };
    powerSwitch.onValueChange = [this] { onPowerChanged(); };
    for (auto& channel : channels)
    {
        channel.feedbackSwitch.onValueChange = [this] { refreshStateLabels(); };
        channel.eqSwitch.onValueChange = [this] { refreshStateLabels(); };
        channel.brightSwitch.onValueChange = [this] { refreshStateLabels(); };
    }
}

void MorvaneAmpSubSection::initialiseTooltips()
{
    auto give = [this] (KXValueLabelControl& control, TooltipId id) {
        control.tooltipBar = tooltipBar;
        control.tooltipId = id;
    };
    auto& c = channels;
    give (powerSwitch, ampPower);
    give (c[0].brightSwitch, brightSwitch1);
    give (c[1].brightSwitch, brightSwitch2);
    give (c[2].brightSwitch, brightSwitch3);
    give (c[0].eqSwitch, bassFocus);
    give (c[1].eqSwitch, m45Switch1);
    give (c[2].eqSwitch, m45Switch2);
    give (gateKnob, gateThreshold);
    give (masterKnob, masterVolume);
    give (channelSwitch, channelSelector);

    const std::array<TooltipId, 3> gains { gain1, gain2, gain3 }, volumes { channelVolume1, channelVolume2, channelVolume3 };
    const std::array<std::array<TooltipId, 3>, 3> tones { { { bass1, mid1, treble1 }, { bass2, mid2, treble2 }, { bass3, mid3, treble3 } } };
    for (size_t i = 0; i < 3; ++i)
    {
        give (c[i].feedbackSwitch, circuitFeedback);
        give (c[i].presence, presence);
        give (c[i].depth, depth);
        give (c[i].gain, gains[i]);
        give (c[i].volume, volumes[i]);
        give (c[i].bass, tones[i][0]);
        give (c[i].middle, tones[i][1]);
        give (c[i].treble, tones[i][2]);
        give (c[i].tubeModel, powerTubeSwitch);
    }
}

//==============================================================================
void MorvaneAmpSubSection::showChannelControls (int channelIndex)
{
    for (int i = 0; i < 3; ++i)
        for (auto* control : channels[(size_t) i].components())
            control->setVisible (i == channelIndex);
}

void MorvaneAmpSubSection::refreshStateLabels()
{
    const double power = powerSwitch.getValue();
    if (! fading)
    {
        fadeStep = power > 0.5 ? 0 : fadeSteps;
        ampOffImage.setAlpha (power > 0.5 ? 0.0f : 1.0f);
    }
    powerLamp.isOn = (int) power != 0;
    powerLamp.repaint();

    for (auto& channel : channels)
    {
        channel.feedbackLabel.state = (int) channel.feedbackSwitch.getValue();
        channel.eqLabel->state = (int) channel.eqSwitch.getValue();
        channel.brightLabel.state = (int) channel.brightSwitch.getValue();
        channel.feedbackLabel.repaint();
        channel.eqLabel->repaint();
        channel.brightLabel.repaint();
    }
}

void MorvaneAmpSubSection::onPowerChanged()
{
    const double power = powerSwitch.getValue();
    powerLamp.isOn = power > 0.5;
    powerLamp.repaint();

    const bool off = power < 0.5;
    if ((off && fadeStep == fadeSteps) || (! off && fadeStep == 0))
        return;

    // A running fade turns round and goes on from its current step.
    fadeIn = off;
    fading = true;
    startFadeTimer();
}

void MorvaneAmpSubSection::startFadeTimer()
{
    startTimerHz (60);
}

void MorvaneAmpSubSection::timerCallback()
{
    if (! fading)
        return;

    if (fadeIn && fadeStep < fadeSteps)
    {
        ++fadeStep;
        ampOffImage.setAlpha ((float) fadeStep / (float) fadeSteps);
        return;
    }
    if (! fadeIn && fadeStep > 0)
    {
        --fadeStep;
        ampOffImage.setAlpha ((float) fadeStep / (float) fadeSteps);
        return;
    }
    stopTimer();
    fading = false;
}

//==============================================================================
void MorvaneAmpSubSection::layoutComponents()
{
    auto place = [this] (FloatPrecisionPositioner& child, const char* id) {
        const auto r = kx::layout::control (panelName, id);
        placeInDesign (child, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    };
    // A legend under its switch: its text as high as the legends' row of art at the
    // head's scale (the feedback legend's height: the Lo EQ art is taller only for
    // the tail of its Q), at least legible; a larger one grows into the room below
    // the switch row.
    const float legendRow = kx::layout::control (panelName, "feedback_state").getHeight();
    auto placeLegend = [this, legendRow] (LegendLabel& legend, const char* id) {
        const auto r = kx::layout::control (panelName, id);
        const float s = getDesignScale();
        legend.placeFor ({ localFloatBounds.getX() + s * r.getX(), localFloatBounds.getY() + s * r.getY(),
                           s * r.getWidth(), s * r.getHeight() },
                         1.0f, true, s * legendRow);
    };

    place (powerSwitch, "power_switch");
    place (powerLamp, "power_lamp");
    place (gateKnob, "gate");
    for (auto& c : channels)
    {
        place (c.presence, "presence");
        place (c.depth, "depth");
        place (c.feedbackSwitch, "feedback_switch");
        placeLegend (c.feedbackLabel, "feedback_state");
        place (c.gain, "gain");
        place (c.volume, "volume");
        place (c.bass, "bass");
        place (c.middle, "middle");
        place (c.treble, "treble");
        place (c.eqSwitch, "lo_eq_m45_switch");
        place (c.brightSwitch, "bright_switch");
        placeLegend (c.brightLabel, "bright_state");
        place (c.tubeModel, "tube_model");
    }
    placeLegend (*channels[0].eqLabel, "lo_eq_state");
    placeLegend (*channels[1].eqLabel, "m45_state");
    placeLegend (*channels[2].eqLabel, "m45_state");
    // Legends grown past their art on a small head: the bright legend keeps twice a
    // word gap clear of the Lo EQ or M45 legend on its left (so that "LO EQ" and "I"
    // do not read as one row), moving right into the free panel under the tube
    // selector; the Lo EQ legend has the volume knob on its left.
    for (auto& c : channels)
    {
        const float clearance = 2.0f * c.brightLabel.wordGap * c.brightLabel.textHeight;
        const float overlap = c.eqLabel->textSpan().getEnd() + clearance - c.brightLabel.textSpan().getStart();
        if (overlap > 0.0f)
            c.brightLabel.moveBy (overlap);
    }
    place (masterKnob, "master");
    place (channelSwitch, "channel");

    // Value labels: sized from the height of a knob (237 of the head's 1256); each
    // overlaps the top edge of its knob, except the volume knobs' labels, which sit
    // at the bottom edge, out of the way of the gain knob above.
    const auto r = localFloatBounds;
    const float u = 0.18869426846504211f * r.getHeight();
    for (auto& label : valueLabels)
    {
        label.labelSize = { 0.48f * u, 0.2f * u };
        label.verticalGap = -0.05f * u;
    }
    for (auto& c : channels)
        if (auto* label = c.volume.valueLabel)
            label->verticalGap = -1.15f * u;

    // The unlit face: 2358 x 492 reference pixels at (94.7, 219.8), sized from the
    // height; shifted by the same pixel as the resampled background.
    const float h = 0.3917197585105896f * r.getHeight();
    const float shift = hiDpi ? 0.0f : 1.0f;
    ampOffImage.setFloatBounds (r.getX() + 0.0371f * r.getWidth() + shift, r.getY() + 0.175f * r.getHeight() + shift,
                                4.792683124542236f * h, h);

    orderShadowCopy();
}

//==============================================================================
void MorvaneAmpSubSection::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto full = getBackgroundImage();
    const auto resampled = getResampledBackgroundImage();
    // A copy is drawn 1:1 only when it was made for the head's scale: a picture task
    // that rendered it for an earlier scale may have ended last.
    const bool copyFits = resampled.isValid() && full.isValid() && resampled.getWidth() == (int) (full.getWidth() * scale);
    if (hiDpi || rescalePending || ! copyFits)
    {
        if (full.isValid())
            g.drawImage (full, localFloatBounds, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        return;
    }
    g.drawImageAt (resampled, 1, 1);
}

juce::Rectangle<float> MorvaneAmpSubSection::shadowArea() const
{
    const juce::RectanglePlacement placement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    return placement.appliedTo (shadowPicture.getBounds().toFloat(), localFloatBounds);
}

juce::Point<int> MorvaneAmpSubSection::copySize (juce::Rectangle<float> area)
{
    return { juce::jmax (1, juce::roundToInt (area.getWidth())), juce::jmax (1, juce::roundToInt (area.getHeight())) };
}

void MorvaneAmpSubSection::orderShadowCopy()
{
    // Off hi-DPI the shadow is drawn 1:1 from a copy for its size on screen: scaled at
    // every repaint it cost more than the rest of the head.
    if (! shadowEnabled || ! shadowPicture.isValid() || hiDpi || localFloatBounds.isEmpty())
        return;
    const auto size = copySize (shadowArea());
    if (shadowCopyFits (size))
        return;
    shadowCopies.orderResampled (shadowPicture, size, shadowCopy, *this);
}

bool MorvaneAmpSubSection::shadowCopyFits (juce::Point<int> size) const
{
    return shadowCopy.isValid() && shadowCopy.getBounds().getBottomRight() == size && ! shadowCopies.isPending();
}

void MorvaneAmpSubSection::paintOverChildren (juce::Graphics& g)
{
    if (! shadowEnabled || ! shadowPicture.isValid())
        return;
    const auto area = shadowArea();
    if (! hiDpi && shadowCopyFits (copySize (area)))
    {
        g.drawImageAt (shadowCopy, juce::roundToInt (area.getX()), juce::roundToInt (area.getY()));
        return;
    }
    // Hi-DPI, or the copy for this size is on its way.
    g.drawImage (shadowPicture, localFloatBounds,
                 juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize));
}

void MorvaneAmpSubSection::loadPedalScreenShadow()
{
    loadScreenShadow ("shadow_amp_pedals_screen");
}

void MorvaneAmpSubSection::loadScreenShadow (const char* assetName)
{
    shadowEnabled = true;
    shadowPicture = loadImageAsset (assetName);
    shadowCopy = {};
    orderShadowCopy();
}

//==============================================================================
void MorvaneAmpSubSection::loadImages (bool wait)
{
    imagesLoaded = true;
    startPictureHandOver ([] { return loadImageAsset ("amp"); },
                          [this] (juce::Image picture) {
                              setBackgroundImage (std::move (picture));
                              // A scale that arrived before the picture did: render it
                              // now (until then the full-size face is drawn scaled).
                              startBackgroundRender();
                          },
                          wait);
    startPictureHandOver ([] { return loadImageAsset ("amp_knob"); },
                          [this] (juce::Image picture) {
                              knobPicture = std::move (picture);
                              for (auto* knob : knobsInLabelOrder())
                                  knob->setFilmstrip (knobPicture);
                          },
                          wait);
    std::vector<std::pair<KXImageAssetComponent*, juce::Component*>> pictures;
    for (auto* widget : pictureWidgets())
        pictures.emplace_back (widget, dynamic_cast<juce::Component*> (widget));
    loadPictures (pictures, wait);
}

void MorvaneAmpSubSection::replaceTask (kx::LatestPictureTask& slot, std::function<void()> task, bool waitForIt)
{
    slot.start (std::move (task), kx::ScopedBackgroundCopies::current().value_or (kx::PictureTaskPool::Priority::shown));
    if (waitForIt)
        slot.wait();
}

bool MorvaneAmpSubSection::waitsForRenders() const
{
    return ! asyncPictures && ! kx::ScopedBackgroundCopies::current().has_value();
}

void MorvaneAmpSubSection::renderThenInstall (kx::LatestPictureTask& slot, std::function<void()> work,
                                              std::function<void (MorvaneAmpSubSection&)> install)
{
    if (waitsForRenders())
    {
        replaceTask (slot, std::move (work), true);
        install (*this);
        return;
    }
    // The install waits in renderedCopies for the message loop (or waitForPictureRenders);
    // the message finds it there only while the head lives.
    replaceTask (slot, [work = std::move (work), install = std::move (install), inbox = renderedCopies,
                        safe = juce::Component::SafePointer<MorvaneAmpSubSection> (this)] {
        work();
        {
            const std::lock_guard<std::mutex> lock (inbox->mutex);
            inbox->installs.push_back (install);
        }
        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->installRenderedCopies();
        });
    }, false);
}

void MorvaneAmpSubSection::renderWidgetCopies()
{
    struct Job
    {
        std::vector<KXImageAssetComponent*> widgets; ///< only touched on the message thread
        std::vector<std::vector<juce::Image>> sources, copies;
        std::vector<double> scales;
    };
    auto job = std::make_shared<Job>();
    job->widgets = scaledPictureWidgets();
    for (auto* widget : job->widgets)
    {
        job->sources.push_back (widget->getPicturesToResample());
        job->scales.push_back (widget->scale.load());
    }

    auto render = [job] {
        for (size_t i = 0; i < job->sources.size(); ++i)
            job->copies.push_back (KXImageAssetComponent::resampleForScale (job->sources[i], job->scales[i]));
    };
    // Message thread. Copies made for a mode, scale or picture that has changed
    // since are dropped: a later render is on its way.
    auto install = [job] (MorvaneAmpSubSection&) {
        for (size_t i = 0; i < job->widgets.size(); ++i)
        {
            auto* widget = job->widgets[i];
            if (widget->hiDpi || widget->scale.load() != job->scales[i] || widget->getPicturesToResample() != job->sources[i])
                continue;
            widget->setResampledCopies (std::move (job->copies[i]));
            if (auto* component = dynamic_cast<juce::Component*> (widget))
                component->repaint();
        }
    };
    renderThenInstall (widgetCopiesTask, std::move (render), std::move (install));
}

void MorvaneAmpSubSection::installRenderedCopies()
{
    std::vector<std::function<void (MorvaneAmpSubSection&)>> installs;
    {
        const std::lock_guard<std::mutex> lock (renderedCopies->mutex);
        installs.swap (renderedCopies->installs);
    }
    for (const auto& install : installs)
        install (*this);
}

void MorvaneAmpSubSection::waitForPictureRenders()
{
    waitForImageTasks(); // a picture handed over here may start a render
    backgroundRender.wait();
    widgetCopiesTask.wait();
    installRenderedCopies();
    finishPictureCopies();
}

void MorvaneAmpSubSection::promotePictureCopies()
{
    MorvaneSection::promotePictureCopies();
    backgroundRender.promote();
    widgetCopiesTask.promote();
    shadowCopies.promote();
}

void MorvaneAmpSubSection::finishPictureCopies()
{
    MorvaneSection::finishPictureCopies();
    shadowCopies.finish();
}

void MorvaneAmpSubSection::setHiDpi (bool)
{
    // The head's mode and scale (stored by the caller) reach the widgets here, on
    // the message thread; only their copies are rendered on a task.
    for (auto* widget : scaledPictureWidgets())
    {
        widget->hiDpi = hiDpi;
        widget->scale = scale;
        if (auto* component = dynamic_cast<juce::Component*> (widget))
            component->repaint();
    }
    if (! hiDpi)
        renderWidgetCopies();
}

void MorvaneAmpSubSection::hiDpiChanged()
{
    rescalePending = true;
}

void MorvaneAmpSubSection::setScale (bool, double)
{
    if (hiDpi)
        return;
    for (auto* widget : scaledPictureWidgets())
        widget->scale = scale;
    renderWidgetCopies();
}

void MorvaneAmpSubSection::scaleChanged()
{
    if (hiDpi)
        return;
    // The message thread never renders the face itself: paint draws the full-size
    // picture scaled until the copy for this scale is in place.
    startBackgroundRender();
}

void MorvaneAmpSubSection::setDisplayScale (double s, double)
{
    if (s == displayScale)
        return;
    displayScale = s;
    // Never waited for, and the head stays shown: it draws its full-size face
    // scaled until the copy of this render is in place.
    startBackgroundRender();
}

void MorvaneAmpSubSection::startBackgroundRender()
{
    // The render is for the mode and scale of this moment. One that a later render
    // has replaced by the time it ends puts nothing in place.
    const int render = ++latestBackgroundRender;
    const auto full = getBackgroundImage();
    auto copyOf = ! hiDpi && full.isValid() ? backgroundCopyRenderer (scale) : nullptr;
    const bool copyWanted = copyOf != nullptr;
    auto copy = std::make_shared<juce::Image>();

    renderThenInstall (
        backgroundRender,
        [full, copyOf = std::move (copyOf), copy] {
            if (copyOf != nullptr)
                *copy = copyOf (full);
        },
        [render, copyWanted, copy] (MorvaneAmpSubSection& head) {
            if (render != head.latestBackgroundRender)
                return;
            if (copyWanted)
            {
                head.setResampledBackgroundImage (std::move (*copy));
                head.rescalePending = false;
            }
            head.repaint();
        });
}
