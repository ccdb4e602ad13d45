// The latency the processor reports against the latency its chain really has,
// measured with an impulse through the whole processor: with every section
// off at every rate and every quality, and with each section that delays the
// signal switched on.

#include "processor/tests/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using kxtest::ProcessorFixture;

enum class Quality
{
    normal,
    ultra,
    offline
};

const char* name (Quality q)
{
    return q == Quality::normal ? "normal" : (q == Quality::ultra ? "ultra" : "offline 8x");
}

struct MeasuredLatency : ProcessorFixture
{
    void setQuality (Quality q)
    {
        processor->setNonRealtime (q == Quality::offline);
        processor->setUltraQuality (q == Quality::ultra);
        processor->applyQualityChoice();
    }

    /** The delay of the whole processor at low frequencies: the first moment
        (centre of gravity) of its impulse response, which for a linear chain
        is its group delay at DC in samples. */
    double impulseDelay (double rate)
    {
        // Silence until the volumes' start-up fade-in (50 ms) is over.
        while (samplesRun < (int) (0.06 * rate))
            runBlock ([] (int, int) { return 0.0f; });
        const int impulseAt = samplesRun;
        double sum = 0.0, moment = 0.0;
        for (int b = 0; b < 8; ++b)
        {
            const auto out = runBlock ([impulseAt] (int, int s) { return s == impulseAt ? 1.0f : 0.0f; }, 2);
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const auto t = (double) (samplesRun - out.getNumSamples() + i - impulseAt);
                sum += out.getSample (0, i);
                moment += t * out.getSample (0, i);
            }
        }
        EXPECT_NEAR (sum, 1.0, 1e-3) << "the chain passes DC unchanged";
        return moment / sum;
    }

    /** Where a small impulse arrives (the output's largest sample, in samples
        after the impulse, refined between samples by the parabola through it
        and its neighbours), once the switches' fades and the alignment's
        glide that follow the last change are over. */
    double impulseArrival (double rate)
    {
        for (const int end = samplesRun + (int) (0.3 * rate); samplesRun < end;)
            runBlock ([] (int, int) { return 0.0f; });
        const int impulseAt = samplesRun;
        std::vector<float> response;
        for (int b = 0; b < 2; ++b)
        {
            const auto out = runBlock ([impulseAt] (int, int s) { return s == impulseAt ? 0.01f : 0.0f; }, 2);
            for (int i = 0; i < out.getNumSamples(); ++i)
                if (samplesRun - out.getNumSamples() + i >= impulseAt)
                    response.push_back (std::abs (out.getSample (0, i)));
        }
        // The direct sound: the earliest lobe within 10 % of the largest (through
        // the speaker dynamics, later lobes come about as high).
        const float largest = *std::max_element (response.begin() + 1, response.end() - 1);
        auto peak = 1;
        while (peak + 2 < (int) response.size()
               && ! (response[(size_t) peak] >= 0.9f * largest && response[(size_t) peak] >= response[(size_t) peak - 1]
                     && response[(size_t) peak] >= response[(size_t) peak + 1]))
            ++peak;
        EXPECT_GT (response[(size_t) peak], 1.0e-4f) << "the impulse comes through";
        const double before = response[(size_t) peak - 1], at = response[(size_t) peak], after = response[(size_t) peak + 1];
        const double curvature = before - 2.0 * at + after;
        return peak + (curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0);
    }

    /** Both cabinets play a user IR of one sample at the device rate, so that
        what the cabinet stage delays is its own doing, not its IR's. */
    void playUnitImpulseInBothCabinets (double rate)
    {
        for (int slot = 0; slot < 2; ++slot)
        {
            auto& ir = processor->userIRBuffers[(size_t) slot];
            ir.setSize (1, 2);
            ir.clear();
            ir.setSample (0, 0, 1.0f);
            processor->externalIRManager.storeIRInfo (slot, "unit impulse", {}, rate);
        }
        for (const auto* side : { "Left", "Right" })
        {
            setParameter (juce::String ("Speaker-") + side + "-Microphone", 10.0f); // the external IR choice
            setParameter (juce::String ("Speaker-") + side + "-External-IR", 1.0f);
        }
        prepare (rate);
        for (int b = 0; b < 4; ++b)
        {
            runBlock ([] (int, int) { return 0.0f; });
            ASSERT_TRUE (processor->getCabinet().waitForPendingBuilds (20000));
        }
    }
};

// With every section off the chain is the oversampling filters and the
// alignment line; the line must make up the difference to the reported total
// for the oversampling factor that really runs, whatever the quality.
TEST_F (MeasuredLatency, MatchesTheReportAtEveryRateAndQuality)
{
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
        for (const auto quality : { Quality::normal, Quality::ultra, Quality::offline })
        {
            processor = makeProcessor();
            samplesRun = 0;
            setAllSections (false);
            setQuality (quality);
            prepare (rate);
            ASSERT_EQ (processor->getOversamplingChoice(), (int) quality);

            const auto measured = impulseDelay (rate);
            const auto reported = processor->getLatencySamples();
            EXPECT_NEAR (measured, (double) reported, 0.5) << rate << " Hz, " << name (quality);
            EXPECT_EQ (processor->computeLatencySamples().first, reported) << rate << " Hz, " << name (quality);
        }
}

// Every section that delays the signal is allowed for in the alignment line,
// so switching it on moves the chain's output nowhere: the amp (a = 1 sample
// per 44.1 kHz of rate) and the speaker dynamics (3 samples of oversampling
// filters below 50 kHz) by their own filters.  The cabinet convolves without
// latency: its allowance (b = rate / 8300) belongs to the direct sound of its
// IR, so an IR of one sample arrives that much before the report.
TEST_F (MeasuredLatency, EverySectionThatDelaysIsAllowedFor)
{
    // The report counts whole samples; the sections' filters delay by fractions.
    constexpr double withinASample = 1.0;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto quality : { Quality::normal, Quality::ultra })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + name (quality));
            processor = makeProcessor();
            samplesRun = 0;
            setAllSections (false);
            setParameter ("Gate-Threshold", -127.0f);   // "OFF": an impulse is no signal to a gate
            setParameter ("Amp-Channel-Switch", 0.0f);  // the clean channel, near linear at this level
            setParameter ("ZOLT-Enable", 0.0f);
            setQuality (quality);
            playUnitImpulseInBothCabinets (rate);

            const double cabinetAllowance = (double) ((int) rate / 8300);
            const auto everythingOff = impulseArrival (rate);

            processor->setSectionEnabled (1, true);
            EXPECT_NEAR (impulseArrival (rate), everythingOff, withinASample) << "the amp";

            processor->setSectionEnabled (1, false);
            processor->setSectionEnabled (2, true);
            const auto cabinet = impulseArrival (rate);
            EXPECT_NEAR (cabinet, everythingOff - cabinetAllowance, withinASample) << "the cabinet";

            setParameter ("ZOLT-Enable", 1.0f);
            EXPECT_NEAR (impulseArrival (rate), cabinet, withinASample) << "the speaker dynamics";

            processor->setSectionEnabled (1, true);
            EXPECT_NEAR (impulseArrival (rate), cabinet, withinASample) << "the amp, the cabinet and the speaker dynamics";
        }
}
} // namespace
