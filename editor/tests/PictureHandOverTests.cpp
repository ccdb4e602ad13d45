// Pictures are decoded and resampled on picture tasks, but what paint reads (the
// pictures, their copies, the display mode and scale) is written on the message
// thread only: a finished task leaves nothing changed until the message loop
// hands its result over.

#include "PanelTestSupport.h"

#include <editor/InOutNavSection.h>
#include <editor/MorvaneAmpSubSection.h>
#include <editor/OverdrivePedals.h>
#include <editor/TopBarSection.h>
#include <editor/effects/DelayPedal.h>
#include <editor/effects/EQPanel.h>
#include <editor/screens/MorvanePreampSection.h>

#include <functional>
#include <future>

namespace
{
void pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 1500 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

TEST (PictureHandOver, AFinishedLoadChangesNothingBeforeTheMessageLoopRuns)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, true);
    Morvane808SubSection vaz1 (processor.parameters, nullptr);
    MorvaneDelaySubSection delay (processor.parameters, nullptr);
    MorvaneEQSubSection eq (processor.parameters, nullptr);
    MorvaneInOutNavSection strip (processor.parameters, nullptr);
    MorvaneTopBarSection topBar (processor.parameters, nullptr);
    MorvanePreampSection preamp (processor.parameters, nullptr);

    struct Panel
    {
        const char* name;
        MorvaneSection& section;
        PngImageComponent* widget; ///< one of its picture widgets
        bool hasBackground;
    };
    const Panel panels[] = {
        { "amp head", amp, &amp.powerLamp, true },
        { "VAZ-1", vaz1, &vaz1.lamp, true },
        { "delay", delay, &delay.lamp, true },
        { "EQ", eq, &eq.lamp, true },
        { "in/out strip", strip, &strip.inputBackground, false },
        { "top bar", topBar, nullptr, true },
        { "pre-amp screen", preamp, &preamp.cabStrip, false },
    };
    for (const auto& p : panels)
    {
        SCOPED_TRACE (p.name);
        p.section.loadImages (false);
        // Waited for off the message thread, only the decoding has finished: nothing
        // reached the panel from the tasks.
        std::async (std::launch::async, [&] { p.section.waitForImageTasks(); }).wait();
        EXPECT_FALSE (p.widget != nullptr && p.widget->image.isValid());
        EXPECT_FALSE (p.hasBackground && p.section.getBackgroundImage().isValid());

        pumpUntil ([&] {
            return (p.widget == nullptr || p.widget->image.isValid())
                   && (! p.hasBackground || p.section.getBackgroundImage().isValid());
        });
        EXPECT_TRUE (p.widget == nullptr || p.widget->image.isValid());
        EXPECT_TRUE (! p.hasBackground || p.section.getBackgroundImage().isValid());
    }
}

TEST (PictureHandOver, TheAmpHeadsWidgetsTakeModeAndScaleAtOnceAndTheirCopiesFromTheMessageLoop)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneAmpSubSection amp (processor.parameters, nullptr, true);
    amp.loadImages (true);
    auto& lamp = amp.powerLamp;
    ASSERT_TRUE (lamp.image.isValid());

    amp.hiDpi = false;
    amp.scale = 0.5;
    amp.setHiDpi (false);
    EXPECT_FALSE (lamp.hiDpi);
    EXPECT_DOUBLE_EQ (lamp.scale.load(), 0.5);

    amp.scale = 0.25;
    amp.setScale (true, 0.25);
    EXPECT_DOUBLE_EQ (lamp.scale.load(), 0.25);
    // The renders run on picture tasks ...
    amp.scale = 0.3;
    amp.setScale (true, 0.3);
    // ... whose copies still wait for the message loop.
    EXPECT_FALSE (lamp.resampledImage.isValid());
    EXPECT_FALSE (amp.ampOffImage.resampledImage.isValid());

    // Copies made for an earlier scale are dropped; the last one stays.
    const int wanted = (int) (lamp.image.getWidth() * 0.3);
    pumpUntil ([&] { return lamp.resampledImage.getWidth() == wanted; });
    EXPECT_EQ (lamp.resampledImage.getWidth(), wanted);
    const auto& off = amp.ampOffImage;
    EXPECT_EQ (off.resampledImage.getWidth(), (int) (off.image.getWidth() * 0.3));
}
