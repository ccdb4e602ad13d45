// Real-time cost of the power amplifier and of the whole amp model at 96 kHz and
// 192 kHz (2x and 4x oversampling of 48 kHz): 10 s of a decaying chord through
// one model in blocks of 512 samples.
//
// Counter: rtf = processing time / audio time (1.0 = one full core).

#include "dsp/amp/QRTMorvane100.h"
#include "dsp/amp/power/QRTMorvane100PowerAmp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using namespace kx::amp;

namespace
{
constexpr double kSeconds = 10.0;
constexpr int kBlock = 512;

// E2 A2 D3 G3, decaying with exp(-0.4 t), scaled to the given peak.
std::vector<double> decayingChord (double rate, double peakValue)
{
    const int n = static_cast<int> (kSeconds * rate);
    std::vector<double> x (static_cast<std::size_t> (n));
    const double hz[4] = { 82.41, 110.0, 146.83, 196.0 };
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        double s = 0.0;
        for (double f : hz)
            s += std::sin (2.0 * M_PI * f * t);
        x[static_cast<std::size_t> (i)] = s * std::exp (-0.4 * t);
    }
    double peak = 0.0;
    for (double v : x)
        peak = std::max (peak, std::abs (v));
    for (double& v : x)
        v *= peakValue / peak;
    return x;
}

template <typename Process>
double timeBlocks (std::vector<double>& buffer, Process&& process)
{
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < buffer.size(); i += kBlock)
    {
        const int n = static_cast<int> (std::min<std::size_t> (kBlock, buffer.size() - i));
        process (buffer.data() + i, n);
    }
    benchmark::DoNotOptimize (buffer.data());
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Power amp alone; range(0) rate in Hz, range(1) 0 = 6L6, 1 = EL34.  The drive has a 30 V
// peak, about what the preamp hands on at its default settings.
void BM_PowerAmp (benchmark::State& state)
{
    const float rate = static_cast<float> (state.range (0));
    const bool el34 = state.range (1) != 0;
    const std::vector<double> input = decayingChord (rate, 30.0);
    std::vector<double> buffer (input.size());

    QRTMorvane100PowerAmp amp (44100.0f);
    amp.setReactiveParameter (QRTMorvane100PowerAmpReactive::loadModel, 0.3f);
    amp.setPowerTubes (el34 ? QRTMorvane100PowerAmp::Tubes::el34 : QRTMorvane100PowerAmp::Tubes::sixL6);
    amp.prepare (rate);

    double seconds = 0.0;
    for (auto _ : state)
    {
        amp.reset();
        buffer = input;
        seconds += timeBlocks (buffer, [&] (double* x, int n) { amp.process (x, x, n); });
    }
    state.counters["rtf"] = seconds / static_cast<double> (state.iterations()) / kSeconds;
    state.SetLabel (el34 ? "EL34" : "6L6");
}

// The power amp while "Presence" sweeps: one change per block, each rebuilding both cascades.
void BM_PowerAmpPresenceSweep (benchmark::State& state)
{
    const float rate = static_cast<float> (state.range (0));
    const std::vector<double> input = decayingChord (rate, 30.0);
    std::vector<double> buffer (input.size());

    QRTMorvane100PowerAmp amp (44100.0f);
    amp.setReactiveParameter (QRTMorvane100PowerAmpReactive::loadModel, 0.3f);
    amp.prepare (rate);

    double seconds = 0.0;
    int block = 0;
    for (auto _ : state)
    {
        amp.reset();
        buffer = input;
        seconds += timeBlocks (buffer, [&] (double* x, int n) {
            const float presence = 0.5f + 0.5f * static_cast<float> (std::sin (0.01 * block++));
            amp.setReactiveParameter (QRTMorvane100PowerAmpReactive::presence, presence);
            amp.process (x, x, n);
        });
    }
    state.counters["rtf"] = seconds / static_cast<double> (state.iterations()) / kSeconds;
}

// The whole model (preamp and power amp) as the amp stage runs it: built at 44.1 kHz with load
// model 1, prepared at range(0) Hz; range(1) is the channel (0 clean, 1 drive 1, 2 drive 2) with
// its gain at maximum, range(2) 0 = 6L6, 1 = EL34.  0.5 V peak input.
void BM_FullAmp (benchmark::State& state)
{
    const float rate = static_cast<float> (state.range (0));
    const int channel = static_cast<int> (state.range (1));
    const bool el34 = state.range (2) != 0;
    const std::vector<double> input = decayingChord (rate, 0.5);
    std::vector<double> buffer (input.size());

    QRTMorvane100 model (44100.0f);
    model.setParameter (pChannel, channel == 0 ? 0.0f : (channel == 1 ? 0.5f : 1.0f));
    model.setParameter (pLoadModel, 0.3f);
    model.setParameter (pPowerTubes, el34 ? 1.0f : 0.0f);
    model.setParameter (channel == 0 ? pCleanGain : (channel == 1 ? pDrive1Gain : pDrive2Gain), 1.0f);
    model.prepare (rate);

    double seconds = 0.0;
    for (auto _ : state)
    {
        buffer = input;
        seconds += timeBlocks (buffer, [&] (double* x, int n) { model.process (x, x, n); });
    }
    state.counters["rtf"] = seconds / static_cast<double> (state.iterations()) / kSeconds;
    state.SetLabel (std::string (channel == 0 ? "clean" : (channel == 1 ? "drive 1" : "drive 2")) + (el34 ? ", EL34" : ", 6L6"));
}
} // namespace

BENCHMARK (BM_PowerAmp)->Args ({ 96000, 0 })->Args ({ 192000, 0 })->Args ({ 192000, 1 })->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PowerAmpPresenceSweep)->Arg (96000)->Arg (192000)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FullAmp)
    ->Args ({ 96000, 1, 0 })->Args ({ 96000, 2, 0 })->Args ({ 192000, 0, 0 })->Args ({ 192000, 1, 0 })
    ->Args ({ 192000, 2, 0 })->Args ({ 192000, 2, 1 })
    ->Iterations (2)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
