#include <gtest/gtest.h>

#include "dsp/cabinet/PartitionedConvolution.h"
#include "dsp/cabinet/RealFft.h"
#include "tests/support/AllocationProbe.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
std::vector<float> noise (int n, unsigned seed, double decaySamples = 0.0)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = uniform (random) * (decaySamples > 0.0 ? (float) std::exp (-i / decaySamples) : 1.0f);
    return x;
}

/** The plain convolution sum, in double precision. */
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) h[k] * (double) x[n - k];
    return y;
}
} // namespace

TEST (RealFft, MatchesTheDiscreteFourierTransformAndInvertsIt)
{
    for (const int n : { 16, 32, 128, 512, 2048 })
    {
        const auto x = noise (n, (unsigned) n);
        RealFft fft (n);
        std::vector<float> re ((size_t) n / 2), im ((size_t) n / 2), back ((size_t) n);
        fft.forward (x.data(), re.data(), im.data());

        double largestError = 0.0;
        for (int k = 0; k <= n / 2; ++k)
        {
            std::complex<double> sum;
            for (int i = 0; i < n; ++i)
                sum += (double) x[(size_t) i] * std::polar (1.0, -2.0 * M_PI * k * i / n);
            const std::complex<double> got = k == 0       ? std::complex<double> (re[0], 0.0)
                                             : k == n / 2 ? std::complex<double> (im[0], 0.0)
                                                          : std::complex<double> (re[(size_t) k], im[(size_t) k]);
            largestError = std::max (largestError, std::abs (got - sum));
        }
        // The spectrum's magnitude is about sqrt (n / 3); float rounding stays near 1e-7 of it per stage.
        EXPECT_LT (largestError, 1.0e-5 * std::sqrt ((double) n)) << n;

        fft.inverse (re.data(), im.data(), back.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (back[(size_t) i] / (float) n, x[(size_t) i], 1.0e-5f) << n << " sample " << i;
    }
}

TEST (PartitionedConvolution, EqualsTheDirectConvolutionForEveryBlockingAndIRLength)
{
    struct Case
    {
        int irLength, maxBlock;
        std::vector<int> calls; // block sizes the caller passes, repeated
    };
    const Case cases[] {
        { 12000, 256, { 256 } },        // the product's cabinet at 48 kHz
        { 12000, 256, { 100, 156, 1, 255 } },
        { 3000, 64, { 64 } },           // short blocks: partitions of three blocks
        { 3000, 64, { 17, 47, 64 } },
        { 1, 256, { 256 } },            // one partition
        { 256, 256, { 256, 31 } },      // exactly one partition
        { 257, 512, { 512, 300 } },
        { 5, 1, { 1 } },
    };

    for (const auto& c : cases)
    {
        const auto h = noise (c.irLength, 7u, c.irLength / 4.0);
        const auto x = noise (30000, 11u);
        const auto expected = directConvolution (x, h);

        PartitionedConvolution convolution (h.data(), c.irLength, c.maxBlock, 2);
        std::vector<float> y (x.size());
        size_t start = 0;
        for (size_t call = 0; start < x.size(); ++call)
        {
            const auto n = std::min ((size_t) c.calls[call % c.calls.size()], x.size() - start);
            convolution.process (1, x.data() + start, y.data() + start, (int) n);
            start += n;
        }

        double energy = 0.0, largestError = 0.0;
        for (float v : h)
            energy += (double) v * v;
        for (size_t i = 0; i < x.size(); ++i)
            largestError = std::max (largestError, std::abs ((double) y[i] - expected[i]));
        // The output's RMS is about 0.58 of the IR's norm; float rounding stays below 1e-6 of that norm.
        EXPECT_LT (largestError, 4.0e-6 * std::sqrt (energy)) << c.irLength << " samples, blocks of " << c.maxBlock;
    }
}

TEST (PartitionedConvolution, ResetClearsTheHistoryAndProcessAllocatesNothing)
{
    const auto h = noise (4000, 3u, 1000.0);
    const auto x = noise (1024, 5u);
    PartitionedConvolution convolution (h.data(), (int) h.size(), 256, 1);

    std::vector<float> first (x.size()), again (x.size());
    kxtest::AllocationProbe probe;
    for (size_t i = 0; i < x.size(); i += 256)
        convolution.process (0, x.data() + i, first.data() + i, 256);
    convolution.reset();
    for (size_t i = 0; i < x.size(); i += 256)
        convolution.process (0, x.data() + i, again.data() + i, 256);
    EXPECT_EQ (probe.allocations(), 0);
    EXPECT_EQ (first, again);
}

TEST (PartitionedConvolution, EightLanesGiveTheSameSamplesAsFour)
{
    const auto h = noise (5000, 9u, 1200.0);
    const auto x = noise (4096, 10u);
    const auto render = [&] (bool wide) {
        PartitionedConvolution::allowWideVectors (wide);
        PartitionedConvolution convolution (h.data(), (int) h.size(), 256, 1);
        std::vector<float> y (x.size());
        for (size_t i = 0; i < x.size(); i += 128)
            convolution.process (0, x.data() + i, y.data() + i, 128);
        return y;
    };
    if (! PartitionedConvolution::allowWideVectors (true))
        GTEST_SKIP() << "no AVX here";
    const auto wide = render (true), narrow = render (false);
    PartitionedConvolution::allowWideVectors (true);
    EXPECT_EQ (wide, narrow);
}
