#include "dsp/stages/delay/MaxonDelayDSP.h"
#include "dsp/stages/delay/tests/PingPongSwitchTesting.h"
#include "tests/support/signals/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 480;

struct Stereo
{
    std::vector<float> left, right;
};

// The stage's voicing, with a delay, feedback and mix.
void voice (MaxonDelayDSP& model, float ms, float feedback, float mix)
{
    model.setDelayTime (ms);
    model.setLoopLowPassCutoff (2500.0f);
    model.setOutputLowPassCutoff (2720.0f);
    model.setPingPongWidth (0.8f);
    model.setLoopHighPassCutoff (100.0f);
    model.setPingPongTrimDecibels (-2.0f);
    model.setPingPongRightTrimDecibels (-3.0f);
    model.setFeedback (feedback);
    model.setMix (mix);
    model.setWetTrimDecibels (-1.8f);
}

void runStereo (MaxonDelayDSP& model, Stereo& x, int block = blockSize)
{
    for (size_t start = 0; start < x.left.size(); start += (size_t) block)
        model.process (x.left.data() + start, x.right.data() + start, (int) std::min ((size_t) block, x.left.size() - start));
}

void runMono (MaxonDelayDSP& model, std::vector<float>& x)
{
    for (size_t start = 0; start < x.size(); start += (size_t) blockSize)
        model.processMono (x.data() + start, (int) std::min ((size_t) blockSize, x.size() - start));
}

Stereo impulse (int numSamples, float left = 0.1f, float right = 0.0f)
{
    Stereo x { std::vector<float> ((size_t) numSamples, 0.0f), std::vector<float> ((size_t) numSamples, 0.0f) };
    x.left[0] = left;
    x.right[0] = right;
    return x;
}

double energy (const std::vector<float>& x, double fromMs, double toMs)
{
    double e = 0.0;
    for (size_t i = (size_t) (fromMs * fs / 1000.0); i < std::min (x.size(), (size_t) (toMs * fs / 1000.0)); ++i)
        e += (double) x[i] * x[i];
    return e;
}

size_t peakIndex (const std::vector<float>& x, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < to; ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

// A model prepared at 48 kHz, its ramps settled on 100 ms of silence.
struct Prepared
{
    explicit Prepared (float ms, float feedback, float mix, bool mono = false, bool pingPong = false)
    {
        voice (model, ms, feedback, mix);
        model.setMonoLayout (mono);
        model.setPingPong (pingPong);
        model.prepareToPlay (fs, blockSize);
        Stereo silence = impulse (4800, 0.0f);
        if (mono)
            runMono (model, silence.left);
        else
            runStereo (model, silence);
    }
    MaxonDelayDSP model;
};
} // namespace

TEST (MaxonDelayDSP, AnImpulsesEchoArrivesAtTheSetTimeWithinAMillisecond)
{
    for (float ms : { 30.0f, 330.0f, 910.0f })
    {
        Prepared p (ms, 0.0f, 1.0f);
        auto x = impulse ((int) (ms * fs / 1000.0) + 4800);
        runStereo (p.model, x);
        const auto expected = (size_t) std::lround (ms * fs / 1000.0);
        const auto peak = peakIndex (x.left, 1, x.left.size());
        EXPECT_NEAR ((double) peak, (double) expected, fs / 1000.0) << ms << " ms";
        EXPECT_GT (std::abs (x.left[peak]), 0.005f);
    }
}

TEST (MaxonDelayDSP, DelayTimeBecomesSamplesAndGlidesExponentiallyOver80ms)
{
    EXPECT_NEAR (Prepared (330.0f, 0.0f, 0.5f).model.getLineDelaySamples(), 15840.0f, 0.01f);

    Prepared p (300.0f, 0.0f, 0.5f);
    MaxonDelayDSP& model = p.model;
    EXPECT_NEAR (model.getLineDelaySamples(), 14400.0f, 0.01f);
    std::vector<float> l (1, 0.0f), r (1, 0.0f);

    model.setDelayTime (600.0f);
    std::vector<float> path;
    for (int i = 0; i < 4000; ++i)
    {
        model.process (l.data(), r.data(), 1);
        path.push_back (model.getLineDelaySamples());
    }
    EXPECT_NEAR (path[1919], 14400.0f * std::sqrt (2.0f), 2.0f); // halfway on the geometric path
    EXPECT_NEAR (path[3839], 28800.0f, 0.01f);                   // there after 80 ms
    EXPECT_LT (path[3838], 28800.0f);
    for (size_t i = 1; i < path.size(); ++i) // no jumps: every step is a small fraction of the delay
        ASSERT_LT (std::abs (path[i] - path[i - 1]), 0.001f * path[i]) << i;
}

TEST (MaxonDelayDSP, MixLawsAndTheWetTrim)
{
    // Mix 0: the input passes exactly although the loop runs.
    {
        Prepared p (50.0f, 0.5f, 0.0f);
        std::mt19937 random (3);
        std::normal_distribution<float> noise (0.0f, 0.2f);
        Stereo x { std::vector<float> (9600), std::vector<float> (9600) };
        for (size_t i = 0; i < 9600; ++i)
            x.left[i] = x.right[i] = noise (random);
        const Stereo dry = x;
        runStereo (p.model, x);
        EXPECT_EQ (x.left, dry.left);
        EXPECT_EQ (x.right, dry.right);
    }

    // Mix 1 and 0.5 against mix 1 at 0 dB wet trim: dry sqrt(1 - m^2), wet sin(m pi/2) x 10^(-1.8/20).
    const auto echoOf = [] (float mix, float wetTrimDb) {
        Prepared p (50.0f, 0.0f, mix);
        p.model.setWetTrimDecibels (wetTrimDb);
        Stereo silence = impulse (4800, 0.0f); // lets the trim's ramp settle
        runStereo (p.model, silence);
        auto x = impulse (4800);
        runStereo (p.model, x);
        return x.left;
    };
    const auto reference = echoOf (1.0f, 0.0f), full = echoOf (1.0f, -1.8f), half = echoOf (0.5f, -1.8f);
    const auto echo = peakIndex (reference, 1000, 4800);
    EXPECT_NEAR (full[echo] / reference[echo], 0.8128305f, 1e-5f);
    EXPECT_NEAR (half[echo] / reference[echo], 0.5747532f, 1e-5f);
    EXPECT_EQ (full[0], 0.0f);
    EXPECT_NEAR (half[0], 0.1f * std::sqrt (0.75f), 1e-7f);
}

TEST (MaxonDelayDSP, NoFeedbackGivesOneEchoFeedbackGivesRepeats)
{
    for (float feedback : { 0.0f, 0.9f })
    {
        Prepared p (100.0f, feedback, 1.0f);
        auto x = impulse (19200);
        runStereo (p.model, x);
        const double first = energy (x.left, 90.0, 110.0), second = energy (x.left, 190.0, 210.0);
        EXPECT_GT (first, 1e-4) << feedback;
        if (feedback == 0.0f)
            EXPECT_LT (second, first * 1e-6);
        else
            EXPECT_GT (second, first * 0.3);
    }
}

TEST (MaxonDelayDSP, PingPongEchoesAlternateLeftAndRight)
{
    Prepared p (100.0f, 0.5f, 1.0f, false, true);
    EXPECT_TRUE (p.model.isPingPongActive());
    auto x = impulse (24000, 0.1f, 0.1f);
    runStereo (p.model, x);
    for (int echo = 1; echo <= 4; ++echo)
    {
        const double l = energy (x.left, echo * 100.0 - 10.0, echo * 100.0 + 10.0);
        const double r = energy (x.right, echo * 100.0 - 10.0, echo * 100.0 + 10.0);
        if (echo % 2 == 1)
            EXPECT_GT (l, 10.0 * r) << echo;
        else
            EXPECT_GT (r, 10.0 * l) << echo;
    }
    // Feedback 0: one echo from each line.
    Prepared single (100.0f, 0.0f, 1.0f, false, true);
    auto y = impulse (24000, 0.1f, 0.1f);
    runStereo (single.model, y);
    EXPECT_GT (energy (y.right, 190.0, 210.0), 1e-5);
    EXPECT_LT (energy (y.left, 290.0, 310.0) + energy (y.right, 290.0, 310.0), 1e-12);
}

TEST (MaxonDelayDSP, DuplicatedMonoIsNormalisedBeforeThePingPongLoop)
{
    EXPECT_FLOAT_EQ (1.0f / (std::sqrt (0.5f) + std::sqrt (0.5f)), 0.70710677f);
    const auto firstEcho = [] (bool duplicated, float right) {
        MaxonDelayDSP model;
        voice (model, 50.0f, 0.0f, 1.0f);
        model.setPingPong (true);
        model.setInputIsDuplicatedMono (duplicated);
        model.setMixNormalisation (0.5f); // centre pan
        model.prepareToPlay (fs, blockSize);
        auto x = impulse (4800, 0.001f, right);
        runStereo (model, x);
        return x.left[peakIndex (x.left, 1000, 4800)];
    };
    // (L + R) x 0.7071 for a duplicated mono input; a true stereo sum is not scaled.
    EXPECT_NEAR (firstEcho (true, 0.001f) / firstEcho (false, 0.0f), 2.0f * 0.70710677f, 2e-3f);
    EXPECT_NEAR (firstEcho (false, 0.001f) / firstEcho (false, 0.0f), 2.0f, 4e-3f);
}

// Switching ping-pong on hands the input to the ping-pong lines over 50 ms;
// the repeats already in the stereo lines carry on, and alternate from then on.
TEST (MaxonDelayDSP, SwitchingPingPongCrossfadesTheRoutingAndKeepsTheRepeats)
{
    Prepared p (100.0f, 0.8f, 1.0f);
    auto sound = impulse (4800); // on the left; its first echo comes as the switch begins
    runStereo (p.model, sound);
    p.model.setPingPong (true);

    std::vector<float> amount;
    Stereo after { std::vector<float> (24000, 0.0f), std::vector<float> (24000, 0.0f) };
    for (size_t start = 0; start < after.left.size(); start += 48)
    {
        p.model.process (after.left.data() + start, after.right.data() + start, 48);
        amount.push_back (p.model.getPingPongAmount());
    }
    EXPECT_NEAR (amount[0], 48.0f / 2400.0f, 1e-6f);
    EXPECT_LT (amount[2400 / 48 - 2], 1.0f);
    EXPECT_EQ (amount[2400 / 48 - 1], 1.0f); // 0.05 s
    EXPECT_TRUE (p.model.isPingPongActive());

    // The impulse's echoes 2 to 5, each within 40 ms of its time: they all
    // still sound, on the left and the right in turn.
    for (int echo = 2; echo <= 5; ++echo)
    {
        const double from = echo * 100.0 - 100.0;
        const double l = energy (after.left, from, from + 40.0), r = energy (after.right, from, from + 40.0);
        EXPECT_GT (l + r, 1e-7) << echo;
        EXPECT_GT (echo % 2 == 0 ? l : r, 10.0 * (echo % 2 == 0 ? r : l)) << echo;
    }
}

// Ping-pong switched while the echoes of a phrase ring: they go on at the
// level they had, in the lines they are in.  So until they come round (the
// delay time), every 10 ms sounds as with the old setting alone; and the tail
// as a whole lies between the tails of the two settings alone.  A guitar phrase played as the standalone plays
// one input (both sides alike, the ping-pong sum normalised for the centre),
// 330 ms and 50 % feedback, all wet.
TEST (MaxonDelayDSP, PingPongSwitchedWhileEchoesRingHoldsTheirLevel)
{
    constexpr double delayMs = 330.0, phraseSeconds = 1.5, switchAt = 1.6, tailSeconds = 1.0;
    const auto di = kxtest::guitarDI ((int) (phraseSeconds * fs), fs);
    const auto play = [&] (bool pingPong, bool switched) {
        MaxonDelayDSP model;
        voice (model, (float) delayMs, 0.45f, 1.0f);
        model.setPingPong (pingPong);
        model.setInputIsDuplicatedMono (true);
        model.setMixNormalisation (0.5f);
        model.prepareToPlay (fs, blockSize);
        Stereo x { std::vector<float> ((size_t) ((switchAt + tailSeconds) * fs), 0.0f), {} };
        for (size_t i = 0; i < di.size(); ++i)
            x.left[i] = (float) di[i];
        x.right = x.left;
        for (size_t start = 0; start < x.left.size(); start += blockSize)
        {
            if (switched && start == (size_t) (switchAt * fs) / blockSize * blockSize)
                model.setPingPong (! pingPong);
            model.process (x.left.data() + start, x.right.data() + start, (int) std::min ((size_t) blockSize, x.left.size() - start));
        }
        return x;
    };
    const auto levelDb = [] (const Stereo& x, double fromMs, double toMs) {
        const double samples = (toMs - fromMs) * fs / 1000.0;
        return 10.0 * std::log10 ((energy (x.left, fromMs, toMs) + energy (x.right, fromMs, toMs)) / (2.0 * samples) + 1e-30);
    };

    const auto stereo = play (false, false), pingPong = play (true, false);
    const double from = switchAt * 1000.0, comeRound = from + delayMs, to = (switchAt + tailSeconds) * 1000.0;
    for (const bool toPingPong : { false, true })
    {
        const auto switched = play (! toPingPong, true);
        const auto& old = toPingPong ? stereo : pingPong;
        const auto what = toPingPong ? "switched on" : "switched off";
        double worst = 0.0;
        for (double ms = from; ms + 10.0 <= comeRound; ms += 10.0)
        {
            const double difference = levelDb (switched, ms, ms + 10.0) - levelDb (old, ms, ms + 10.0);
            if (std::abs (difference) > std::abs (worst))
                worst = difference;
        }
        const double tail = levelDb (switched, from, to), tailStereo = levelDb (stereo, from, to), tailPingPong = levelDb (pingPong, from, to);
        std::printf ("ping-pong %-12s tail %6.1f dBFS (stereo alone %6.1f, ping-pong alone %6.1f); until the echoes come round, "
                     "%+5.1f dB against the old setting (worst 10 ms %+5.1f dB)\n",
                     what, tail, tailStereo, tailPingPong, levelDb (switched, from, comeRound) - levelDb (old, from, comeRound), worst);
        EXPECT_LE (std::abs (worst), 1.5) << what;
        EXPECT_LE (tail, std::max (tailStereo, tailPingPong) + 1.0) << what;
        EXPECT_GE (tail, std::min (tailStereo, tailPingPong) - 1.0) << what;
    }
}

// Ping-pong switched while the echoes ring, heard one side at a time: in
// every 50 ms after the switch, each side stays within 1.5 dB of the louder of
// the two settings held from the start on that side.  A plucked note and a
// phrase followed by a rest, and a phrase played on through the switch, as the
// standalone plays one input (both sides alike, the ping-pong sum normalised
// for the centre), through the delay of "Mega Metal" (330 ms, feedback 36 %)
// all wet, so that the echoes are heard bare; switched either way.
TEST (MaxonDelayDSP, PingPongSwitchedWhileEchoesRingKeepsEachSideWithinTheLouderSetting)
{
    constexpr double judgedSeconds = 2.0;
    const auto note = delaytest::pluckedNote ((int) (4.0 * fs), fs);
    const auto di = kxtest::guitarDI ((int) (4.0 * fs), fs);
    const std::vector<float> playing (di.begin(), di.end());
    std::vector<float> phrase (playing.begin(), playing.begin() + (int) (1.5 * fs));
    phrase.resize (playing.size(), 0.0f);

    const auto play = [] (const std::vector<float>& input, bool pingPong, double switchAt) {
        MaxonDelayDSP model;
        voice (model, 330.0f, 0.36f * 0.9f, 1.0f);
        model.setPingPong (pingPong);
        model.setInputIsDuplicatedMono (true);
        model.setMixNormalisation (0.5f);
        model.prepareToPlay (fs, blockSize);
        Stereo x { input, input };
        const auto switchBlock = switchAt < 0.0 ? x.left.size() : (size_t) (switchAt * fs) / blockSize * blockSize;
        for (size_t start = 0; start < x.left.size(); start += blockSize)
        {
            if (start == switchBlock)
                model.setPingPong (! pingPong);
            model.process (x.left.data() + start, x.right.data() + start, (int) std::min ((size_t) blockSize, x.left.size() - start));
        }
        return x;
    };

    struct Case
    {
        const char* input;
        const std::vector<float>& samples;
        double switchAt;
    };
    for (const Case c : { Case { "plucked note", note, 1.2 }, Case { "plucked note", note, 1.6 }, Case { "phrase", phrase, 1.6 },
                          Case { "phrase", phrase, 2.0 }, Case { "playing", playing, 1.0 }, Case { "playing", playing, 1.6 } })
    {
        const auto off = play (c.samples, false, -1.0), on = play (c.samples, true, -1.0);
        for (const bool toPingPong : { false, true })
        {
            const auto switched = play (c.samples, ! toPingPong, c.switchAt);
            const auto from = (size_t) (c.switchAt * fs) / blockSize * blockSize;
            for (const bool right : { false, true })
            {
                const auto worst = delaytest::worstAgainstLouderSetting (right ? switched.right : switched.left, right ? off.right : off.left,
                                                                         right ? on.right : on.left, from, (size_t) (judgedSeconds * fs),
                                                                         (size_t) (0.05 * fs), fs);
                char what[80];
                std::snprintf (what, sizeof (what), "%s switched %s at %.1f s, %s", c.input, toPingPong ? "on" : "off", c.switchAt, right ? "right" : "left");
                std::printf ("%-38s worst 50 ms %+5.1f dB against the louder setting, %4.0f ms after\n", what, worst.db, worst.afterSeconds * 1000.0);
                EXPECT_LE (worst.db, 1.5) << what << ", " << worst.afterSeconds * 1000.0 << " ms after";
            }
        }
    }
}

// The lines that a switch leaves behind run only while their echoes sound:
// once those have died away they are emptied and stop, and a switch back
// later starts from clean lines.
TEST (MaxonDelayDSP, TheLinesASwitchLeavesBehindRingOutThenStop)
{
    Prepared p (330.0f, 0.36f * 0.9f, 1.0f);
    const auto note = delaytest::pluckedNote ((int) fs, fs);
    Stereo x { note, note };
    runStereo (p.model, x);
    EXPECT_TRUE (p.model.isRunning (false));
    EXPECT_FALSE (p.model.isRunning (true));

    p.model.setPingPong (true);
    std::vector<float> l (blockSize), r (blockSize);
    double stoppedAfter = -1.0;
    for (int block = 0; block < 10 * (int) fs / blockSize && stoppedAfter < 0.0; ++block)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        p.model.process (l.data(), r.data(), blockSize);
        if (! p.model.isRunning (false))
            stoppedAfter = (block + 1) * blockSize / fs;
    }
    std::printf ("the stereo lines stopped %.2f s after the switch\n", stoppedAfter);
    EXPECT_GT (stoppedAfter, 0.66); // its echoes ring a while
    EXPECT_LT (stoppedAfter, 6.0);  // 36 %: -120 dB after 12 repeats
    EXPECT_TRUE (p.model.isRunning (true));

    // The ping-pong lines took only silence: switched back, nothing comes out
    // of either pair (what is left is the output filter letting go of the
    // last whisper, far below any echo the emptied lines could have held).
    p.model.setPingPong (false);
    Stereo silence = impulse (2 * (int) fs, 0.0f);
    runStereo (p.model, silence);
    float loudest = 0.0f;
    for (size_t i = (size_t) (0.01 * fs); i < silence.left.size(); ++i)
        loudest = std::max ({ loudest, std::abs (silence.left[i]), std::abs (silence.right[i]) });
    EXPECT_LT (loudest, 1.0e-30f);
    EXPECT_FALSE (p.model.isRunning (true));
}

TEST (MaxonDelayDSP, TheMonoLoopIsNotOutputFilteredTheStereoLoopIs)
{
    Prepared mono (50.0f, 0.0f, 1.0f, true), stereo (50.0f, 0.0f, 1.0f);
    auto m = impulse (4800), s = impulse (4800);
    runMono (mono.model, m.left);
    runStereo (stereo.model, s);

    kxdsp::FirstOrderLPF<float> outputLowPass;
    outputLowPass.calcCoefs (2720.0f, (float) fs);
    for (size_t i = 0; i < m.left.size(); ++i)
        ASSERT_NEAR (s.left[i], outputLowPass.processSample (m.left[i], 0), 1e-6f) << i;
    EXPECT_EQ (s.right, std::vector<float> (4800, 0.0f));
}

TEST (MaxonDelayDSP, FeedbackAtItsMaximumStaysBoundedForAMinute)
{
    for (bool pingPong : { false, true })
    {
        Prepared p (30.0f, 0.9f, 1.0f, false, pingPong);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> loud (-1.0f, 1.0f);
        Stereo x { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        float largest = 0.0f;
        // 50 s of full-scale noise, then 10 s for the repeats to die away.
        for (int block = 0; block < 60 * (int) fs / blockSize; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
                x.left[(size_t) i] = x.right[(size_t) i] = block < 50 * (int) fs / blockSize ? loud (random) : 0.0f;
            runStereo (p.model, x);
            for (int i = 0; i < blockSize; ++i)
            {
                ASSERT_TRUE (std::isfinite (x.left[(size_t) i]) && std::isfinite (x.right[(size_t) i]));
                largest = std::max ({ largest, std::abs (x.left[(size_t) i]), std::abs (x.right[(size_t) i]) });
            }
        }
        EXPECT_LT (largest, 4.0f) << pingPong; // saturating repeats: no runaway
        EXPECT_LT (std::abs (x.left.back()) + std::abs (x.right.back()), 1e-3f);
    }
}

TEST (MaxonDelayDSP, MixNormalisationLaw)
{
    MaxonDelayDSP model;
    for (auto [p, expected] : { std::pair { 0.0f, 1.0f }, { 1.0f, 1.0f }, { 0.5f, 0.70710677f }, { 0.25f, 1.0f / (0.5f + std::sqrt (0.75f)) } })
    {
        model.setMixNormalisation (p);
        EXPECT_FLOAT_EQ (model.getSettings().mixNormalisation, expected) << p;
    }
}

TEST (MaxonDelayDSP, UnpreparedOrOverlongBlocksAreSafe)
{
    MaxonDelayDSP unprepared;
    std::vector<float> l (64, 0.5f), r (64, 0.5f);
    unprepared.process (l.data(), r.data(), 64);
    unprepared.processMono (l.data(), 64);
    EXPECT_EQ (l[3], 0.5f);

    Prepared mono (30.0f, 0.5f, 0.5f, true);
    auto x = impulse (3 * blockSize + 5);
    mono.model.process (x.left.data(), x.right.data(), (int) x.left.size()); // stereo call on a mono layout
    EXPECT_EQ (x.left, x.right);
}
