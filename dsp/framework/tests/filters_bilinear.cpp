// The bilinear transform and the transposed-direct-form-II filter.

#include "dsp/framework/filters/IIRFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kxdsp
{
namespace
{
constexpr double coefficientTolerance = 1e-9; // relative
constexpr double twoPi = 6.283185307179586;

void expectCoefficients (const std::vector<double>& expected, const double* actual, const std::string& what)
{
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR (actual[k], expected[k], coefficientTolerance * std::max (1.0, std::fabs (expected[k])))
            << what << " entry " << k;
}

/** A filter with fixed analog coefficients, digitised by its constructor. */
template <int N>
class FixedFilter : public IIRFilter<double, N>
{
public:
    FixedFilter (float rate, const std::vector<double>& denominator, const std::vector<double>& numerator)
        : IIRFilter<double, N> (rate)
    {
        for (std::size_t k = 0; k < denominator.size(); ++k)
            this->analogDenominator[k] = denominator[k];
        for (std::size_t k = 0; k < numerator.size(); ++k)
            this->analogNumerator[k] = numerator[k];
        this->updateDigitalCoefficients();
    }
};

struct CountingListener : BaseIIRFilter<double>::CoefficentsChangeListener
{
    void coefficientsChanged (BaseIIRFilter<double>* f, const double*, const double*, const double* dDen,
                              const double*, int order) override
    {
        ++calls;
        lastFilter = f;
        lastOrder = order;
        lastA1 = dDen[1];
    }
    int calls = 0;
    BaseIIRFilter<double>* lastFilter = nullptr;
    int lastOrder = -1;
    double lastA1 = 0.0;
};

struct TransformCase
{
    const char* name;
    int order;
    float sampleRate;
    std::vector<double> analogDenominator, analogNumerator;
    std::vector<double> digitalDenominator, digitalNumerator;
};

TEST (BilinearTransform, MatchesWorkedExamples)
{
    const double rc = 1.0 / (twoPi * 1000.0);
    const std::vector<TransformCase> cases {
        { "1 kHz low-pass at 48 kHz", 1, 48000.0f, { 1.0, rc }, { 1.0, 0.0 }, { 1.0, -0.8771413837 }, { 0.0614293081, 0.0614293081 } },
        { "1 kHz high-pass at 48 kHz", 1, 48000.0f, { 1.0, rc }, { 0.0, rc }, { 1.0, -0.8771413837 }, { 0.9385706918, -0.9385706918 } },
        { "second order at fs = 1", 2, 1.0f, { 1, 1, 1 }, { 0, 0, 1 }, { 1, -6.0 / 7.0, 3.0 / 7.0 }, { 4.0 / 7.0, -8.0 / 7.0, 4.0 / 7.0 } },
        { "first-order prototype, order 2, c = 1", 2, 0.5f, { 1, 1, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0.5, 1, 0.5 } },
        { "first-order prototype, order 4, c = 1", 4, 0.5f, { 1, 1, 0, 0, 0 }, { 1, 0, 0, 0, 0 }, { 1, 3, 3, 1, 0 }, { 0.5, 2, 3, 2, 0.5 } },
        { "first-order prototype, order 6, c = 1", 6, 0.5f, { 1, 1, 0, 0, 0, 0, 0 }, { 1, 0, 0, 0, 0, 0, 0 },
          { 1, 5, 10, 10, 5, 1, 0 }, { 0.5, 3, 7.5, 10, 7.5, 3, 0.5 } },
        { "band-pass, order 4, c = 1", 4, 0.5f, { 1, 2, 1, 0, 0 }, { 0, 0, 1, 0, 0 }, { 1, 2, 1, 0, 0 }, { 0.25, 0, -0.5, 0, 0.25 } },
        { "order 0 is the gain", 0, 48000.0f, { 4.0 }, { 3.0 }, { 1.0 }, { 0.75 } },
    };

    for (const auto& c : cases)
    {
        std::vector<double> den (static_cast<std::size_t> (c.order + 1)), num (den.size());
        bilinearTransform (c.analogDenominator.data(), c.analogNumerator.data(), den.data(), num.data(), c.order, c.sampleRate);
        expectCoefficients (c.digitalDenominator, den.data(), std::string (c.name) + ": denominator");
        expectCoefficients (c.digitalNumerator, num.data(), std::string (c.name) + ": numerator");
    }
}

TEST (BilinearTransform, FixedOrderFormAgreesAndMayWorkInPlace)
{
    double aDen[4] = { 1.0, 2.5e-4, 3.0e-8, 1.0e-12 };
    double aNum[4] = { 0.5, 1.0e-4, 0.0, 2.0e-13 };
    double den[4], num[4];
    bilinearTransform (aDen, aNum, den, num, 3, 44100.0f);

    bilinearTransform<3> (aDen, aNum, aDen, aNum, 44100.0f); // outputs alias the inputs
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (aDen[k], den[k]) << k;
        EXPECT_EQ (aNum[k], num[k]) << k;
    }
}

TEST (BilinearTransform, GainAtDcAndNyquistFollowsThePrototype)
{
    const std::vector<double> aDen { 2.0, 3.0e-3, 4.0e-7, 5.0e-11, 1.0e-15 };
    const std::vector<double> aNum { 1.0, 1.0e-3, 2.0e-7, 3.0e-11, 4.0e-15 };
    std::vector<double> den (5), num (5);
    bilinearTransform (aDen.data(), aNum.data(), den.data(), num.data(), 4, 48000.0f);

    auto at = [] (const std::vector<double>& c, double z) {
        double sum = 0.0, power = 1.0;
        for (double v : c)
        {
            sum += v * power;
            power *= z;
        }
        return sum;
    };
    EXPECT_NEAR (at (num, 1.0) / at (den, 1.0), aNum[0] / aDen[0], 1e-9);
    EXPECT_NEAR (at (num, -1.0) / at (den, -1.0), aNum[4] / aDen[4], 1e-9);
}

TEST (IIRFilter, FirstOrderLowPassImpulseResponse)
{
    FixedFilter<1> lowPass (48000.0f, { 1.0, 1.0 / (twoPi * 1000.0) }, { 1.0, 0.0 });
    const std::vector<double> expected { 0.0614293081, 0.1153114965, 0.1011444856 };

    double response[3];
    lowPass.getImpulseResponse (response, 3, 48000.0f);
    expectCoefficients (expected, response, "impulse response");

    lowPass.reset();
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (lowPass.processSample (i == 0 ? 1.0 : 0.0), response[i], 1e-15) << i;
}

TEST (IIRFilter, NeverComputedFilterOutputsZeros)
{
    IIRFilter<double, 3> filter (48000.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (filter.processSample (1.0), 0.0);
}

TEST (IIRFilter, SetSampleRateRecomputesOnlyOnChangeTellsListenersAndKeepsState)
{
    FixedFilter<2> filter (44100.0f, { 1.0, 1.0e-4, 1.0e-8 }, { 1.0, 0.0, 0.0 });
    CountingListener listener;
    filter.getListeners().add (&listener);

    const auto before = filter.digitalDenominator;
    filter.setSampleRate (44100.0f);
    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (filter.digitalDenominator, before);

    for (int i = 0; i < 10; ++i)
        filter.processSample (1.0);

    // A twin that stays at 44.1 kHz holds the same state after the same input.
    FixedFilter<2> twin (44100.0f, { 1.0, 1.0e-4, 1.0e-8 }, { 1.0, 0.0, 0.0 });
    for (int i = 0; i < 10; ++i)
        twin.processSample (1.0);

    filter.setSampleRate (48000.0f);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.lastFilter, &filter);
    EXPECT_EQ (listener.lastOrder, 2);
    EXPECT_EQ (listener.lastA1, filter.digitalDenominator[1]);
    EXPECT_NE (filter.digitalDenominator, before);

    // y = b0 x + s0: the first output under the new coefficients still uses the old s0.
    const double y = filter.processSample (1.0);
    const double twinY = twin.processSample (1.0);
    EXPECT_NEAR (y - filter.digitalNumerator[0], twinY - twin.digitalNumerator[0], 1e-15);
}

TEST (IIRFilter, ImpulseResponseAtAnotherRateLeavesTheFilterUntouched)
{
    const std::vector<double> den { 1.0, 2.0e-4, 3.0e-8, 1.0e-12 };
    const std::vector<double> num { 1.0, 1.0e-4, 0.0, 0.0 };
    FixedFilter<3> filter (48000.0f, den, num);
    FixedFilter<3> reference (96000.0f, den, num);
    FixedFilter<3> untouched (48000.0f, den, num);
    for (int i = 0; i < 5; ++i)
    {
        filter.processSample (0.3 * i);
        untouched.processSample (0.3 * i);
    }

    const auto coefficients = filter.digitalNumerator;
    std::vector<double> response (32), expected (32);
    filter.getImpulseResponse (response.data(), 32, 96000.0f);
    reference.getImpulseResponse (expected.data(), 32, 96000.0f);
    for (std::size_t i = 0; i < response.size(); ++i)
        EXPECT_EQ (response[i], expected[i]) << i;

    EXPECT_EQ (filter.digitalNumerator, coefficients);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (filter.processSample (1.0), untouched.processSample (1.0)) << i;

    filter.getImpulseResponse (response.data(), 0, 96000.0f); // writes nothing, no crash
}

TEST (IIRFilter, InPlaceBlockMatchesPerSampleProcessing)
{
    const std::vector<double> den { 1.0, 3.0e-4, 5.0e-8, 2.0e-12, 1.0e-16 };
    const std::vector<double> num { 0.5, 1.0e-4, 1.0e-8, 0.0, 1.0e-17 };
    FixedFilter<4> blockFilter (48000.0f, den, num);
    FixedFilter<4> sampleFilter (48000.0f, den, num);

    std::vector<double> buffer (64);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = std::sin (0.37 * static_cast<double> (i)) + (i == 3 ? 1.0 : 0.0);
    const auto input = buffer;

    blockFilter.processBlock (buffer.data(), buffer.data(), static_cast<int> (buffer.size()));
    for (std::size_t i = 0; i < buffer.size(); ++i)
        EXPECT_EQ (buffer[i], sampleFilter.processSample (input[i])) << i;
}

} // namespace
} // namespace kxdsp
