// Every stage of the registry, in every position of each of its switches, mono
// and stereo: a signal comes out audible and finite, the same input gives the
// same output after every reset, and processing neither allocates nor locks,
// after prepare, after a reset and after a switch moved while the stage runs.
// A stage added to the table is covered by the same walk.

#include "tools/stage_render/StageRegistry.h"

#include "processor/parameters/MorvaneParameters.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/ParameterTreeProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using kxrender::StageUnderTest;

constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 256;
constexpr int numBlocks = 24;

/** One position of one switch; `apply` sets it on a fresh tree and stage. */
struct Position
{
    std::string what;
    std::function<void (kxtest::ParameterTreeProcessor&, StageUnderTest&)> apply;
};

/** The default setting, then each switch of the stage in each of its
    positions: the bool and choice parameters under its prefixes and the
    switches it has outside the tree. */
std::vector<Position> positionsOf (const kxrender::StageEntry& entry)
{
    std::vector<Position> positions { { "defaults", [] (auto&, auto&) {} } };

    kxtest::ParameterTreeProcessor tree { MorvaneParameters::createParameterLayout() };
    for (auto* p : tree.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        const auto id = ranged->getParameterID();
        bool listed = false;
        for (const auto& prefix : entry.parameterPrefixes)
            listed = listed || id.startsWith (prefix);
        int count = 0;
        if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
            count = 2;
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
            count = choice->choices.size();
        if (! listed || count == 0)
            continue;
        for (int k = 0; k < count; ++k)
            positions.push_back ({ (id + "=" + juce::String (k)).toStdString(),
                                   [id, k] (kxtest::ParameterTreeProcessor& t, StageUnderTest&) { t.setPlain (id, (float) k); } });
    }

    const auto stage = entry.make (tree.parameters);
    for (const auto& s : stage->ownSwitches())
        for (int k = 0; k < s.positions; ++k)
            positions.push_back ({ s.name + "=" + std::to_string (k),
                                   [name = s.name, k] (kxtest::ParameterTreeProcessor&, StageUnderTest& st)
                                   {
                                       for (const auto& own : st.ownSwitches())
                                           if (own.name == name)
                                               own.set (k);
                                   } });
    return positions;
}

/** A chord at guitar level, a different one on the second channel. */
juce::AudioBuffer<float> input (int numChannels, int numSamples, double rate)
{
    juce::AudioBuffer<float> x (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = (double) i / rate;
            const double root = ch == 0 ? 110.0 : 146.83;
            double v = 0.0;
            for (const double harmonic : { 1.0, 1.5, 2.0, 3.0 })
                v += 0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * root * harmonic * t);
            x.setSample (ch, i, (float) v);
        }
    return x;
}

/** What the blocks of a render allocated and locked. */
struct RealTimeCount
{
    long allocations = 0, locks = 0;
};

void expectRealTimeSafe (const RealTimeCount& count, const char* when)
{
    EXPECT_EQ (count.allocations, 0) << "allocations in process " << when;
    EXPECT_EQ (count.locks, 0) << "locks in process " << when;
}

/** Runs the whole signal through the stage block by block, the stage's other
    threads doing their work between the blocks; counts what the blocks
    allocated and locked. */
juce::AudioBuffer<float> render (StageUnderTest& stage, const juce::AudioBuffer<float>& x, int blockSize, RealTimeCount& count)
{
    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> y (x);
    juce::dsp::AudioBlock<float> whole (y);
    count = {};
    for (int start = 0; start < y.getNumSamples(); start += blockSize)
    {
        {
            const kxtest::AllocationProbe probe;
            stage.process (whole.getSubBlock ((size_t) start, (size_t) juce::jmin (blockSize, y.getNumSamples() - start)));
            count.allocations += probe.allocations();
            count.locks += probe.locks();
        }
        stage.betweenBlocks();
    }
    return y;
}

/** Every sample finite, and the second half of each channel audible. */
void expectAudibleAndFinite (const juce::AudioBuffer<float>& y)
{
    for (int ch = 0; ch < y.getNumChannels(); ++ch)
    {
        const auto* samples = y.getReadPointer (ch);
        bool finite = true;
        for (int i = 0; i < y.getNumSamples(); ++i)
            finite = finite && std::isfinite (samples[i]);
        EXPECT_TRUE (finite) << "channel " << ch;
        EXPECT_GT (y.getRMSLevel (ch, y.getNumSamples() / 2, y.getNumSamples() / 2), 1e-4f) << "channel " << ch << " is silent";
    }
}

void setDefaults (kxtest::ParameterTreeProcessor& tree)
{
    for (auto* p : tree.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue());
}

struct QuietLog : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

class EveryStage : public ::testing::TestWithParam<size_t>
{
protected:
    EveryStage() { juce::Logger::setCurrentLogger (&quiet); }
    ~EveryStage() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    QuietLog quiet;
};

TEST_P (EveryStage, IsAudibleFiniteRepeatableAndRealTimeSafeInEverySwitchPosition)
{
    const auto& entry = kxrender::stages()[GetParam()];
    ASSERT_TRUE (entry.make != nullptr) << entry.name << " has no in-memory form";
    const double rate = deviceRate * entry.rateFactor;
    const int blockSize = deviceBlock * entry.rateFactor;

    // One stage, prepared again for every case as the processor prepares it
    // again when the device changes (the cabinet decodes its grids only once).
    kxtest::ParameterTreeProcessor tree { MorvaneParameters::createParameterLayout() };
    auto stage = entry.make (tree.parameters);
    for (const auto& position : positionsOf (entry))
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (std::string (entry.name) + ", " + position.what + ", " + (channels == 1 ? "mono" : "stereo"));
            setDefaults (tree);
            position.apply (tree, *stage);
            stage->prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });

            const auto x = input (channels, numBlocks * blockSize, rate);
            RealTimeCount count;
            const auto first = render (*stage, x, blockSize, count);
            expectRealTimeSafe (count, "after prepare");
            expectAudibleAndFinite (first);

            // Each run after a reset is the same.  (The first run after prepare
            // may differ: gains glide from where the stage was built.)
            stage->reset();
            const auto again = render (*stage, x, blockSize, count);
            expectRealTimeSafe (count, "after reset");
            stage->reset();
            const auto third = render (*stage, x, blockSize, count);
            expectRealTimeSafe (count, "after another reset");
            float largestDifference = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < x.getNumSamples(); ++i)
                    largestDifference = juce::jmax (largestDifference, std::abs (again.getSample (ch, i) - third.getSample (ch, i)));
            EXPECT_LT (largestDifference, 1.0e-6f) << "the same input after a reset gives another output";
        }
}

// The same switches moved while the stage runs, as a player or a preset
// moves them between two blocks: from the default setting into each
// position in turn, the stage keeps sounding, finite, and its blocks
// neither allocate nor lock.
TEST_P (EveryStage, KeepsSoundingAndRealTimeSafeWhileItsSwitchesMove)
{
    const auto& entry = kxrender::stages()[GetParam()];
    ASSERT_TRUE (entry.make != nullptr) << entry.name << " has no in-memory form";
    const double rate = deviceRate * entry.rateFactor;
    const int blockSize = deviceBlock * entry.rateFactor;
    constexpr int blocksPerPosition = 8;

    kxtest::ParameterTreeProcessor tree { MorvaneParameters::createParameterLayout() };
    const auto positions = positionsOf (entry);
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (std::string (entry.name) + ", " + (channels == 1 ? "mono" : "stereo"));
        setDefaults (tree);
        auto stage = entry.make (tree.parameters);
        stage->prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });
        const auto x = input (channels, blocksPerPosition * blockSize, rate);
        RealTimeCount count;
        render (*stage, x, blockSize, count);

        for (const auto& position : positions)
        {
            SCOPED_TRACE ("moved to " + position.what);
            setDefaults (tree);
            position.apply (tree, *stage);
            const auto y = render (*stage, x, blockSize, count);
            expectRealTimeSafe (count, "after the switch moved");
            expectAudibleAndFinite (y);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Registry, EveryStage, ::testing::Range ((size_t) 0, kxrender::stages().size()),
                          [] (const ::testing::TestParamInfo<size_t>& info) { return std::string (kxrender::stages()[info.param].name); });

TEST (StageRegistry, RefusesAnUnknownParameterAndNamesEveryStageOnce)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    kxtest::ParameterTreeProcessor tree { MorvaneParameters::createParameterLayout() };
    EXPECT_FALSE (kxrender::applySetting (tree, "No-Such-Parameter=1").empty());
    EXPECT_TRUE (kxrender::applySetting (tree, "OVD1-Drive=3").empty());

    std::set<std::string> names;
    for (const auto& entry : kxrender::stages())
        EXPECT_TRUE (names.insert (entry.name).second) << entry.name;
    EXPECT_GE (names.size(), 10u);
}
} // namespace
