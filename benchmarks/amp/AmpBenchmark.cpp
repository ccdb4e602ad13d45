// Cost of the amp model as the amp stage runs it, and of its power amplifier
// alone, at the oversampled rates of a 48 kHz device (2x: 96 kHz, 4x: 192 kHz).
//
// The timed region is the processing alone: resets happen with the clock
// stopped, input and output are separate buffers (nothing is copied), every
// block's output is kept alive with DoNotOptimize and ClobberMemory.  Time is
// the processing thread's CPU time, so a busy machine stretches it less than
// wall-clock time; each case runs five times and the minimum and median are
// reported.
//
// Counters:
//   core_share       CPU time / audio time: 0.06 is 6 % of one core
//   wall_share       wall-clock time / audio time
//   iters_per_solve  Newton iterations per solver call (clean: two networks per
//                    sample, each a call; drive: one four-lane block per sample)
//   failures         solver calls that did not converge
//   allocs           heap allocations during the timed runs (counted when the tests,
//                    and so the allocation probe, are built; 0 otherwise)

#include "dsp/amp/QRTMorvane100.h"
#include "dsp/amp/QRTMorvane100Impl.h"
#include "dsp/amp/power/QRTMorvane100PowerAmp.h"
#include "tests/support/signals/TestSignals.h"

#include <benchmark/benchmark.h>

#if KX_COUNT_ALLOCATIONS
    #include "tests/support/AllocationProbe.h"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace kx::amp;

namespace
{
    constexpr int kBlock = 512;                 // samples per process call
    constexpr double kChordSeconds = 10.0;      // the chord case's length
    constexpr double kChordPeak = 0.5;          // volts, as a guitar
    constexpr double kPowerAmpDrivePeak = 30.0; // volts, about what the preamp hands on
    constexpr int kRepetitions = 5;

    enum Signal : int
    {
        guitar = 0,
        chord = 1
    };

    double audioSeconds (Signal signal) { return signal == guitar ? kxtest::kGuitarDISeconds : kChordSeconds; }

    const std::vector<double>& inputSignal (Signal signal, double rate, double peak = kChordPeak)
    {
        static std::map<std::pair<int, std::pair<double, double>>, std::vector<double>> cache;
        auto& x = cache[{ signal, { rate, peak } }];
        if (x.empty())
        {
            const int n = static_cast<int> (audioSeconds (signal) * rate);
            x = signal == guitar ? kxtest::guitarDI (n, rate) : kxtest::decayingChord (n, rate, peak);
        }
        return x;
    }

    double threadCpuSeconds() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
    }

    // Runs the benchmark loop: reset() untimed, then process (in, out, n) over the
    // signal in blocks, timed by the thread's CPU clock.
    template <typename Reset, typename Process>
    void runTimed (benchmark::State& state, const std::vector<double>& in, double seconds, Reset&& reset, Process&& process)
    {
        std::vector<double> out (in.size());
        double cpu = 0.0, wall = 0.0;
        long allocations = 0;
        for (auto _ : state)
        {
            reset();
#if KX_COUNT_ALLOCATIONS
            kxtest::AllocationProbe probe;
#endif
            const double cpuStart = threadCpuSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < in.size(); i += kBlock)
            {
                const int n = static_cast<int> (std::min<std::size_t> (kBlock, in.size() - i));
                process (in.data() + i, out.data() + i, n);
                benchmark::DoNotOptimize (out[i]);
                benchmark::ClobberMemory();
            }
            const double elapsed = threadCpuSeconds() - cpuStart;
            wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
#if KX_COUNT_ALLOCATIONS
            allocations += probe.allocations();
#endif
            cpu += elapsed;
            state.SetIterationTime (elapsed);
        }
        const double runs = static_cast<double> (state.iterations());
        state.counters["core_share"] = cpu / runs / seconds;
        state.counters["wall_share"] = wall / runs / seconds;
        state.counters["allocs"] = static_cast<double> (allocations);
    }

    const char* channelName (int channel) { return channel == 0 ? "clean" : (channel == 1 ? "drive 1" : "drive 2"); }

    // The whole model as the amp stage builds it: at 44.1 kHz, "Load Model" 0.3 and
    // "Clean Bright" 0.5, then prepared at the processing rate.
    // Arguments: signal, rate (Hz), channel (0 clean, 1 drive 1, 2 drive 2), the
    // channel's gain control in percent, tubes (0 6L6, 1 EL34).
    void BM_Amp (benchmark::State& state)
    {
        const auto signal = static_cast<Signal> (state.range (0));
        const auto rate = static_cast<float> (state.range (1));
        const int channel = static_cast<int> (state.range (2));
        const float gain = static_cast<float> (state.range (3)) / 100.0f;
        const bool el34 = state.range (4) != 0;

        QRTMorvane100 model (44100.0f);
        model.setParameter (pChannel, channel == 0 ? 0.0f : (channel == 1 ? 0.5f : 1.0f));
        model.setParameter (pLoadModel, 0.3f);
        model.setParameter (pCleanBright, 0.5f);
        model.setParameter (pPowerTubes, el34 ? 1.0f : 0.0f);
        model.setParameter (channel == 0 ? pCleanGain : (channel == 1 ? pDrive1Gain : pDrive2Gain), gain);
        model.prepare (rate);
        auto& core = model.getCore();

        const auto before = core.newtonStatistics();
        runTimed (state, inputSignal (signal, rate), audioSeconds (signal), [&] { core.reset(); },
                  [&] (const double* in, double* out, int n) { model.process (in, out, n); });
        const auto after = core.newtonStatistics();

        state.counters["iters_per_solve"] = static_cast<double> (after.iterations - before.iterations)
                                          / static_cast<double> (std::max<std::uint64_t> (1, after.solves - before.solves));
        state.counters["failures"] = static_cast<double> (after.failures - before.failures);
        state.SetLabel (std::string (signal == guitar ? "guitar DI, " : "chord, ") + channelName (channel) + ", gain "
                        + std::to_string (gain).substr (0, 3) + (el34 ? ", EL34" : ", 6L6"));
    }

    // The power amplifier alone (both reactive filters, push-pull stage, depth
    // high-pass, makeup), load model 1, driven by the chord at 30 V peak.
    // Arguments: rate (Hz), tubes (0 6L6, 1 EL34), and whether "Presence" moves
    // before every block (both cascades rebuilt and crossfading all the time).
    void BM_PowerAmp (benchmark::State& state)
    {
        const auto rate = static_cast<float> (state.range (0));
        const bool el34 = state.range (1) != 0;
        const bool sweep = state.range (2) != 0;

        QRTMorvane100PowerAmp amp (44100.0f);
        amp.setReactiveParameter (QRTMorvane100PowerAmpReactive::loadModel, 0.3f);
        amp.setPowerTubes (el34 ? QRTMorvane100PowerAmp::Tubes::el34 : QRTMorvane100PowerAmp::Tubes::sixL6);
        amp.prepare (rate);

        int block = 0;
        runTimed (state, inputSignal (chord, rate, kPowerAmpDrivePeak), kChordSeconds, [&] { amp.reset(); },
                  [&] (const double* in, double* out, int n) {
                      if (sweep)
                          amp.setReactiveParameter (QRTMorvane100PowerAmpReactive::presence,
                                                    0.5f + 0.5f * static_cast<float> (std::sin (0.01 * block++)));
                      amp.process (in, out, n);
                  });
        state.SetLabel (std::string (el34 ? "EL34" : "6L6") + (sweep ? ", presence moving" : ""));
    }

    double minimum (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }
} // namespace

// Guitar DI at 4x: every channel at gain 0.5 and 1; drive 2 with EL34 tubes; then 2x; then the chord.
BENCHMARK (BM_Amp)
    ->ArgNames ({ "signal", "rate", "channel", "gain", "el34" })
    ->Args ({ guitar, 192000, 0, 50, 0 })->Args ({ guitar, 192000, 0, 100, 0 })
    ->Args ({ guitar, 192000, 1, 50, 0 })->Args ({ guitar, 192000, 1, 100, 0 })
    ->Args ({ guitar, 192000, 2, 50, 0 })->Args ({ guitar, 192000, 2, 100, 0 })
    ->Args ({ guitar, 192000, 2, 100, 1 })
    ->Args ({ guitar, 96000, 0, 100, 0 })->Args ({ guitar, 96000, 1, 100, 0 })->Args ({ guitar, 96000, 2, 100, 0 })
    ->Args ({ chord, 192000, 0, 100, 0 })->Args ({ chord, 192000, 1, 100, 0 })->Args ({ chord, 192000, 2, 100, 0 })
    ->Iterations (1)->Repetitions (kRepetitions)->ReportAggregatesOnly()->ComputeStatistics ("min", minimum)
    ->UseManualTime()->Unit (benchmark::kMillisecond);

BENCHMARK (BM_PowerAmp)
    ->ArgNames ({ "rate", "el34", "sweep" })
    ->Args ({ 96000, 0, 0 })->Args ({ 192000, 0, 0 })->Args ({ 192000, 1, 0 })->Args ({ 96000, 0, 1 })->Args ({ 192000, 0, 1 })
    ->Iterations (3)->Repetitions (kRepetitions)->ReportAggregatesOnly()->ComputeStatistics ("min", minimum)
    ->UseManualTime()->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
