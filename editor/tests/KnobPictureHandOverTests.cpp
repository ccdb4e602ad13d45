// Knob filmstrips are decoded on picture tasks but reach the knobs only on the
// message thread, where the knobs cut and paint their frames.

#include "PanelTestSupport.h"

#include <editor/MorvaneAmpSubSection.h>
#include <editor/OverdrivePedals.h>
#include <editor/StereoPanSection.h>
#include <editor/effects/DelayPedal.h>

#include <future>

namespace
{
struct Panel
{
    const char* name;
    MorvaneSection& section;
    PngKnob& knob;
};

/** Runs the message loop until every message posted before this call has
    been delivered (a generous bound only guards against a hang). */
void deliverPostedMessages()
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    for (int i = 0; i < 6000 && ! *done; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_TRUE (*done) << "the message loop delivers";
}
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
        // Waited for off the message thread, the decoding finishes and nothing is
        // handed over: the loaded picture must not have reached the knob from the
        // task's thread.
        std::async (std::launch::async, [&] { p.section.waitForImageTasks(); }).wait();
        EXPECT_FALSE (p.knob.currentFrame.isValid());
        EXPECT_EQ (p.knob.filmstrip, nullptr);

        deliverPostedMessages();
        EXPECT_TRUE (p.knob.currentFrame.isValid());
    }

    // Asked to wait, a panel hands the pictures over before it returns.
    MorvaneAmpSubSection waited (processor.parameters, nullptr, false);
    waited.loadImages (true);
    EXPECT_TRUE (waited.channels[2].treble.currentFrame.isValid());
}

namespace
{
/** A panel whose one picture, when handed over, is counted where the test
    keeps the count (it outlives the panel). */
struct CountingPanel : MorvaneSection
{
    CountingPanel (juce::AudioProcessorValueTreeState& state, std::shared_ptr<int> deliveries)
        : MorvaneSection (state, nullptr, false), delivered (std::move (deliveries))
    {
    }

    void loadImages (bool wait) override
    {
        startPictureHandOver ([] { return juce::Image (juce::Image::ARGB, 4, 4, true); },
                              [count = delivered] (juce::Image picture) { *count += picture.isValid() ? 1 : 0; },
                              wait);
    }

    std::shared_ptr<int> delivered;
};
} // namespace

// A picture task that finishes while its panel is being destroyed hands
// nothing over: not through the message loop, and not from the panel's own
// final wait for its tasks.
TEST (KnobPictures, NoHandOverReachesAPanelThatIsGone)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;

    for (const bool wait : { false, true })
    {
        SCOPED_TRACE (wait ? "handed over by the next wait" : "handed over through the message loop");
        auto alive = std::make_shared<int> (0), gone = std::make_shared<int> (0);
        CountingPanel living (processor.parameters, alive);
        living.loadImages (wait);
        living.waitForImageTasks();
        {
            CountingPanel shortLived (processor.parameters, gone);
            shortLived.loadImages (wait);
        } // the task finished in the destructor
        deliverPostedMessages();
        EXPECT_EQ (*alive, 1) << "a living panel is served";
        EXPECT_EQ (*gone, 0) << "a panel that is gone is not";
    }

    // A real panel whose knob the hand-over would reach.
    {
        Morvane808SubSection vaz1 (processor.parameters, nullptr);
        vaz1.loadImages (false);
    }
    deliverPostedMessages();
}
