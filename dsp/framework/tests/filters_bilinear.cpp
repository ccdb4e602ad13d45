// The bilinear transform and the transposed-direct-form-II filter.

#include "dsp/framework/filters/IIRFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kxdsp
{
namespace
{
// The decimal examples are given to ten places, so their own rounding of about 5e-11 fits well
// inside this.
constexpr double coefficientTolerance = 1e-9; // relative
constexpr double twoPi = 6.283185307179586;

// The tolerance is relative above 1 and absolute below it, so an expected 0 can still be matched.
// The length comes from expected, and actual must hold at least as many entries.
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
    // The lists are in ascending powers of s and may have at most N + 1 entries, as the copy does
    // not clamp them.
    FixedFilter (float rate, const std::vector<double>& denominator, const std::vector<double>& numerator)
        : IIRFilter<double, N> (rate)
    {
        for (std::size_t k = 0; k < denominator.size(); ++k)
            this->analogDenominator[k] = denominator[k];
        for (std::size_t k = 0; k < numerator.size(); ++k)
            this->analogNumerator[k] = numerator[k];
        // Has to come last: the base constructor ran before the analog coefficients were filled
        // in.
        this->updateDigitalCoefficients();
    }
};

// Counts notifications and keeps the arguments of the latest one, so a test can check who
// reported, with what order and with which coefficients.
struct CountingListener : BaseIIRFilter<double>::CoefficentsChangeListener
{
    void coefficientsChanged (BaseIIRFilter<double>* f, const double*, const double*, const double* dDen,
                              const double*, int order) override
    {
        ++calls;
        lastFilter = f;
        lastOrder = order;
        // Reads entry 1, so the listener suits filters of order 1 and above.
        lastA1 = dDen[1];
    }
    int calls = 0;
    BaseIIRFilter<double>* lastFilter = nullptr;
    int lastOrder = -1;
    double lastA1 = 0.0;
};

// Each vector holds order + 1 entries: the analog ones by ascending power of s, the digital ones
// by ascending power of z^-1, scaled so that the denominator starts with 1.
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
    // With c = 2 fs = 96000, c rc is about 15.279. That gives b0 = 1 / 16.279 = 0.06143 and a1 =
    // -14.279 / 16.279 = -0.87714, the figures in the first case.
    const double rc = 1.0 / (twoPi * 1000.0);
    // At fs = 1, c is 2 and the second-order denominator 1 + s + s^2 sums to 1 + 2 + 4 = 7, hence
    // the sevenths. At fs = 0.5, c is 1, and a first-order prototype in a higher order picks up
    // common factors (z + 1): at order 4 the denominator is 2z (z + 1)^3, which normalises to 1,
    // 3, 3, 1, 0.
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

// The transform against independent forms of the same mapping: the closed forms of first and
// second order, and the expansion built up in powers of z (T <- c T (z - 1), U <- U (z + 1) +
// a_m T, V <- V (z + 1) + b_m T) at orders 4, 6 and 9, on prototypes at audio rates.
TEST (BilinearTransform, AgreesWithClosedFormsAndTheIncrementalExpansion)
{
    // Purely relative with no floor, so it suits only expected values that are not zero, as in the
    // closed forms below.
    auto expectRelative = [] (double actual, double expected, const std::string& what) {
        EXPECT_NEAR (actual, expected, 1e-12 * std::fabs (expected)) << what;
    };

    // First order, 1 kHz low-pass at 48 kHz: b0 = b1 = 1 / (1 + c rc), a1 = (1 - c rc) / (1 + c rc).
    {
        const double rc = 1.0 / (twoPi * 1000.0);
        const double cr = 96000.0 * rc;
        const double aDen[2] = { 1.0, rc }, aNum[2] = { 1.0, 0.0 };
        double den[2], num[2];
        bilinearTransform (aDen, aNum, den, num, 1, 48000.0f);
        expectRelative (num[0], 1.0 / (1.0 + cr), "low-pass b0");
        expectRelative (num[1], 1.0 / (1.0 + cr), "low-pass b1");
        expectRelative (den[1], (1.0 - cr) / (1.0 + cr), "low-pass a1");
    }

    // Second order in closed form, at 44.1 kHz.
    {
        const double a[3] = { 1.0, 2.2e-4, 3.1e-8 }, b[3] = { 0.3, 1.7e-4, 2.9e-8 };
        const double c = 88200.0, c2 = c * c;
        // The value that scales the whole filter: 1 + 19.404 + 241.156, about 261.56. Dividing by
        // it makes the leading denominator coefficient 1.
        const double d0 = a[0] + a[1] * c + a[2] * c2;
        double den[3], num[3];
        bilinearTransform (a, b, den, num, 2, 44100.0f);
        expectRelative (den[1], (2.0 * a[0] - 2.0 * a[2] * c2) / d0, "order 2 a1");
        expectRelative (den[2], (a[0] - a[1] * c + a[2] * c2) / d0, "order 2 a2");
        expectRelative (num[0], (b[0] + b[1] * c + b[2] * c2) / d0, "order 2 b0");
        expectRelative (num[1], (2.0 * b[0] - 2.0 * b[2] * c2) / d0, "order 2 b1");
        expectRelative (num[2], (b[0] - b[1] * c + b[2] * c2) / d0, "order 2 b2");
    }

    for (int order : { 4, 6, 9 })
    {
        // Poles spread over the audio band: a_k = product of k scaled time constants.
        std::vector<double> a (static_cast<std::size_t> (order + 1)), b (a.size());
        for (int k = 0; k <= order; ++k)
        {
            a[static_cast<std::size_t> (k)] = std::pow (1.0e-4, k) * (1.0 + 0.3 * k);
            // The remainder runs through 0, 2, 4, 1, 3, so the numerator is not a multiple of the
            // denominator and mixing the two up would show.
            b[static_cast<std::size_t> (k)] = std::pow (1.0e-4, k) * (0.5 + 0.1 * ((k * 7) % 5));
        }
        const double c = 96000.0;

        std::vector<double> T { 1.0 }, U { a[0] }, V { b[0] }; // index = power of z
        // After pass m, T is c^m (z - 1)^m, and U and V are the sums of the terms up to m, brought
        // to the common denominator (z + 1)^m. All three then have m + 1 entries.
        for (int m = 1; m <= order; ++m)
        {
            // Each coefficient contributes to its own power and to the next one: {1, 2} becomes
            // {1, 3, 2}.
            auto timesZPlusOne = [] (const std::vector<double>& p) {
                std::vector<double> r (p.size() + 1, 0.0);
                for (std::size_t i = 0; i < p.size(); ++i)
                {
                    r[i] += p[i];
                    r[i + 1] += p[i];
                }
                return r;
            };
            // Built in a separate vector because each old entry of T feeds two new ones.
            std::vector<double> nextT (T.size() + 1, 0.0);
            for (std::size_t i = 0; i < T.size(); ++i)
            {
                nextT[i + 1] += c * T[i];
                nextT[i] -= c * T[i];
            }
            T = nextT;
            U = timesZPlusOne (U);
            V = timesZPlusOne (V);
            // T must already be at power m here, since a_m and b_m multiply (z - 1)^m; U and V
            // have just been raised to the same degree.
            for (std::size_t i = 0; i < T.size(); ++i)
            {
                U[i] += a[static_cast<std::size_t> (m)] * T[i];
                V[i] += b[static_cast<std::size_t> (m)] * T[i];
            }
        }

        std::vector<double> den (a.size()), num (a.size());
        bilinearTransform (a.data(), b.data(), den.data(), num.data(), order, 48000.0f);
        // The coefficient of the highest power of z, which becomes the leading 1 of the digital
        // denominator.
        const double d0 = U[static_cast<std::size_t> (order)];
        double scale = 0.0;
        for (int i = 0; i <= order; ++i)
            scale = std::max ({ scale, std::fabs (U[static_cast<std::size_t> (i)] / d0), std::fabs (V[static_cast<std::size_t> (i)] / d0) });
        for (int i = 0; i <= order; ++i)
        {
            // U and V are indexed by power of z, the transform's output by power of z^-1, so the
            // order is reversed: at order 4, entry 1 is compared with z^3.
            const auto zPower = static_cast<std::size_t> (order - i);
            const std::string where = "order " + std::to_string (order) + " entry " + std::to_string (i);
            // Cancellation between the terms bounds the agreement by the largest coefficient.
            EXPECT_NEAR (den[static_cast<std::size_t> (i)], U[zPower] / d0, 1e-12 * scale) << where << " (denominator)";
            EXPECT_NEAR (num[static_cast<std::size_t> (i)], V[zPower] / d0, 1e-12 * scale) << where << " (numerator)";
        }
    }
}

TEST (BilinearTransform, FixedOrderFormAgreesAndMayWorkInPlace)
{
    double aDen[4] = { 1.0, 2.5e-4, 3.0e-8, 1.0e-12 };
    double aNum[4] = { 0.5, 1.0e-4, 0.0, 2.0e-13 };
    double den[4], num[4];
    // The reference has to be computed first, because the in-place call below overwrites the
    // analog inputs.
    bilinearTransform (aDen, aNum, den, num, 3, 44100.0f);

    bilinearTransform<3> (aDen, aNum, aDen, aNum, 44100.0f); // outputs alias the inputs
    for (int k = 0; k < 4; ++k)
    {
        // Exact equality: the run-time and the fixed-order form must give identical results, not
        // merely close ones.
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

    // Sums c[k] z^k although the coefficients belong to powers of z^-1. That is valid only because
    // z is 1 or -1 here, and each is its own inverse.
    auto at = [] (const std::vector<double>& c, double z) {
        double sum = 0.0, power = 1.0;
        for (double v : c)
        {
            sum += v * power;
            power *= z;
        }
        return sum;
    };
    // z = 1 corresponds to s = 0, where only the constant terms count, so the gain is 1 / 2.
    EXPECT_NEAR (at (num, 1.0) / at (den, 1.0), aNum[0] / aDen[0], 1e-9);
    // z = -1 corresponds to infinite s, where the highest powers decide: 4e-15 / 1e-15 = 4.
    EXPECT_NEAR (at (num, -1.0) / at (den, -1.0), aNum[4] / aDen[4], 1e-9);
}

TEST (IIRFilter, FirstOrderLowPassImpulseResponse)
{
    FixedFilter<1> lowPass (48000.0f, { 1.0, 1.0 / (twoPi * 1000.0) }, { 1.0, 0.0 });
    // The first value is b0, the second b1 - a1 b0 = 0.0614293 * 1.8771414, and from then on each
    // is the one before times 0.8771414.
    const std::vector<double> expected { 0.0614293081, 0.1153114965, 0.1011444856 };

    double response[3];
    lowPass.getImpulseResponse (response, 3, 48000.0f);
    expectCoefficients (expected, response, "impulse response");

    // Returns to a zero state so that the sample-by-sample run starts from rest.
    lowPass.reset();
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (lowPass.processSample (i == 0 ? 1.0 : 0.0), response[i], 1e-15) << i;
}

TEST (IIRFilter, NeverComputedFilterOutputsZeros)
{
    // Used directly, without a derived class that fills in the analog side, so no digital
    // coefficients are computed before processing.
    IIRFilter<double, 3> filter (48000.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (filter.processSample (1.0), 0.0);
}

TEST (IIRFilter, SetSampleRateRecomputesOnlyOnChangeTellsListenersAndKeepsState)
{
    FixedFilter<2> filter (44100.0f, { 1.0, 1.0e-4, 1.0e-8 }, { 1.0, 0.0, 0.0 });
    CountingListener listener;
    filter.getListeners().add (&listener);

    // A copy, needed because the filter's own coefficients change further down.
    const auto before = filter.digitalDenominator;
    // Setting the rate the filter already has must neither recompute nor notify.
    filter.setSampleRate (44100.0f);
    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (filter.digitalDenominator, before);

    // Builds up a non-zero state, without which a rate change that cleared it would go unnoticed.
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
    // The value the listener received equals the filter's current one, so the notification carries
    // the new coefficients and not the old.
    EXPECT_EQ (listener.lastA1, filter.digitalDenominator[1]);
    EXPECT_NE (filter.digitalDenominator, before);

    // y = b0 x + s0: the first output under the new coefficients still uses the old s0.
    const double y = filter.processSample (1.0);
    const double twinY = twin.processSample (1.0);
    // With an input of 1, subtracting b0 leaves the stored s0 alone, which makes the two filters
    // comparable although their coefficients differ.
    EXPECT_NEAR (y - filter.digitalNumerator[0], twinY - twin.digitalNumerator[0], 1e-15);
}

TEST (IIRFilter, ImpulseResponseAtAnotherRateLeavesTheFilterUntouched)
{
    const std::vector<double> den { 1.0, 2.0e-4, 3.0e-8, 1.0e-12 };
    const std::vector<double> num { 1.0, 1.0e-4, 0.0, 0.0 };
    // Three roles: this filter is asked for a response at another rate, reference is built at that
    // rate, and untouched gets the same samples as filter but is never asked.
    FixedFilter<3> filter (48000.0f, den, num);
    FixedFilter<3> reference (96000.0f, den, num);
    FixedFilter<3> untouched (48000.0f, den, num);
    for (int i = 0; i < 5; ++i)
    {
        // Gives the filter a history, so the comparison with the fresh reference also shows that
        // the response starts from rest.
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
    // Continuing both filters in step checks the inner state, which the comparison of coefficients
    // cannot see.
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
    // A sine with an extra unit spike at index 3, so that the block holds both a smooth signal and
    // a sudden jump.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = std::sin (0.37 * static_cast<double> (i)) + (i == 3 ? 1.0 : 0.0);
    // Saved before processing, since the block call overwrites its own input.
    const auto input = buffer;

    blockFilter.processBlock (buffer.data(), buffer.data(), static_cast<int> (buffer.size()));
    // Each output must be exactly equal, which also shows that an input sample is read before its
    // slot is overwritten.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        EXPECT_EQ (buffer[i], sampleFilter.processSample (input[i])) << i;
}

} // namespace
} // namespace kxdsp
