// Every continuous control turned at the editor's pace (30 values a second)
// while a sine plays through the whole processor: no click, judged by the
// worst 10 ms harmonic residual, and a turn that is heard, judged by how far
// the tone's harmonics after the turn lie from those before it (a knob that
// reaches nothing passes any test of smoothness).
//
// Each control is turned where a jump of it is heard: on a tone where it acts
// (the treble and the upper EQ bands on a tone inside them), over a part of
// its range and at a speed that move the sound by a few tenths of a decibel
// a step, and on the distorted channel played softly enough for its gain and
// drive to matter.  A moved control glides to its new value (the stages'
// 50 ms glides, the amp's crossfaded filter changes); without that, each of
// the 30 steps a second is a jump that leaves more than -40 dB of residual in
// its window.  The reverb's size acts on its tail, which follows a jump of it
// smoothly by itself: its row can only tell a turn that restarts the reverb.
//
// The mix of the delay is left out: the echoes' own movement leaves more than
// -40 dB of residual even while the mix stands still, so the measure cannot
// judge a turn of it.
//
// One processor per preset and tone renders its controls one after another
// (each returned to the preset's value and left to settle before the next),
// at normal quality, so the whole table stays a few seconds of work.

#include "tests/support/analysis/HarmonicResidual.h"
#include "tests/support/signals/TestSignals.h"
#include "tools/render/Loudness.h"
#include "tools/render/Performance.h"
#include "tools/render/tests/OutputMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

namespace
{
constexpr double rate = 48000.0, tailSeconds = 0.25, settleSeconds = 0.8;
// The sound before and after a turn is compared over this much of each.
constexpr double compareSeconds = 0.1;
// A turn must move the tone's harmonics by at least this much of their size
// (a tenth), unless its row says otherwise.
constexpr double leastChangeDb = -20.0;

struct Sweep
{
    std::string id;
    double from, to;
    double worstAllowedDb = -40.0;
    double seconds = 2.0; // how long the turn takes, 30 values a second
    double leastHeardDb = leastChangeDb;
};

/** The sine played through the processor. */
struct Tone
{
    double hz = 220.0;
    double peak = 0.25;
};

struct PresetControls
{
    const char* preset;
    std::vector<std::pair<const char*, double>> setUp; // switches the controls need
    std::vector<Sweep> sweeps;
    Tone tone {};
};

// The gain and volume of one amp channel and the given tone controls (turned
// from -10 to 10).  The gain is turned from 2 to 9, the volume from 3 to 8:
// towards the ends their laws rise out of near silence or bend steeply, and
// there a turn at this pace changes the level by decibels within 10 ms,
// which no measure of a steady waveform tells from a click.
std::vector<Sweep> ampChannel (int channel, std::initializer_list<const char*> toneControls)
{
    const auto id = [channel] (const char* name) { return "Channel-" + std::to_string (channel) + "-" + name; };
    std::vector<Sweep> sweeps { { id ("Gain"), 2.0, 9.0 }, { id ("Volume"), 3.0, 8.0 } };
    for (const auto* name : toneControls)
        sweeps.push_back ({ id (name), -10.0, 10.0 });
    return sweeps;
}

std::vector<Sweep> joined (std::vector<Sweep> a, const std::vector<Sweep>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

const std::vector<PresetControls>& table()
{
    static const std::vector<PresetControls> presets {
        { "Sweet Clean",
          {},
          joined (ampChannel (1, { "Bass", "Middle", "Presence", "Depth" }),
                  { { "Input-Volume", -24.0, 12.0 },
                    { "Output-Volume", -12.0, 6.0 },
                    { "Amp-Master", 3.0, 8.0, -40.0, 1.0 },
                    { "EQ-31-Hz", -12.0, 12.0, -40.0, 1.0 },
                    { "EQ-63-Hz", -10.0, 10.0 },
                    { "EQ-125-Hz", -10.0, 10.0 },
                    { "EQ-250-Hz", -10.0, 10.0 },
                    { "EQ-500-Hz", -10.0, 10.0 },
                    { "EQ-1kHz", -10.0, 10.0 },
                    { "ZOLT-Amount", 0.0, 150.0, -40.0, 0.5 },
                    // The pre-delay moves in steps of 1 ms, each gliding: the
                    // reverb's input bends in pitch while it moves.  On a steady
                    // tone it turns only the phase of the reverb's share.
                    { "Reverb-Pre-Delay", 0.0, 65.0, -30.0, 2.0, -26.0 },
                    { "Reverb-Mix", 0.0, 100.0 } }) },
        // The treble and the upper bands on a tone inside them; the 16 kHz
        // band without the cabinet, which leaves too little of it, on a fifth
        // of the rate, whose harmonics fold back onto harmonics.
        { "Sweet Clean",
          {},
          { { "Channel-1-Treble", -10.0, 10.0 }, { "EQ-2kHz", -8.0, 8.0 }, { "EQ-4kHz", -8.0, 8.0 }, { "EQ-8kHz", -8.0, 8.0 } },
          { 3000.0 } },
        { "Sweet Clean", { { "Speaker-Left-Enable", 0.0 }, { "Speaker-Right-Enable", 0.0 } }, { { "EQ-16kHz", -8.0, 8.0 } }, { 9600.0 } },
        // The reverb's size and the delay's feedback reach the wet signal only.
        { "Sweet Clean", { { "Reverb-Mix", 100.0 } }, { { "Reverb-Size", 1.0, 10.0 } } },
        { "Great Rock",
          { { "Delay-On", 1.0 } },
          joined (ampChannel (2, { "Bass", "Treble", "Presence", "Depth" }), { { "Channel-2-Middle", -10.0, 10.0, -40.0, 0.7 } }) },
        { "Great Rock", { { "Delay-On", 1.0 }, { "Delay-Mix", 100.0 } }, { { "Delay-Feedback", 0.0, 100.0, -40.0, 0.7 } } },
        { "Mega Metal",
          { { "OVD1-On", 1.0 } },
          { { "Channel-3-Volume", 3.0, 8.0 },
            { "Channel-3-Bass", -10.0, 10.0 },
            { "Channel-3-Treble", -10.0, 10.0 },
            { "Channel-3-Presence", -10.0, 10.0 },
            { "Channel-3-Depth", -10.0, 10.0 },
            { "OVD1-Level", 2.0, 9.0 },
            { "OVD1-Tone", 0.0, 10.0 } } },
        // Played softly, so that the gain, the drive and the middle are not
        // lost in the amp's saturation.
        { "Mega Metal",
          { { "OVD1-On", 1.0 } },
          { { "Channel-3-Gain", 2.0, 9.0 },
            { "Channel-3-Middle", -10.0, 10.0, -40.0, 1.0 },
            { "Amp-Master", 3.0, 8.0, -40.0, 1.0 },
            { "OVD1-Drive", 1.0, 11.0, -40.0, 1.0 } },
          { 220.0, 0.15 } },
        { "Sore Clean",
          { { "Saffrel-Sky-On", 1.0 } },
          { { "Saffrel-Sky-Level", 2.0, 9.0 },
            { "Saffrel-Sky-Drive", 1.0, 11.0, -40.0, 1.0 },
            { "Saffrel-Sky-White", 0.0, 10.0, -40.0, 1.0 },
            { "Saffrel-Sky-Blue", 0.0, 10.0, -40.0, 1.0 } } },
    };
    return presets;
}

/** The complex amplitudes of the tone's fundamental and harmonics (below
    95 % of half the rate) in numSamples samples from first, their phases
    counted from sample 0, so that two stretches of a steady output give the
    same values. */
std::vector<std::complex<double>> harmonicsOf (const float* samples, int first, int numSamples, double hz)
{
    std::vector<std::complex<double>> amplitudes;
    for (int k = 1; k * hz < 0.95 * 0.5 * rate; ++k)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * k * hz / rate;
        const auto step = std::polar (1.0, -w);
        auto phasor = std::polar (1.0, -w * first);
        std::complex<double> sum;
        for (int i = first; i < first + numSamples; ++i, phasor *= step)
            sum += (double) samples[i] * phasor;
        amplitudes.push_back (2.0 * sum / (double) numSamples);
    }
    return amplitudes;
}

/** How far the harmonics of one stretch lie from those of the other, in dB of the larger. */
double changeDb (const std::vector<std::complex<double>>& a, const std::vector<std::complex<double>>& b)
{
    double difference = 0.0, sizeA = 0.0, sizeB = 0.0;
    for (size_t k = 0; k < a.size(); ++k)
    {
        difference += std::norm (a[k] - b[k]);
        sizeA += std::norm (a[k]);
        sizeB += std::norm (b[k]);
    }
    return 10.0 * std::log10 (std::max (difference, 1.0e-30) / std::max ({ sizeA, sizeB, 1.0e-30 }));
}

/** The preset, the tone and the switches set up, in letters and digits. */
std::string testName (const PresetControls& p)
{
    std::string words = std::string (p.preset) + std::to_string ((int) p.tone.hz) + "Hz";
    for (const auto& [id, value] : p.setUp)
        words += id;
    if (p.tone.peak != Tone {}.peak)
        words += "Soft";
    return kxrender::measures::lettersAndDigits (words);
}

void PrintTo (const PresetControls& p, std::ostream* os) { *os << testName (p); }

/** A processor as the standalone program runs it, with the preset and then the given parameters. */
std::unique_ptr<MorvaneAudioProcessor> processorWith (const char* preset, const std::vector<std::pair<const char*, double>>& setUp)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<MorvaneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_TRUE (kxrender::setUpChannels (*processor, false));
    EXPECT_TRUE (kxrender::loadPresetByName (*processor, preset)) << preset;
    for (const auto& [id, value] : setUp)
        EXPECT_TRUE (kxrender::setParameter (*processor, id, value)) << id;
    return processor;
}

/** A render event; one that does not parse fails the test. */
kxrender::Event eventAt (double seconds, const std::string& action)
{
    kxrender::Event e;
    std::string error;
    EXPECT_TRUE (kxrender::parseEvent (seconds, action, e, error)) << error;
    return e;
}

struct ControlSmoothness : ::testing::TestWithParam<PresetControls>
{
    juce::ScopedJuceInitialiser_GUI juceInit;
};
} // namespace

TEST_P (ControlSmoothness, EveryControlTurnsWithoutAClickAndIsHeard)
{
    const auto& group = GetParam();
    const auto made = processorWith (group.preset, group.setUp);
    ASSERT_FALSE (HasFailure());
    auto& processor = *made;

    // Each control: put at one end and left to settle, turned to the other
    // end, then put back to the preset's value and left to settle again.
    std::vector<kxrender::Event> events;
    std::vector<double> starts;
    double t = settleSeconds;
    const auto add = [&events] (double seconds, const std::string& action) { events.push_back (eventAt (seconds, action)); };
    for (const auto& sweep : group.sweeps)
    {
        const auto* value = processor.parameters.getRawParameterValue (sweep.id);
        ASSERT_NE (value, nullptr) << sweep.id;
        const auto from = std::to_string (sweep.from), to = std::to_string (sweep.to);
        add (t, "set " + sweep.id + " " + from);
        t += settleSeconds;
        add (t, "step " + sweep.id + " " + from + " " + to + " " + std::to_string (sweep.seconds));
        starts.push_back (t);
        t += sweep.seconds + tailSeconds;
        add (t, "set " + sweep.id + " " + std::to_string (value->load()));
        t += settleSeconds;
    }

    kxrender::prepareForRender (processor, "normal", rate, 256);
    kxrender::EventPlayer player (processor, events);
    std::string error;
    ASSERT_TRUE (player.check (error)) << error;

    juce::AudioBuffer<float> sine (1, (int) (t * rate));
    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, (float) (group.tone.peak * std::sin (2.0 * juce::MathConstants<double>::pi * group.tone.hz * i / rate)));
    const auto output = kxrender::renderPerformance (processor, sine, {}, &player);

    kxtest::HarmonicResidualSettings measure;
    measure.fundamentalHz = group.tone.hz;
    const auto* left = output.getReadPointer (0);
    const int compared = (int) (compareSeconds * rate);
    for (size_t s = 0; s < group.sweeps.size(); ++s)
    {
        const auto& sweep = group.sweeps[s];
        const int first = (int) (starts[s] * rate);
        const int length = (int) ((sweep.seconds + tailSeconds) * rate);
        const auto residual = kxtest::measureHarmonicResidual (left + first, length, rate, measure);
        ASSERT_FALSE (residual.windowDb.empty());
        const auto what = std::string (group.preset) + ", " + sweep.id + " from " + std::to_string (sweep.from) + " to " + std::to_string (sweep.to);
        EXPECT_LE (residual.worstDb, sweep.worstAllowedDb) << what << ": worst at " << residual.worstSeconds << " s";

        const auto change = changeDb (harmonicsOf (left, first - compared, compared, group.tone.hz),
                                      harmonicsOf (left, first + length - compared, compared, group.tone.hz));
        EXPECT_GE (change, sweep.leastHeardDb) << what << ": the turn is not heard";
        std::printf ("%-14s %6.0f Hz %-20s worst 10 ms residual %6.1f dB at %.2f s, change %6.1f dB\n", group.preset, group.tone.hz,
                     sweep.id.c_str(), residual.worstDb, residual.worstSeconds, change);
    }
}

INSTANTIATE_TEST_SUITE_P (Presets, ControlSmoothness, ::testing::ValuesIn (table()),
                          [] (const ::testing::TestParamInfo<PresetControls>& info) { return testName (info.param); });

//==============================================================================
// A control jumped across its range while the tone plays (an undo, a host, a
// preset's value): it glides there or changes over as smoothly as a turn, so
// the sound moves from the one setting to the other and never beyond.  Rows
// marked so play the guitar DI instead: notes struck while the amp has not
// yet settled to a new drive swell where the steady tone hardly does.
// Judged in every 10 ms over the 400 ms after the jump against the same input
// played with either setting alone: no louder than the louder side, no
// quieter than the quieter one, no larger sample step and no more content
// above 8 kHz (a click; counted from 60 dB below the window's level, which a
// glide's own movement stays under) than either side has there.  Both ways,
// at both real-time qualities.  The reverb is off where the preset has it:
// its tail of the louder side beats with the steady tone after a jump down.
namespace
{
struct Jump
{
    const char* preset;
    std::vector<std::pair<const char*, double>> setUp;
    const char* id;
    double from, to;
    bool guitarInput = false; // the guitar DI instead of the tone
};

void PrintTo (const Jump& j, std::ostream* os)
{
    *os << j.preset << ", " << j.id << " " << j.from << " <-> " << j.to << (j.guitarInput ? ", guitar DI" : "");
}

constexpr double jumpAt = 1.0, jumpJudged = 0.4;
constexpr int jumpWindow = 480; // 10 ms

/** The tone (or the guitar DI) through the preset with the control at `value`, moved to other values at the given times. */
juce::AudioBuffer<float> playJump (const Jump& jump, const std::string& quality, double value, const std::vector<std::pair<double, double>>& moves)
{
    auto setUp = jump.setUp;
    setUp.push_back ({ jump.id, value });
    const auto made = processorWith (jump.preset, setUp);
    auto& processor = *made;

    std::vector<kxrender::Event> events;
    for (const auto& [seconds, to] : moves)
        events.push_back (eventAt (seconds, std::string ("set ") + jump.id + " " + std::to_string (to)));
    kxrender::prepareForRender (processor, quality, rate, 256);
    kxrender::EventPlayer player (processor, events);
    std::string error;
    EXPECT_TRUE (player.check (error)) << error;

    const Tone tone;
    juce::AudioBuffer<float> input (1, (int) ((jumpAt + jumpJudged + 0.1) * rate));
    const auto di = jump.guitarInput ? kxtest::guitarDI (input.getNumSamples(), rate) : std::vector<double> {};
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, (float) (jump.guitarInput ? di[(size_t) i] : tone.peak * std::sin (2.0 * juce::MathConstants<double>::pi * tone.hz * i / rate)));
    return kxrender::renderPerformance (processor, input, {}, &player);
}

using kxrender::levelDb;

/** The part of both channels above about 8 kHz (four poles). */
juce::AudioBuffer<float> highPart (const juce::AudioBuffer<float>& out)
{
    return kxrender::measures::twiceThrough (out, juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 8000.0));
}

float largestStep (const juce::AudioBuffer<float>& out, int from, int to)
{
    float step = 0.0f;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        step = std::max (step, kxrender::measures::largestStep (out.getReadPointer (ch), from, to));
    return step;
}

struct JumpFigures
{
    double overshootDb = -300.0, dipDb = 300.0; // worst 10 ms over the louder side, under the quieter one
    double stepDb = 0.0, highDb = -300.0;       // largest step over either side's, worst 10 ms above 8 kHz over the louder side's
};

JumpFigures judgeJump (const juce::AudioBuffer<float>& change, const juce::AudioBuffer<float>& from, const juce::AudioBuffer<float>& to)
{
    const int start = ((int) (jumpAt * rate) + 255) / 256 * 256, end = start + (int) (jumpJudged * rate);
    const juce::AudioBuffer<float>* renders[] = { &change, &from, &to };
    const auto highChange = highPart (change), highFrom = highPart (from), highTo = highPart (to);
    const juce::AudioBuffer<float>* highs[] = { &highChange, &highFrom, &highTo };
    JumpFigures f;
    for (int w = start; w + jumpWindow <= end; w += jumpWindow)
    {
        double level[3], high[3];
        for (int k = 0; k < 3; ++k)
        {
            level[k] = levelDb (*renders[k], w, jumpWindow);
            high[k] = std::max (levelDb (*highs[k], w, jumpWindow), level[k] - 60.0);
        }
        f.overshootDb = std::max (f.overshootDb, level[0] - std::max (level[1], level[2]));
        f.dipDb = std::min (f.dipDb, level[0] - std::min (level[1], level[2]));
        f.highDb = std::max (f.highDb, high[0] - std::max (high[1], high[2]));
    }
    f.stepDb = 20.0 * std::log10 (largestStep (change, start - 1, end) / std::max (largestStep (from, start - 1, end), largestStep (to, start - 1, end)));
    return f;
}

struct ControlJump : ::testing::TestWithParam<Jump>
{
    juce::ScopedJuceInitialiser_GUI juceInit;
};
} // namespace

TEST_P (ControlJump, ChangesBetweenTheTwoSettingsWithoutAClick)
{
    const auto& jump = GetParam();
    for (const std::string quality : { "normal", "ultra" })
    {
        const auto low = playJump (jump, quality, jump.from, {}), high = playJump (jump, quality, jump.to, {});
        for (const bool up : { true, false })
        {
            const auto change = playJump (jump, quality, up ? jump.from : jump.to, { { jumpAt, up ? jump.to : jump.from } });
            const auto f = up ? judgeJump (change, low, high) : judgeJump (change, high, low);
            char what[160];
            std::snprintf (what, sizeof (what), "%s, %s %g -> %g (%s%s)", jump.preset, jump.id, up ? jump.from : jump.to, up ? jump.to : jump.from,
                           jump.guitarInput ? "guitar DI, " : "", quality.c_str());
            std::printf ("%-55s over the louder side %+5.1f dB, under the quieter %+5.1f dB, step %+5.1f dB, above 8 kHz %+5.1f dB\n", what,
                         f.overshootDb, f.dipDb, f.stepDb, f.highDb);
            EXPECT_LE (f.overshootDb, 1.0) << what;
            EXPECT_GE (f.dipDb, -1.0) << what;
            EXPECT_LE (f.stepDb, 1.0) << what;
            EXPECT_LE (f.highDb, 1.0) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AcrossTheRange, ControlJump,
                          ::testing::Values (Jump { "Mega Metal", {}, "ZOLT-Amount", 0.0, 150.0 },
                                             Jump { "Sweet Clean", { { "Reverb-On", 0.0 } }, "Channel-1-Gain", 1.0, 11.0 },
                                             Jump { "Great Rock", {}, "Channel-2-Gain", 1.0, 11.0 },
                                             Jump { "Mega Metal", {}, "Channel-3-Gain", 1.0, 11.0 },
                                             Jump { "Great Rock", {}, "Input-Volume", -24.0, 12.0 },
                                             Jump { "Sweet Clean", { { "Reverb-On", 0.0 } }, "Input-Volume", -24.0, 12.0 },
                                             Jump { "Great Rock", {}, "Input-Volume", -24.0, 12.0, true }),
                          [] (const ::testing::TestParamInfo<Jump>& info) {
                              return kxrender::measures::lettersAndDigits (std::string (info.param.preset) + info.param.id
                                                                           + (info.param.guitarInput ? "GuitarDI" : ""));
                          });

// A jump of the input volume is taken by the amp as a change of voice, and a
// value that arrives before the amp has changed over waits for it: the sound
// still ends at the last value.
TEST (InputVolumeJump, AValueThatArrivesWhileTheAmpChangesOverIsTakenAfterIt)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const Jump jump { "Sweet Clean", { { "Reverb-On", 0.0 } }, "Input-Volume", -24.0, 0.0 };
    const auto last = playJump (jump, "normal", 0.0, {});
    const auto change = playJump (jump, "normal", -24.0, { { jumpAt, 12.0 }, { jumpAt + 0.03, 0.0 } });
    const int end = change.getNumSamples(), length = (int) (0.1 * rate);
    EXPECT_NEAR (levelDb (change, end - length, length), levelDb (last, end - length, length), 0.2);
}
