/*
 * Checks the parameter records, their conversions and the output gain ramp on a small tree of
 * three parameters. The stage tests write a live value into the tree's atomic, run prepare or a
 * short block, and read from RecordingStage what was handed on and in what order. The ramp tests
 * need no stage, as the function is static; they read the gains off blocks of ones.
 */
#include "dsp/stages/base/ParameterConnectedProcessor.h"

#include "tests/support/ParameterTreeProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A small tree: a plain range, a skewed one and a symmetric skewed one.
juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "Plain", 1 }, "Plain", juce::NormalisableRange<float> (0.0f, 10.0f, 0.1f), 5.0f));
    // The interval of 0 means no snapping. The skew is an exponent on the proportion, so the
    // default 25 normalises to 0.25^0.5 = 0.5.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "Skewed", 1 }, "Skewed", juce::NormalisableRange<float> (0.0f, 100.0f, 0.0f, 0.5f), 25.0f));
    // Here the skew acts on the distance from the centre and the sign is kept: 0 stays at 0.5, and
    // -5 would give (1 - 0.5^2) / 2 = 0.375.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "Symmetric", 1 }, "Symmetric", juce::NormalisableRange<float> (-10.0f, 10.0f, 0.0f, 2.0f, true), 0.0f));
    return layout;
}

// A stage that records what it hands to its "DSP".
class RecordingStage : public ParameterConnectedProcessor
{
public:
    // Connecting in the constructor body is late enough for the records to exist, and the virtual
    // call reaches this class's own override.
    explicit RecordingStage (juce::AudioProcessorValueTreeState& s) : ParameterConnectedProcessor (s) { connectParameters(); }

    void prepare (const juce::dsp::ProcessSpec&) override { pushAllParameters(); }
    // The audio is not touched; a block only serves to trigger the update.
    void process (const juce::dsp::ProcessContextReplacing<float>&) override { updateChangedParameters(); }
    void reset() override {}

    void connectParameters() override
    {
        connect (plain, "Plain");
        connect (skewed, "Skewed");
        connect (symmetric, "Symmetric");
    }

    void pushAllParameters() override
    {
        // The order of this list fixes the order of the entries in handed, and the tests index
        // them by it: plain, skewed, symmetric.
        for (auto* p : { &plain, &skewed, &symmetric })
            handed.push_back ({ p->parameterID, readNormalised (*p) });
    }

    void updateChangedParameters() override
    {
        // refreshIfChanged has to run first, because cachedNormalised converts whatever the cache
        // holds.
        for (auto* p : { &plain, &skewed, &symmetric })
            if (refreshIfChanged (*p))
                handed.push_back ({ p->parameterID, cachedNormalised (*p) });
    }

    using ParameterConnectedProcessor::cachedInRange;

    ConnectedParameter plain, skewed, symmetric;
    // Parameter ID and normalised value of each hand-over, oldest first. It grows until a test
    // clears it.
    std::vector<std::pair<juce::String, float>> handed;
};

struct StageFixture : ::testing::Test
{
    // Stores into the atomic the stage reads, past the parameter object, so nothing limits the
    // value. That is how a NaN or a value outside the range gets in.
    void setLive (const juce::String& id, float value) { processor.parameters.getRawParameterValue (id)->store (value); }

    void processBlock()
    {
        juce::AudioBuffer<float> buffer (1, 8);
        juce::dsp::AudioBlock<float> block (buffer);
        stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    // The order of these three members matters: JUCE is initialised first, then the tree is built,
    // then the stage that keeps a reference to it. They are destroyed in reverse.
    juce::ScopedJuceInitialiser_GUI juce;
    kxtest::ParameterTreeProcessor processor { makeLayout() };
    RecordingStage stage { processor.parameters };
};
} // namespace

TEST_F (StageFixture, ConnectCachesTheLiveValuesAndHandsNothingOn)
{
    // Only the constructor has run so far, so these are the defaults of the layout, copied by
    // connect.
    EXPECT_FLOAT_EQ (stage.plain.cachedValue, 5.0f);
    EXPECT_FLOAT_EQ (stage.skewed.cachedValue, 25.0f);
    EXPECT_EQ (stage.plain.parameterID, "Plain");
    EXPECT_TRUE (stage.handed.empty());
}

// The range comes from the parameter connected, not from a look-up by ID on
// every conversion (which the audio thread would pay for every gliding control).
TEST_F (StageFixture, ConversionsUseTheParameterConnectedWithoutLookingItUpAgain)
{
    EXPECT_EQ (stage.plain.rangedParameter, processor.parameters.getParameter ("Plain"));
    // The two ranges give different results, so a look-up by the changed ID would show: 2.5 is
    // 0.25 of Plain's range but about 0.158 by Skewed's, and 12 is cut to 10 by Plain's range but
    // would pass Skewed's.
    stage.plain.parameterID = "Skewed"; // the ID is not read again
    setLive ("Plain", 2.5f);
    processBlock();
    ASSERT_EQ (stage.handed.size(), 1u);
    EXPECT_FLOAT_EQ (stage.handed[0].second, 0.25f);
    stage.plain.cachedValue = 12.0f;
    EXPECT_EQ (stage.cachedInRange (stage.plain), 10.0f);
}

TEST_F (StageFixture, PrepareNormalisesEveryValueByItsOwnRangeEachTime)
{
    setLive ("Symmetric", 5.0f); // d = 0.5 -> (1 + 0.5^2) / 2
    // Nothing changes between the two rounds, yet the second must hand on all three values again:
    // prepare does not ask whether a value changed.
    for (int round = 0; round < 2; ++round)
    {
        stage.handed.clear();
        stage.prepare ({ 48000.0, 64, 1 });
        ASSERT_EQ (stage.handed.size(), 3u);
        EXPECT_FLOAT_EQ (stage.handed[0].second, 0.5f);
        EXPECT_FLOAT_EQ (stage.handed[1].second, 0.5f); // (25 / 100)^0.5
        EXPECT_FLOAT_EQ (stage.handed[2].second, 0.625f);
    }
}

TEST_F (StageFixture, OnlyValuesThatDifferAtTheStartOfABlockAreForwarded)
{
    // connect has already cached the live values, so the first block finds no difference.
    processBlock();
    EXPECT_TRUE (stage.handed.empty());

    setLive ("Plain", 7.0f);
    setLive ("Plain", 2.0f); // several changes between blocks reach the DSP once
    setLive ("Skewed", 30.0f);
    setLive ("Skewed", 25.0f); // back to the cached value: not forwarded
    processBlock();
    ASSERT_EQ (stage.handed.size(), 1u);
    EXPECT_EQ (stage.handed[0].first, "Plain");
    EXPECT_FLOAT_EQ (stage.handed[0].second, 0.2f);

    // The block above cached the 2.0 it forwarded, so with no new change the next one hands on
    // nothing.
    stage.handed.clear();
    processBlock();
    EXPECT_TRUE (stage.handed.empty());
}

TEST_F (StageFixture, ANaNLiveValueIsForwardedEveryBlockAsTheBottomOfTheRange)
{
    // Once the NaN is cached, the live NaN still compares unequal to it, so refreshIfChanged
    // returns true in each block.
    setLive ("Plain", std::numeric_limits<float>::quiet_NaN());
    for (int block = 0; block < 3; ++block)
    {
        stage.handed.clear();
        processBlock();
        ASSERT_EQ (stage.handed.size(), 1u);
        EXPECT_EQ (stage.handed[0].second, 0.0f);
    }
}

TEST_F (StageFixture, ValuesOutsideTheRangeNormaliseToItsEnds)
{
    // Unlimited, 12 on a range of 0 to 10 would come out as 1.2. Symmetric keeps its value, hence
    // two entries and not three.
    setLive ("Plain", 12.0f);
    setLive ("Skewed", -5.0f);
    processBlock();
    ASSERT_EQ (stage.handed.size(), 2u);
    EXPECT_EQ (stage.handed[0].second, 1.0f);
    EXPECT_EQ (stage.handed[1].second, 0.0f);
}

TEST_F (StageFixture, PlainValuesAreLimitedToTheRangeAndANaNIsItsBottom)
{
    // The cache is set directly and no block runs. 7.3 must come back exactly, since a value in
    // range is neither converted nor snapped.
    for (auto [cached, expected] : { std::pair { 7.3f, 7.3f }, { 12.0f, 10.0f }, { -3.0f, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f } })
    {
        stage.plain.cachedValue = cached;
        EXPECT_EQ (stage.cachedInRange (stage.plain), expected) << cached;
    }
}

namespace
{
struct RampCase
{
    float previousDb, newDb;
    std::vector<float> expectedGains; // per sample, for a block of ones
};

// Because the input is all ones, the samples returned are the gains themselves. previousDb is
// overwritten with newDb by the call.
std::vector<float> rampOnOnes (int channels, int samples, float& previousDb, float newDb, int channelToRead)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, samples);
    juce::dsp::AudioBlock<float> block (buffer);
    ParameterConnectedProcessor::applyOutputGainRamp (block, previousDb, newDb);
    return { buffer.getReadPointer (channelToRead), buffer.getReadPointer (channelToRead) + samples };
}
} // namespace

TEST (OutputGainRamp, MovesLinearlyFromTheOldToTheNewTrim)
{
    // About 0.501, worked out with the same formula as trimToGain.
    const float halfGain = std::pow (10.0f, 0.05f * -6.0f);
    // With four samples a full swing between silence and unity moves by 0.25 a sample. The trims
    // of -120 and -100 dB differ but both give a gain of 0, so that case is a plain multiplication
    // by zero.
    const std::vector<RampCase> cases {
        { -100.0f, 0.0f, { 0.0f, 0.25f, 0.5f, 0.75f } },               // from silence, last sample 1 - 1/n
        { -120.0f, -100.0f, { 0.0f, 0.0f, 0.0f, 0.0f } },              // both silent
        { -6.0f, -6.0f, { halfGain, halfGain, halfGain, halfGain } },  // constant non-unity gain
        { 0.0f, -100.0f, { 1.0f, 0.75f, 0.5f, 0.25f } },               // to silence
    };
    for (const auto& c : cases)
    {
        for (int channel = 0; channel < 2; ++channel) // both channels get the same ramp
        {
            // A fresh copy for each run: the call stores the new trim in it, and a second run
            // starting from that would have no ramp left.
            auto previous = c.previousDb;
            const auto gains = rampOnOnes (2, 4, previous, c.newDb, channel);
            EXPECT_EQ (previous, c.newDb);
            for (size_t i = 0; i < gains.size(); ++i)
                EXPECT_NEAR (gains[i], c.expectedGains[i], 1e-7f) << c.previousDb << " -> " << c.newDb << " sample " << i;
        }
    }
}

TEST (OutputGainRamp, UnityLeavesTheBlockBitExactAndAnEmptyBlockOnlyStoresTheTrim)
{
    juce::AudioBuffer<float> buffer (1, 3);
    const float samples[] { 0.1234567f, -0.7654321f, 1e-30f };
    buffer.copyFrom (0, 0, samples, 3);
    float previous = 0.0f;
    // Both trims give a gain of exactly 1, so the function returns before any multiplication and
    // the samples can be compared without a tolerance.
    ParameterConnectedProcessor::applyOutputGainRamp (juce::dsp::AudioBlock<float> (buffer), previous, 0.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (buffer.getSample (0, i), samples[i]);

    // Two channels without samples. The trims differ so that the store can be seen, and the
    // function must return before dividing by the sample count.
    juce::AudioBuffer<float> empty (2, 0);
    previous = -100.0f;
    ParameterConnectedProcessor::applyOutputGainRamp (juce::dsp::AudioBlock<float> (empty), previous, 3.0f);
    EXPECT_EQ (previous, 3.0f);
}
