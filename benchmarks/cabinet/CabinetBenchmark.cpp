// Cost of the cabinet stage on the audio thread, and of the IR rebuilds that
// run off it.
//
// Stage: both cabinets on (the modern cabinet with the Dynamic 57 on the left,
// the vintage one with the Ribbon 121 on the right, mixed half and half), a
// stereo block, 10 s of the tests' guitar DI, at 48 and 96 kHz in blocks of 64
// and 256 samples.  Only process is timed, by the thread's CPU clock.
//
// Rebuild: what the stage's IR-building thread does after one position change
// (interpolating eight grid IRs, converting the rate, polarity, normalising and
// mixing), and after a microphone change (decoding two grids, then the same).
// The stage runs its builder on the benchmark's thread here, so the work is
// timed where it happens.
//
// Heard: both cabinets' microphones changed while blocks of 256 run at the
// pace of a 48 kHz device, the stage building on its own thread as in the
// program: the wall time until the new IR convolves (its 50 ms crossfade
// starts then).
//
// Each case runs five times; minimum and median are reported.
// Counters: core_share = CPU time / audio time (0.03 is 3 % of one core);
// rebuild_ms = CPU milliseconds per rebuild; heard_ms = wall milliseconds
// from the change to the new IR.

#include "dsp/cabinet/CabProcessor.h"
#include "processor/parameters/MorvaneParameters.h"
#include "tests/support/ParameterTreeProcessor.h"
#include "tests/support/signals/TestSignals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace
{
constexpr double kSeconds = 10.0;
constexpr int kRepetitions = 5;

struct QuietLog : juce::Logger
{
    QuietLog() { juce::Logger::setCurrentLogger (this); }
    ~QuietLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String&) override {}
};

double threadCpuSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** The product's parameters with the benchmark's cabinets. */
struct Rig
{
    Rig()
    {
        tree.setPlain ("Speaker-Left-Microphone", 0.0f);  // modern, Dynamic 57
        tree.setPlain ("Speaker-Right-Microphone", 8.0f); // vintage, Ribbon 121
        tree.setPlain ("Speaker-Left-Enable", 1.0f);
        tree.setPlain ("Speaker-Right-Enable", 1.0f);
        tree.setPlain ("Speaker-Mix", 50.0f);
    }

    void prepare (CabProcessor& cab, double rate, int block)
    {
        cab.sampleRate = rate;
        cab.prepareWithSpec ({ rate, (juce::uint32) block, 2 });
    }

    QuietLog quiet;
    kxtest::ParameterTreeProcessor tree { MorvaneParameters::createParameterLayout() };
};

void BM_CabinetStage (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);

    Rig rig;
    CabProcessor cab (rig.tree.parameters, CabProcessor::BuildThread::caller);
    rig.prepare (cab, rate, blockSize);

    const auto length = (int) (kSeconds * rate);
    const auto di = kxtest::guitarDI (length, rate);
    juce::AudioBuffer<float> input (2, length), work (2, length);
    for (int n = 0; n < length; ++n)
        input.setSample (0, n, (float) di[(size_t) n]);
    input.copyFrom (1, 0, input, 0, 0, length);

    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        cab.reset();
        work.makeCopyOf (input, true);
        state.ResumeTiming();

        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = juce::jmin (blockSize, length - start);
            juce::dsp::AudioBlock<float> block (work.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
            cab.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        cpu += threadCpuSeconds() - cpuStart;
        wall += (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const auto runs = (double) state.iterations();
    state.counters["core_share"] = cpu / runs / kSeconds;
    state.counters["wall_share"] = wall / runs / kSeconds;
    state.counters["ir_samples"] = (double) cab.getLatestMix().getNumSamples();
    state.SetLabel (juce::String (rate / 1000.0, 0).toStdString() + " kHz, blocks of " + std::to_string (blockSize));
}

void BM_IRRebuild (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const bool microphone = state.range (1) != 0;

    Rig rig;
    CabProcessor cab (rig.tree.parameters, CabProcessor::BuildThread::caller);
    rig.prepare (cab, rate, 256);

    double cpu = 0.0;
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        if (microphone)
            rig.tree.setPlain ("Speaker-Left-Microphone", (float) (step % 2 == 0 ? 0 : 3));
        else
            rig.tree.setPlain ("Speaker-Left-Mic-X-Position", step % 2 == 0 ? 0.33f : 0.71f);
        cab.checkParameters(); // what the audio thread notices

        const auto start = threadCpuSeconds();
        cab.buildPendingIRs();
        const auto used = threadCpuSeconds() - start;
        cpu += used;
        state.SetIterationTime (used);
    }
    state.counters["rebuild_ms"] = 1000.0 * cpu / (double) state.iterations();
    state.SetLabel (juce::String (rate / 1000.0, 0).toStdString() + (microphone ? " kHz, microphone change" : " kHz, position change"));
}

void BM_MicrophoneChangeHeard (benchmark::State& state)
{
    Rig rig;
    CabProcessor cab (rig.tree.parameters);
    rig.prepare (cab, 48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    const auto block = [&] {
        buffer.clear();
        juce::dsp::AudioBlock<float> b (buffer);
        cab.process (juce::dsp::ProcessContextReplacing<float> (b));
        std::this_thread::sleep_for (std::chrono::microseconds (5333));
    };

    double heardMs = 0.0;
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        rig.tree.setPlain ("Speaker-Left-Microphone", (float) (step % 5));
        rig.tree.setPlain ("Speaker-Right-Microphone", (float) (5 + (step + 2) % 5));
        const auto start = std::chrono::steady_clock::now();
        block(); // the audio thread notices
        const auto request = cab.requestedIRs();
        while (! cab.hasIRsFor (request))
            block();
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        heardMs += ms;
        state.SetIterationTime (ms / 1000.0);
        for (int i = 0; i < 20; ++i) // the crossfade ends
            block();
    }
    state.counters["heard_ms"] = heardMs / (double) state.iterations();
    state.SetLabel ("48 kHz, blocks of 256 in real time, both microphones changed");
}

void statistics (benchmark::internal::Benchmark* b)
{
    b->Repetitions (kRepetitions)->ReportAggregatesOnly (true);
    b->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); });
    b->DisplayAggregatesOnly (true);
}
} // namespace

BENCHMARK (BM_CabinetStage)
    ->Args ({ 48000, 64 })
    ->Args ({ 48000, 256 })
    ->Args ({ 96000, 64 })
    ->Args ({ 96000, 256 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond)
    ->Apply (statistics);

BENCHMARK (BM_IRRebuild)
    ->Args ({ 48000, 0 })
    ->Args ({ 96000, 0 })
    ->Args ({ 44100, 0 })
    ->Args ({ 48000, 1 })
    ->Iterations (20)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Apply (statistics);

BENCHMARK (BM_MicrophoneChangeHeard)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (statistics);

BENCHMARK_MAIN();
