// Refactorisation and per-sample costs of factorised filters of the orders the amp runs
// (4: clean volume and master, 6: drive tone stack, 9: reactive power-amp filter), next to the
// direct transposed-direct-form-II filter of the same order.

#include "dsp/framework/tests/filters_TestFilters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
using namespace kxdsp;

constexpr float sampleRate = 48000.0f;

template <int N>
using Wrapper = FilterFactorizerWrapper<double, ParametricIIRFilter<double, N, 2>, N>;

/** A stable filter of order N with N / 2 zeros, roots between 40 Hz and 8 kHz (fixed seed). */
template <int N>
struct Prototype
{
    explicit Prototype (double poleScale = 1.0)
    {
        std::mt19937 rng (1000u + N);
        auto poles = test::randomRootSet (rng, N, true);
        const auto zeros = test::randomRootSet (rng, N / 2, true);
        for (auto& p : poles)
            p *= poleScale;
        numerator = test::polynomialFromRoots (zeros, 1.0);
        denominator = test::polynomialFromRoots (poles, 1.0);
    }
    std::vector<double> numerator, denominator;
};

template <int N>
std::unique_ptr<Wrapper<N>> makeWrapper (test::ScriptedFilter<N>** filterOut = nullptr)
{
    const Prototype<N> p;
    auto owned = std::make_unique<test::ScriptedFilter<N>> (sampleRate, p.numerator, p.denominator);
    if (filterOut != nullptr)
        *filterOut = owned.get();
    return std::make_unique<Wrapper<N>> (std::move (owned));
}

/** One refactorisation of unchanged coefficients (a rate "change" to the same rate publishes
    them) plus the sample that adopts it: root finding, pairing, section build, hand-over. */
template <int N>
void BM_Refactorisation (benchmark::State& state)
{
    auto wrapper = makeWrapper<N>();
    double x = 0.0;
    for (auto _ : state)
    {
        wrapper->setSampleRate (sampleRate);
        benchmark::DoNotOptimize (x = wrapper->processSample (1.0e-3));
    }
    state.counters["failed"] = static_cast<double> (wrapper->failedFactorisations);
}

/** A parameter change that moves every pole by 0.5 %, alternating: the law, the direct
    filter's transform, publication and the refactorisation at the next sample. */
template <int N>
void BM_ParameterChange (benchmark::State& state)
{
    test::ScriptedFilter<N>* filter = nullptr;
    auto wrapper = makeWrapper<N> (&filter);
    const Prototype<N> a, b (1.005);
    bool flip = false;
    double x = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto& p = flip ? a : b;
        filter->setNext (p.numerator, p.denominator);
        flip = ! flip;
        state.ResumeTiming();
        wrapper->setParameter (0, flip ? 0.25f : 0.75f);
        benchmark::DoNotOptimize (x = wrapper->processSample (1.0e-3));
    }
    state.counters["crossfading"] = wrapper->crossfadeActive ? 1.0 : 0.0;
}

template <int N>
void BM_CascadeSample (benchmark::State& state)
{
    auto wrapper = makeWrapper<N>();
    double x = 0.5;
    for (auto _ : state)
    {
        x = wrapper->processSample (x) * 0.5 + 0.25;
        benchmark::DoNotOptimize (x);
    }
    state.SetItemsProcessed (state.iterations());
}

template <int N>
void BM_CascadeBlock (benchmark::State& state)
{
    auto wrapper = makeWrapper<N>();
    std::vector<double> block (256), out (256);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = std::sin (0.01 * static_cast<double> (i));
    for (auto _ : state)
    {
        wrapper->processBlock (block.data(), out.data(), static_cast<int> (block.size()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * static_cast<long long> (block.size()));
}

template <int N>
void BM_DirectFormSample (benchmark::State& state)
{
    const Prototype<N> p;
    test::ScriptedFilter<N> filter (sampleRate, p.numerator, p.denominator);
    double x = 0.5;
    for (auto _ : state)
    {
        x = filter.processSample (x) * 0.5 + 0.25;
        benchmark::DoNotOptimize (x);
    }
    state.SetItemsProcessed (state.iterations());
}

BENCHMARK_TEMPLATE (BM_Refactorisation, 4);
BENCHMARK_TEMPLATE (BM_Refactorisation, 6);
BENCHMARK_TEMPLATE (BM_Refactorisation, 9);
BENCHMARK_TEMPLATE (BM_ParameterChange, 4);
BENCHMARK_TEMPLATE (BM_ParameterChange, 6);
BENCHMARK_TEMPLATE (BM_ParameterChange, 9);
BENCHMARK_TEMPLATE (BM_CascadeSample, 4);
BENCHMARK_TEMPLATE (BM_CascadeSample, 6);
BENCHMARK_TEMPLATE (BM_CascadeSample, 9);
BENCHMARK_TEMPLATE (BM_CascadeBlock, 4);
BENCHMARK_TEMPLATE (BM_CascadeBlock, 6);
BENCHMARK_TEMPLATE (BM_CascadeBlock, 9);
BENCHMARK_TEMPLATE (BM_DirectFormSample, 4);
BENCHMARK_TEMPLATE (BM_DirectFormSample, 6);
BENCHMARK_TEMPLATE (BM_DirectFormSample, 9);

} // namespace

BENCHMARK_MAIN();
