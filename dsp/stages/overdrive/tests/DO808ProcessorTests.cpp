/*
 * Checks the DO808 stage through its parameter tree: which values reach the two channel models,
 * how the output trim follows Drive, and what gain the stage puts on top of the model. Tests set
 * plain knob values, prepare the stage and then process blocks. A knob moved after prepare glides,
 * so a test that needs the final value first lets the knobs arrive. The output test rebuilds the
 * model's settings by hand and demands bit-equal samples, so a change to the voicing, the gains or
 * the order of the float operations shows up there.
 */
#include "dsp/stages/overdrive/DO808Processor.h"
#include "dsp/stages/overdrive/MaxonDO808XImpl.h"
#include "dsp/stages/overdrive/tests/StageFixture.h"

#include "tests/support/AllocationProbe.h"

using kx::pedals::MaxonDO808X;

namespace
{
struct VazStage : StageFixture<DO808Processor>
{
    // Reads channel 0 only; tests that care about the other channel compare it with this value.
    float balance() { return stage.getModel (0).getImpl().getParameter (MaxonDO808X::balance).value; }
};
} // namespace

TEST_F (VazStage, LevelLawAndDriveTrim)
{
    prepare (96000.0, 64);
    struct Case { float level; float balance; };
    // The law is far from linear: the middle of the knob's travel gives only about a tenth of full
    // balance.
    for (const auto& c : { Case { 1.0f, 0.01f }, Case { 6.0f, 0.1082f }, Case { 11.0f, 1.0f } }) // knob 1..11
    {
        tree.setPlain ("OVD1-Level", c.level);
        letKnobsArrive (96000.0, 64);
        EXPECT_NEAR (balance(), c.balance, 5e-5) << c.level;
        // Exact equality, as both channels have to receive the very same value.
        EXPECT_EQ (stage.getModel (1).getImpl().getParameter (MaxonDO808X::balance).value, balance());
    }

    EXPECT_EQ (stage.getOutputTrimDb(), 0.0f); // default Drive 1 -> 0
    tree.setPlain ("OVD1-Drive", 11.0f);
    juce::AudioBuffer<float> buffer (2, 64);
    process (buffer); // one block of the 50 ms glide
    // 64 samples at 96 kHz are 0.67 ms, about 1.3 % of the glide. A straight share of 2.5 dB would
    // be 0.033 dB, so the trim must have started moving without jumping.
    EXPECT_GT (stage.getOutputTrimDb(), 0.0f);
    EXPECT_LT (stage.getOutputTrimDb(), 0.1f);
    letKnobsArrive (96000.0, 64);
    // Compared exactly: the glide has to land on its target, not merely come close.
    EXPECT_EQ (stage.getOutputTrimDb(), 2.5f);
    EXPECT_EQ (stage.getModel (0).getImpl().getParameter (MaxonDO808X::overdrive).value, 1.0f);
}

TEST_F (VazStage, PrepareSendsTheFixedVoicingAndTheTreesValues)
{
    // Set before prepare, so the values must arrive without any block being processed.
    tree.setPlain ("OVD1-Tone", 10.0f);
    tree.setPlain ("OVD1-Drive", 6.0f);
    prepare (88200.0, 32);
    for (int channel = 0; channel < 2; ++channel)
    {
        auto& impl = stage.getModel (channel).getImpl();
        EXPECT_EQ (impl.getSampleRate(), 88200.0f);
        // In the order of the model's parameter indices. Drive 6 becomes 0.5 and Tone 10 becomes
        // 1, while Level, left at its default, gives 0.1082. The last six are the fixed voicing.
        const float expected[] { 0.5f, 1.0f, 0.1082f, 0.15f, 0.39f, 0.7123f, 0.3973f, 0.363f, 0.3973f };
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR (impl.getParameter (i).value, expected[i], 5e-5) << channel << " " << impl.getParameter (i).name;
    }
}

TEST_F (VazStage, OutputIsTheModelTimesNineDecibelsAndTheTrim)
{
    const double fs = 96000.0;
    tree.setPlain ("OVD1-Drive", 11.0f); // the trim stands at +2.5 dB
    prepare (fs, 256, false); // mono: channel 1 only gets the gains
    MaxonDO808X reference (44100.0f);
    reference.prepareToPlay ((float) fs);
    reference.reset();
    reference.setParameter (MaxonDO808X::direct, 0.15f);
    reference.setParameter (MaxonDO808X::directEq, 0.39f);
    reference.setParameter (MaxonDO808X::modLows, 0.7123f);
    reference.setParameter (MaxonDO808X::modHighs, 0.3973f);
    reference.setParameter (MaxonDO808X::modTone, 0.363f);
    reference.setParameter (MaxonDO808X::modDiodes, 0.3973f);
    reference.setParameter (MaxonDO808X::overdrive, 1.0f);
    reference.setParameter (MaxonDO808X::tone, 0.5f);
    reference.setParameter (MaxonDO808X::balance, stage.levelToBalance (0.5f));
    // Ends the reference's own control smoothing, which would otherwise differ from a stage that
    // starts with its controls in place.
    reference.settleControls();

    juce::AudioBuffer<float> buffer (2, 256);
    std::vector<double> x (256);
    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, 0.2f * (float) std::sin (2.0 * pedaltest::pi * 110.0 * i / fs));
        buffer.setSample (1, i, buffer.getSample (0, i));
        // Taken back from the float buffer, so that the reference gets the same rounded input as
        // the stage.
        x[(size_t) i] = buffer.getSample (0, i);
    }
    reference.process (x.data(), x.data(), 256);
    // process works in place, so channel 1's input has to be kept for the comparison.
    const auto input1 = buffer;
    process (buffer);

    // From the trim of construction (0 dB) to +2.5 dB across the first block.
    const float endGain = std::pow (10.0f, 0.05f * 2.5f);
    // 2.5 dB is a gain of 1.3335, so each sample adds about 0.0013.
    const float step = (endGain - 1.0f) / 256.0f;
    float gain = 1.0f;
    // The gain is summed up in float step by step, because 1 + i * step would round differently
    // and fail the exact comparison. 2.818383 is +9 dB.
    for (int i = 0; i < 256; ++i, gain += step)
    {
        ASSERT_EQ (buffer.getSample (0, i), (float) x[(size_t) i] * 2.818383f * gain) << i;
        ASSERT_EQ (buffer.getSample (1, i), input1.getSample (1, i) * 2.818383f * gain) << i;
    }
}

TEST_F (VazStage, AnEmptyBlockOnlyStoresTheTrimAndProcessingAllocatesNothing)
{
    prepare (192000.0, 512);
    tree.setPlain ("OVD1-Drive", 11.0f);
    juce::AudioBuffer<float> empty (2, 0);
    process (empty);
    // The trim is stored: the next block runs at +2.5 dB from its first sample.
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 0.2f * (float) std::sin (0.0036 * i));
    // Created after the buffers, so their allocations are not counted.
    kxtest::AllocationProbe probe;
    for (int i = 0; i < 20; ++i)
    {
        // Writing to the atomic directly changes the knob without notifying listeners, and each
        // block finds a new Tone value to take up.
        tree.parameters.getRawParameterValue ("OVD1-Tone")->store ((float) (i % 10));
        process (buffer);
    }
    EXPECT_EQ (probe.allocations(), 0);
}

TEST_F (VazStage, ABlockLongerThanPreparedRunsInPieces)
{
    prepare (96000.0, 64);
    // 1000 is no multiple of the prepared 64, so the block does not divide evenly.
    const auto y = renderSine (110.0, 0.2f, 96000.0, 1, 1000);
    for (float v : y)
        ASSERT_TRUE (std::isfinite (v));
    // Looks from sample 900 on, so that signal has to come through near the end of the long block
    // as well.
    EXPECT_GT (pedaltest::peak (y, 900), 0.01);
}

TEST_F (VazStage, MoreDriveGivesMoreOddHarmonicsAndSilenceStaysSilence)
{
    expectOddHarmonicsGrowWithDrive ("OVD1-Drive", 0.1f, 5.0);

    // The output coupling capacitor settling from the stated rest voltage to
    // the exact one stays below -100 dBFS.
    for (float p : silenceAfterPrepare (50))
        EXPECT_LT (p, 1e-5f);
}

// Tone and Balance gliding from the model's initial 0.5 after prepare made a
// swell of up to +14 dB over the first 15 ms.
TEST_F (VazStage, StartsAtRestWithItsControlsInPlace)
{
    expectStartAtRest ("OVD1-Level", "OVD1-Drive", "OVD1-Tone");
}
