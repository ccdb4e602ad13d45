#pragma once

// The amp head: power switch and lamp, gate, master, channel selector and, for
// each of the three channels, presence, depth, feedback switch, gain, volume,
// bass, middle, treble, bright switch, power-tube selector and a Lo EQ (channel 1)
// or M45 (channels 2 and 3) switch. The channels' controls share their places;
// only the selected channel's set is visible. While the amp is off the unlit face
// fades in over the lit one.
//
// Every screen embeds one; each binds the same 37 parameters, so all of them show
// the same amp. The embedding screen drives its pictures and scale:
//   - loadImages (wait) from its own loadImages;
//   - write hiDpi, setHiDpi, hiDpiChanged; write scale, setScale, scaleChanged, in
//     the kit's scale protocol (the screen stores the head's own scale: its scale
//     x 0.571 on the stomp, cabinet and effects screens, x 0.860 on the EQ screen);
//   - setDisplayScale from its own, on the screens that shrink the head.
// Pictures are decoded and resampled on tasks of their own and reach the widgets
// on the message thread, which never waits for a render: until a copy for the new
// scale is in place, the full-size picture is drawn scaled, and the head is never
// hidden for a render. A render holds only what it works on, never the head: a
// head that goes away leaves its running renders to end by themselves. Renders
// started within a kx::ScopedBackgroundCopies take its priority (a hidden screen's
// head is rendered behind the shown screen). Tests and tools that want the final
// pictures call waitForPictureRenders, or make a head with asyncPictures false,
// whose scale calls return only once their task has finished and its copies are in
// place (outside a kx::ScopedBackgroundCopies).

#include "editor/AmpPanelWidgets.h"

#include <modules/KX_core/gui/MorvaneSection.h>
#include <modules/KX_core/gui/PictureTaskPool.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MorvaneAmpSubSection : public MorvaneSection, public juce::Timer
{
public:
    /** The head's scale on the stomp, cabinet and effects screens, relative to theirs. */
    static constexpr double pedalScreensScale = 0.5710659623146057;
    /** The head's scale on the EQ screen, relative to the screen's. */
    static constexpr double eqScreenScale = 0.8598726391792297;
    /** Frames of the amp-off fade (84 ticks at 60 Hz, about 1.34 s). */
    static constexpr int fadeSteps = 84;

    MorvaneAmpSubSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar, bool asyncPictures);
    ~MorvaneAmpSubSection() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    void setLambdas() override;
    void loadImages (bool wait) override;
    void attachParameters() override;
    void addComponents() override;
    void layoutComponents() override;
    void attachLabels() override;
    void initialiseTooltips() override;
    bool handlesChildScale() const override { return true; }

    void setHiDpi (bool) override;
    void hiDpiChanged() override;
    void setScale (bool force, double scale) override;
    void scaleChanged() override;
    void setDisplayScale (double scale, double referenceWidth = 2560.0) override;

    /** The shadow of the two pedals standing in front of the head (stomp and effects screens). */
    void loadPedalScreenShadow();
    /** A shadow picture drawn over the whole head (what stands in front of it on a
        screen), loaded at once on the calling thread. */
    void loadScreenShadow (const char* assetName);

    /** Shows the controls of channel c + 1 (c = 0, 1, 2) and hides the others'. */
    void showChannelControls (int channelIndex);
    /** Lamp and lit legends from their switches; the amp-off face at the end state
        of the power switch unless a fade runs. */
    void refreshStateLabels();

    /** 60 Hz while the unlit face fades. */
    void timerCallback() override;

    /** Tests and tools: blocks until the renders started so far have finished and
        puts their copies in place, as the message loop would. Message thread. */
    void waitForPictureRenders();
    /** Its renders and the shadow's copy too. */
    void promotePictureCopies() override;
    void finishPictureCopies() override;

    /** The per-channel controls: index 0 is channel 1. */
    struct Channel
    {
        explicit Channel (int number);

        AmpKnob presence, depth, gain, volume, bass, middle, treble;
        AmpTwoPositionHorizontalSwitchKnob feedbackSwitch;
        AmpFeedbackStateLabel feedbackLabel;
        AmpThreePositionHorizontalSwitchKnob brightSwitch;
        AmpBrightStateLabel brightLabel;
        TubeChoiceAmpKnob tubeModel;
        AmpTwoPositionHorizontalSwitchKnob eqSwitch;  ///< Lo EQ on channel 1, M45 on channels 2 and 3
        std::unique_ptr<LegendLabel> eqLabel;          ///< AmpLoEqStateLabel or AmpM4SStateLabel

        /** Every control of the channel (for showing and hiding). */
        std::vector<juce::Component*> components();
    };

    AmpPowerSwitch powerSwitch { "Amp Power Button" };
    AmpLed powerLamp;
    AmpKnob gateKnob { "Gate Knob" };
    std::array<Channel, 3> channels { Channel (1), Channel (2), Channel (3) };
    AmpKnob masterKnob { "Amp Master Knob" };
    ChannelChoiceAmpKnob channelSwitch { "Amp Channel Switch" };
    AmpOffImageComponent ampOffImage { "Amp off image" };
    std::array<MorvaneSliderValueLabel, 23> valueLabels;

    /** The 23 knobs in the order of their value labels: gate, presence 1-3, depth 1-3,
        gain 2, 3, 1, volume 2, 3, 1, bass/middle/treble of channels 1, 2, 3, master. */
    std::array<AmpKnob*, 23> knobsInLabelOrder();

    bool shadowEnabled = false;
    /** The shadow, and off hi-DPI its copy at its size on screen (ordered when the
        head is laid out at a new size; message thread). */
    juce::Image shadowPicture, shadowCopy;
    /** Set while the copy of the face is to be rendered for a new display mode:
        paint draws the full-size face until it is in place. */
    std::atomic<bool> rescalePending { false };
    double displayScale = 1.0;
    bool fading = false, fadeIn = false;
    int fadeStep = 0;
    const bool asyncPictures;

private:
    void onPowerChanged();
    void startFadeTimer();

    /** The picture widgets a picture task loads (25), and those that follow the
        head's scale (12); the knobs and switches draw their pictures scaled. */
    std::vector<KXImageAssetComponent*> pictureWidgets();
    std::vector<KXImageAssetComponent*> scaledPictureWidgets();

    /** Starts `task` as the latest of its kind (one not begun yet is dropped; none is
        waited for unless waitForIt). */
    void replaceTask (kx::LatestPictureTask& slot, std::function<void()> task, bool waitForIt);
    /** Runs `work` as the latest task of `slot`, then `install` on the message
        thread with the head (never once the head is gone); with asyncPictures false
        both before this returns. Neither may hold the head. */
    void renderThenInstall (kx::LatestPictureTask& slot, std::function<void()> work,
                            std::function<void (MorvaneAmpSubSection&)> install);
    /** Renders the copy of the face for the mode and scale of now on a picture task. */
    void startBackgroundRender();
    /** Renders the scaled widgets' copies at their scales of now on a picture task
        (the latest order wins) and hands them to the widgets on the message thread. */
    void renderWidgetCopies();
    /** Hands the copies rendered so far to their widgets; message thread. */
    void installRenderedCopies();
    /** Whether a render's caller waits for it: a head made with asyncPictures false,
        unless the renders go to the background (kx::ScopedBackgroundCopies). */
    bool waitsForRenders() const;
    /** Where the shadow is drawn in the head, and the size of its copy there. */
    juce::Rectangle<float> shadowArea() const;
    static juce::Point<int> copySize (juce::Rectangle<float> area);
    /** Orders the shadow's copy for its size on screen, unless it is there. */
    void orderShadowCopy();
    /** Whether the shadow's copy is the one for `size`, with none on its way. */
    bool shadowCopyFits (juce::Point<int> size) const;

    juce::Image knobPicture; ///< "amp_knob", decoded once and shared by the 23 knobs

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 37> attachments;

    kx::LatestPictureTask backgroundRender, widgetCopiesTask;
    kx::PictureCopies shadowCopies;
    int latestBackgroundRender = 0; ///< counts the background renders started (message thread)

    /** Rendered copies waiting for the message thread; shared with the renders. */
    struct RenderedCopies
    {
        std::mutex mutex;
        std::vector<std::function<void (MorvaneAmpSubSection&)>> installs;
    };
    std::shared_ptr<RenderedCopies> renderedCopies = std::make_shared<RenderedCopies>();
};
