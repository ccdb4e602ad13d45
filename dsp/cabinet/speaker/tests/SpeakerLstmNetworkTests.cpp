/*
 * Checks the arithmetic of SpeakerLstmNetwork with the embedded weights. Run sample by sample, it
 * must follow recorded outputs of the training script and a plain double-precision LSTM written
 * out below; the block step must then equal the sample step to the bit. The four-lane exp, tanh
 * and sigmoid are measured against the standard functions on their own. A network carries its
 * state from one sample to the next, so the comparisons start from freshly loaded or reset
 * networks.
 */
#include "dsp/cabinet/speaker/SpeakerDynamicsModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <random>

using namespace kx::speaker;

namespace
{
template <int N>
SpeakerLstmNetwork<N> loaded (const SpeakerModelText& file)
{
    SpeakerLstmNetwork<N> network;
    // loadFromJson only stores the rate and reads the weights without it, so 96000 also serves for
    // the 88.2 kHz files. EXPECT rather than ASSERT, because the function returns a value.
    EXPECT_TRUE (network.loadFromJson (file.data, file.numBytes, 96000.0).wasOk());
    return network;
}

template <int N>
void expectMatchesReference (const SpeakerModelText& file, const nlohmann::json& input, const nlohmann::json& expected, const char* name)
{
    ASSERT_EQ (input.size(), expected.size()) << name;
    auto network = loaded<N> (file);
    double worst = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        // The state runs on through the whole input, so an error in one step also reaches the
        // steps after it.
        const auto y = network.processSample (input[i].get<float>());
        worst = std::max (worst, std::abs ((double) y - expected[i].get<double>()));
    }
    EXPECT_LT (worst, 1e-5) << name << ": largest difference from the training script's forward pass";
}
} // namespace

TEST (SpeakerLstmNetwork, MatchesTheTrainingScriptsForwardPass)
{
    std::ifstream in (KX_SPEAKER_FORWARD_REFERENCE);
    ASSERT_TRUE (in.good()) << KX_SPEAKER_FORWARD_REFERENCE;
    const auto fixture = nlohmann::json::parse (in);
    const auto& input = fixture.at ("input");
    const auto& outputs = fixture.at ("models");
    const auto files = SpeakerModelFiles::embedded();
    expectMatchesReference<20> (files.large96k, input, outputs.at ("Brixd_LSTM20.json"), "Brixd_LSTM20.json");
    expectMatchesReference<12> (files.small96k, input, outputs.at ("Brixd_LSTM12.json"), "Brixd_LSTM12.json");
    expectMatchesReference<20> (files.large88k, input, outputs.at ("Brixd_LSTM20_88k.json"), "Brixd_LSTM20_88k.json");
    expectMatchesReference<12> (files.small88k, input, outputs.at ("Brixd_LSTM12_88k.json"), "Brixd_LSTM12_88k.json");
}

TEST (SpeakerLstmNetwork, VectorFunctionsFollowTheStandardOnes)
{
    float worstExp = 0.0f, worstTanh = 0.0f, worstSigmoid = 0.0f;
    for (float z = -30.0f; z <= 30.0f; z += 0.0137f)
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, simd::exp4 (_mm_set1_ps (z)));
        // Relative, because e^z spans about 1e-13 to 1e13 here and an absolute bound would say
        // nothing about the small end.
        worstExp = std::max (worstExp, std::abs (lanes[0] / std::exp (z) - 1.0f));
        _mm_store_ps (lanes, simd::tanh4 (_mm_set1_ps (z)));
        worstTanh = std::max (worstTanh, std::abs (lanes[0] - std::tanh (z)) / std::max (std::abs (std::tanh (z)), 1e-30f));
        _mm_store_ps (lanes, simd::sigmoid4 (_mm_set1_ps (z)));
        worstSigmoid = std::max (worstSigmoid, std::abs (lanes[0] - 1.0f / (1.0f + std::exp (-z))));
    }
    EXPECT_LT (worstExp, 4e-7f);
    EXPECT_LT (worstTanh, 4e-7f) << "relative: small arguments must stay accurate";
    EXPECT_LT (worstSigmoid, 4e-7f);

    // Saturation is exact, and the limits of e^z hold.
    alignas (16) float lanes[4];
    // _mm_setr_ps puts its first argument in lane 0. 1e30 is far beyond where e^z overflows, yet
    // the result must be exactly 0 or 1 and not NaN.
    _mm_store_ps (lanes, simd::sigmoid4 (_mm_setr_ps (-100.0f, 100.0f, -1e30f, 1e30f)));
    EXPECT_EQ (lanes[0], 0.0f);
    EXPECT_EQ (lanes[1], 1.0f);
    EXPECT_EQ (lanes[2], 0.0f);
    EXPECT_EQ (lanes[3], 1.0f);
    _mm_store_ps (lanes, simd::tanh4 (_mm_setr_ps (-20.0f, 20.0f, 0.0f, -0.0f)));
    EXPECT_EQ (lanes[0], -1.0f);
    EXPECT_EQ (lanes[1], 1.0f);
    EXPECT_EQ (lanes[2], 0.0f);
    // exp4 ends here, a little before float does: e^88.376 is about 2.4e38 and would still fit,
    // but the lane must be infinite, and at the negated argument exactly zero. The sweep above
    // stays within 30 and does not get here.
    _mm_store_ps (lanes, simd::exp4 (_mm_setr_ps (88.3762589f, -88.3762589f, 0.0f, 1.0f)));
    EXPECT_TRUE (std::isinf (lanes[0]));
    EXPECT_EQ (lanes[1], 0.0f);
    EXPECT_EQ (lanes[2], 1.0f);
    EXPECT_NEAR (lanes[3], 2.7182817f, 1e-6f);
}

TEST (SpeakerLstmNetwork, TwoSampleDelayRunsTheStateOneSampleLate)
{
    // With D = 2 each step feeds on the state of two steps back, so the odd
    // outputs are those of an undelayed network fed every other sample.
    auto delayed = loaded<12> (SpeakerModelFiles::embedded().small96k);
    auto plain = loaded<12> (SpeakerModelFiles::embedded().small96k);
    delayed.setRecurrentDelay (2);
    EXPECT_EQ (delayed.getRecurrentDelay(), 2);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-1.5f, 1.5f);
    std::vector<float> input (400);
    for (auto& x : input)
        x = sample (random);
    for (size_t n = 0; n < input.size(); n += 2)
    {
        // The delayed network gives the result for input n at the call for n + 1, so its first
        // return value is dropped and the second compared. input[n + 1] goes into the other of two
        // interleaved states and must leave no trace here: plain sees samples 0, 2, 4 and so on.
        const auto expected = plain.processSample (input[n]);
        delayed.processSample (input[n]);
        ASSERT_EQ (delayed.processSample (input[n + 1]), expected) << "step " << n + 1;
    }
}

TEST (SpeakerLstmNetwork, ResetClearsTheStateAndRepeatsTheOutput)
{
    auto network = loaded<20> (SpeakerModelFiles::embedded().large96k);
    std::vector<float> first, second;
    for (int n = 0; n < 64; ++n)
        first.push_back (network.processSample (std::sin (0.05f * (float) n)));
    network.reset();
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ (network.getOutputState (k), 0.0f);
    for (int n = 0; n < 64; ++n)
        second.push_back (network.processSample (std::sin (0.05f * (float) n)));
    // The loop above reads the output state alone; a cell state left over from the first run would
    // show here as different outputs.
    EXPECT_EQ (first, second);
}

namespace
{
double sigmoid (double z) { return 1.0 / (1.0 + std::exp (-z)); }

/** The network as the model file describes it, one unit and one gate at a
    time in double precision with the standard functions: what the vector
    steps must reproduce within float rounding. */
template <int N>
struct PlainLstm
{
    explicit PlainLstm (const SpeakerLstmNetwork<N>& weights) : net (weights) {}

    double step (double x)
    {
        // Every unit must see the h of the previous step. Writing into h directly would hand unit
        // 1 the new value of unit 0.
        std::array<double, N> hNew {}, cNew {};
        for (int k = 0; k < N; ++k)
        {
            double z[4];
            for (int g = 0; g < 4; ++g)
            {
                const auto gate = (Gate) g;
                z[g] = (double) net.getKernelWeight (gate, k) * x + (double) net.getBias (gate, k);
                for (int j = 0; j < N; ++j)
                    z[g] += (double) net.getRecurrentWeight (gate, j, k) * h[(size_t) j];
            }
            const auto i = sigmoid (z[(int) Gate::input]), f = sigmoid (z[(int) Gate::forget]);
            const auto candidate = std::tanh (z[(int) Gate::candidate]), o = sigmoid (z[(int) Gate::output]);
            cNew[(size_t) k] = f * c[(size_t) k] + i * candidate;
            hNew[(size_t) k] = o * std::tanh (cNew[(size_t) k]);
        }
        h = hNew;
        c = cNew;
        double y = net.getDenseBias();
        for (int k = 0; k < N; ++k)
            y += (double) net.getDenseWeight (k) * h[(size_t) k];
        return y;
    }

    // Held by reference and read at every step, so the network must outlive this object. Only its
    // weights are used; the state is the h and c below, which start at zero.
    const SpeakerLstmNetwork<N>& net;
    std::array<double, N> h {}, c {};
};

/** A signal that drives every gate through its range: a guitar-like decay
    from full scale, quiet passages, and bursts far beyond full scale. */
std::vector<float> drivingSignal (int numSamples)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> x ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
    {
        // Each stretch of 9600 samples decays to about e^-3, 5 % of its start. The integer
        // division picks the third stretch, samples 19200 to 28799, for a peak of 6 instead of
        // 1.2; the stretch after it shows how the state recovers.
        const auto envelope = std::exp (-3.0f * (float) (n % 9600) / 9600.0f) * (n / 9600 == 2 ? 6.0f : 1.2f);
        x[(size_t) n] = envelope * (0.8f * std::sin (0.031f * (float) n) + 0.2f * noise (random));
    }
    return x;
}

template <int N>
void expectBlockStepMatches (const SpeakerModelText& file, const char* name)
{
    const auto input = drivingSignal (4 * 9600);
    auto fourLanes = loaded<N> (file);
    auto blocks = loaded<N> (file);
    PlainLstm<N> plain (fourLanes);

    std::vector<float> output (input.size());
    for (size_t start = 0; start < input.size(); start += 512) // blocks as the model runs them
        blocks.process (input.data() + start, output.data() + start, (int) std::min<size_t> (512, input.size() - start));

    double worst = 0.0;
    for (size_t n = 0; n < input.size(); ++n)
    {
        const auto expected = fourLanes.processSample (input[n]);
        // ASSERT stops at the first difference: the state feeds back, so the samples after it
        // would tell nothing new.
        ASSERT_EQ (output[n], expected) << name << ", sample " << n << ": the block step differs from the four-lane step";
        const auto reference = plain.step ((double) input[n]);
        // The error is absolute up to an output of 1 and relative above it, since float rounding
        // grows with the size of the bursts.
        worst = std::max (worst, std::abs ((double) expected - reference) / std::max (1.0, std::abs (reference)));
    }
    for (int k = 0; k < N; ++k)
    {
        // An output is a weighted sum of the units and could hide errors that cancel, so the h and
        // c left behind by the block step are compared unit by unit.
        EXPECT_EQ (blocks.getOutputState (k), fourLanes.getOutputState (k)) << name << ", unit " << k;
        EXPECT_EQ (blocks.getCellState (k), fourLanes.getCellState (k)) << name << ", unit " << k;
    }
    // Float rounding over 40,000 recurrent steps: a few parts in a million.
    EXPECT_LT (worst, 2e-5) << name << ": largest difference from the plain double-precision network";
}
} // namespace

// The block step (eight lanes where the processor has AVX2) gives the
// four-lane step's outputs to the bit, and both follow a plain
// double-precision network within float rounding, for every model file.
TEST (SpeakerLstmNetwork, BlockStepMatchesTheFourLaneStepAndAPlainNetwork)
{
    // The test also passes on a processor without AVX2, where no eight-lane step runs, so the
    // report notes which case it was.
    RecordProperty ("eight_lane_step", wide::wideStepAvailable() ? "used" : "not available");
    const auto files = SpeakerModelFiles::embedded();
    expectBlockStepMatches<20> (files.large96k, "Brixd_LSTM20.json");
    expectBlockStepMatches<12> (files.small96k, "Brixd_LSTM12.json");
    expectBlockStepMatches<20> (files.large88k, "Brixd_LSTM20_88k.json");
    expectBlockStepMatches<12> (files.small88k, "Brixd_LSTM12_88k.json");
}
