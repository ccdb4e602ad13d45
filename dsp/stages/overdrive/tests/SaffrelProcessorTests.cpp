#include "dsp/stages/overdrive/SaffrelProcessor.h"
#include "dsp/stages/overdrive/SaffrelSkyDSPImpl.h"
#include "dsp/stages/overdrive/tests/StageFixture.h"

#include "tests/support/AllocationProbe.h"

using kx::pedals::SaffrelSkyDSP;

namespace
{
struct SaffrelStage : StageFixture<SaffrelProcessor>
{
    const SaffrelSkyDSP::Impl& core (int channel) { return stage.getCore (channel).getImpl(); }
};
} // namespace

TEST_F (SaffrelStage, ControlLaws)
{
    prepare (96000.0, 64);
    struct Case { const char* id; float knob; float SaffrelSkyDSP::Impl::*field; float expected; };
    const Case cases[] {
        { "Saffrel-Sky-Drive", 1.0f, &SaffrelSkyDSP::Impl::drive, 0.2f },
        { "Saffrel-Sky-Drive", 11.0f, &SaffrelSkyDSP::Impl::drive, 1.0f },
        { "Saffrel-Sky-Level", 1.0f, &SaffrelSkyDSP::Impl::level, 0.1f },
        { "Saffrel-Sky-Level", 6.0f, &SaffrelSkyDSP::Impl::level, 0.46f },
        { "Saffrel-Sky-Level", 11.0f, &SaffrelSkyDSP::Impl::level, 1.2f },
        { "Saffrel-Sky-Blue", 10.0f, &SaffrelSkyDSP::Impl::blue, 1.0f },
        { "Saffrel-Sky-Blue", 5.0f, &SaffrelSkyDSP::Impl::blue, std::pow (0.5f, 1.06f) },
        { "Saffrel-Sky-White", 5.0f, &SaffrelSkyDSP::Impl::white, std::pow (0.5f, 0.81f) },
        { "Saffrel-Sky-White", 0.0f, &SaffrelSkyDSP::Impl::white, 0.0f },
    };
    for (const auto& c : cases)
    {
        tree.setPlain (c.id, c.knob);
        letKnobsArrive (96000.0, 64);
        EXPECT_NEAR (core (0).*c.field, c.expected, 1e-4) << c.id << " " << c.knob;
        EXPECT_EQ (core (1).*c.field, core (0).*c.field) << c.id;
    }
    EXPECT_EQ (stage.getOutputTrimDb(), -6.0f); // the last Drive case is the knob at 11
}

TEST_F (SaffrelStage, DriveGlidesTheTrimToItsValueWithoutAStep)
{
    prepare (96000.0, 256, false);
    EXPECT_EQ (stage.getOutputTrimDb(), 0.0f);
    tree.setPlain ("Saffrel-Sky-Drive", 11.0f);

    // Channel 1 bypasses the core in mono: it shows the gains alone, falling
    // from the make-up gain to -6 dB below it over 50 ms, in tiny steps.
    const float endGain = std::pow (10.0f, 0.05f * -6.0f);
    float previous = 0.5f * 1.7782794f, largestStep = 0.0f;
    juce::AudioBuffer<float> buffer (2, 256);
    for (int b = 0; b < 20; ++b) // 53 ms
    {
        for (int i = 0; i < 256; ++i)
            buffer.setSample (1, i, 0.5f);
        process (buffer);
        for (int i = 0; i < 256; ++i)
        {
            largestStep = std::max (largestStep, std::abs (buffer.getSample (1, i) - previous));
            previous = buffer.getSample (1, i);
        }
        if (b == 0)
        {
            EXPECT_GT (buffer.getSample (1, 255), 0.5f * 1.7782794f * 0.9f);
        }
    }
    EXPECT_LT (largestStep, 0.001f);
    EXPECT_EQ (stage.getOutputTrimDb(), -6.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.5f * 1.7782794f * endGain) << i;
}

TEST_F (SaffrelStage, WarmUpRunsAThirdOfASecondThroughEachCore)
{
    EXPECT_EQ (SaffrelProcessor::warmUpSamples (88200.0), 30869);
    prepare (88200.0, 1024);
    EXPECT_EQ (core (0).processedSamples, 31u * 1024u);
    EXPECT_EQ (core (1).processedSamples, 31u * 1024u);
    EXPECT_NEAR (stage.getCore (0).getImpl().circuit->inputNodeVoltage(), 4.5, 1e-4);

    prepare (88200.0, 1024); // a second prepare warms up again, from rest
    EXPECT_EQ (core (0).processedSamples, 62u * 1024u);
}

TEST_F (SaffrelStage, MoreDriveGivesMoreOddHarmonicsAndSilenceStaysSilence)
{
    expectOddHarmonicsGrowWithDrive ("Saffrel-Sky-Drive", 0.2f, 8.0);

    // What is left of the circuit settling after the warm-up is below
    // -80 dBFS at once and below -120 dBFS after a tenth of a second.
    const auto peaks = silenceAfterPrepare (50);
    for (size_t b = 0; b < peaks.size(); ++b)
        EXPECT_LT (peaks[b], b < 10 ? 1e-4f : 1e-6f) << b;
}

TEST_F (SaffrelStage, ProcessingAllocatesNothing)
{
    prepare (192000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    kxtest::AllocationProbe probe;
    for (int i = 0; i < 20; ++i)
    {
        tree.parameters.getRawParameterValue ("Saffrel-Sky-Level")->store ((float) (1 + i % 10));
        tree.parameters.getRawParameterValue ("Saffrel-Sky-White")->store ((float) (i % 10));
        process (buffer);
    }
    EXPECT_EQ (probe.allocations(), 0);
}

// Started with uncharged capacitors, the circuit was still settling after the
// warm-up with Blue at 0 (a 53 ms ground leg): a thump of -38 dBFS at Drive 11.
TEST_F (SaffrelStage, StartsAtItsOperatingPoint)
{
    expectStartAtRest ("Saffrel-Sky-Level", "Saffrel-Sky-Drive", "Saffrel-Sky-Blue");
}
