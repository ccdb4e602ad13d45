// The power-amp path: reactive filter, push-pull stage, reactive filter, depth
// high-pass, makeup gain.

#include "dsp/amp/power/QRTMorvane100PowerAmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace kx::amp;
using Tubes = QRTMorvane100PowerAmp::Tubes;
using Reactive = QRTMorvane100PowerAmpReactive;

namespace
{
// Several expected numbers below hold for this rate alone, such as the crossfade of 6615 samples
// and the decay points of the DC blocker.
constexpr float rate = 44100.0f;

// Takes the phase from the sample index rather than from a running sum, so rounding does not build
// up over a long signal. The first sample is 0.
std::vector<double> sine (int n, double hz, double amplitude, double fs = rate)
{
    std::vector<double> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = amplitude * std::sin (6.283185307179586 * hz * i / fs);
    return x;
}

// Has to be asked separately from peak(), which passes over NaN. An empty vector counts as finite.
bool allFinite (const std::vector<double>& v)
{
    for (double x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}

// Largest magnitude from index from onwards, which lets a test leave out the start of a block. It
// is 0 if from lies at or beyond the end. A NaN is skipped, since std::max keeps p when the
// comparison fails.
double peak (const std::vector<double>& v, std::size_t from = 0)
{
    double p = 0.0;
    for (std::size_t i = from; i < v.size(); ++i)
        p = std::max (p, std::abs (v[i]));
    return p;
}
} // namespace

// The plate difference at rest is not zero, about 18.3 for the 6L6 pair and 30.4 for the EL34
// pair. The DC blocker has to start from this value, or the first silent sample would come out as
// a step of about that size. The tolerances are relative, 1e-9 of the value.
TEST (PowerAmpPath, QuiescentDifferenceOfEachStage)
{
    QRTMorvane100PowerAmp amp (rate);
    auto& s6 = amp.getPowerStage (Tubes::sixL6);
    auto& se = amp.getPowerStage (Tubes::el34);
    EXPECT_EQ (s6.selectedPair, 1);
    EXPECT_EQ (se.selectedPair, 0);
    EXPECT_EQ (s6.bias, -50.0);
    EXPECT_EQ (se.bias, -42.0);
    EXPECT_EQ (s6.sideBScale, -1.06);
    EXPECT_NEAR (s6.quiescentDifference (1), 18.344855147867065, 1e-9 * 18.34);
    EXPECT_NEAR (se.quiescentDifference (0), 30.441237386427417, 1e-9 * 30.44);
}

TEST (PowerAmpPath, SilenceGivesExactlyZeroWithEitherTubeType)
{
    for (Tubes tubes : { Tubes::sixL6, Tubes::el34 })
    {
        QRTMorvane100PowerAmp amp (rate);
        amp.setPowerTubes (tubes);
        std::vector<double> x (4096, 0.0);
        amp.process (x.data(), x.data(), static_cast<int> (x.size()));
        EXPECT_EQ (peak (x), 0.0) << (tubes == Tubes::el34 ? "EL34" : "6L6");

        // Also after signal, reset and silence again.
        auto s = sine (2048, 220.0, 2.0);
        // Drives the filters and the DC blocker away from rest; the check on the peak makes sure
        // that the reset below has something to undo.
        amp.process (s.data(), s.data(), static_cast<int> (s.size()));
        EXPECT_GT (peak (s), 0.1);
        // The reset has to restore the state at rest, in which the blocker remembers the quiescent
        // difference. Clearing its state to plain zeros would not give exact silence.
        amp.reset();
        amp.process (x.data(), x.data(), static_cast<int> (x.size()));
        EXPECT_EQ (peak (x), 0.0) << "after reset";
    }
}

TEST (PowerAmpPath, ConstantDriveChangesThePlateDifference)
{
    // Change of push minus pull plate voltage before the DC blocker, V.
    struct Case { Tubes tubes; double drive, change; };
    // The difference falls as the drive rises. Its size is not quite symmetric, 17.694 against
    // 17.657 at 1 V, and it saturates: 40 V gives 475.863, where the slope at 1 V would give about
    // 708.
    const Case cases[] = { { Tubes::sixL6, 1.0, -17.694 },  { Tubes::sixL6, -1.0, 17.657 },  { Tubes::sixL6, 10.0, -180.657 },
                           { Tubes::sixL6, 20.0, -360.404 }, { Tubes::sixL6, 40.0, -475.863 }, { Tubes::el34, 1.0, -29.895 },
                           { Tubes::el34, 10.0, -298.637 } };
    QRTMorvane100PowerAmp amp (rate);
    for (const auto& c : cases)
    {
        auto& stage = amp.getPowerStage (c.tubes);
        // The cases share the stages of one amp, and the figures hold for a first sample from
        // rest, so the state has to be reset before each case.
        stage.reset();
        const double a = stage.getSelectedPair().getCoefficient();
        double y = c.drive;
        stage.process (&y, 1);
        // On the first sample after a reset the blocker gives its coefficient times the change, so
        // dividing by a recovers the plate voltage. For the 6L6 at 1 V, y is about -17.669 and a
        // about 0.99858, which leads back to -17.694.
        EXPECT_NEAR (y / a, c.change, 5e-4) << (c.tubes == Tubes::el34 ? "EL34 " : "6L6 ") << c.drive << " V";
    }

    // Drives of a few hundred volts stay within about 500 V of the quiescent difference.
    for (double drive : { -300.0, 300.0 })
    {
        auto& stage = amp.getPowerStage (Tubes::sixL6);
        stage.reset();
        double y = drive;
        stage.process (&y, 1);
        EXPECT_LT (std::abs (y), 520.0) << drive << " V";
    }
}

TEST (PowerAmpPath, ConstantDriveDecaysWithTheTenHertzBlocker)
{
    QRTMorvane100PowerAmp amp (rate);
    auto& stage = amp.getPowerStage (Tubes::sixL6);
    const double a = stage.getSelectedPair().getCoefficient();
    // The blocker's time constant in samples, 44100 / (2 pi 10), about 701.9, which makes a about
    // 0.99858.
    const double y0 = rate / (6.283185307179586 * 10.0);
    EXPECT_DOUBLE_EQ (a, y0 / (y0 + 1.0));

    std::vector<double> x (2000, 1.0);
    stage.process (x.data(), static_cast<int> (x.size()));
    // After the first sample the drive no longer changes, so the output is multiplied by a at each
    // step. Sample 702 is one time constant on, where about 0.37 of the start is left.
    for (int k : { 1, 100, 702, 1999 })
        EXPECT_NEAR (x[static_cast<std::size_t> (k)] / x[0], std::pow (a, k), 1e-9) << "sample " << k;
}

TEST (PowerAmpPath, DepthHighPassStartsAtFortyHertzAndFollowsTheRate)
{
    QRTMorvane100PowerAmp amp (rate);
    auto& hp = amp.getDepthHighPass();
    EXPECT_EQ (hp.cutoff, 40.0);
    EXPECT_DOUBLE_EQ (hp.coefficient, OnePoleHighPass::coefficientFor (44100.0, 40.0));
    // A new rate has to renew the coefficient while the cutoff stays at 40; the cutoff set next
    // must then use 96000, not the rate given at construction.
    amp.prepare (96000.0f);
    EXPECT_DOUBLE_EQ (hp.coefficient, OnePoleHighPass::coefficientFor (96000.0, 40.0));
    amp.setDepthCutoff (80.0);
    EXPECT_DOUBLE_EQ (hp.coefficient, OnePoleHighPass::coefficientFor (96000.0, 80.0));
    // NaN and negative cutoffs are ignored, so the last valid one, 80, stays in force.
    amp.setDepthCutoff (std::numeric_limits<double>::quiet_NaN());
    amp.setDepthCutoff (-1.0);
    EXPECT_EQ (hp.cutoff, 80.0);
}

TEST (PowerAmpPath, MakeupGainScalesTheOutputOnly)
{
    QRTMorvane100PowerAmp plain (rate), lifted (rate);
    for (auto* amp : { &plain, &lifted })
        amp->setPowerTubes (Tubes::el34);
    // The comparison with 1.4 times the plain output holds only while plain keeps a gain of 1, so
    // choosing the EL34 at this level must not bring a makeup gain with it; the whole model sets
    // that gain separately.
    lifted.setMakeupGain (1.4);
    const auto x = sine (4096, 110.0, 3.0);
    std::vector<double> a (x.size()), b (x.size());
    plain.process (x.data(), a.data(), static_cast<int> (x.size()));
    lifted.process (x.data(), b.data(), static_cast<int> (x.size()));
    EXPECT_GT (peak (a), 0.1);
    // Exact equality is possible because the gain is one multiplication at the very end. Applied
    // ahead of the push-pull stage it would change the distortion and not merely the loudness.
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (b[i], a[i] * 1.4) << i;
}

TEST (PowerAmpPath, DepthAndMakeupFollowTheFiltersAndTubes)
{
    QRTMorvane100PowerAmp whole (rate), split (rate);
    whole.setMakeupGain (1.75);
    // With the coefficient 1 the one-pole high-pass passes its input unchanged, so
    // split hands on what the second reactive filter gives.
    split.getDepthHighPass().coefficient = 1.0;
    // A stand-alone copy of the amp's high-pass, with the same rate and the starting cutoff of 40
    // Hz, run behind the split amp.
    OnePoleHighPass depth;
    depth.setSampleRate (rate);
    depth.setCutoff (40.0);

    const auto x = sine (2048, 82.41, 8.0);
    std::vector<double> a (x.size()), b (x.size());
    whole.process (x.data(), a.data(), static_cast<int> (x.size()));
    split.process (x.data(), b.data(), static_cast<int> (x.size()));
    // The high-pass carries state from sample to sample, so this loop has to run in order and call
    // it once per sample. Exact equality also fixes the order of the two steps, filter first and
    // gain second, since swapping them could round differently.
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (a[i], depth.process (b[i]) * 1.75) << i;
}

TEST (PowerAmpPath, InPlaceAndSeparateBuffersAgreeAndEmptyBlocksChangeNothing)
{
    QRTMorvane100PowerAmp inPlace (rate), separate (rate);
    const auto x = sine (3000, 330.0, 4.0);
    std::vector<double> a = x, b (x.size(), 0.0);
    // Counts of zero and below must return without touching any state; a disturbed state would
    // show up in the comparison at the end.
    inPlace.process (a.data(), a.data(), 0);
    inPlace.process (a.data(), a.data(), -5);
    // Two blocks of 1000 and 2000 samples must equal one of 3000, so nothing may depend on where a
    // block begins.
    separate.process (x.data(), b.data(), 1000);
    separate.process (x.data() + 1000, b.data() + 1000, 2000);
    inPlace.process (a.data(), a.data(), static_cast<int> (a.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << i;
}

TEST (PowerAmpPath, BiasTrimMakesNoStepAndTubeChangeResumesTheOtherStage)
{
    QRTMorvane100PowerAmp amp (rate);
    auto& el34 = amp.getPowerStage (Tubes::el34);
    // A copy, not a reference, so that it still holds the starting state after the amp has run.
    const auto el34State = el34.getSelectedPair().state;

    auto s = sine (1024, 100.0, 5.0);
    amp.process (s.data(), s.data(), static_cast<int> (s.size()));
    // The amp starts with the 6L6 selected, and the stage that is not selected must stay untouched
    // while the other plays.
    EXPECT_EQ (el34.getSelectedPair().state.previousInput, el34State.previousInput);
    EXPECT_EQ (el34.getSelectedPair().state.previousOutput, el34State.previousOutput);

    amp.reset();
    // A new bias shifts the quiescent difference. The blocker's remembered input has to move to
    // the new value at the same time, or the shift itself would be heard as a step; the exact
    // silence below proves that it does.
    amp.setBias (Tubes::sixL6, -45.0);
    auto& stage = amp.getPowerStage (Tubes::sixL6);
    EXPECT_EQ (stage.offsetA, 0.0);
    EXPECT_EQ (stage.getSelectedPair().state.previousInput, stage.quiescentDifference (1));
    std::vector<double> zeros (512, 0.0);
    amp.process (zeros.data(), zeros.data(), static_cast<int> (zeros.size()));
    EXPECT_EQ (peak (zeros), 0.0);

    // The EL34 stage is still in its state at rest, so switching to it during silence adds no
    // click.
    amp.setPowerTubes (Tubes::el34);
    EXPECT_EQ (amp.getPowerTubes(), Tubes::el34);
    amp.process (zeros.data(), zeros.data(), static_cast<int> (zeros.size()));
    EXPECT_EQ (peak (zeros), 0.0);
}

TEST (PowerAmpPath, ReactiveWrappersCrossfadeOverAHundredFiftyMilliseconds)
{
    QRTMorvane100PowerAmp amp (rate);
    for (auto* w : { &amp.getPreTubeFilter(), &amp.getPostTubeFilter() })
    {
        // 0.15 s at 44100 Hz is 6615 samples and at 48000 Hz 7200, so the length has to be
        // computed anew when the rate changes.
        EXPECT_EQ (w->crossfadeLength, 6615);
        EXPECT_EQ (w->sectionUpdateMode, 2);
        EXPECT_EQ (w->crossfadeShape, 3); // S-shaped: no rush at the end of each crossfade
        EXPECT_EQ (w->magnitudeChangeThreshold, 2.0);
    }
    EXPECT_EQ (amp.getPreTubeFilter().getFilter().getVariant(), 0);
    EXPECT_EQ (amp.getPostTubeFilter().getFilter().getVariant(), 2);

    amp.prepare (44100.0f);
    EXPECT_EQ (amp.getPreTubeFilter().crossfadeLength, 6615);
    amp.prepare (48000.0f);
    EXPECT_EQ (amp.getPreTubeFilter().crossfadeLength, 7200);
    EXPECT_EQ (amp.getPreTubeFilter().getFilter().getSampleRate(), 48000.0f);
}

TEST (PowerAmpPath, LevelUnderALoudspeakerLoadPublishesNothing)
{
    QRTMorvane100PowerAmp amp (rate);
    // 0.3 selects int (1.5) = 1, a loudspeaker load; the level is read by model 0 alone.
    amp.setReactiveParameter (Reactive::loadModel, 0.3f);
    std::vector<double> x (64, 0.0);
    // Lets the wrappers take up the load change first, so that pending and current agree before
    // the level is touched.
    amp.process (x.data(), x.data(), static_cast<int> (x.size()));
    for (auto* w : { &amp.getPreTubeFilter(), &amp.getPostTubeFilter() })
        ASSERT_EQ (w->pendingCoefficients, w->currentCoefficients);

    amp.setReactiveParameter (Reactive::level, 0.1f);
    for (auto* w : { &amp.getPreTubeFilter(), &amp.getPostTubeFilter() })
        EXPECT_EQ (w->pendingCoefficients, w->currentCoefficients);

    // The counter-check: presence does enter the coefficients, so the same comparison must now see
    // a difference. Without it the test would also pass if no parameter ever arrived.
    amp.setReactiveParameter (Reactive::presence, 0.1f);
    for (auto* w : { &amp.getPreTubeFilter(), &amp.getPostTubeFilter() })
        EXPECT_NE (w->pendingCoefficients, w->currentCoefficients);
}

TEST (PowerAmpPath, ControlChangesWhilePlayingStayFinite)
{
    QRTMorvane100PowerAmp amp (rate);
    amp.setPowerTubes (Tubes::el34);
    const float values[] = { 0.0f, 1.0f, 0.5f, 0.25f };
    auto block = sine (512, 196.0, 6.0);
    double loudest = 0.0;
    for (int round = 0; round < 24; ++round)
    {
        // The two remainders pair the parameters with fixed values: presence, feedback and trim
        // get 0 and 0.5, while depth, level and load model get 1 and 0.25. A block of 512 samples
        // is much shorter than the crossfade of 6615, so new changes arrive while earlier ones can
        // still be fading.
        amp.setReactiveParameter (round % 6, values[round % 4]);
        auto y = block;
        amp.process (y.data(), y.data(), static_cast<int> (y.size()));
        ASSERT_TRUE (allFinite (y)) << "round " << round;
        loudest = std::max (loudest, peak (y));
    }
    EXPECT_LT (loudest, 1.0e4);
}

// A load-model value that selected no load zeroed every coefficient and left the amp without a
// valid filter for good; such values now act as the nearest load model.
TEST (PowerAmpPath, OutOfRangeLoadModelKeepsAValidFilter)
{
    QRTMorvane100PowerAmp amp (rate);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), 2.0f, -1.0f, 1.2f, -0.2f,
                          std::numeric_limits<float>::infinity() };
    // Through int (5 p) with its limits, NaN, -1 and -0.2 act as model 0, and 2, 1.2 and infinity
    // as model 4. The amp is kept from value to value, so lasting damage done by one would show in
    // the next.
    for (float v : bad)
    {
        amp.setReactiveParameter (Reactive::loadModel, v);
        for (auto* w : { &amp.getPreTubeFilter(), &amp.getPostTubeFilter() })
        {
            const auto& f = w->getFilter();
            EXPECT_NE (f.analogDenominator[0], 0.0) << v;
            for (int k = 0; k <= 9; ++k)
                ASSERT_TRUE (std::isfinite (f.digitalNumerator[static_cast<std::size_t> (k)])
                             && std::isfinite (f.digitalDenominator[static_cast<std::size_t> (k)])) << v;
        }
        auto y = sine (2048, 440.0, 2.0);
        amp.process (y.data(), y.data(), static_cast<int> (y.size()));
        ASSERT_TRUE (allFinite (y)) << v;
        // Leaves out the first half of the block, so that what is measured is a lasting output and
        // not just the response to the change.
        EXPECT_GT (peak (y, 1024), 1e-3) << v;
    }
    EXPECT_EQ (amp.getPreTubeFilter().failedFactorisations, 0u);
}

// Load model 0 at level 0 put a pole and a zero at s = 0 into the reactive filters; the section
// cascade must not hold an integrator (a pole at z = 1), and a constant input settles at the
// gain that every other level gives at DC.
TEST (PowerAmpPath, ZeroLevelUnderLoadModelZeroSettlesOnConstantInput)
{
    QRTMorvane100PowerAmp amp (rate);
    amp.setReactiveParameter (Reactive::loadModel, 0.0f);
    amp.setReactiveParameter (Reactive::level, 0.0f);
    for (auto* w : { &amp.getPreTubeFilter(), &amp.getPostTubeFilter() })
    {
        const int variant = w->getFilter().getVariant();
        // A bare filter with its level left at 0.5 (G = 20 ohm) supplies the expected gain. The DC
        // gain does not depend on G, so the value must hold for level 0 too: about 15.235 for
        // variant 0 and 0.7419 for variant 2.
        Reactive levelled (variant, rate);
        levelled.setParameter (Reactive::loadModel, 0.0f, true);
        const double dc = levelled.analogNumerator[0] / levelled.analogDenominator[0];

        const std::vector<double> ones (static_cast<std::size_t> (rate), 1.0);
        std::vector<double> x (ones.size());
        // Two seconds of constant input outlast the 150 ms crossfade by far. An integrator would
        // keep ramping instead of settling.
        for (int second = 0; second < 2; ++second)
            w->processBlock (ones.data(), x.data(), static_cast<int> (x.size()));
        EXPECT_NEAR (x.back(), dc, 1e-6 * std::abs (dc)) << "variant " << variant;
        EXPECT_EQ (w->failedFactorisations, 0u);

        for (int s = 0; s < w->currentSectionCount; ++s)
        {
            const auto* section = w->currentSections[static_cast<std::size_t> (s)];
            // At z = 1 every power of z is 1, so A(1) is the plain sum of the denominator
            // coefficients; a sum of zero means a pole at z = 1.
            double atOne = 0.0; // A(z) at z = 1
            for (int k = 0; k <= section->order; ++k)
                atOne += section->digitalDenominator[k];
            EXPECT_GT (std::abs (atOne), 1e-9) << "variant " << variant << ", section " << s;
        }
    }
}
