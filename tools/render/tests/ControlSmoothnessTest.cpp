// Every continuous control turned across its range at the editor's pace (30
// values a second over 2 s) while a 220 Hz sine plays through the whole
// processor: no click, judged by the worst 10 ms harmonic residual.
//
// The mix of the delay is left out: the echoes' own movement leaves more than
// -40 dB of residual even while the mix stands still, so the measure cannot
// judge a turn of it.
//
// One processor per preset renders its controls one after another (each
// returned to the preset's value and left to settle before the next), at
// normal quality, so the whole table stays a few seconds of work per preset.

#include "tests/support/analysis/HarmonicResidual.h"
#include "tools/render/Performance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0, sweepSeconds = 2.0, tailSeconds = 0.25, settleSeconds = 0.8;

struct Sweep
{
    std::string id;
    double from, to;
    double worstAllowedDb = -40.0;
};

struct PresetControls
{
    const char* preset;
    std::vector<std::pair<const char*, double>> setUp; // switches the controls need
    std::vector<Sweep> sweeps;
};

void PrintTo (const PresetControls& p, std::ostream* os) { *os << p.preset; }

// The continuous controls of one amp channel.  Gains and levels are turned
// from 2 to 9, volumes and the master from 3 to 8: towards the ends their
// laws rise out of near silence or bend steeply, and there a turn at this
// pace changes the level by decibels within 10 ms, which no measure of a
// steady waveform tells from a click.
std::vector<Sweep> ampChannel (int channel)
{
    const auto id = [channel] (const char* name) { return "Channel-" + std::to_string (channel) + "-" + name; };
    std::vector<Sweep> sweeps { { id ("Gain"), 2.0, 9.0 }, { id ("Volume"), 3.0, 8.0 } };
    for (const auto* name : { "Bass", "Middle", "Treble", "Presence", "Depth" })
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
          joined (ampChannel (1),
                  { { "Input-Volume", -24.0, 12.0 },
                    { "Output-Volume", -12.0, 6.0 },
                    { "Amp-Master", 3.0, 8.0 },
                    { "EQ-31-Hz", -10.0, 10.0 },
                    { "EQ-63-Hz", -10.0, 10.0 },
                    { "EQ-125-Hz", -10.0, 10.0 },
                    { "EQ-250-Hz", -10.0, 10.0 },
                    { "EQ-500-Hz", -10.0, 10.0 },
                    { "EQ-1kHz", -10.0, 10.0 },
                    { "EQ-2kHz", -10.0, 10.0 },
                    { "EQ-4kHz", -10.0, 10.0 },
                    { "EQ-8kHz", -10.0, 10.0 },
                    { "EQ-16kHz", -10.0, 10.0 },
                    { "ZOLT-Amount", 0.0, 150.0 },
                    { "Reverb-Size", 1.0, 10.0 },
                    // The pre-delay moves in steps of 1 ms, each gliding: the
                    // reverb's input bends in pitch while it moves.
                    { "Reverb-Pre-Delay", 0.0, 65.0, -30.0 },
                    { "Reverb-Mix", 0.0, 100.0 } }) },
        { "Great Rock", { { "Delay-On", 1.0 } }, joined (ampChannel (2), { { "Delay-Feedback", 0.0, 100.0 } }) },
        { "Mega Metal",
          { { "OVD1-On", 1.0 } },
          joined (ampChannel (3), { { "Amp-Master", 3.0, 8.0 }, { "OVD1-Level", 2.0, 9.0 }, { "OVD1-Drive", 1.0, 11.0 }, { "OVD1-Tone", 0.0, 10.0 } }) },
        { "Sore Clean",
          { { "Saffrel-Sky-On", 1.0 } },
          { { "Saffrel-Sky-Level", 2.0, 9.0 }, { "Saffrel-Sky-Drive", 1.0, 11.0 }, { "Saffrel-Sky-White", 0.0, 10.0 }, { "Saffrel-Sky-Blue", 0.0, 10.0 } } },
    };
    return presets;
}

struct ControlSmoothness : ::testing::TestWithParam<PresetControls>
{
    juce::ScopedJuceInitialiser_GUI juceInit;
};
} // namespace

TEST_P (ControlSmoothness, EveryControlTurnsWithoutAClick)
{
    const auto& group = GetParam();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    MorvaneAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_TRUE (kxrender::setUpChannels (processor, false));
    ASSERT_TRUE (kxrender::loadPresetByName (processor, group.preset));
    for (const auto& [id, value] : group.setUp)
        ASSERT_TRUE (kxrender::setParameter (processor, id, value)) << id;

    // Each control: put at one end and left to settle, turned to the other
    // end, then put back to the preset's value and left to settle again.
    std::vector<kxrender::Event> events;
    std::vector<double> starts;
    double t = settleSeconds;
    const auto add = [&events] (double seconds, const std::string& action)
    {
        kxrender::Event e;
        std::string error;
        EXPECT_TRUE (kxrender::parseEvent (seconds, action, e, error)) << error;
        events.push_back (e);
    };
    for (const auto& sweep : group.sweeps)
    {
        const auto* value = processor.parameters.getRawParameterValue (sweep.id);
        ASSERT_NE (value, nullptr) << sweep.id;
        const auto from = std::to_string (sweep.from), to = std::to_string (sweep.to);
        add (t, "set " + sweep.id + " " + from);
        t += settleSeconds;
        add (t, "step " + sweep.id + " " + from + " " + to + " " + std::to_string (sweepSeconds));
        starts.push_back (t);
        t += sweepSeconds + tailSeconds;
        add (t, "set " + sweep.id + " " + std::to_string (value->load()));
        t += settleSeconds;
    }

    kxrender::prepareForRender (processor, "normal", rate, 256);
    kxrender::EventPlayer player (processor, events);
    std::string error;
    ASSERT_TRUE (player.check (error)) << error;

    juce::AudioBuffer<float> sine (1, (int) (t * rate));
    for (int i = 0; i < sine.getNumSamples(); ++i)
        sine.setSample (0, i, (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate)));
    const auto output = kxrender::renderPerformance (processor, sine, {}, &player);

    for (size_t s = 0; s < group.sweeps.size(); ++s)
    {
        const int first = (int) (starts[s] * rate);
        const int length = (int) ((sweepSeconds + tailSeconds) * rate);
        const auto residual = kxtest::measureHarmonicResidual (output.getReadPointer (0) + first, length, rate);
        ASSERT_FALSE (residual.windowDb.empty());
        EXPECT_LE (residual.worstDb, group.sweeps[s].worstAllowedDb) << group.preset << ", " << group.sweeps[s].id << " from " << group.sweeps[s].from
                                                     << " to " << group.sweeps[s].to << ": worst at " << residual.worstSeconds << " s";
        std::printf ("%-14s %-20s worst 10 ms residual %6.1f dB at %.2f s\n", group.preset, group.sweeps[s].id.c_str(), residual.worstDb, residual.worstSeconds);
    }
}

INSTANTIATE_TEST_SUITE_P (Presets, ControlSmoothness, ::testing::ValuesIn (table()),
                          [] (const ::testing::TestParamInfo<PresetControls>& info) {
                              std::string name;
                              for (const char c : std::string (info.param.preset))
                                  if (std::isalnum ((unsigned char) c))
                                      name += c;
                              return name;
                          });
