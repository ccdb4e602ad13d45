// Real-time cost of the amp model at the standalone's default processing rate
// (4x oversampling of 48 kHz): 10 s of a decaying chord of 0.5 V peak through
// one model, per channel, with that channel's gain at maximum.
//
// Counters: rtf = processing time / audio time (1.0 = one full core),
// iters_per_solve = Newton iterations per solver call, failures = failed solves.

#include "dsp/amp/QRTMorvane100.h"
#include "dsp/amp/QRTMorvane100Impl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using namespace kx::amp;

namespace
{
    constexpr float kRate = 192000.0f;
    constexpr double kSeconds = 10.0;
    constexpr int kBlock = 512;

    std::vector<double> decayingChord()
    {
        const int n = static_cast<int> (kSeconds * kRate);
        std::vector<double> x (static_cast<std::size_t> (n));
        const double hz[4] = { 82.41, 110.0, 146.83, 196.0 }; // E2 A2 D3 G3
        for (int i = 0; i < n; ++i)
        {
            const double t = i / static_cast<double> (kRate);
            double s = 0.0;
            for (double f : hz)
                s += std::sin (2.0 * M_PI * f * t);
            x[static_cast<std::size_t> (i)] = s * std::exp (-0.4 * t);
        }
        double peak = 0.0;
        for (double v : x)
            peak = std::max (peak, std::abs (v));
        for (double& v : x)
            v *= 0.5 / peak; // 0.5 V peak
        return x;
    }

    void BM_AmpChannel (benchmark::State& state)
    {
        const int channel = static_cast<int> (state.range (0));
        static const std::vector<double> input = decayingChord();
        std::vector<double> buffer (input.size());

        QRTMorvane100 model (44100.0f);
        model.setParameter (pChannel, channel == 0 ? 0.0f : (channel == 1 ? 0.5f : 1.0f));
        model.setParameter (channel == 0 ? pCleanGain : (channel == 1 ? pDrive1Gain : pDrive2Gain), 1.0f);
        model.prepare (kRate);
        auto& core = model.getCore();

        double seconds = 0.0;
        NewtonStatistics before = core.newtonStatistics();
        for (auto _ : state)
        {
            core.reset();
            buffer = input;
            const auto start = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < buffer.size(); i += kBlock)
            {
                const int n = static_cast<int> (std::min<std::size_t> (kBlock, buffer.size() - i));
                model.process (buffer.data() + i, buffer.data() + i, n);
            }
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (buffer.data());
        }
        const NewtonStatistics after = core.newtonStatistics();
        const double runs = static_cast<double> (state.iterations());
        state.counters["rtf"] = seconds / runs / kSeconds;
        state.counters["iters_per_solve"] = static_cast<double> (after.iterations - before.iterations)
                                          / static_cast<double> (after.solves - before.solves);
        state.counters["failures"] = static_cast<double> (after.failures - before.failures);
        state.SetLabel (channel == 0 ? "clean" : (channel == 1 ? "drive 1" : "drive 2"));
    }
} // namespace

BENCHMARK (BM_AmpChannel)->Arg (0)->Arg (1)->Arg (2)->Iterations (2)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
