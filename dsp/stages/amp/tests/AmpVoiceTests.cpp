// The amp stage's two voices: a switch of the selected channel goes through
// the second voice like a change of channel, the voice being left keeps the
// settings it plays with until it is faded out, and on silent input the stage
// holds still once at rest.  The models are taken out, so what comes out of a
// block of ones is the voices' own corrections and their crossfade.

#include "dsp/stages/amp/AmpProcessor.h"
#include "dsp/stages/amp/tests/AmpStageWithoutModels.h"

#include "dsp/stages/base/tests/StageTesting.h"

#include <gtest/gtest.h>

using namespace stagetest;
using namespace kx::amp;

namespace
{
constexpr double fs = 96000.0;
constexpr int blockSize = 256;

/** Channel 0 of n blocks of a constant through the stage. */
std::vector<float> run (AmpProcessor& stage, int blocks, float value = 1.0f)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (1, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), value, blockSize);
        processInBlocks (stage, buffer, blockSize);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}

float largestStep (const std::vector<float>& y)
{
    float step = 0.0f;
    for (size_t i = 1; i < y.size(); ++i)
        step = std::max (step, std::abs (y[i] - y[i - 1]));
    return step;
}

int blocksOf (double seconds) { return (int) std::ceil (seconds * fs / blockSize); }

struct AmpVoices : ::testing::Test
{
    void prepare (AmpProcessor& stage) { stage.prepare ({ fs, (juce::uint32) blockSize, 1 }); }

    MorvaneTree t;
};
} // namespace

// Every switch of the selected channel starts the second voice with the new
// setting; one of another channel starts nothing.
TEST_F (AmpVoices, EverySwitchOfTheSelectedChannelGoesThroughTheSecondVoice)
{
    struct Case
    {
        int channel;
        const char* id;
        float from, to;
        int modelIndex; // -1: the stage's own (Channel 1's bright filter)
        float modelValue;
    };
    const Case cases[] = {
        { 0, "Channel-1-Bright-Switch", 0.0f, 2.0f, -1, 0.0f },       { 0, "Channel-1-Lo-EQ-Switch", 0.0f, 1.0f, pCleanLoEq, 1.0f },
        { 0, "Channel-1-Feed-Switch", 0.0f, 1.0f, pFeedback, 1.0f },  { 0, "Channel-1-Tube-Model", 0.0f, 1.0f, pPowerTubes, 1.0f },
        { 1, "Channel-2-Bright-Switch", 0.0f, 2.0f, pDrive1Bright, 1.0f }, { 1, "Channel-2-M45-Switch", 0.0f, 1.0f, pDriveM45, 1.0f },
        { 1, "Channel-2-Feed-Switch", 1.0f, 0.0f, pFeedback, 0.0f },  { 1, "Channel-2-Tube-Model", 1.0f, 0.0f, pPowerTubes, 0.0f },
        { 2, "Channel-3-Bright-Switch", 1.0f, 0.0f, pDrive2Bright, 0.0f }, { 2, "Channel-3-M45-Switch", 1.0f, 0.0f, pDriveM45, 0.0f },
        { 2, "Channel-3-Feed-Switch", 0.0f, 1.0f, pFeedback, 1.0f },  { 2, "Channel-3-Tube-Model", 0.0f, 1.0f, pPowerTubes, 1.0f },
    };
    for (const auto& c : cases)
    {
        t.setLive ("Amp-Channel-Switch", (float) c.channel);
        t.setLive (c.id, c.from);
        AmpStageWithoutModels stage (t.tree);
        prepare (stage);
        run (stage, 2);
        ASSERT_FALSE (stage.isChangingVoice()) << c.id;

        t.setLive (c.id, c.to);
        run (stage, 1);
        EXPECT_TRUE (stage.isChangingVoice()) << c.id;
        if (c.modelIndex >= 0)
        {
            EXPECT_EQ (stage.getModel (0).getParameter (c.modelIndex).value, c.modelValue) << c.id;
        }
        run (stage, blocksOf (AmpProcessor::voiceWarmUpSeconds + AmpProcessor::voiceFadeSeconds) + 1);
        EXPECT_FALSE (stage.isChangingVoice()) << c.id;

        // The same switch of another channel is not heard: no change of voice.
        const auto other = juce::String ("Channel-") + juce::String ((c.channel + 1) % 3 + 1) + "-"
                           + juce::String (c.id).fromFirstOccurrenceOf ("-", false, false).fromFirstOccurrenceOf ("-", false, false);
        if (t.tree.getParameter (other) != nullptr)
        {
            t.setLive (other, t.live (other) > 0.5f ? 0.0f : 1.0f);
            run (stage, 1);
            EXPECT_FALSE (stage.isChangingVoice()) << other;
        }
    }
}

// A switch that changes a voice's corrections (feed and tube trims, Channel
// 1's bright trim): the old level holds while the new voice warms up, then the
// two crossfade in a straight line.  It used to jump.
TEST_F (AmpVoices, ASwitchCrossfadesItsCorrectionsInsteadOfJumping)
{
    struct Case
    {
        int channel;
        const char* id;
        float from, to;
    };
    for (const auto& c : { Case { 0, "Channel-1-Feed-Switch", 0.0f, 1.0f }, Case { 0, "Channel-1-Tube-Model", 0.0f, 1.0f },
                           Case { 0, "Channel-1-Bright-Switch", 0.0f, 2.0f }, Case { 2, "Channel-3-Tube-Model", 1.0f, 0.0f } })
    {
        t.setLive ("Amp-Channel-Switch", (float) c.channel);
        for (auto* gain : { "Channel-1-Gain", "Channel-2-Gain", "Channel-3-Gain" })
            t.setLive (gain, 11.0f);
        t.setLive (c.id, c.from);
        AmpStageWithoutModels stage (t.tree);
        prepare (stage);
        const float before = run (stage, 2).back();
        t.setLive (c.id, c.to);
        const auto change = run (stage, blocksOf (AmpProcessor::voiceWarmUpSeconds + AmpProcessor::voiceFadeSeconds) + 2);
        const float after = change.back();
        ASSERT_GT (std::abs (after - before), 0.05f * std::abs (before)) << c.id;

        const int warmUp = (int) std::lround (AmpProcessor::voiceWarmUpSeconds * fs);
        const float fadeStep = std::abs (after - before) / (float) (AmpProcessor::voiceFadeSeconds * fs);
        EXPECT_EQ (change[(size_t) warmUp - 1], before) << c.id << ": the voice being left, unchanged while the new one warms up";
        EXPECT_LT (largestStep (change), 1.01f * fadeStep + 1e-6f) << c.id;
    }
}

// A channel change that arrives with new values for the channel being left
// (a preset on another channel, or a host): the voice being left plays on
// with its own until it is faded out.
TEST_F (AmpVoices, TheVoiceBeingLeftKeepsItsSettingsUntilFadedOut)
{
    t.setLive ("Amp-Channel-Switch", 0.0f);
    t.setLive ("Channel-1-Gain", 11.0f); // no gain compensation
    t.setLive ("Channel-1-Feed-Switch", 1.0f);
    t.setLive ("Channel-1-Tube-Model", 0.0f);
    AmpStageWithoutModels stage (t.tree);
    prepare (stage);
    const float before = run (stage, 2).back();

    t.setLive ("Amp-Channel-Switch", 1.0f);
    t.setLive ("Channel-1-Gain", 1.0f);        // +7 dB of compensation, were it heard
    t.setLive ("Channel-1-Feed-Switch", 0.0f); // +1.5 dB
    t.setLive ("Channel-1-Tube-Model", 1.0f);  // -5.8 dB
    const auto change = run (stage, blocksOf (AmpProcessor::voiceWarmUpSeconds));
    const int warmUp = (int) std::lround (AmpProcessor::voiceWarmUpSeconds * fs);
    for (int i = 0; i < warmUp; ++i)
        ASSERT_EQ (change[(size_t) i], before) << "sample " << i;
}

// Silent input: nothing runs once the stage is at rest (as after prepare);
// after sound it runs on until its output has stayed below restLevel for
// restSeconds; a change while it holds wakes it until it is at rest again.
TEST_F (AmpVoices, HoldsStillOnSilenceOnceAtRest)
{
    t.setLive ("Amp-Channel-Switch", 2.0f);
    AmpStageWithoutModels stage (t.tree);
    prepare (stage);
    stage.inputSilent = true;
    run (stage, 4, 0.0f);
    EXPECT_TRUE (stage.isHolding());
    EXPECT_EQ (stage.modelCalls[0], 0);

    stage.inputSilent = false;
    run (stage, 1);
    EXPECT_FALSE (stage.isHolding());
    const int callsWithSound = stage.modelCalls[0];
    EXPECT_GT (callsWithSound, 0);

    // A tail just above restLevel keeps it running; exact silence for restSeconds lets it rest.
    stage.inputSilent = true;
    run (stage, blocksOf (2.0 * AmpProcessor::restSeconds), 10.0f * AmpProcessor::restLevel);
    EXPECT_FALSE (stage.isHolding());
    const int restBlocks = blocksOf (AmpProcessor::restSeconds);
    run (stage, restBlocks, 0.0f);
    EXPECT_FALSE (stage.isHolding());
    run (stage, 1, 0.0f);
    EXPECT_TRUE (stage.isHolding());

    // A control moved while it holds: it runs the glide, then rests again.
    const int callsBeforeChange = stage.modelCalls[0];
    t.setLive ("Channel-3-Gain", 2.0f);
    run (stage, 1, 0.0f);
    EXPECT_FALSE (stage.isHolding());
    EXPECT_GT (stage.modelCalls[0], callsBeforeChange);
    run (stage, blocksOf (ControlGlide::glideSeconds + AmpProcessor::restSeconds) + 1, 0.0f);
    EXPECT_TRUE (stage.isHolding());
}

// A jump of the input's level (the processor's input volume): while the input
// glides there, the voice heard plays on at the level it had and the new one
// at the new level, each with the glide divided out; once the input has
// arrived the two crossfade, never beyond either.  A load in the middle of
// it ends it, and the next switch changes voice as usual.
TEST_F (AmpVoices, AnInputJumpPlaysEachVoiceAtItsOwnLevel)
{
    constexpr double glideSeconds = 0.05;
    const int glide = (int) std::lround (glideSeconds * fs);
    for (const float ratio : { 8.0f, 0.125f })
    {
        t.setLive ("Amp-Channel-Switch", 1.0f);
        t.setLive ("Channel-2-Feed-Switch", 0.0f);
        AmpStageWithoutModels stage (t.tree);
        prepare (stage);
        const float before = run (stage, 2).back(), after = ratio * before;
        ASSERT_TRUE (stage.takeInputJump (ratio, glideSeconds));
        EXPECT_FALSE (stage.takeInputJump (ratio, glideSeconds)) << "a second jump while the first is taken";

        // The input as the processor glides it.
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> input (1.0f);
        input.reset (fs, glideSeconds);
        input.setTargetValue (ratio);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (1, blockSize);
        for (int b = 0; b < blocksOf (glideSeconds + AmpProcessor::inputJumpFadeSeconds) + 1; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (0, i, input.getNextValue());
            processInBlocks (stage, buffer, blockSize);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        for (int i = 0; i < glide; ++i)
            ASSERT_NEAR (out[(size_t) i], before, 1.0e-4f * before) << ratio << ", sample " << i << ": the voice heard, at its own level";
        for (size_t i = (size_t) glide; i < out.size(); ++i)
        {
            ASSERT_LE (ratio > 1.0f ? out[i - 1] : out[i], (ratio > 1.0f ? out[i] : out[i - 1]) * (1.0f + 1.0e-4f)) << ratio << ", sample " << i;
            ASSERT_LE (out[i], std::max (before, after) * (1.0f + 1.0e-4f)) << ratio << ", sample " << i;
        }
        EXPECT_NEAR (out.back(), after, 1.0e-4f * after) << ratio;
        EXPECT_FALSE (stage.isTakingInputJump()) << ratio;

        ASSERT_TRUE (stage.takeInputJump (1.0f / ratio, glideSeconds));
        run (stage, 1, after);
        stage.takeValuesAtOnce();
        EXPECT_FALSE (stage.isTakingInputJump()) << ratio;
        t.setLive ("Channel-2-Feed-Switch", 1.0f);
        run (stage, blocksOf (AmpProcessor::voiceWarmUpSeconds + AmpProcessor::voiceFadeSeconds) + 1, before);
        EXPECT_FALSE (stage.isChangingVoice()) << ratio << ": the switch after a load that ended a jump";
    }
}
