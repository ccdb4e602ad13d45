// The product's headline figure: the share of one core that the whole
// processor takes at 48 kHz in blocks of 256 samples, rendering 30 s of the
// test guitar DI, in normal (2x) and ultra (4x) quality, with a mono input
// (one input widened to two outputs) and a stereo input (two inputs processed
// as two channels); once with the default preset and once with every stage on
// (both pedals, delay and reverb as well).  Beside it, the amp stage alone on
// the same signal at the same oversampled rate.
//
// Counters: core_pct = the thread's CPU time while processing / audio time, in
// per cent of one core (CPU time, so that the other programs of a shared
// machine count less); one counter per stage of the chain in the same unit;
// allocs = heap allocations while processing (counted when the tests are built,
// else -1).  Three runs each; mean, median and min are reported.
//
// BM_RunningProgram renders the way the running standalone program does: its
// host block size, its practice-tool taps and meters (see there).

#include "processor/MorvaneAudioProcessor.h"
#include "tests/support/signals/TestSignals.h"
#if KX_COUNT_ALLOCATIONS
    #include "tests/support/AllocationProbe.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 256;
constexpr double seconds = 30.0;

const juce::AudioBuffer<float>& guitar()
{
    static const juce::AudioBuffer<float> buffer = []
    {
        const auto di = kxtest::guitarDI ((int) (seconds * deviceRate), deviceRate);
        juce::AudioBuffer<float> b (1, (int) di.size());
        for (int i = 0; i < (int) di.size(); ++i)
            b.setSample (0, i, (float) di[(size_t) i]);
        return b;
    }();
    return buffer;
}

long allocationsSoFar()
{
#if KX_COUNT_ALLOCATIONS
    static kxtest::AllocationProbe sinceStart;
    return sinceStart.allocations();
#else
    return -1;
#endif
}

void setParameter (MorvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::unique_ptr<MorvaneAudioProcessor> makeProcessor (bool ultra, bool stereoInput, bool everything)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<MorvaneAudioProcessor>();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (stereoInput ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    p->setBusesLayout (layout);
    p->guiState.setProperty ("monoInputMode", false, nullptr);
    p->updateChannelConfig();

    p->setUltraQuality (ultra);
    p->applyQualityChoice();
    if (everything)
        for (auto* id : { "Saffrel-Sky-On", "OVD1-On", "Delay-On", "Reverb-On" })
            setParameter (*p, id, 1.0f);
    return p;
}

void prepare (MorvaneAudioProcessor& p)
{
    p.setRateAndBufferSizeDetails (deviceRate, deviceBlock);
    p.prepareToPlay (deviceRate, deviceBlock);
}

/** core_pct, one counter per timed stage and allocs, per run (see the top). */
void reportChainCounters (benchmark::State& state, int numSamples, double cpu, const kx::chain::StageTimes& times, long allocations)
{
    const double runs = (double) state.iterations();
    const double audio = (double) numSamples / deviceRate;
    state.counters["core_pct"] = 100.0 * cpu / runs / audio;
    for (size_t s = 0; s < times.seconds.size(); ++s)
        if (times.seconds[s] > 0.0)
            state.counters[kx::chain::StageTimes::names[s]] = 100.0 * times.seconds[s] / runs / audio;
    state.counters["allocs"] = allocationsSoFar() < 0 ? -1.0 : (double) allocations;
}

// Args: quality (0 normal, 1 ultra), input (0 mono, 1 stereo), stages (0 default preset, 1 everything on).
void BM_Chain (benchmark::State& state)
{
    const bool ultra = state.range (0) != 0, stereoInput = state.range (1) != 0, everything = state.range (2) != 0;
    auto processor = makeProcessor (ultra, stereoInput, everything);
    const auto& input = guitar();
    const int numSamples = input.getNumSamples();

    juce::AudioBuffer<float> block (2, deviceBlock);
    juce::MidiBuffer midi;
    kx::chain::StageTimes times;
    double cpu = 0.0;
    long allocations = 0;

    for (auto _ : state)
    {
        prepare (*processor); // a fresh start every run, untimed
        processor->stageTimes = &times;
        const auto allocationsBefore = allocationsSoFar();
        const auto start = kx::chain::StageTimes::threadSeconds();
        for (int pos = 0; pos + deviceBlock <= numSamples; pos += deviceBlock)
        {
            block.copyFrom (0, 0, input, 0, pos, deviceBlock);
            block.copyFrom (1, 0, input, 0, pos, deviceBlock);
            processor->processBlock (block, midi);
        }
        cpu += kx::chain::StageTimes::threadSeconds() - start;
        allocations += allocationsSoFar() - allocationsBefore;
        processor->stageTimes = nullptr;
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportChainCounters (state, numSamples, cpu, times, allocations);
    state.SetLabel ((juce::String (ultra ? "ultra" : "normal") + (stereoInput ? ", stereo" : ", mono")
                     + (everything ? ", every stage on" : ", default preset")).toStdString());
}

// The chain as the running standalone program drives it: one input widened to
// two outputs, the host's own block size at the device rate (the JACK period:
// 64 or 256 samples at 48 kHz), the tuner's sample tap and a recording running,
// and the editor's meters read after every block.  Args: quality (0 normal,
// 1 ultra, the standalone's default), host block size.
void BM_RunningProgram (benchmark::State& state)
{
    const bool ultra = state.range (0) != 0;
    const int hostBlock = (int) state.range (1);
    auto processor = makeProcessor (ultra, false, false);
    const auto& input = guitar();
    const int numSamples = input.getNumSamples();
    const juce::TemporaryFile take (".wav");

    juce::AudioBuffer<float> block (2, hostBlock);
    juce::MidiBuffer midi;
    kx::chain::StageTimes times;
    double cpu = 0.0;
    long allocations = 0;
    float meters = 0.0f;

    // The program itself times no stage, and with short blocks the per-stage
    // clock readings would be a noticeable share of the figure: the whole
    // chain is timed in one pass, the stages' shares in a second one.
    for (auto _ : state)
    {
        for (auto* stageClock : { (kx::chain::StageTimes*) nullptr, &times })
        {
            processor->setRateAndBufferSizeDetails (deviceRate, hostBlock);
            processor->prepareToPlay (deviceRate, hostBlock); // untimed
            processor->tunerCollector.setEnabled (true);
            processor->recorder.startRecording (take.getFile());
            processor->stageTimes = stageClock;
            const auto allocationsBefore = allocationsSoFar();
            const auto start = kx::chain::StageTimes::threadSeconds();
            for (int pos = 0; pos + hostBlock <= numSamples; pos += hostBlock)
            {
                block.copyFrom (0, 0, input, 0, pos, hostBlock);
                block.clear (1, 0, hostBlock);
                processor->processBlock (block, midi);
                meters += processor->takeInputPeakLeft() + processor->takeInputPeakRight()
                          + processor->takeOutputPeakLeft() + processor->takeOutputPeakRight();
            }
            if (stageClock == nullptr)
            {
                cpu += kx::chain::StageTimes::threadSeconds() - start;
                allocations += allocationsSoFar() - allocationsBefore;
            }
            processor->stageTimes = nullptr;
            processor->recorder.stopRecording();
            processor->tunerCollector.setEnabled (false);
            benchmark::DoNotOptimize (block.getReadPointer (0));
            benchmark::DoNotOptimize (meters);
        }
    }

    reportChainCounters (state, numSamples, cpu, times, allocations);
    state.SetLabel ((juce::String ("running program, ") + (ultra ? "ultra" : "normal") + ", mono in, stereo out, "
                     + juce::String (hostBlock) + "-sample host blocks, tuner tap, recording, meters").toStdString());
}

// The amp stage alone (amp model, its corrections and nothing else) on the DI
// oversampled as the chain oversamples it.  Args: quality, input.
void BM_AmpStageAlone (benchmark::State& state)
{
    const bool ultra = state.range (0) != 0, stereoInput = state.range (1) != 0;
    auto processor = makeProcessor (ultra, stereoInput, false);
    prepare (*processor);
    const int choice = processor->getOversamplingChoice();
    const int factor = MorvaneAudioProcessor::oversamplingFactors[(size_t) choice];
    auto& amp = processor->getStageSet (choice).amp;
    amp.isStereo = stereoInput;

    const int channels = stereoInput ? 2 : 1;
    const auto& input = guitar();
    juce::dsp::Oversampling<float> oversampler (2, (size_t) (choice + 1), juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler.initProcessing (deviceBlock);
    juce::AudioBuffer<float> upsampled (channels, input.getNumSamples() * factor);
    juce::AudioBuffer<float> device (channels, deviceBlock);
    for (int pos = 0; pos + deviceBlock <= input.getNumSamples(); pos += deviceBlock)
    {
        for (int ch = 0; ch < channels; ++ch)
            device.copyFrom (ch, 0, input, 0, pos, deviceBlock);
        juce::dsp::AudioBlock<float> deviceBlockView (device);
        auto up = oversampler.processSamplesUp (deviceBlockView);
        for (int ch = 0; ch < channels; ++ch)
            upsampled.copyFrom (ch, pos * factor, up.getChannelPointer ((size_t) ch), deviceBlock * factor);
    }

    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> work;
    double cpu = 0.0;
    long allocations = 0;
    const int block = deviceBlock * factor;
    for (auto _ : state)
    {
        work.makeCopyOf (upsampled);
        juce::dsp::AudioBlock<float> whole (work);
        const auto allocationsBefore = allocationsSoFar();
        const auto start = kx::chain::StageTimes::threadSeconds();
        for (int pos = 0; pos + block <= work.getNumSamples(); pos += block)
        {
            auto part = whole.getSubBlock ((size_t) pos, (size_t) block);
            amp.process (juce::dsp::ProcessContextReplacing<float> (part));
        }
        cpu += kx::chain::StageTimes::threadSeconds() - start;
        allocations += allocationsSoFar() - allocationsBefore;
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    const double runs = (double) state.iterations();
    state.counters["core_pct"] = 100.0 * cpu / runs / ((double) input.getNumSamples() / deviceRate);
    state.counters["allocs"] = allocationsSoFar() < 0 ? -1.0 : (double) allocations;
    state.SetLabel ((juce::String ("amp stage alone, ") + (ultra ? "ultra (4x)" : "normal (2x)") + (stereoInput ? ", stereo" : ", mono")).toStdString());
}

double minimum (const std::vector<double>& v)
{
    return *std::min_element (v.begin(), v.end());
}
} // namespace

// Every case: one render per run, three runs, aggregates only.
void threeRuns (benchmark::internal::Benchmark* b)
{
    b->Iterations (1)->Repetitions (3)->ComputeStatistics ("min", minimum)->ReportAggregatesOnly (true)
        ->Unit (benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK (BM_Chain)->ArgsProduct ({ { 0, 1 }, { 0, 1 }, { 0, 1 } })->Apply (threeRuns);
BENCHMARK (BM_RunningProgram)->ArgsProduct ({ { 0, 1 }, { 64, 256 } })->Apply (threeRuns);
BENCHMARK (BM_AmpStageAlone)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Apply (threeRuns);

// The framework lives for main's scope, so that it shuts down (and deletes its
// singletons, the settings among them) before the program's static objects go.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
