#include "modules/KX_core/practice/PitchDetector.h"
#include "modules/KX_core/practice/TunerDisplayMath.h"
#include "modules/KX_core/practice/TunerSampleCollector.h"

#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

// Feeds a sine through the collector in blocks until a window is handed over.
struct TunerRig
{
    explicit TunerRig (double rate) : rate (rate)
    {
        collector.detector.setSampleRate (rate);
        collector.setEnabled (true);
    }

    void pushSine (double hz, float amplitude, int channels, int blockSize, int blocks)
    {
        juce::AudioBuffer<float> block (channels, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = amplitude * (float) std::sin (twoPi * hz * (double) (sample + i) / rate);
                for (int ch = 0; ch < channels; ++ch)
                    block.setSample (ch, i, v);
            }
            sample += blockSize;
            collector.pushBlock (block);
        }
    }

    float pitchOfSine (double hz)
    {
        while (! collector.isResultReady())
            pushSine (hz, 0.5f, 1, 512, 1);
        return *collector.analyseReadyWindow();
    }

    double rate;
    juce::int64 sample = 0;
    TunerSampleCollector collector;
};

double cents (double a, double b)
{
    return 1200.0 * std::log2 (a / b);
}
} // namespace

TEST (PitchDetector, FindsTwiceThePlayedFrequency)
{
    struct Case
    {
        const char* name;
        double rate;
        double played;
        double toleranceCents;
    };

    const Case cases[] {
        { "110 Hz at 48 kHz", 48000.0, 110.0, 0.05 },
        { "110 Hz at 44.1 kHz", 44100.0, 110.0, 0.05 },
        { "bass low E 41.2 Hz at 48 kHz", 48000.0, 41.2, 0.5 },
        { "440 Hz at 48 kHz", 48000.0, 440.0, 0.5 },
        { "329.63 Hz at 44.1 kHz", 44100.0, 329.63, 0.5 },
    };

    for (const auto& c : cases)
    {
        TunerRig rig (c.rate);
        const float pitch = rig.pitchOfSine (c.played);
        EXPECT_LT (std::abs (cents (pitch, 2.0 * c.played)), c.toleranceCents) << c.name << ": " << pitch;
    }
}

TEST (PitchDetector, SilenceAndTooLowPitchesGiveMinusOne)
{
    PitchDetector detector;
    detector.setSampleRate (48000.0);
    std::vector<float> zeros (2048, 0.0f);
    EXPECT_EQ (detector.getPitch (zeros.data()), -1.0f);

    // a period of 1200 analysis samples at 48 kHz is 40 Hz on the detector's scale
    std::vector<float> low (2048);
    for (int i = 0; i < 2048; ++i)
        low[(size_t) i] = (float) std::sin (twoPi * (double) i / 1200.0);
    EXPECT_EQ (detector.getPitch (low.data()), -1.0f);
}

TEST (PitchDetector, SampleRateIsTruncatedToWholeHertz)
{
    PitchDetector detector;
    EXPECT_EQ (detector.getSampleRate(), 44100.0f);
    detector.setSampleRate (48000.9);
    EXPECT_EQ (detector.getSampleRate(), 48000.0f);
    detector.setSampleRate (0.0);
    EXPECT_EQ (detector.getSampleRate(), 48000.0f);
}

TEST (TunerSampleCollector, CollectsOnlyWhileEnabledAndSkipsSilentBlocks)
{
    TunerSampleCollector collector;
    juce::AudioBuffer<float> block (1, 1024);
    block.clear();
    for (int i = 0; i < 1024; ++i)
        block.setSample (0, i, 0.25f);

    for (int i = 0; i < 10; ++i)
        collector.pushBlock (block);
    EXPECT_FALSE (collector.isResultReady()) << "disabled: nothing is collected";
    EXPECT_TRUE (collector.isSilent());

    collector.setEnabled (true);
    juce::AudioBuffer<float> quiet (1, 1024);
    quiet.clear();
    for (int i = 0; i < 1024; ++i)
        quiet.setSample (0, i, 0.00009f);
    for (int i = 0; i < 10; ++i)
        collector.pushBlock (quiet);
    EXPECT_TRUE (collector.isSilent());
    EXPECT_FALSE (collector.isResultReady()) << "blocks below the threshold are not collected";

    // 4096 samples fill the window; it is handed over when the next sample arrives
    for (int i = 0; i < 4; ++i)
        collector.pushBlock (block);
    EXPECT_FALSE (collector.isSilent());
    EXPECT_FALSE (collector.isResultReady());

    juce::AudioBuffer<float> edge (1, 1024);
    edge.clear();
    edge.setSample (0, 0, 0.0001f);
    collector.pushBlock (edge);
    EXPECT_FALSE (collector.isSilent()) << "a peak of exactly 0.0001 counts as sound";
    EXPECT_TRUE (collector.isResultReady());
    EXPECT_EQ (collector.getAnalysisBuffer().getSample (0, 0), 0.25f);
    EXPECT_EQ (collector.getAnalysisBuffer().getSample (0, 2047), 0.25f);
}

TEST (TunerSampleCollector, SumsTwoChannelsAndHandsOverEverySecondSample)
{
    TunerSampleCollector collector;
    collector.setEnabled (true);
    juce::AudioBuffer<float> block (2, 4097);
    for (int i = 0; i < 4097; ++i)
    {
        block.setSample (0, i, (float) i * 1.0e-4f);
        block.setSample (1, i, 0.5f);
    }
    collector.pushBlock (block);

    ASSERT_TRUE (collector.isResultReady());
    for (int k = 0; k < 2048; k += 97)
        EXPECT_FLOAT_EQ (collector.getAnalysisBuffer().getSample (0, k), (float) (2 * k) * 1.0e-4f + 0.5f) << k;
}

TEST (TunerSampleCollector, DropsAWindowThatFillsWhileTheLastIsUnread)
{
    TunerSampleCollector collector;
    collector.setEnabled (true);
    juce::AudioBuffer<float> block (1, 4096);
    auto fill = [&] (float v) { for (int i = 0; i < 4096; ++i) block.setSample (0, i, v); collector.pushBlock (block); };

    fill (0.1f);
    fill (0.2f);   // hands the 0.1 window over
    fill (0.3f);   // the 0.2 window is dropped: the result is still unread
    EXPECT_EQ (collector.getAnalysisBuffer().getSample (0, 0), 0.1f);

    collector.clearResultReady();
    fill (0.4f);   // hands the 0.3 window over
    EXPECT_EQ (collector.getAnalysisBuffer().getSample (0, 0), 0.3f);
}

TEST (TunerSampleCollector, MuteSilencesTheBlockOnlyWhileTheTunerIsOpen)
{
    struct Case
    {
        const char* name;
        bool enabled;
        float level;
        bool expectSilenced;
    };

    const Case cases[] {
        { "closed", false, 0.5f, false },
        { "open, sound", true, 0.5f, true },
        { "open, silent block", true, 0.00001f, true },
    };

    for (const auto& c : cases)
    {
        TunerSampleCollector collector;
        collector.setEnabled (c.enabled);
        collector.setMuteOutput (true);
        juce::AudioBuffer<float> block (2, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                block.setSample (ch, i, c.level);

        kxtest::AllocationProbe allocations;
        collector.pushBlock (block);
        EXPECT_EQ (allocations.allocations(), 0) << c.name;
        EXPECT_EQ (block.getMagnitude (0, 256) == 0.0f && block.getMagnitude (1, 256) == 0.0f, c.expectSilenced) << c.name;
    }
}

//==============================================================================
TEST (TunerDisplay, NoteDeviationAndLedsFromPitch)
{
    struct Case
    {
        const char* name;
        float reference;
        float pitch;
        const char* note;
        int led;
        float deviation;
        bool arrow;
    };

    const Case cases[] {
        { "A at 440", 440.0f, 440.0f, "A", 0, 0.0f, true },
        { "A one octave up", 440.0f, 880.0f, "A", 0, 0.0f, true },
        { "low E", 440.0f, 82.41f, "E", 0, 0.00065f, true },
        { "A sharp", 440.0f, 466.16f, "Asharp", 0, 0.0f, true },
        { "440 against 432", 432.0f, 440.0f, "A", 6, 0.3177f, false },
        { "0.4 cent sharp", 440.0f, 440.0f * std::pow (2.0f, 0.004f / 12.0f), "A", 0, 0.004f, true },
        { "0.8 cent sharp", 440.0f, 440.0f * std::pow (2.0f, 0.008f / 12.0f), "A", 0, 0.008f, false },
    };

    for (const auto& c : cases)
    {
        tuner::DisplayState display;
        display.referencePitch = c.reference;
        EXPECT_TRUE (display.showPitch (c.pitch)) << c.name;
        EXPECT_EQ (display.noteText, juce::String (c.note)) << c.name;
        EXPECT_EQ (display.ledIndex, c.led) << c.name;
        EXPECT_NEAR (display.deviation, c.deviation, 2e-3f) << c.name;
        EXPECT_EQ (display.arrowShown(), c.arrow) << c.name;
    }
}

TEST (TunerDisplay, ReferenceOf432LightsLeds16And17)
{
    tuner::DisplayState display;
    display.referencePitch = 432.0f;
    display.showPitch (440.0f);

    const auto leds = display.leds();
    EXPECT_NEAR (leds[16], 0.65f, 0.01f);
    EXPECT_NEAR (leds[17], 0.35f, 0.01f);
    for (int i = 0; i < tuner::numLeds; ++i)
    {
        if (i != 16 && i != 17)
        {
            EXPECT_EQ (leds[(size_t) i], 0.0f) << i;
        }
    }

    // 440 at 440: LED 10 fully lit, alone
    display.referencePitch = 440.0f;
    display.showPitch (440.0f);
    EXPECT_EQ (display.leds()[10], 1.0f);
    EXPECT_EQ (tuner::ledFrames (display.leds()[10]).lowerFrame, 3);
    EXPECT_EQ (tuner::ledFrames (display.leds()[10]).upperOpacity, 0.0f);
}

TEST (TunerDisplay, HalfwayPitchesRoundAwayFromTheReference)
{
    const auto above = tuner::readPitch (440.0f * std::pow (2.0f, 0.5f / 12.0f), 440.0f);
    EXPECT_EQ (tuner::noteName (above.noteIndex), "Asharp");
    EXPECT_NEAR (above.deviation, -0.5f, 1e-3f);

    const auto below = tuner::readPitch (440.0f * std::pow (2.0f, -0.5f / 12.0f), 440.0f);
    EXPECT_EQ (tuner::noteName (below.noteIndex), "Gsharp");
    EXPECT_NEAR (below.deviation, 0.5f, 1e-3f);
}

TEST (TunerDisplay, LedFramesCrossFadeWithBrightness)
{
    struct Case
    {
        float brightness;
        int lower;
        float lowerOpacity;
        int upper;
        float upperOpacity;
    };

    const Case cases[] { { 0.0f, 0, 1.0f, 1, 0.0f }, { 0.25f, 1, 0.5f, 2, 0.5f }, { 0.5f, 3, 1.0f, 4, 0.0f }, { 1.0f, 3, 1.0f, 4, 0.0f } };

    for (const auto& c : cases)
    {
        const auto f = tuner::ledFrames (c.brightness);
        EXPECT_EQ (f.lowerFrame, c.lower) << c.brightness;
        EXPECT_NEAR (f.lowerOpacity, c.lowerOpacity, 1e-6f) << c.brightness;
        EXPECT_EQ (f.upperFrame, c.upper) << c.brightness;
        EXPECT_NEAR (f.upperOpacity, c.upperOpacity, 1e-6f) << c.brightness;
    }
}

TEST (TunerDisplay, NoteStaysThrough14SilentTicksAndClearsAtThe15th)
{
    tuner::DisplayState display;
    display.showPitch (440.0f);

    for (int tick = 1; tick <= 14; ++tick)
    {
        EXPECT_FALSE (display.showPitch (-1.0f)) << tick;
        EXPECT_EQ (display.noteText, "A") << tick;
    }

    EXPECT_TRUE (display.showPitch (-1.0f));
    EXPECT_TRUE (display.noNoteShown);
    EXPECT_EQ (display.noteText, "-");
    EXPECT_FALSE (display.arrowShown());
    for (auto b : display.leds())
        EXPECT_EQ (b, 0.0f);

    // a pitch in between restarts the count
    display.showPitch (440.0f);
    for (int tick = 1; tick <= 10; ++tick)
        display.showPitch (-1.0f);
    display.showPitch (440.0f);
    for (int tick = 1; tick <= 14; ++tick)
        display.showPitch (-1.0f);
    EXPECT_EQ (display.noteText, "A");
}

TEST (TunerDisplay, PitchBelowTheLowestNoteLeavesTheDisplayAsItWas)
{
    tuner::DisplayState display;
    display.referencePitch = 480.0f;
    display.showPitch (500.0f);
    const auto before = display;

    EXPECT_FALSE (display.showPitch (42.5f));
    EXPECT_EQ (display.noteText, before.noteText);
    EXPECT_EQ (display.ledIndex, before.ledIndex);
    EXPECT_EQ (display.deviation, before.deviation);
}

TEST (TunerEndToEnd, A440ToneShowsAAtTheCentreLed)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        TunerRig rig (rate);
        tuner::DisplayState display;
        display.referencePitch = 440.0f;
        display.showPitch (rig.pitchOfSine (440.0));

        EXPECT_EQ (display.noteText, "A") << rate;
        EXPECT_EQ (display.ledIndex, 0) << rate;
        EXPECT_EQ (display.leds()[10], 1.0f - std::abs (20.0f * display.deviation)) << rate;
        EXPECT_GT (display.leds()[10], 0.9f) << rate;
    }
}
