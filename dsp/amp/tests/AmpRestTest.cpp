// Where reset leaves the model: at the operating point that the present
// controls give the circuit with no input, the point the running model idles
// at, so that what follows a reset sounds as what follows a long silence.

#include "dsp/amp/QRTMorvane100.h"
#include "dsp/amp/QRTMorvane100Impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kx::amp;

namespace
{
constexpr float rate = 192000.0f; // the amp stage's rate at ultra quality

struct Controls
{
    const char* name;
    std::vector<std::pair<int, float>> values;
};

// Controls away from the nominal components that the stored operating points
// belong to: pot extremes, the M45 cathode, the low-EQ capacitor, the trims.
const Controls cases[] = {
    { "clean, gain 1, low EQ on", { { pChannel, 0.0f }, { pCleanGain, 1.0f }, { pCleanLoEq, 1.0f }, { pClModLowEqOn1, 0.8f } } },
    { "clean, gain 0.05", { { pChannel, 0.0f }, { pCleanGain, 0.05f } } },
    { "drive 1, gain 0.9, M45", { { pChannel, 0.5f }, { pDrive1Gain, 0.9f }, { pDriveM45, 1.0f }, { pModM45, 0.4f } } },
    { "drive 1, gain 0", { { pChannel, 0.5f }, { pDrive1Gain, 0.0f }, { pD1ModGain1, 0.9f } } },
    { "drive 2, gain 0.85, M45", { { pChannel, 1.0f }, { pDrive2Gain, 0.85f }, { pDriveM45, 1.0f }, { pModM45, 0.65f }, { pModLoMids1, 0.4f } } },
    { "drive 2, gain 1, EL34", { { pChannel, 1.0f }, { pDrive2Gain, 1.0f }, { pPowerTubes, 1.0f }, { pModBiasEL34, 0.6f } } },
};

std::unique_ptr<QRTMorvane100> modelWith (const Controls& c)
{
    auto m = std::make_unique<QRTMorvane100> (44100.0f);
    m->prepare (rate);
    for (auto [index, value] : c.values)
        m->setParameter (index, value);
    return m;
}
} // namespace

// Silence after a reset stays silence: no drift towards the circuit's own
// operating point (it used to come out as a thump of up to 0.8 V at the
// preamp's output, fading over a few hundred milliseconds).
TEST (AmpRest, ResetStandsEveryChannelAtItsOwnOperatingPoint)
{
    for (const auto& c : cases)
    {
        auto m = modelWith (c);
        // Played loud first: reset must not keep anything of it either.
        std::vector<double> x (4800);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = 0.5 * std::sin (2.0 * M_PI * 110.0 * static_cast<double> (i) / rate);
        m->process (x.data(), x.data(), static_cast<int> (x.size()));
        m->reset();

        const auto before = m->getCore().newtonStatistics();
        std::vector<double> preamp (19200, 0.0), whole (19200, 0.0);
        m->getCore().processPreamp (preamp.data(), preamp.data(), static_cast<int> (preamp.size()));
        EXPECT_EQ (m->getCore().newtonStatistics().failures, before.failures) << c.name;
        double largest = 0.0;
        for (double v : preamp)
            largest = std::max (largest, std::abs (v));
        EXPECT_LT (largest, 1e-6) << c.name << ": volts at the preamp's output in the first 100 ms of silence after a reset";

        m->reset();
        m->process (whole.data(), whole.data(), static_cast<int> (whole.size()));
        largest = 0.0;
        for (double v : whole)
            largest = std::max (largest, std::abs (v));
        EXPECT_LT (largest, 1e-8) << c.name << ": the whole amp's output in the first 100 ms of silence after a reset";
    }
}

// A note after a reset sounds as the same note after a second of silence.
TEST (AmpRest, ANoteAfterAResetSoundsAsAfterALongSilence)
{
    const int window = static_cast<int> (rate / 100), silence = static_cast<int> (rate);
    for (const auto& c : cases)
    {
        auto afterReset = modelWith (c), afterSilence = modelWith (c);
        afterReset->reset();
        std::vector<double> a (static_cast<std::size_t> (20 * window)), b (static_cast<std::size_t> (silence) + a.size(), 0.0);
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = b[i + static_cast<std::size_t> (silence)] = 0.01 * std::sin (2.0 * M_PI * 200.0 * static_cast<double> (i) / rate);
        afterReset->process (a.data(), a.data(), static_cast<int> (a.size()));
        afterSilence->process (b.data(), b.data(), static_cast<int> (b.size()));
        for (int w = 0; w < 20; ++w)
        {
            double ea = 0.0, eb = 0.0;
            for (int i = w * window; i < (w + 1) * window; ++i)
            {
                ea += a[static_cast<std::size_t> (i)] * a[static_cast<std::size_t> (i)];
                eb += b[static_cast<std::size_t> (i + silence)] * b[static_cast<std::size_t> (i + silence)];
            }
            ASSERT_NEAR (10.0 * std::log10 (ea / eb), 0.0, 0.1) << c.name << ", window at " << 10 * w << " ms";
        }
    }
}
