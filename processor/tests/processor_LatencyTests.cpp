// The latency the processor reports against the latency its chain really has,
// measured with an impulse at every rate and every quality.

#include "processor/tests/ProcessorTestSupport.h"

#include <gtest/gtest.h>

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
} // namespace
