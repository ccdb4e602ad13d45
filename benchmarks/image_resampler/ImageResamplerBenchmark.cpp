// The picture scaler on the largest panel picture: 2553 x 1256 (the amp head)
// rescaled to half size, on one core. Target: at most 40 ms.

#include <modules/KX_core/gui/ImageResampler.h>

#include <benchmark/benchmark.h>

#include <random>

namespace
{
juce::Image panelPicture (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The fixed seed makes repeated runs draw the same picture.
    std::mt19937 random (1);
    for (int i = 0; i < 400; ++i)
    {
        g.setColour (juce::Colour ((juce::uint32) random()).withAlpha ((juce::uint8) (random() % 256)));
        // Corners fall inside the picture while sizes reach 299, so ellipses may be cut off at the
        // right and bottom edges.
        g.fillEllipse ((float) (random() % w), (float) (random() % h), (float) (random() % 300), (float) (random() % 300));
    }
    return image;
}

void halfSize (benchmark::State& state)
{
    // Declared before the images so that it is destroyed after them.
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto source = panelPicture (2553, 1256);
    for (auto _ : state)
    {
        // Integer division gives 1276 x 628, so the horizontal ratio is slightly above 2.
        auto result = resampleImage (source, 2553 / 2, 1256 / 2, "lanczos3", 1.0f);
        benchmark::DoNotOptimize (result);
    }
    // The 40 ms target corresponds to 25 pictures per second.
    state.counters["pictures_per_s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

void scaleOfOneHundredPercentKnobFrame (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto frame = panelPicture (244, 237);
    for (auto _ : state)
    {
        // 244 halves exactly to 122, while 237 is rounded down to 118.
        auto result = resampleImage (frame, 122, 118, "lanczos3", 1.0f);
        benchmark::DoNotOptimize (result);
    }
}
} // namespace

// Reports each of the five repetitions as well as their aggregates.
BENCHMARK (halfSize)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (false);
BENCHMARK (scaleOfOneHundredPercentKnobFrame)->Unit (benchmark::kMicrosecond)->Repetitions (5);
BENCHMARK_MAIN();
