// The amp heard while it changes: a preset or a snapshot on another channel
// or with other controls, a channel change that arrives with new values for
// the channel being left, every amp switch flipped while a tone plays, and
// the first note after digital silence.  Each is played through the whole
// processor (ultra quality) and judged from its output.

#include "tests/support/analysis/HarmonicResidual.h"
#include "tests/support/signals/TestSignals.h"
#include "dsp/stages/amp/AmpProcessor.h"
#include "tools/render/Loudness.h"
#include "tools/render/Performance.h"
#include "tools/render/tests/OutputMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>

namespace
{
using kxrender::measures::largestStep;
using kxrender::measures::lettersAndDigits;
using kxrender::levelDb;

constexpr double rate = 48000.0;
constexpr double toneHz = 200.0;
constexpr int window = 480; // 10 ms: two periods of the tone

int samplesOf (double seconds) { return (int) std::lround (seconds * rate); }

juce::AudioBuffer<float> tone (double seconds, float peak = 0.25f)
{
    juce::AudioBuffer<float> buffer (1, samplesOf (seconds));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, peak * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * i / rate));
    return buffer;
}

juce::AudioBuffer<float> guitar (double seconds)
{
    const auto di = kxtest::guitarDI (samplesOf (seconds), rate);
    juce::AudioBuffer<float> buffer (1, (int) di.size());
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, (float) di[(size_t) i]);
    return buffer;
}

struct Take
{
    std::string preset;
    std::vector<std::pair<std::string, double>> setUp;     // parameters set after the preset
    std::vector<std::pair<double, std::string>> events;    // render events (tools/render/Performance.h)
};

/** How a take is played: the quality, the device block, and whether in real
    time: blocks paced as a device paces them from shortly before the first
    event on, the cabinet building its impulse responses on its own thread
    meanwhile, as in the program.  Otherwise the render waits for the cabinet
    after a load, so that a take plays the same however busy the machine is. */
struct Playing
{
    std::string quality = "ultra";
    int block = 256;
    bool realTime = false;
    /** When given: set to true when a load of the take was heard before its
        cabinet's IR had been built (a machine too busy to build it in the
        time the processor waits for it). */
    bool* heardBeforeItsCabinet = nullptr;
    /** Not in real time: the cabinet's new IR reaches the processor this
        many blocks after the block that takes a preset or a snapshot. */
    int cabinetLateBlocks = 0;
};

/** Renders a take; snapshotB, when given, is a preset waiting in snapshot B. */
juce::AudioBuffer<float> play (const Take& take, const juce::AudioBuffer<float>& input, const std::string& snapshotB = {},
                               const Playing& how = {})
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    MorvaneAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_TRUE (kxrender::setUpChannels (processor, false));
    EXPECT_TRUE (kxrender::loadPresetByName (processor, take.preset)) << take.preset;
    if (! snapshotB.empty())
    {
        EXPECT_TRUE (kxrender::loadPresetIntoSnapshotB (processor, snapshotB)) << snapshotB;
    }
    for (const auto& [id, value] : take.setUp)
        EXPECT_TRUE (kxrender::setParameter (processor, id, value)) << id;

    std::vector<kxrender::Event> events;
    for (const auto& [seconds, action] : take.events)
    {
        kxrender::Event e;
        std::string error;
        EXPECT_TRUE (kxrender::parseEvent (seconds, action, e, error)) << error;
        events.push_back (e);
    }
    kxrender::prepareForRender (processor, how.quality, rate, how.block);
    kxrender::EventPlayer player (processor, events);
    std::string error;
    EXPECT_TRUE (player.check (error)) << error;
    player.setCabinetLateByBlocks (how.cabinetLateBlocks);
    kxrender::RenderSettings settings;
    settings.block = how.block;
    if (how.realTime && ! events.empty())
    {
        player.setWaitsForTheCabinet (false);
        settings.pacedFromSeconds = std::max (0.0, events.front().seconds - 0.05);
    }
    auto output = kxrender::renderPerformance (processor, input, settings, &player);
    EXPECT_EQ (player.getFailure(), "");
    if (how.heardBeforeItsCabinet != nullptr)
        *how.heardBeforeItsCabinet = processor.getLoadsHeardBeforeTheirCabinet() > 0;
    return output;
}

/** Index of the first sample of the block in which an event at `seconds` happens. */
int blockStartAt (double seconds, int block = 256)
{
    const int at = samplesOf (seconds);
    return (at + block - 1) / block * block;
}

/** The worst window of `change` over [from, to) against a reference level
    of the same window (referenceDb (start, length)), in dB. */
double worstExcess (const juce::AudioBuffer<float>& change, int from, int to, int length, const std::function<double (int, int)>& referenceDb,
                    double* worstSeconds)
{
    double worst = -300.0;
    for (int w = from; w + length <= to; w += length)
    {
        const double excess = levelDb (change, w, length) - referenceDb (w, length);
        if (excess > worst)
        {
            worst = excess;
            *worstSeconds = (w - from) / rate;
        }
    }
    return worst;
}

/** The worst 10 ms of `change` over [from, to) against the louder of the two
    references in the same window, in dB. */
double worstAgainstLouder (const juce::AudioBuffer<float>& change, const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                           int from, int to, double* worstSeconds)
{
    return worstExcess (change, from, to, window, [&] (int w, int n) { return std::max (levelDb (a, w, n), levelDb (b, w, n)); }, worstSeconds);
}

/** A change at changeAt seconds judged by its worst 10 ms over the 400 ms
    after it against the louder of the two sides alone: printed, and expected
    within +1 dB. */
void expectNeverLouderThanEitherSide (const std::string& what, const juce::AudioBuffer<float>& change, const juce::AudioBuffer<float>& from,
                                      const juce::AudioBuffer<float>& to, double changeAt)
{
    const int start = blockStartAt (changeAt);
    double worstSeconds = 0.0;
    const double worst = worstAgainstLouder (change, from, to, start, start + samplesOf (0.4), &worstSeconds);
    std::printf ("%-62s worst 10 ms %+5.1f dB against the louder side alone, %3.0f ms after\n", what.c_str(), worst, worstSeconds * 1000.0);
    EXPECT_LE (worst, 1.0) << what << ", " << worstSeconds * 1000.0 << " ms after the change";
}

/** The first sample of [from, to) after the silence that a load leaves there (or `to`). */
int heardAgain (const juce::AudioBuffer<float>& out, int from, int to)
{
    bool silenceSeen = false;
    for (int i = from; i < to; ++i)
    {
        const bool silent = out.getSample (0, i) == 0.0f && out.getSample (1, i) == 0.0f;
        if (silenceSeen && ! silent)
            return i;
        silenceSeen = silenceSeen || silent;
    }
    return to;
}

/** The part of each channel below about 60 Hz (four poles). */
juce::AudioBuffer<float> lowPart (const juce::AudioBuffer<float>& out)
{
    return kxrender::measures::twiceThrough (out, juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 60.0));
}
} // namespace

//==============================================================================
// A preset on another channel, picked from the list or waiting in the other
// snapshot, at normal and at ultra quality, in real time: the blocks paced as
// a device paces them while the cabinet builds the new impulse responses on
// its own thread.  Neither the channel being left nor the one coming in may
// play with the other preset's values while the output fades back in (the
// pedals, the amp, the cabinet and microphones): while the old preset fades
// out no 10 ms is louder than the louder preset alone, and once the new one is
// heard none is louder than it alone, nor, with the guitar DI, any 50 ms
// below 60 Hz, where another cabinet's boom shows.  A tone at -26 dBFS, where the drive channels'
// level still follows their gain and volume, and the guitar DI, with the whole
// chain on and the pedals as the presets have them.
struct PresetPair
{
    const char* from;
    const char* to;
    bool guitarInput;
};

void PrintTo (const PresetPair& p, std::ostream* os) { *os << p.from << " -> " << p.to << (p.guitarInput ? ", guitar DI" : ", tone"); }

struct PresetChange : ::testing::TestWithParam<PresetPair>
{
    /** The change played in real time and judged over the 600 ms after it
        (long enough for a cabinet built late on a busy machine): while the
        old preset fades out (its block, 20 ms at least) no 10 ms may be
        louder than the louder preset alone, and afterwards none louder than
        the new preset alone, nor, with the guitar DI, any 50 ms below 60 Hz;
        by 1 dB.  Printed, and expected. */
    static void judge (const std::string& what, const PresetPair& pair, const std::string& event, const std::string& snapshotB, const Playing& how,
                       const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& from, const juce::AudioBuffer<float>& to)
    {
        bool late = false;
        auto playing = how;
        playing.heardBeforeItsCabinet = &late;
        const auto change = play ({ pair.from, {}, { { changeAt, event } } }, input, snapshotB, playing);
        if (late)
        {
            std::printf ("%-66s not judged: this machine built the cabinet's IR later than a load waits for it\n", what.c_str());
            return;
        }
        const int start = blockStartAt (changeAt, how.block), end = start + samplesOf (0.6);
        const int newHeard = start + std::max (samplesOf (0.02), how.block);
        double worstSeconds = 0.0, lowSeconds = 0.0;
        const double worst = worstExcess (change, start, end, window,
                                          [&] (int w, int n) { return w < newHeard ? std::max (levelDb (from, w, n), levelDb (to, w, n)) : levelDb (to, w, n); },
                                          &worstSeconds);
        const auto lowChange = lowPart (change), lowTo = lowPart (to);
        const double low = pair.guitarInput
                               ? worstExcess (lowChange, newHeard, end, 5 * window, [&] (int w, int n) { return levelDb (lowTo, w, n); }, &lowSeconds)
                               : std::nan ("");
        std::printf ("%-66s heard again %3.0f ms after, worst 10 ms %+5.1f dB against the presets alone (%3.0f ms after)", what.c_str(),
                     1000.0 * (heardAgain (change, start, end) - start) / rate, worst, worstSeconds * 1000.0);
        if (pair.guitarInput)
            std::printf (", below 60 Hz worst 50 ms %+5.1f dB against the new one (%3.0f ms after its block)", low, lowSeconds * 1000.0);
        std::printf ("\n");
        EXPECT_LE (worst, 1.0) << what << ", " << worstSeconds * 1000.0 << " ms after the change";
        if (pair.guitarInput)
        {
            EXPECT_LE (low, 1.0) << what << ", below 60 Hz, " << lowSeconds * 1000.0 << " ms after the change";
        }
    }

    static constexpr double changeAt = 0.7, length = 1.4;
    juce::ScopedJuceInitialiser_GUI juceInit;
};

TEST_P (PresetChange, IsNeverLouderThanThePresetsAlone)
{
    const auto& pair = GetParam();
    const auto input = pair.guitarInput ? guitar (length) : tone (length, 0.05f);
    for (const char* quality : { "normal", "ultra" })
    {
        const Playing how { quality, 256, true, nullptr };
        const auto from = play ({ pair.from, {}, {} }, input, {}, how);
        const auto to = play ({ pair.to, {}, {} }, input, {}, how);

        // A pick from the list loads while the audio runs, over a block; the
        // A/B switch replaces the values at once, between two blocks.
        const auto what = std::string (pair.from) + " -> " + pair.to + (pair.guitarInput ? " (guitar DI" : " (tone") + ", " + quality + ") by the ";
        judge (what + "preset list", pair, std::string ("preset-spanning ") + pair.to, {}, how, input, from, to);
        judge (what + "A/B switch", pair, "snapshot B", pair.to, how, input, from, to);
    }
}

INSTANTIATE_TEST_SUITE_P (BetweenChannels, PresetChange,
                          ::testing::Values (PresetPair { "Mega Metal", "Sweet Clean", false }, PresetPair { "Sweet Clean", "Mega Metal", false },
                                             PresetPair { "Metal Solo", "Clean Swag", false }, PresetPair { "Hero Lead", "Sweet Clean", false },
                                             PresetPair { "Sweet Clean", "Great Rock", false }, PresetPair { "Mega Metal", "Sweet Clean", true },
                                             PresetPair { "Sweet Clean", "Mega Metal", true }, PresetPair { "Metal Solo", "Clean Swag", true },
                                             PresetPair { "Hero Lead", "Sweet Clean", true }, PresetPair { "Sweet Clean", "Great Rock", true }),
                          [] (const ::testing::TestParamInfo<PresetPair>& info)
                          { return lettersAndDigits (std::string (info.param.from) + "To" + info.param.to + (info.param.guitarInput ? "GuitarDI" : "Tone")); });

// The same from the list at normal quality with every device block from 32
// to 1024 samples.
TEST (PresetChangeInBlocks, IsNeverLouderThanThePresetsAloneAtEveryBlockSize)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const PresetPair pair { "Mega Metal", "Sweet Clean", true };
    const auto input = guitar (PresetChange::length);
    for (const int block : { 32, 64, 128, 512, 1024 })
    {
        const Playing how { "normal", block, true, nullptr };
        const auto from = play ({ pair.from, {}, {} }, input, {}, how);
        const auto to = play ({ pair.to, {}, {} }, input, {}, how);
        PresetChange::judge (std::string ("Mega Metal -> Sweet Clean (guitar DI, normal) in blocks of ") + std::to_string (block) + " by the preset list",
                             pair, "preset-spanning Sweet Clean", {}, how, input, from, to);
    }
}

// The new preset sounds the same however late its cabinet's IR comes, within
// the bound a load waits for it: while the load waits, the new amp plays
// unheard through the previous cabinet, and none of that may be left in the
// stages after the cabinet when the load is heard.  From the A/B switch and
// from the list, the IR a few blocks late against the IR there at once: once
// the late one has faded in, no 50 ms below 60 Hz (where the cabinets differ
// most) nor any 10 ms is louder by a quarter of a dB.
TEST (PresetChangeWithTheCabinetLate, SoundsAsWithTheCabinetOnTime)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const PresetPair pair { "Sweet Clean", "Great Rock", true };
    const auto input = guitar (PresetChange::length);
    const int block = 256;
    const int start = blockStartAt (PresetChange::changeAt, block), end = start + samplesOf (0.6);
    for (const bool abSwitch : { true, false })
    {
        const Take take { pair.from, {}, { { PresetChange::changeAt, abSwitch ? "snapshot B" : std::string ("preset-spanning ") + pair.to } } };
        const std::string snapshotB = abSwitch ? pair.to : "";
        const auto onTime = play (take, input, snapshotB, { "normal", block });
        const auto lowOnTime = lowPart (onTime);
        for (const int late : { 2, 4, 5 })
        {
            Playing how { "normal", block };
            how.cabinetLateBlocks = late;
            const auto change = play (take, input, snapshotB, how);
            // Heard in full after the wait, the warm-up and the fade-in.
            const int heard = start + (late + 1) * block + samplesOf (AmpProcessor::voiceWarmUpSeconds + AmpProcessor::voiceFadeSeconds);
            double seconds = 0.0, lowSeconds = 0.0;
            const double worst = worstExcess (change, heard, end, window, [&] (int w, int n) { return levelDb (onTime, w, n); }, &seconds);
            const double low = worstExcess (lowPart (change), heard, end, 5 * window, [&] (int w, int n) { return levelDb (lowOnTime, w, n); }, &lowSeconds);
            const auto what = std::string (pair.from) + " -> " + pair.to + " by the " + (abSwitch ? "A/B switch" : "preset list") + ", its IR "
                              + std::to_string (late) + " blocks late";
            std::printf ("%-66s against the IR on time: worst 10 ms %+5.1f dB, below 60 Hz worst 50 ms %+5.1f dB (%3.0f ms after it is heard)\n",
                         what.c_str(), worst, low, lowSeconds * 1000.0);
            EXPECT_LE (worst, 0.25) << what;
            EXPECT_LE (low, 0.25) << what << ", below 60 Hz";
        }
    }
}

// On one channel the amp plays on through a load and takes the loaded
// controls at once: from a snapshot with the amp turned up and the output
// turned down to one with the preset as saved, the loud amp must not play
// through the louder output while its controls would glide back.
TEST (PresetChangeOnOneChannel, IsNeverLouderThanTheLouderSnapshotAlone)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const std::vector<std::pair<std::string, double>> loud { { "Channel-1-Gain", 11.0 }, { "Channel-1-Volume", 10.0 }, { "Output-Volume", -12.0 } };
    const double changeAt = 0.7;
    for (const bool guitarInput : { false, true })
    {
        const auto input = guitarInput ? guitar (1.3) : tone (1.3, 0.05f);
        const auto from = play ({ "Sweet Clean", loud, {} }, input);
        const auto to = play ({ "Sweet Clean", {}, {} }, input);
        const auto change = play ({ "Sweet Clean", loud, { { changeAt, "snapshot B" } } }, input, "Sweet Clean");
        expectNeverLouderThanEitherSide (std::string ("Sweet Clean turned up -> as saved") + (guitarInput ? " (guitar DI)" : " (tone)")
                                             + " by the A/B switch",
                                         change, from, to, changeAt);
    }
}

// A change that happens between two blocks (the A/B switch, a preset picked
// while no block runs) lets the output that was playing go over a few
// milliseconds before the new preset comes in.  What it plays meanwhile must
// not thump: with the guitar DI, at every block size, at moments spread
// through all its phrases (5.703 s is in a low note's swing), no 50 ms below
// 60 Hz over the 100 ms after a change (the release, the new preset's
// warm-up and fade-in) is louder than the louder preset alone by more than
// 3 dB.  Where both presets alone are quieter than -70 dBFS below 60 Hz (the
// guitar rests) that level is the reference: a low end that quiet is not
// heard.  Printed with the worst 50 ms below 60 Hz over 300 ms (later, the
// new preset's stages still settle from the state the old one left, the
// noise gate closing for one) and the worst 5 ms above 8 kHz, where a kink
// ticks.
struct PresetChangeBetweenBlocks : ::testing::TestWithParam<int>
{
    juce::ScopedJuceInitialiser_GUI juceInit;
};

TEST_P (PresetChangeBetweenBlocks, LetsTheOldOutputGoWithoutAThump)
{
    const int block = GetParam();
    const char* const a = "Metal Solo";
    const char* const b = "Clean Swag";
    std::vector<double> moments { 5.703 };
    for (double t = 0.9; t < 23.5; t += 1.43)
        moments.push_back (t);
    std::sort (moments.begin(), moments.end());
    const auto input = guitar (moments.back() + 0.6);
    const auto highPart = [] (const juce::AudioBuffer<float>& out)
    { return kxrender::measures::twiceThrough (out, juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 8000.0)); };

    const Playing how { "normal", block };
    const auto alone = [&] (const char* preset) { return play ({ preset, {}, {} }, input, {}, how); };
    const auto fromA = alone (a), fromB = alone (b);
    const auto lowA = lowPart (fromA), lowB = lowPart (fromB), highA = highPart (fromA), highB = highPart (fromB);

    Take take { a, {}, {} };
    for (size_t k = 0; k < moments.size(); ++k)
        take.events.push_back ({ moments[k], std::string ("preset ") + (k % 2 == 0 ? b : a) });
    const auto change = play (take, input, {}, how);
    const auto lowChange = lowPart (change), highChange = highPart (change);

    const auto louder = [] (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y, double floorDb)
    { return [&x, &y, floorDb] (int w, int n) { return std::max ({ floorDb, levelDb (x, w, n), levelDb (y, w, n) }); }; };
    for (size_t k = 0; k < moments.size(); ++k)
    {
        const int start = blockStartAt (moments[k], block);
        double lowSeconds = 0.0, laterSeconds = 0.0, highSeconds = 0.0;
        const double low = worstExcess (lowChange, start, start + samplesOf (0.1), 5 * window, louder (lowA, lowB, -70.0), &lowSeconds);
        const double later = worstExcess (lowChange, start, start + samplesOf (0.3), 5 * window, louder (lowA, lowB, -70.0), &laterSeconds);
        const double high = worstExcess (highChange, start, start + samplesOf (0.1), window / 2, louder (highA, highB, -100.0), &highSeconds);
        const auto what = std::string (k % 2 == 0 ? a : b) + " -> " + (k % 2 == 0 ? b : a) + " at " + juce::String (moments[k], 3).toStdString()
                          + " s in blocks of " + std::to_string (block);
        std::printf ("%-50s below 60 Hz worst 50 ms %+5.1f dB (%3.0f ms after; over 300 ms %+5.1f dB, %3.0f ms after), above 8 kHz worst 5 ms %+5.1f dB "
                     "against the louder preset alone\n",
                     what.c_str(), low, lowSeconds * 1000.0, later, laterSeconds * 1000.0, high);
        EXPECT_LE (low, 3.0) << what << ", " << lowSeconds * 1000.0 << " ms after the change";
    }
}

INSTANTIATE_TEST_SUITE_P (GuitarDI, PresetChangeBetweenBlocks, ::testing::Values (32, 64, 128, 256, 512, 1024),
                          [] (const ::testing::TestParamInfo<int>& info) { return "BlocksOf" + std::to_string (info.param); });

//==============================================================================
// A host or an automation that changes the channel and, in the same block,
// the gain and volume of the channel being left: only the new channel is heard
// with new values; the old one fades out as it was.
TEST (AmpChannelChange, WithTheOldChannelsGainAndVolumeInTheSameBlockIsNeverLouderThanEitherSide)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    struct Case
    {
        const char* preset;
        int from, to;
    };
    for (const auto& c : { Case { "Sweet Clean", 0, 1 }, Case { "Mega Metal", 2, 0 } })
    {
        const double changeAt = 0.7;
        const auto input = tone (1.3);
        const std::vector<std::pair<std::string, double>> noEffects { { "Delay-On", 0.0 }, { "Reverb-On", 0.0 } };
        auto toSetUp = noEffects;
        toSetUp.push_back ({ "Amp-Channel-Switch", (double) c.to });
        const auto old = "Channel-" + std::to_string (c.from + 1) + "-";

        const auto from = play ({ c.preset, noEffects, {} }, input);
        const auto to = play ({ c.preset, toSetUp, {} }, input);
        const auto change = play ({ c.preset,
                                    noEffects,
                                    { { changeAt, "set Amp-Channel-Switch " + std::to_string (c.to) },
                                      { changeAt, "set " + old + "Gain 11" },
                                      { changeAt, "set " + old + "Volume 10" } } },
                                  input);

        const int start = blockStartAt (changeAt);
        double worstSeconds = 0.0;
        const double worst = worstAgainstLouder (change, from, to, start, start + samplesOf (0.4), &worstSeconds);
        std::printf ("%-12s channel %d -> %d with channel %d at gain 11, volume 10: worst 10 ms %+5.1f dB against the louder side, %.0f ms after\n",
                     c.preset, c.from + 1, c.to + 1, c.from + 1, worst, worstSeconds * 1000.0);
        EXPECT_LE (worst, 1.0) << c.preset << " channel " << c.from + 1 << " -> " << c.to + 1;
    }
}

//==============================================================================
// Every switch of the amp flipped while a tone plays, through each of its
// positions and back: no click (step), no dropout, no thump below 60 Hz, and
// no more residual than a plain crossfade between the two steady sounds
// leaves (a switch that changes the sound much, such as M45, leaves some in
// any crossfade as short as this), or little in any case.
namespace
{
struct SwitchFigures
{
    double stepDb;          // largest sample step after the flip over the steady largest step
    double dropoutDb;       // quietest 10 ms after the flip against the quieter steady side
    double thumpDb;         // largest part below 60 Hz after the flip over the steady one
    double residualDb;      // worst 10 ms harmonic residual around the flip
    double crossfadeDb;     // the same of a plain crossfade between the two steady sides
};

float peakOf (const float* y, int from, int to)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max (peak, std::abs (y[i]));
    return peak;
}

/** Figures of a flip at sample `at` of channel 0; the steady sides are the
    200 ms before it and the 200 ms before `end`. */
SwitchFigures judgeFlip (const juce::AudioBuffer<float>& out, const float* low, int at, int end)
{
    const auto* y = out.getReadPointer (0);
    const int steadyLength = samplesOf (0.2), after = samplesOf (0.4);
    SwitchFigures f {};
    const float steadyStep = std::max (largestStep (y, at - steadyLength, at), largestStep (y, end - steadyLength, end));
    f.stepDb = 20.0 * std::log10 (largestStep (y, at - 1, at + after) / steadyStep);

    const double before = levelDb (out, at - steadyLength, steadyLength), settled = levelDb (out, end - steadyLength, steadyLength);
    double quietest = 300.0;
    for (int w = at; w + window <= at + after; w += window)
        quietest = std::min (quietest, levelDb (out, w, window));
    f.dropoutDb = quietest - std::min (before, settled);

    const float steadyLow = std::max (peakOf (low, at - steadyLength, at), peakOf (low, end - steadyLength, end));
    f.thumpDb = 20.0 * std::log10 (peakOf (low, at, at + after) / steadyLow);

    kxtest::HarmonicResidualSettings settings;
    settings.fundamentalHz = toneHz;
    const int first = at - samplesOf (0.05), length = after + samplesOf (0.05);
    f.residualDb = kxtest::measureHarmonicResidual (y + first, length, rate, settings).worstDb;

    // The plain crossfade: the last period before the flip repeated, faded
    // into the last period of the settled side repeated, over the voices'
    // crossfade after their warm-up.
    const int period = (int) std::lround (rate / toneHz);
    const int fadeStart = at + samplesOf (AmpProcessor::voiceWarmUpSeconds), fadeLength = samplesOf (AmpProcessor::voiceFadeSeconds);
    std::vector<float> crossfade ((size_t) length);
    for (int t = first; t < first + length; ++t)
    {
        const float a = y[t < at ? t : t - ((t - at) / period + 1) * period];
        const float b = y[t + (end - 1 - t) / period * period];
        const float g = juce::jlimit (0.0f, 1.0f, (float) (t - fadeStart) / (float) fadeLength);
        crossfade[(size_t) (t - first)] = a + g * (b - a);
    }
    f.crossfadeDb = kxtest::measureHarmonicResidual (crossfade.data(), length, rate, settings).worstDb;
    return f;
}

struct AmpSwitch
{
    const char* name;
    const char* preset; // playing the switch's channel
    const char* id;
    std::vector<double> positions; // the first one set before the tone, then one flip to each of the others
};

void PrintTo (const AmpSwitch& s, std::ostream* os) { *os << s.name; }

struct AmpSwitchFlip : ::testing::TestWithParam<AmpSwitch>
{
    juce::ScopedJuceInitialiser_GUI juceInit;
};
} // namespace

TEST_P (AmpSwitchFlip, SoundsNeitherClickNorDropoutNorThump)
{
    const auto& s = GetParam();
    constexpr double firstFlip = 0.6, between = 0.8;
    const auto flips = s.positions.size() - 1;
    std::vector<std::pair<double, std::string>> events;
    for (size_t k = 1; k < s.positions.size(); ++k)
        events.push_back ({ firstFlip + between * (double) (k - 1), "set " + std::string (s.id) + " " + std::to_string (s.positions[k]) });
    const auto out = play ({ s.preset, { { "Delay-On", 0.0 }, { "Reverb-On", 0.0 }, { s.id, s.positions[0] } }, events },
                           tone (firstFlip + between * (double) flips));
    const auto low = lowPart (out);
    for (size_t k = 0; k < flips; ++k)
    {
        const int at = blockStartAt (events[k].first);
        const int end = k + 1 < flips ? blockStartAt (events[k + 1].first) : out.getNumSamples();
        const auto f = judgeFlip (out, low.getReadPointer (0), at, end);
        const auto what = std::string (s.name) + ", " + std::to_string ((int) s.positions[k]) + " -> " + std::to_string ((int) s.positions[k + 1]);
        std::printf ("%-34s step %+5.1f dB, dropout %+5.1f dB, thump %+5.1f dB, residual %6.1f dB (plain crossfade %6.1f dB)\n", what.c_str(), f.stepDb,
                     f.dropoutDb, f.thumpDb, f.residualDb, f.crossfadeDb);
        EXPECT_LT (f.stepDb, 3.0) << what;
        EXPECT_GT (f.dropoutDb, -1.5) << what;
        EXPECT_LT (f.thumpDb, 3.0) << what;
        EXPECT_LT (f.residualDb, std::max (f.crossfadeDb + 3.0, -35.0)) << what;
    }
}

INSTANTIATE_TEST_SUITE_P (WhilePlaying, AmpSwitchFlip,
                          ::testing::Values (
                              // I, OFF, II, OFF, I: the bright filter comes back after OFF
                              AmpSwitch { "Channel 1 Bright", "Sweet Clean", "Channel-1-Bright-Switch", { 0, 1, 2, 1, 0 } },
                              AmpSwitch { "Channel 1 Lo-EQ", "Sweet Clean", "Channel-1-Lo-EQ-Switch", { 0, 1, 0 } },
                              AmpSwitch { "Channel 1 feed", "Sweet Clean", "Channel-1-Feed-Switch", { 0, 1, 0 } },
                              AmpSwitch { "Channel 1 tubes 6L6, EL34", "Sweet Clean", "Channel-1-Tube-Model", { 0, 1, 0 } },
                              AmpSwitch { "Channel 2 Bright", "Great Rock", "Channel-2-Bright-Switch", { 0, 2, 1, 0 } },
                              AmpSwitch { "Channel 2 M45", "Great Rock", "Channel-2-M45-Switch", { 0, 1, 0 } },
                              AmpSwitch { "Channel 2 feed", "Great Rock", "Channel-2-Feed-Switch", { 0, 1, 0 } },
                              AmpSwitch { "Channel 2 tubes 6L6, EL34", "Great Rock", "Channel-2-Tube-Model", { 0, 1, 0 } },
                              AmpSwitch { "Channel 3 Bright", "Mega Metal", "Channel-3-Bright-Switch", { 0, 2, 1, 0 } },
                              AmpSwitch { "Channel 3 M45", "Mega Metal", "Channel-3-M45-Switch", { 1, 0, 1 } },
                              AmpSwitch { "Channel 3 feed", "Mega Metal", "Channel-3-Feed-Switch", { 0, 1, 0 } },
                              AmpSwitch { "Channel 3 tubes 6L6, EL34", "Mega Metal", "Channel-3-Tube-Model", { 0, 1, 0 } }),
                          [] (const ::testing::TestParamInfo<AmpSwitch>& info) { return lettersAndDigits (info.param.name); });

//==============================================================================
// The first note after exact digital silence sounds as it does after a quiet
// noise floor, sample for sample from its onset: the amp waits for it at the
// state it idles at, not at the state it was built or last left in (nor
// where a loud note left it, were it to hold still before it came to rest).
namespace
{
/** -120 dBFS of white noise (RMS), the same every time. */
void addNoiseFloor (juce::AudioBuffer<float>& buffer, int from, int to)
{
    juce::Random random (40);
    const float peak = 1.0e-6f * std::sqrt (3.0f);
    for (int i = from; i < to; ++i)
        buffer.addSample (0, i, peak * (2.0f * random.nextFloat() - 1.0f));
}

struct NoteAfterSilence
{
    const char* name;
    const char* preset;
    std::function<juce::AudioBuffer<float>()> input; // silence, then the note
    double noteAt;                                   // seconds
    // When not empty: the preset plays with these values first, and half-way
    // through the silence the A/B switch brings the preset as it stands.
    std::vector<std::pair<std::string, double>> changedBeforeTheNote {};
};

void PrintTo (const NoteAfterSilence& n, std::ostream* os) { *os << n.name; }

struct FirstNote : ::testing::TestWithParam<NoteAfterSilence>
{
    juce::ScopedJuceInitialiser_GUI juceInit;
};

juce::AudioBuffer<float> silenceThen (const juce::AudioBuffer<float>& note, double silentSeconds)
{
    juce::AudioBuffer<float> buffer (1, samplesOf (silentSeconds) + note.getNumSamples());
    buffer.clear();
    buffer.copyFrom (0, samplesOf (silentSeconds), note, 0, 0, note.getNumSamples());
    return buffer;
}

} // namespace

TEST_P (FirstNote, AfterDigitalSilenceSoundsAsAfterANoiseFloor)
{
    const auto& c = GetParam();
    const auto silent = c.input();
    auto noisy = silent;
    addNoiseFloor (noisy, 0, samplesOf (c.noteAt));
    Take take { c.preset, {}, {} };
    std::string snapshotB;
    if (! c.changedBeforeTheNote.empty())
    {
        take = { c.preset, c.changedBeforeTheNote, { { c.noteAt / 2.0, "snapshot B" } } };
        snapshotB = c.preset;
    }
    const auto afterSilence = play (take, silent, snapshotB);
    const auto afterNoise = play (take, noisy, snapshotB);

    // What the note after silence has that the note after the floor has not,
    // 10 ms at a time from the onset, against the note's mean level over its
    // first 300 ms (a quiet moment of the guitar does not count for more).
    const int onset = samplesOf (c.noteAt), length = samplesOf (0.3);
    const auto energy = [&] (int from, int n, bool difference) {
        double sum = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = from; i < from + n; ++i)
            {
                const double y = difference ? (double) afterSilence.getSample (ch, i) - (double) afterNoise.getSample (ch, i)
                                            : (double) afterNoise.getSample (ch, i);
                sum += y * y;
            }
        }
        return sum;
    };
    const double noteWindow = energy (onset, length, false) * window / length;
    double worst = -300.0, worstSeconds = 0.0;
    for (int w = onset; w + window <= onset + length; w += window)
    {
        const double db = 10.0 * std::log10 (energy (w, window, true) / (noteWindow + 1.0e-30) + 1.0e-30);
        if (db > worst)
        {
            worst = db;
            worstSeconds = (w - onset) / rate;
        }
    }
    std::printf ("%-40s after silence differs from after a -120 dBFS floor by %+6.1f dB of the note at the most (10 ms, %.0f ms into it)\n", c.name,
                 worst, worstSeconds * 1000.0);
    EXPECT_LT (worst, -30.0) << c.name << ", " << worstSeconds * 1000.0 << " ms into the note";
}

INSTANTIATE_TEST_SUITE_P (
    Amp, FirstNote,
    ::testing::Values (NoteAfterSilence { "-40 dBFS note on Mega Metal", "Mega Metal", [] { return silenceThen (tone (0.4, 0.01f), 0.5); }, 0.5 },
                       NoteAfterSilence { "guitar DI after zeros on Great Rock", "Great Rock", [] { return silenceThen (guitar (0.5), 0.5); }, 0.5 },
                       NoteAfterSilence { "-40 dBFS note after a note on Mega Metal", "Mega Metal",
                                          []
                                          {
                                              auto first = silenceThen (tone (0.3, 0.3f), 0.0);
                                              auto both = silenceThen (tone (0.4, 0.01f), 1.3);
                                              both.copyFrom (0, 0, first, 0, 0, first.getNumSamples());
                                              return both;
                                          },
                                          1.3 },
                       NoteAfterSilence { "-40 dBFS note on Mega Metal after a snapshot turned it back down in the silence", "Mega Metal",
                                          [] { return silenceThen (tone (0.4, 0.01f), 0.5); }, 0.5,
                                          { { "Channel-3-Gain", 11.0 }, { "Channel-3-Volume", 10.0 }, { "Amp-Master", 10.0 } } }),
    [] (const ::testing::TestParamInfo<NoteAfterSilence>& info) { return lettersAndDigits (info.param.name); });
