// Times the once-per-process curve tables, one tube-variant set (an amp model
// builds two), the push-pull processing loop and the four-lane triode models.

#include "dsp/framework/tubes/PowerTubeCurves.h"
#include "dsp/framework/tubes/PushPullStages.h"
#include "dsp/framework/tubes/TriodeModels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace kxdsp;

// Each pass computes the tables of both tubes anew through computePowerTubeCurves. The benchmarks
// further down take a reference from powerTubeCurves instead, before their loops, so that table
// work is counted here and not there.
static void CurveTables_BothTubes (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto sixL6 = computePowerTubeCurves (PowerTube::sixL6);
        auto el34 = computePowerTubeCurves (PowerTube::el34);
        // Handing one table address of each result to the benchmark library makes the compiler
        // treat the results as used, so it cannot drop them.
        benchmark::DoNotOptimize (sixL6.push.plateVoltage.y.data());
        benchmark::DoNotOptimize (el34.pull.plateVoltage.y.data());
    }
}
BENCHMARK (CurveTables_BothTubes)->Unit (benchmark::kMillisecond);

static void CurveTables_OneTube (benchmark::State& state)
{
    // Argument 0 selects the EL34 and any other value the 6L6; the registration passes 0 and 1.
    const auto tube = state.range (0) == 0 ? PowerTube::el34 : PowerTube::sixL6;
    for (auto _ : state)
    {
        auto curves = computePowerTubeCurves (tube);
        benchmark::DoNotOptimize (curves.push.plateVoltage.y.data());
    }
    state.SetLabel (tube == PowerTube::el34 ? "EL34" : "6L6");
}
BENCHMARK (CurveTables_OneTube)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// One ParametricPushPullPentodeCoupledStages: seven tube pairs, 14 stages.
static void TubeVariantSet_Construct (benchmark::State& state)
{
    // Built once outside the loop, so a pass times the construction and destruction of the stages
    // only.
    const auto circuit = powerAmpCircuitBlock();
    for (auto _ : state)
    {
        ParametricPushPullPentodeCoupledStages stages (circuit.data(), 1, -50.0, 44100.0);
        benchmark::DoNotOptimize (&stages);
    }
}
BENCHMARK (TubeVariantSet_Construct)->Unit (benchmark::kMicrosecond);

// A set as the amp builds it: construction plus loading the shared tables.
static void TubeVariantSet_ConstructAndLoadCurves (benchmark::State& state)
{
    const auto circuit = powerAmpCircuitBlock();
    // Fetched before the loop to keep any table computation out of the timed passes.
    const auto& curves = powerTubeCurves (PowerTube::sixL6);
    for (auto _ : state)
    {
        ParametricPushPullPentodeCoupledStages stages (circuit.data(), 1, -50.0, 44100.0);
        // The curves go in before updateOperatingPoint, the same order as in PushPull_Process.
        loadPowerTubeCurves (stages, curves);
        stages.updateOperatingPoint();
        benchmark::DoNotOptimize (&stages);
    }
}
BENCHMARK (TubeVariantSet_ConstructAndLoadCurves)->Unit (benchmark::kMicrosecond);

static void PushPull_Process (benchmark::State& state)
{
    const auto circuit = powerAmpCircuitBlock();
    ParametricPushPullPentodeCoupledStages stages (circuit.data(), 1, -50.0, 176400.0);
    loadPowerTubeCurves (stages, powerTubeCurves (PowerTube::sixL6));
    stages.updateOperatingPoint();
    std::vector<double> block (512);
    for (auto _ : state)
    {
        // Refilled on each pass so that process gets the same input every time; the refill is part
        // of the measured time. The phase runs from 0 to 5.11 rad, just under one cycle.
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = 20.0 * std::sin (0.01 * static_cast<double> (i));
        stages.process (block.data(), static_cast<int> (block.size()));
        benchmark::DoNotOptimize (block.data());
    }
    // Items are samples, so items per second divided by 176400 gives the multiple of real time.
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (block.size()));
}
BENCHMARK (PushPull_Process);

static void Triode_ScalarTimesFour (benchmark::State& state)
{
    double Vg[4] = { -1.0, 0.5, 2.0, -3.0 }, Vk[4] = { 1.2, 0.8, 0.3, 1.5 }, Vp[4] = { 250, 180, 120, 300 };
    double out[4][4];
    for (auto _ : state)
    {
        // One pass evaluates four operating points, so its time compares directly with a pass of
        // Triode_FourLane, which uses the same voltages.
        for (int lane = 0; lane < 4; ++lane)
            triodePlateModel.currentAndDerivatives (out[0][lane], out[1][lane], out[2][lane], out[3][lane], Vg[lane],
                                                    Vk[lane], Vp[lane]);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (Triode_ScalarTimesFour);

static void Triode_FourLane (benchmark::State& state)
{
    // The alignment holds for every array declared here. A row of out takes 32 bytes, so all four
    // rows start on a 16-byte boundary.
    alignas (16) double Vg[4] = { -1.0, 0.5, 2.0, -3.0 }, Vk[4] = { 1.2, 0.8, 0.3, 1.5 }, Vp[4] = { 250, 180, 120, 300 };
    alignas (16) double out[4][4];
    for (auto _ : state)
    {
        // Inputs come first and outputs last, the reverse of the scalar call.
        vectorizedTriodePlateModel.currentAndDerivatives (Vg, Vk, Vp, out[0], out[1], out[2], out[3]);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (Triode_FourLane);

BENCHMARK_MAIN();
