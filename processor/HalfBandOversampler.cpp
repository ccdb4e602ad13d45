/*
 * Raises a signal's rate in stages of two and brings it back down, using pairs of allpass
 * cascades. The constructor designs each stage's filters and picks kernels compiled for their
 * lengths; initProcessing then sizes the buffers, and until it has run the process methods do no
 * work. processSamplesUp runs the stages first to last, each writing its own buffer, and returns a
 * view of the last one. processSamplesDown runs backwards from that same buffer, so changes the
 * caller made in the view are filtered down with it.
 */
#include "processor/HalfBandOversampler.h"

#include <utility>

namespace
{
/** One first-order allpass section of a cascade: y = a x + s, s' = x - a y. */
template <int count>
inline float cascade (const float* a, float* s, float x) noexcept
{
    // Each section feeds the next, and with count 0 x comes back unchanged. With a = 0.5, s = 0
    // and the inputs 1, 0 one section gives 0.5, then 0.75.
    for (int n = 0; n < count; ++n)
    {
        const auto y = a[n] * x + s[n];
        s[n] = x - a[n] * y;
        x = y;
    }
    return x;
}

/** Loads the states into locals for the block (so the compiler keeps them in
    registers), and stores them back after it. */
template <int direct, int delayed>
struct Cascades
{
    explicit Cascades (const float* coefficients, float* statesToUse) noexcept : states (statesToUse)
    {
        for (int n = 0; n < direct + delayed; ++n)
        {
            a[n] = coefficients[n];
            s[n] = states[n];
        }
    }
    // Runs when the kernel returns; without it the next block would start from outdated states.
    ~Cascades()
    {
        for (int n = 0; n < direct + delayed; ++n)
            states[n] = s[n];
    }

    float runDirect (float x) noexcept { return cascade<direct> (a, s, x); }
    float runDelayed (float x) noexcept { return cascade<delayed> (a + direct, s + direct, x); }

    float a[direct + delayed], s[direct + delayed];
    float* states;
};

// Each input sample goes through both paths: the direct one gives the even output sample, the
// delayed one the odd. input[i] is read again after the first write, so the two arrays must not
// overlap.
template <int direct, int delayed>
void upKernel (const float* coefficients, float* states, const float* input, float* output, size_t n) noexcept
{
    Cascades<direct, delayed> c (coefficients, states);
    for (size_t i = 0; i < n; ++i)
    {
        output[i << 1] = c.runDirect (input[i]);
        output[(i << 1) + 1] = c.runDelayed (input[i]);
    }
}

// The delayed path's result waits one output sample in d. For inputs x0 to x3 the outputs are
// (delay + direct x0) / 2 and (delayed x1 + direct x2) / 2, while delayed x3 is kept for the next
// block.
template <int direct, int delayed>
void downKernel (const float* coefficients, float* states, float& delay, const float* input, float* output, size_t n) noexcept
{
    Cascades<direct, delayed> c (coefficients, states);
    auto d = delay;
    for (size_t i = 0; i < n; ++i)
    {
        const auto directOut = c.runDirect (input[i << 1]);
        const auto delayedOut = c.runDelayed (input[(i << 1) + 1]);
        output[i] = (d + directOut) * 0.5f;
        d = delayedOut;
    }
    delay = d;
}

/** The kernels for a cascade split as juce's stage splits it: the direct
    path has total - total / 2 sections, the delayed path total / 2. */
template <int total>
std::pair<void*, void*> kernelsFor (int count) noexcept
{
    // Ends the recursion at compile time. A count of 0 or above maxSections matches no step and
    // arrives here.
    if constexpr (total == 0)
    {
        juce::ignoreUnused (count);
        return { nullptr, nullptr };
    }
    else
    {
        if (count != total)
            return kernelsFor<total - 1> (count);
        // For a count of 5 this is the pair with 3 direct and 2 delayed sections. The casts drop
        // the types, so the signatures must stay those of UpKernel and DownKernel, to which the
        // constructor casts back.
        return { (void*) &upKernel<total - total / 2, total / 2>, (void*) &downKernel<total - total / 2, total / 2> };
    }
}

constexpr int maxSections = 16;
} // namespace

HalfBandOversampler::HalfBandOversampler (int numChannelsToUse, int factorLog2)
    : numChannels (juce::jlimit (1, maxChannels, numChannelsToUse))
{
    // The filters juce::dsp::Oversampling designs for filterHalfBandPolyphaseIIR at maximum quality.
    for (int n = 0; n < factorLog2; ++n)
    {
        // The first stage filters closest to the audible band and gets half the transition width:
        // 0.05 up and 0.06 down, then 0.10 and 0.12. The stopbands relax by 10 dB per stage, to
        // -70 and -55 dB in the third.
        const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const auto twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const auto dBUp = -90.0f + 10.0f * (float) n;
        const auto dBDown = -75.0f + 10.0f * (float) n;

        Stage stage;
        const auto pathFor = [] (float transitionWidth, float stopbandDb) {
            auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
            Path path;
            for (int i = 0; i < structure.directPath.size(); ++i)
                path.coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
            // Element 0 of the delayed path is the plain one-sample delay. It is skipped because
            // the kernels make it themselves, through the odd output position going up and through
            // d going down.
            for (int i = 1; i < structure.delayedPath.size(); ++i)
                path.coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
            const auto total = (int) path.coefficients.size();
            path.delayed = total / 2;
            path.direct = total - path.delayed;
            return path;
        };
        stage.up = pathFor (twUp, dBUp);
        stage.down = pathFor (twDown, dBDown);

        const auto up = kernelsFor<maxSections> ((int) stage.up.coefficients.size());
        const auto down = kernelsFor<maxSections> ((int) stage.down.coefficients.size());
        stage.upKernel = (UpKernel) up.first;
        stage.downKernel = (DownKernel) down.second;
        jassert (stage.upKernel != nullptr && stage.downKernel != nullptr); // more sections than maxSections

        for (int ch = 0; ch < maxChannels; ++ch)
        {
            stage.upStates[(size_t) ch].assign (stage.up.coefficients.size(), 0.0f);
            stage.downStates[(size_t) ch].assign (stage.down.coefficients.size(), 0.0f);
        }
        stages.push_back (std::move (stage));
    }
}

void HalfBandOversampler::initProcessing (size_t maxSamples)
{
    auto samples = maxSamples;
    for (auto& stage : stages)
    {
        samples *= 2;
        stage.buffer.setSize (numChannels, (int) samples, false, false, true);
    }
    // Must precede reset, which returns at once while this is false.
    ready = true;
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    if (! ready)
        return;
    for (auto& stage : stages)
    {
        stage.buffer.clear();
        for (int ch = 0; ch < maxChannels; ++ch)
        {
            std::fill (stage.upStates[(size_t) ch].begin(), stage.upStates[(size_t) ch].end(), 0.0f);
            std::fill (stage.downStates[(size_t) ch].begin(), stage.downStates[(size_t) ch].end(), 0.0f);
            stage.delay[(size_t) ch] = 0.0f;
        }
    }
}

// input must not be longer than the maxSamples given to initProcessing, which fixed the buffers'
// length.
juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    if (! ready || stages.empty())
        return {};

    // As juce's stages do: the first filters the input's channels, the later
    // ones every channel of the stage before, and the result has them all.
    auto numSamples = input.getNumSamples();
    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        const auto channels = s == 0 ? juce::jmin (input.getNumChannels(), (size_t) numChannels) : (size_t) numChannels;
        for (size_t ch = 0; ch < channels; ++ch)
        {
            const float* source = s == 0 ? input.getChannelPointer (ch) : stages[s - 1].buffer.getReadPointer ((int) ch);
            stage.upKernel (stage.up.coefficients.data(), stage.upStates[ch].data(), source,
                            stage.buffer.getWritePointer ((int) ch), numSamples);
        }
        for (auto& states : stage.upStates)
            for (auto& v : states)
                juce::dsp::util::snapToZero (v);
        numSamples *= 2;
    }
    return juce::dsp::AudioBlock<float> (stages.back().buffer).getSubBlock (0, numSamples);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    if (! ready || stages.empty())
        return;

    for (size_t s = stages.size(); s-- > 0;)
    {
        auto& stage = stages[s];
        // With 512 output samples and three stages this is 2048, 1024, then 512, and the kernel
        // reads twice as many.
        const auto numSamples = output.getNumSamples() << s; // at this stage's lower rate
        const auto channels = s == 0 ? juce::jmin (output.getNumChannels(), (size_t) numChannels) : (size_t) numChannels;
        for (size_t ch = 0; ch < channels; ++ch)
        {
            // Overwrites the earlier stage's upsampled signal, which is no longer needed on the
            // way down.
            float* target = s == 0 ? output.getChannelPointer (ch) : stages[s - 1].buffer.getWritePointer ((int) ch);
            stage.downKernel (stage.down.coefficients.data(), stage.downStates[ch].data(), stage.delay[ch],
                              stage.buffer.getReadPointer ((int) ch), target, numSamples);
        }
        for (auto& states : stage.downStates)
            for (auto& v : states)
                juce::dsp::util::snapToZero (v);
    }
}
