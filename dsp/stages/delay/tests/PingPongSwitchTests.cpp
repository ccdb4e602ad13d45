// Ping-pong switched while the echoes ring, played through the whole
// processor as the standalone program plays it: one input widened to two
// outputs, blocks paced as a device paces them from shortly before the switch.

#include "dsp/stages/delay/tests/PingPongSwitchTesting.h"
#include "tests/support/signals/TestSignals.h"
#include "tools/render/Performance.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
constexpr double rate = 48000.0;

/** The preset with its delay pedal switched on and ping-pong held as given,
    switched over at switchAt seconds unless that is negative. */
delaytest::Stereo play (const std::string& preset, const std::vector<float>& input, int block, bool pingPong, double switchAt)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    MorvaneAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_TRUE (kxrender::setUpChannels (processor, false));
    EXPECT_TRUE (kxrender::loadPresetByName (processor, preset)) << preset;
    EXPECT_TRUE (kxrender::setParameter (processor, "Delay-On", 1.0));
    EXPECT_TRUE (kxrender::setParameter (processor, "Delay-Ping-Pong", pingPong ? 1.0 : 0.0));

    std::vector<kxrender::Event> events;
    kxrender::RenderSettings settings;
    settings.block = block;
    if (switchAt >= 0.0)
    {
        kxrender::Event e;
        std::string error;
        EXPECT_TRUE (kxrender::parseEvent (switchAt, pingPong ? "set Delay-Ping-Pong 0" : "set Delay-Ping-Pong 1", e, error)) << error;
        events.push_back (e);
        settings.pacedFromSeconds = switchAt - 0.05;
    }
    kxrender::prepareForRender (processor, "ultra", rate, block);
    kxrender::EventPlayer player (processor, events);
    player.setWaitsForTheCabinet (switchAt < 0.0);

    juce::AudioBuffer<float> in (1, (int) input.size());
    in.copyFrom (0, 0, input.data(), (int) input.size());
    const auto out = kxrender::renderPerformance (processor, in, settings, &player);
    EXPECT_EQ (player.getFailure(), "");
    return { std::vector<float> (out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples()),
             std::vector<float> (out.getReadPointer (1), out.getReadPointer (1) + out.getNumSamples()) };
}
} // namespace

// "Mega Metal" with its delay on (330 ms, feedback 36 %, mix 35 %): a plucked
// note and a phrase, each followed by a rest, and a phrase played on, with
// ping-pong switched either way while their echoes ring.  In every 50 ms of
// the two seconds after the switch, each side stays within 1.5 dB of the
// louder of the two settings held from the start on that side.  Device blocks
// from 64 to 512 samples.
TEST (PingPongSwitch, WhileEchoesRingKeepsEachSideWithinTheLouderSetting)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double judgedSeconds = 2.0;
    enum class Input
    {
        pluckedNote,
        phraseThenRest,
        playing
    };
    struct Case
    {
        Input input;
        double switchAt;
        int block;
    };
    for (const Case c : { Case { Input::pluckedNote, 1.2, 64 }, Case { Input::pluckedNote, 1.6, 512 }, Case { Input::phraseThenRest, 1.6, 256 },
                          Case { Input::phraseThenRest, 2.0, 128 }, Case { Input::playing, 1.0, 256 } })
    {
        const int length = (int) ((c.switchAt + judgedSeconds) * rate);
        std::vector<float> input;
        if (c.input == Input::pluckedNote)
        {
            input = delaytest::pluckedNote (length, rate);
        }
        else
        {
            const auto di = kxtest::guitarDI (c.input == Input::playing ? length : (int) (1.5 * rate), rate);
            input.assign (di.begin(), di.end());
            input.resize ((size_t) length, 0.0f);
        }
        const char* name = c.input == Input::pluckedNote ? "plucked note" : (c.input == Input::playing ? "playing" : "phrase");

        const auto off = play ("Mega Metal", input, c.block, false, -1.0), on = play ("Mega Metal", input, c.block, true, -1.0);
        const auto from = (size_t) ((int) (c.switchAt * rate) + c.block - 1) / (size_t) c.block * (size_t) c.block; // the block of the switch
        for (const bool toPingPong : { false, true })
        {
            const auto switched = play ("Mega Metal", input, c.block, ! toPingPong, c.switchAt);
            for (const bool right : { false, true })
            {
                const auto worst = delaytest::worstAgainstLouderSetting (right ? switched.right : switched.left, right ? off.right : off.left,
                                                                         right ? on.right : on.left, from, (size_t) (judgedSeconds * rate),
                                                                         (size_t) (0.05 * rate), rate);
                char what[96];
                std::snprintf (what, sizeof (what), "%s switched %s at %.1f s in blocks of %d, %s", name, toPingPong ? "on" : "off", c.switchAt,
                               c.block, right ? "right" : "left");
                std::printf ("%-56s worst 50 ms %+5.1f dB against the louder setting, %4.0f ms after\n", what, worst.db, worst.afterSeconds * 1000.0);
                EXPECT_LE (worst.db, 1.5) << what << ", " << worst.afterSeconds * 1000.0 << " ms after";
            }
        }
    }
}
