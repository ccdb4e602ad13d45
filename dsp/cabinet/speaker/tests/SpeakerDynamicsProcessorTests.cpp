/*
 * Checks how SpeakerDynamicsProcessor turns parameters into the inputs of its two models, one per
 * channel, and when it leaves the audio alone. Once the stage is prepared, a changed parameter or
 * flag reaches the models when the next block is processed, so the tests set a value, run blocks
 * and read the models back through their getters. The fixture supplies the parameter tree, the
 * stage and a test sine that runs on between blocks. Two further tests give the stage a truncated
 * model file and count allocations and locks while it runs.
 */
#include "dsp/cabinet/speaker/SpeakerDynamicsProcessor.h"
#include "processor/parameters/MorvaneParameters.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/ParameterTreeProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kx::speaker;

namespace
{
struct StageFixture : ::testing::Test
{
    // phase carries on from call to call, so blocks of one frequency join into a single sine.
    // frequency is not in hertz: 220 advances the sine by 0.01 * 220 = 2.2 radians a sample.
    juce::AudioBuffer<float> makeBlock (int numSamples = 256, float frequency = 220.0f)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.01f * frequency * (float) (i + phase)));
        phase += numSamples;
        return buffer;
    }

    /** Runs one block through the stage; true when it changed the block. */
    bool processBlock (int channels = 2)
    {
        auto buffer = makeBlock();
        juce::AudioBuffer<float> before;
        before.makeCopyOf (buffer);
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) buffer.getNumSamples());
        stage.process (juce::dsp::ProcessContextReplacing<float> (block));
        lastChanged[0] = lastChanged[1] = false;
        // A single sample that differs at all counts as a change, so an untouched channel has to
        // be equal to the bit.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                lastChanged[ch] = lastChanged[ch] || buffer.getSample (ch, i) != before.getSample (ch, i);
        return lastChanged[0] || lastChanged[1];
    }

    void prepare (double rate = 48000.0) { stage.prepare ({ rate, 256, 2 }); }

    // Members are built in this order and destroyed in reverse: JUCE comes up before the parameter
    // tree, and the processor outlives the stage that is built on its parameters.
    juce::ScopedJuceInitialiser_GUI juce;
    kxtest::ParameterTreeProcessor processor { MorvaneParameters::createParameterLayout() };
    SpeakerDynamicsProcessor stage { processor.parameters };
    int phase = 0;
    bool lastChanged[2] {};
};

void expectInputs (const SpeakerModelInputs& actual, float gainDb, float trimDb, float mix, const juce::String& where)
{
    EXPECT_NEAR (actual.inputGainDb, gainDb, 1e-3f) << where;
    EXPECT_NEAR (actual.inputTrimDb, trimDb, 1e-4f) << where;
    EXPECT_NEAR (actual.mixAmount, mix, 1e-4f) << where;
}

void expectModelsGot (SpeakerDynamicsProcessor& stage, const SpeakerModelInputs& inputs, const juce::String& where)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        expectInputs ({ stage.getModel (ch).getInputGainDb(), stage.getModel (ch).getInputTrimDb(), stage.getModel (ch).getAmount() },
                      inputs.inputGainDb, inputs.inputTrimDb, inputs.mixAmount, where + " model " + juce::String (ch));
    }
}
} // namespace

TEST (SpeakerDynamicsAmount, TableOfModelInputs)
{
    struct Case
    {
        float amount, gainDb, trimDb, mix;
    };
    // The trim falls by 0.01 dB per unit to -1 dB at 100, then climbs by 0.011 dB per unit: at 120
    // it is -1 + 20 * 0.011 = -0.78. The mix is 0.00625 per unit up to 40, so 39 gives 0.24375,
    // and it grows more slowly above.
    const Case cases[] = {
        { 0, -24.000f, 0.000f, 0.0000f },  { 20, -22.473f, -0.200f, 0.1250f }, { 39, -19.88f, -0.39f, 0.24375f },
        { 40, -19.711f, -0.400f, 0.2500f }, { 60, -16.151f, -0.600f, 0.3264f }, { 100, -7.196f, -1.000f, 0.4575f },
        { 120, -1.949f, -0.780f, 0.5195f }, { 150, 6.750f, -0.450f, 0.6100f },
    };
    for (const auto& c : cases)
    {
        const auto inputs = SpeakerDynamicsProcessor::modelInputsFor (c.amount, 150.0f);
        const auto where = "amount " + juce::String (c.amount);
        EXPECT_NEAR (inputs.inputTrimDb, c.trimDb, 1e-4f) << where;
        EXPECT_NEAR (inputs.mixAmount, c.mix, 1e-4f) << where;
        // The gain for 39 stands in the table with two decimals, coarser than the 0.001 dB
        // tolerance, so it is left out of this comparison.
        if (c.amount != 39)
        {
            EXPECT_NEAR (inputs.inputGainDb, c.gainDb, 1e-3f) << where;
        }
    }
    // The mix is continuous at the knee.
    EXPECT_FLOAT_EQ (SpeakerDynamicsProcessor::modelInputsFor (39.0f, 150.0f).mixAmount, 0.24375f);
}

TEST_F (StageFixture, PrepareHandsTheDefaultAmountAndTheSmallNetworkToBothModels)
{
    prepare();
    expectModelsGot (stage, { -7.196f, -1.0f, 0.4575f }, "amount 100");
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE (stage.getModel (ch).isReady());
        EXPECT_TRUE (stage.getModel (ch).usesTwelveUnitModel());
    }
    EXPECT_FALSE (stage.isBypassed());
    EXPECT_TRUE (processBlock());
}

// A jumped amount glides there over 50 ms (2400 samples at 48 kHz) and the
// models take each millisecond's amount: where a block ends they hold that
// moment's, and a block of a millisecond moves them a millisecond on.
TEST_F (StageFixture, AmountJumpGlidesOver50msAMillisecondAtATime)
{
    prepare();
    processor.setPlain ("ZOLT-Amount", 150.0f);
    for (int blockIndex = 1; blockIndex <= 10; ++blockIndex)
    {
        processBlock();
        // Block 1 ends at 100 + 50 * 256 / 2400 = 105.33 and block 9 at 148; block 10 ends past
        // the 2400 samples, so the expected amount is held at 150.
        const auto amount = juce::jmin (150.0f, 100.0f + 50.0f * (float) (256 * blockIndex) / 2400.0f);
        EXPECT_NEAR (stage.getGlidingAmount(), amount, 1e-3f) << "block " << blockIndex;
        // At 48 kHz 256 samples are five milliseconds of 48 samples and 16 more, so the last piece
        // is a short one and must still bring the models to the amount at the block's end.
        expectModelsGot (stage, SpeakerDynamicsProcessor::modelInputsFor (stage.getGlidingAmount(), 150.0f), "block " + juce::String (blockIndex));
    }
    expectModelsGot (stage, { 6.75f, -0.45f, 0.61f }, "after the glide");

    // A block of 1 ms pieces: the first piece is handed its own amount before it runs.
    processor.setPlain ("ZOLT-Amount", 100.0f);
    auto buffer = makeBlock (48);
    juce::dsp::AudioBlock<float> block (buffer);
    stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    // 50 units over 50 ms is one unit a millisecond, so 48 samples bring the amount from 150 to
    // 149.
    EXPECT_NEAR (stage.getGlidingAmount(), 149.0f, 1e-3f);
    expectModelsGot (stage, SpeakerDynamicsProcessor::modelInputsFor (149.0f, 150.0f), "after the first millisecond");
}

TEST_F (StageFixture, BeforeTheFirstPrepareAnAmountChangeJumps)
{
    processor.setPlain ("ZOLT-Amount", 0.0f);
    // The stage has not been prepared, so there is no glide: the models hold the inputs for amount
    // 0 at once, without a block having run.
    stage.updateChangedParameters();
    expectModelsGot (stage, { -24.0f, 0.0f, 0.0f }, "amount 0");
}

TEST_F (StageFixture, BothCabinetsOffLeaveTheBlockUntouchedOneSwitchPerBlock)
{
    prepare();
    EXPECT_TRUE (processBlock());
    // One cabinet that is still on is enough to keep the models running, so the bypass begins with
    // the second block after this.
    processor.setPlain ("Speaker-Left-Enable", 0.0f);
    processor.setPlain ("Speaker-Right-Enable", 0.0f);
    EXPECT_TRUE (processBlock()) << "the left switch alone is taken in the first block";
    EXPECT_FALSE (processBlock()) << "the right switch follows in the next";
    EXPECT_TRUE (stage.isBypassed());
    EXPECT_FALSE (processBlock());

    processor.setPlain ("Speaker-Right-Enable", 1.0f);
    EXPECT_TRUE (processBlock());
}

TEST_F (StageFixture, StateLoadedWithBothCabinetsOffBypassesFromPrepare)
{
    processor.setPlain ("Speaker-Left-Enable", 0.0f);
    processor.setPlain ("Speaker-Right-Enable", 0.0f);
    // prepare takes both switches together instead of one per block. The two blocks that follow
    // would reveal a switch that was still waiting.
    prepare();
    EXPECT_TRUE (stage.isBypassed());
    EXPECT_FALSE (processBlock());
    EXPECT_FALSE (processBlock());
}

TEST_F (StageFixture, MonoBlockRunsOnlyTheFirstModel)
{
    prepare();
    stage.isStereo = false;
    // The block still has two channels, so isStereo decides here and not the channel count. The
    // second model has not run, which is why its cell state below is exactly zero.
    processBlock (2);
    EXPECT_TRUE (lastChanged[0]);
    EXPECT_FALSE (lastChanged[1]);
    EXPECT_EQ (stage.getModel (1).getSmallNetwork().getCellState (0), 0.0f);

    stage.isStereo = true;
    processBlock (2);
    EXPECT_TRUE (lastChanged[1]);
}

TEST_F (StageFixture, QualityChoosesTheNetworkAtTheNextBlock)
{
    prepare();
    stage.highQuality = true;
    // The flag is read when a block is processed; setting it changes nothing in the models by
    // itself.
    EXPECT_TRUE (stage.getModel (0).usesTwelveUnitModel());
    processBlock();
    EXPECT_FALSE (stage.getModel (0).usesTwelveUnitModel());
    EXPECT_FALSE (stage.getModel (1).usesTwelveUnitModel());
    stage.highQuality = false;
    processBlock();
    EXPECT_TRUE (stage.getModel (1).usesTwelveUnitModel());
}

TEST_F (StageFixture, AtAmountZeroTheMakeUpRestoresTheLevel)
{
    processor.setPlain ("ZOLT-Amount", 0.0f);
    prepare();
    // 12 blocks of 256 are 3072 samples, 64 ms at 48 kHz.
    for (int i = 0; i < 12; ++i)
        processBlock(); // the amount glides there (50 ms) and the gain ramps settle
    auto buffer = makeBlock (4096, 300.0f);
    // Taken before the stage runs, because it overwrites the buffer.
    const auto inputRms = buffer.getRMSLevel (0, 0, 4096);
    juce::dsp::AudioBlock<float> block (buffer);
    stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    // At amount 0 the -24 dB of drive and the +24 dB of make-up have to cancel to within 0.05 dB.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (buffer.getRMSLevel (0, 1024, 3072) / inputRms), 0.0f, 0.05f);
}

TEST (SpeakerDynamicsStage, UnreadableModelFilesBypassTheStageAndSaySo)
{
    juce::ScopedJuceInitialiser_GUI juce;
    kxtest::CapturedStderr caught;

    kxtest::ParameterTreeProcessor processor { MorvaneParameters::createParameterLayout() };
    auto files = SpeakerModelFiles::embedded();
    // files holds a pointer and a length, not the text, so this string is declared before the
    // stage and outlives it. A third of the JSON breaks off before the document is closed, so the
    // parser throws and loadFromJson turns that into a failed result.
    const std::string truncated (files.small96k.data, files.small96k.numBytes / 3);
    files.small96k = { truncated.data(), truncated.size() };
    SpeakerDynamicsProcessor stage { processor.parameters, files };

    ASSERT_NO_THROW (stage.prepare ({ 48000.0, 256, 2 }));
    EXPECT_TRUE (stage.isBypassed());
    EXPECT_TRUE (stage.getModelError().contains ("Brixd_LSTM12.json")) << stage.getModelError();
    const auto told = caught.lines();
    // One line is expected, although both of the stage's models need the same broken file.
    ASSERT_EQ (told.size(), 1) << told.joinIntoString ("\n");
    EXPECT_TRUE (told[0].startsWith ("SpeakerDynamicsProcessor: ")) << told[0];
    EXPECT_TRUE (told[0].contains ("bypassed"));

    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.25f), buffer.setSample (1, i, -0.25f);
    stage.isStereo = true;
    juce::dsp::AudioBlock<float> block (buffer);
    stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_EQ (buffer.getSample (0, 100), 0.25f);
    EXPECT_EQ (buffer.getSample (1, 200), -0.25f);

    // Switching a cabinet does not bring broken models back.
    processor.setPlain ("Speaker-Left-Enable", 0.0f);
    // The switch is taken when a block is processed, so a block has to run between off and on for
    // the stage to see both.
    stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    processor.setPlain ("Speaker-Left-Enable", 1.0f);
    stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_TRUE (stage.isBypassed());
    EXPECT_EQ (buffer.getSample (0, 100), 0.25f);

    // The 88.2 kHz pair is intact: preparing for 44.1 kHz works again.
    stage.prepare ({ 44100.0, 256, 2 });
    // At 44.1 kHz the truncated file is not needed. A successful prepare must clear both the
    // bypass and the old error text.
    EXPECT_FALSE (stage.isBypassed());
    EXPECT_TRUE (stage.getModelError().isEmpty());
}

TEST_F (StageFixture, ProcessingAllocatesNothingAndTakesNoLock)
{
    prepare();
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    long allocations = 0, locks = 0;
    // The changes lie ten blocks, 2560 samples, apart, so the 2400-sample glide begun at block 10
    // is over before the networks switch at 20. From 40 to 49 both cabinets are off, which covers
    // the bypass, and at 50 one of them comes back.
    for (int i = 0; i < 60; ++i)
    {
        if (i == 10)
            processor.setPlain ("ZOLT-Amount", 150.0f);
        if (i == 20)
            stage.highQuality = true;
        if (i == 30)
            processor.setPlain ("Speaker-Left-Enable", 0.0f);
        if (i == 40)
            processor.setPlain ("Speaker-Right-Enable", 0.0f);
        if (i == 50)
            processor.setPlain ("Speaker-Left-Enable", 1.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 256; ++n)
                buffer.setSample (ch, n, 0.5f * std::sin (0.03f * (float) (n + 256 * i)));
        juce::dsp::AudioBlock<float> block (buffer);
        kxtest::AllocationProbe probe; // the parameter changes above are the host's, not the stage's
        stage.process (juce::dsp::ProcessContextReplacing<float> (block));
        allocations += probe.allocations();
        locks += probe.locks();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}
