// Knob filmstrips are decoded on picture tasks but reach the knobs only on the
// message thread, where the knobs cut and paint their frames.

#include "PanelTestSupport.h"

#include <editor/MorvaneAmpSubSection.h>
#include <editor/OverdrivePedals.h>
#include <editor/StereoPanSection.h>
#include <editor/effects/DelayPedal.h>

namespace
{
struct Panel
{
    const char* name;
    MorvaneSection& section;
    PngKnob& knob;
};
} // namespace

TEST (KnobPictures, AFinishedPictureTaskLeavesTheKnobsToTheMessageThread)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, false);
    Morvane808SubSection vaz1 (processor.parameters, nullptr);
    MorvaneSaffrelSubSection saffrel (processor.parameters, nullptr);
    MorvaneDelaySubSection delay (processor.parameters, nullptr);
    MorvaneStereoPanSection pan (processor.parameters, nullptr);

    const Panel panels[] = {
        { "amp head", amp, amp.channels[0].gain },
        { "VAZ-1", vaz1, *vaz1.knobs[0] },
        { "Saffrel Sky", saffrel, *saffrel.knobs[0] },
        { "delay", delay, delay.timeKnob },
        { "pan strip", pan, pan.knob },
    };
    for (const auto& p : panels)
    {
        SCOPED_TRACE (p.name);
        p.section.imagesLoaded = true;
        p.section.loadImages (false);
        // Waiting here only lets the decoding finish: the loaded picture must not
        // have been handed to the knob from the task's thread.
        p.section.waitForImageTasks();
        EXPECT_FALSE (p.knob.currentFrame.isValid());
        EXPECT_EQ (p.knob.filmstrip, nullptr);

        for (int i = 0; i < 250 && ! p.knob.currentFrame.isValid(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_TRUE (p.knob.currentFrame.isValid());
    }

    // Asked to wait, a panel hands the pictures over before it returns.
    MorvaneAmpSubSection waited (processor.parameters, nullptr, false);
    waited.loadImages (true);
    EXPECT_TRUE (waited.channels[2].treble.currentFrame.isValid());
}

TEST (KnobPictures, NoHandOverReachesAPanelThatIsGone)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    {
        Morvane808SubSection vaz1 (processor.parameters, nullptr);
        vaz1.loadImages (false);
    }
    // The task finished in the destructor; its hand-over finds the panel gone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
