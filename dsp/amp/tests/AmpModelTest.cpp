/*
 * Tests the whole amp model and its parts: the fixed input filters, the mapping of 45 parameters
 * onto component values, the preamp's triode stages and the tone networks. A parameter write goes
 * through the model into the core, where the tests read the resulting conductances, capacitances,
 * biases and coefficients directly. Audio runs either through processPreamp, which stops before
 * the power amp, or through process, which includes it. Only the selected channel's stages run and
 * advance, and much of the second half is about that state: what reset and prepare keep, and what
 * failed solves and non-finite input may do to it.
 */
#include "dsp/amp/QRTMorvane100.h"
#include "dsp/amp/QRTMorvane100Impl.h"
#include "dsp/amp/ToneNetworkLaws.h"
#include "dsp/amp/tests/AnalogResponse.h"
#include "tests/support/signals/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace kx::amp;

namespace
{
    // A short guitar chord, decaying fast.
    std::vector<double> chord (int n, double rate, double peak) { return kxtest::decayingChord (n, rate, peak, 2.0); }

    // Scales the tolerance by the expected value, as component values here range from picofarads
    // to large frequencies. An expected 0 would leave no tolerance at all.
    void expectRelative (double actual, double expected, double tol, const std::string& what)
    {
        EXPECT_NEAR (actual, expected, std::abs (expected) * tol) << what;
    }

    // googletest builds a new fixture for each test, so no control or filter state carries over.
    // The core is a reference into the model and must therefore be declared after it.
    struct AmpModel : ::testing::Test
    {
        QRTMorvane100 model { 44100.0f };
        QRTMorvane100Impl& core = model.getCore();

        // Parameter 3 of the reactive power-amp filters, the power-amp level.
        float preTubeLevel() { return core.powerAmpModel->getPreTubeFilter().getFilter().getParameter (QRTMorvane100PowerAmpReactive::level); }
    };
} // namespace

//==============================================================================
// The fixed input networks, checked against what the circuits do rather than
// against copies of their coefficients: each prototype must have its poles
// and zeros where the networks put them, a DC gain of 200/201 and the
// magnitudes the networks give.  Together these fix the transfer function.
namespace
{
    // One row per input network, with everything that determines its transfer function. The
    // factory lets the same row be built at any sample rate.
    struct InputNetwork
    {
        const char* name;
        std::function<std::unique_ptr<InputFilterBase> (float)> make;
        // All real, in the left half-plane: (frequency, how closely it is known).
        std::vector<std::pair<double, double>> zerosHz, polesHz;
        std::vector<std::pair<double, double>> dBAtHz; // (frequency, magnitude)
    };

    const std::vector<InputNetwork>& inputNetworks()
    {
        // Built on the first call and then shared. The order, clean before drive, matters to the
        // worked example below, which is matched by index.
        static const std::vector<InputNetwork> networks {
            { "clean",
              [] (float rate) { return std::make_unique<QRTMorvane100InputFilterClean> (rate); },
              { { 11.0654, 1e-5 }, { 2.27586e6, 1e-5 } },
              { { 11.0673, 1e-5 }, { 36096.8, 1e-5 }, { 2.643e11, 1e-3 } },
              { { 1000.0, -0.045 }, { 10000.0, -0.363 }, { 20000.0, -1.204 } } },
            { "drive",
              [] (float rate) { return std::make_unique<QRTMorvane100InputFilterDrive> (rate); },
              { { 172.122, 1e-5 }, { 7012.56, 1e-5 } },
              { { 172.753, 1e-5 }, { 5411.26, 1e-5 }, { 2.26557e6, 1e-5 } },
              { { 5000.0, -0.907 }, { 10000.0, -1.642 }, { 20000.0, -2.067 } } },
        };
        return networks;
    }

    /** Whether p(s), s = -2 pi f, changes sign between f (1 - within) and f (1 + within). */
    bool hasRealRootNear (const std::array<double, 4>& p, double hz, double within)
    {
        // All roots are real and negative, so a frequency f is tried at the real point s = -2 pi
        // f, with the polynomial evaluated from its highest power down.
        const auto at = [&p] (double f)
        {
            const double s = -2.0 * M_PI * f;
            return p[0] + s * (p[1] + s * (p[2] + s * p[3]));
        };
        // A sign change proves a root between the two points, but two roots in the same bracket
        // would cancel and go unseen. The brackets are narrow enough: the clean network's zero at
        // 11.0654 Hz and pole at 11.0673 Hz are 1.7e-4 apart, each searched within 1e-5.
        return (at (hz * (1.0 - within)) < 0.0) != (at (hz * (1.0 + within)) < 0.0);
    }

    // (1 - x)^k (1 + x)^(3 - k), coefficients of x^0..x^3.
    std::array<double, 4> bilinearOrder3 (const std::array<double, 4>& analog, double c)
    {
        // Row k is the polynomial that s^k becomes once the common denominator (1 + x)^3 is
        // multiplied out, with x standing for 1/z. Row 1, for example, is (1 - x)(1 + x)^2 = 1 + x
        // - x^2 - x^3.
        const double basis[4][4] = { { 1, 3, 3, 1 }, { 1, 1, -1, -1 }, { 1, -1, -1, 1 }, { 1, -3, 3, -1 } };
        std::array<double, 4> digital {};
        double ck = 1.0;
        // ck holds c to the power k and must advance together with k.
        for (int k = 0; k < 4; ++k, ck *= c)
            for (int j = 0; j < 4; ++j)
                digital[(size_t) j] += analog[(size_t) k] * ck * basis[k][j];
        return digital;
    }
} // namespace

TEST (AmpInputFilters, PrototypesHaveTheNetworksPolesZerosAndGains)
{
    for (const auto& network : inputNetworks())
    {
        SCOPED_TRACE (network.name);
        const auto filter = network.make (44100.0f);
        // References into the filter, so they are valid only as long as this filter lives.
        const auto& den = filter->analogDenominator;
        const auto& num = filter->analogNumerator;

        for (const auto& [hz, within] : network.zerosHz)
            EXPECT_TRUE (hasRealRootNear (num, hz, within)) << "zero at " << hz << " Hz";
        for (const auto& [hz, within] : network.polesHz)
            EXPECT_TRUE (hasRealRootNear (den, hz, within)) << "pole at " << hz << " Hz";
        // One pole more than zeros means that the gain falls to 0 at infinite frequency, which the
        // bilinear transform moves to the Nyquist frequency.
        EXPECT_EQ (num[3], 0.0) << "two zeros, three poles";
        EXPECT_NE (den[3], 0.0);

        expectRelative (num[0] / den[0], 200.0 / 201.0, 1e-12, "gain at DC");
        for (const auto& [hz, dB] : network.dBAtHz)
            EXPECT_NEAR (test::analogMagnitudeDb (den.data(), num.data(), 3, hz), dB, 0.0006) << hz << " Hz";
    }
}

// The digital coefficients follow from each filter's own prototype through
// the bilinear transform s = c (1 - 1/z) / (1 + 1/z), c = 2 fs in single
// precision, both polynomials divided by the transformed denominator's
// constant term; at 44.1 kHz they are the worked example of the networks.
TEST (AmpInputFilters, CoefficientsAreTheBilinearTransformOfThePrototypes)
{
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
        for (const auto& network : inputNetworks())
        {
            const auto filter = network.make (rate);
            // Doubled in single precision before widening.
            const double c = (double) (2.0f * rate);
            const auto den = bilinearOrder3 (filter->analogDenominator, c);
            // The numerator is also divided by the denominator's constant term below, so that the
            // scaling leaves the gain unchanged.
            const auto num = bilinearOrder3 (filter->analogNumerator, c);
            for (int k = 0; k < 4; ++k)
            {
                const auto what = std::string (network.name) + " at " + std::to_string ((int) rate) + " Hz, coefficient " + std::to_string (k);
                expectRelative (filter->digitalDenominator[static_cast<std::size_t> (k)], den[(size_t) k] / den[0], 1e-9, what + " of the denominator");
                expectRelative (filter->digitalNumerator[static_cast<std::size_t> (k)], num[(size_t) k] / den[0], 1e-9, what + " of the numerator");
            }
        }

    struct WorkedExample
    {
        std::array<double, 4> den, num;
    };
    // Literal numbers, independent of the prototypes and of bilinearOrder3, so an error common to
    // both still shows. The rows follow the order of inputNetworks(): clean, then drive.
    const WorkedExample at44k[] = {
        { { 1.0, 0.44158098202568086, -0.9977311002690318, -0.43931220116815545 },
          { 0.7209595386741833, 0.7132560534966813, -0.7187019861425945, -0.7109985009650927 } },
        { { 1.0, -0.4315373321369763, -0.9689915223383011, 0.4274218618952503 },
          { 0.8289047600554813, -0.25654431113148435, -0.8155251543739025, 0.26992391681306316 } },
    };
    for (size_t n = 0; n < inputNetworks().size(); ++n)
    {
        const auto filter = inputNetworks()[n].make (44100.0f);
        for (size_t k = 0; k < 4; ++k)
        {
            expectRelative (filter->digitalDenominator[k], at44k[n].den[k], 1e-9, std::string (inputNetworks()[n].name) + " denominator at 44.1 kHz");
            expectRelative (filter->digitalNumerator[k], at44k[n].num[k], 1e-9, std::string (inputNetworks()[n].name) + " numerator at 44.1 kHz");
        }
    }
}

TEST (AmpInputFilters, DcGainAndNyquist)
{
    QRTMorvane100InputFilterClean clean (44100.0f);
    QRTMorvane100InputFilterDrive drive (44100.0f);
    double yc = 0, yd = 0;
    // The clean network's slowest pole, at 11.07 Hz, has a time constant of about 634 samples at
    // 44.1 kHz, so 200000 samples leave nothing of the start-up transient.
    for (int i = 0; i < 200000; ++i)
    {
        yc = clean.processSample (1.0);
        yd = drive.processSample (1.0);
    }
    EXPECT_NEAR (yc, 200.0 / 201.0, 1e-9);
    EXPECT_NEAR (yd, 200.0 / 201.0, 1e-9);
    // At Nyquist z is -1, so the powers of 1/z alternate in sign and the response is this
    // alternating sum. It vanishes because the clean prototype has more poles than zeros.
    double nyq = 0.0;
    for (int k = 0; k < 4; ++k)
        nyq += clean.digitalNumerator[static_cast<std::size_t> (k)] * (k % 2 ? -1.0 : 1.0);
    EXPECT_LT (std::abs (nyq), 1e-8);
}

//==============================================================================
TEST_F (AmpModel, FreshModelHoldsTheDefaultTable)
{
    // Asserted first, because the loop below uses the same count as its index range.
    ASSERT_EQ (model.getNumParameters(), 45);
    for (int i = 0; i < 45; ++i)
    {
        EXPECT_EQ (model.getParameter (i).index, i);
        EXPECT_EQ (std::string (model.getParameter (i).name), ampParameterInfo[i].name);
        EXPECT_EQ (model.getParameter (i).value, ampParameterInfo[i].defaultValue);
        EXPECT_EQ (model.getParameter (i).defaultValue, ampParameterInfo[i].defaultValue);
    }
    EXPECT_EQ (std::string (model.getParameter (43).name), "ModBiasEL34 ");
    // The channel parameter defaults to 1.0, which is the third switch position, drive 2.
    EXPECT_EQ (core.channel, 2);
    // The gain is negative, so it inverts the signal as well as scaling it.
    EXPECT_EQ (core.getOutputGain(), -0.0025);
}

TEST_F (AmpModel, OutOfRangeIndicesChangeNothing)
{
    // One index below the table and one just past its end. The value 0.0 would select channel 0 if
    // it reached the channel parameter.
    model.setParameter (-1, 0.0f);
    model.setParameter (45, 0.0f);
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ (model.getParameter (i).value, ampParameterInfo[i].defaultValue);
    EXPECT_EQ (core.channel, 2);
}

TEST_F (AmpModel, ChannelLaw)
{
    struct Case { float v; int channel; float dt0; };
    // The order of the rows matters, since all of them act on one model. Drive 1 writes 0 and
    // drive 2 writes 1 into the tone stack's parameter 0, while the clean channel leaves it as it
    // was: 0.3 comes after drive 2 and still finds 1, and 0.1 comes after drive 1 and finds 0.
    const Case cases[] = { { 0.5f, 1, 0.0f }, { 0.7f, 2, 1.0f }, { 1.0f, 2, 1.0f }, { 0.3f, 0, 1.0f }, { 0.5f, 1, 0.0f }, { 0.1f, 0, 0.0f } };
    for (const auto& c : cases)
    {
        model.setParameter (pChannel, c.v);
        EXPECT_EQ (core.channel, c.channel) << "v = " << c.v;
        EXPECT_EQ (core.driveTonestackWrapper->getFilter().getParameter (0), c.dt0) << "v = " << c.v;
    }
}

TEST_F (AmpModel, CleanNetworkLaws)
{
    struct Bright { float v; double farads; };
    // A three-position switch with its off position in the middle; the two ends choose different
    // capacitors.
    for (const auto& c : { Bright { 0.0f, 250e-12 }, Bright { 0.5f, 0.0 }, Bright { 1.0f, 100e-12 } })
    {
        model.setParameter (pCleanBright, c.v);
        EXPECT_EQ (core.cleanStage1.getCapacitance (CleanStage1::brightCapacitance), c.farads) << "bright " << c.v;
    }
    // A 1 Mohm pot whose taper gives 0.17 at half travel: 170 kohm below the wiper and 830 kohm
    // above it.
    model.setParameter (pCleanGain, 0.5f);
    expectRelative (core.cleanStage1.getConductance (CleanStage1::gainUpperConductance), 1.0 / 830e3, 1e-8, "gain upper");
    expectRelative (core.cleanStage1.getConductance (CleanStage1::gainLowerConductance), 1.0 / 170e3, 1e-7, "gain lower");
    // The taper stops at 0.005, which leaves 5 kohm. A true 0 would make the conductance infinite.
    model.setParameter (pCleanGain, 0.0f);
    expectRelative (core.cleanStage1.getConductance (CleanStage1::gainLowerConductance), 1.0 / (0.005 * 1e6), 1e-6, "gain 0");
    // The upper part is 1 - 0.995f, and that subtraction enlarges the relative rounding error of
    // 0.995f about 200 times, which calls for a wider tolerance.
    model.setParameter (pCleanGain, 1.0f);
    expectRelative (core.cleanStage1.getConductance (CleanStage1::gainUpperConductance), 1.0 / (0.005 * 1e6), 1e-5, "gain 1");

    model.setParameter (pCleanLoEq, 1.0f);
    EXPECT_NEAR (core.cleanStage1.getCapacitance (CleanStage1::loEqCapacitance), 100e-9, 1e-20);
    // The trim at 1.0 multiplies by 1.5, from 100 nF to 150 nF, and it belongs to the switched-on
    // position only.
    model.setParameter (pClModLowEqOn1, 1.0f);
    EXPECT_NEAR (core.cleanStage1.getCapacitance (CleanStage1::loEqCapacitance), 150e-9, 1e-20);
    // The trim written above still stands at 1.0, yet the switched-off capacitor keeps its plain
    // 47 nF.
    model.setParameter (pCleanLoEq, 0.0f);
    EXPECT_NEAR (core.cleanStage1.getCapacitance (CleanStage1::loEqCapacitance), 47e-9, 1e-20);
}

TEST_F (AmpModel, DriveM45AndBrightLaws)
{
    // One switch drives both drive blocks, so each expectation is checked on both.
    for (auto* s : { &core.drive1Stages, &core.drive2Stages })
    {
        // Resistors are stored as conductances, hence 1 / 2.8e3 for 2.8 kohm.
        EXPECT_EQ (s->getComponent (0, cathodeResistorB), 1.0 / 2.8e3);
        EXPECT_DOUBLE_EQ (s->getComponent (1, cathodeCapacitorA), 680e-9);
    }
    // Doubles the cathode resistor of these lanes to 5.6 kohm and takes the capacitor in lane 0
    // out by setting it to 0.
    model.setParameter (pDriveM45, 1.0f);
    for (auto* s : { &core.drive1Stages, &core.drive2Stages })
    {
        EXPECT_EQ (s->getComponent (0, cathodeResistorB), 1.0 / 5.6e3);
        EXPECT_EQ (s->getComponent (1, cathodeResistorA), 1.0 / 5.6e3);
        EXPECT_EQ (s->getComponent (0, cathodeCapacitorB), 0.0);
    }
    // At 0 the trim halves the switched-on resistor, 5.6 kohm x 0.5 = 2.8 kohm, which happens to
    // equal the value with the switch off.
    model.setParameter (pModM45, 0.0f);
    EXPECT_EQ (core.drive1Stages.getComponent (0, cathodeResistorB), 1.0 / 2.8e3);
    // The trim stays at 0 here, and switching off must still bring back the untrimmed 680 nF.
    model.setParameter (pDriveM45, 0.0f);
    EXPECT_DOUBLE_EQ (core.drive2Stages.getComponent (1, cathodeCapacitorA), 680e-9);

    model.setParameter (pModBright, 1.0f);
    EXPECT_NEAR (core.drive1Stages.getComponent (0, dividerUpperCapacitor), 375e-12, 1e-24);
    EXPECT_NEAR (core.drive2Stages.getComponent (0, dividerUpperCapacitor), 375e-12, 1e-24);
}

TEST (AmpModelMapping, TrimsAndGainsWriteTheirLanesOnly)
{
    // Each control at a non-default value: the lanes it names take the new value
    // and the neighbouring lanes keep their construction values.  Resistors are
    // stored as conductances.
    struct Write { int block; int lane; DriveField field; double expected; };
    struct Case { const char* name; int index; float v; std::vector<Write> writes; };
    // Scale factors that let the rows below be written in kohm, pF and nF.
    constexpr double k = 1e3, p = 1e-12, n = 1e-9;
    // Rows mix lanes the control must move with lanes it must leave alone. Drive1 Gain at 0.5
    // splits 451 kohm as 0.84 to 0.16, and its third entry checks that drive 2 still has its 0.75
    // share of 474 kohm. The ModGain1 and D1ModGain1 trims shift resistance between the two halves
    // of a divider, so the sum stays at 940 kohm: 670 + 270 for the first and 370 + 570 for the
    // second, which moves the other way.
    const Case cases[] = {
        { "Drive1 Gain", pDrive1Gain, 0.5f,
          { { 1, 0, dividerUpperResistor, 1 / (0.84 * 451 * k) }, { 1, 0, dividerLowerResistor, 1 / (0.16 * 451 * k) },
            { 2, 0, dividerUpperResistor, 1 / (0.75 * 474 * k) } } },
        { "Drive2 Gain", pDrive2Gain, 1.0f,
          { { 2, 0, dividerUpperResistor, 1 / ((1.0 - double (0.995f)) * 474 * k) }, { 2, 0, dividerLowerResistor, 1 / (0.995 * 474 * k) },
            { 1, 0, dividerUpperResistor, 1 / (0.84 * 451 * k) } } },
        { "ModGain1", pModGain1, 1.0f,
          { { 2, 2, dividerUpperResistor, 1 / (670 * k) }, { 2, 2, dividerLowerResistor, 1 / (270 * k) },
            { 2, 1, dividerUpperResistor, 1 / (470 * k) }, { 1, 1, dividerUpperResistor, 1 / (470 * k) } } },
        { "ModTreble1", pModTreble1, 1.0f,
          { { 2, 0, gridPlateCapacitanceA, 1.8 * p }, { 2, 3, gridPlateCapacitanceB, 1.8 * p }, { 2, 2, plateCapacitorA, 80 * p },
            { 2, 3, plateCapacitorA, 80 * p }, { 2, 1, plateCapacitorB, 80 * p }, { 2, 2, plateCapacitorB, 80 * p },
            { 2, 1, plateCapacitorA, 470 * p }, { 2, 3, plateCapacitorB, 120 * p }, { 1, 0, gridPlateCapacitanceA, 2.4 * p } } },
        { "ModHiMids1", pModHiMids1, 1.0f,
          { { 2, 0, seriesCapacitor, 350 * p }, { 2, 1, dividerUpperCapacitor, 700 * p }, { 1, 0, seriesCapacitor, 250 * p } } },
        { "ModLoMids1", pModLoMids1, 1.0f,
          { { 2, 0, cathodeCapacitorA, 1000 * n }, { 2, 1, cathodeCapacitorA, 1000 * n }, { 2, 3, cathodeCapacitorA, 1000 * n },
            { 2, 0, cathodeCapacitorB, 1000 * n }, { 2, 2, cathodeCapacitorB, 1000 * n }, { 2, 2, cathodeCapacitorA, 0.0 },
            { 2, 1, cathodeCapacitorB, 0.0 }, { 2, 3, cathodeCapacitorB, 1e-6 } } },
        { "ModLows1", pModLows1, 1.0f, { { 2, 0, couplingCapacitorA, 3.9 * n }, { 1, 0, couplingCapacitorA, 2.2 * n } } },
        { "D1ModGain1", pD1ModGain1, 1.0f,
          { { 1, 1, dividerUpperResistor, 1 / (370 * k) }, { 1, 1, dividerLowerResistor, 1 / (570 * k) },
            { 2, 2, dividerUpperResistor, 1 / (770 * k) } } },
        { "D1ModTreble1", pD1ModTreble1, 1.0f,
          { { 1, 0, gridPlateCapacitanceA, 1.8 * p }, { 1, 2, gridPlateCapacitanceB, 1.8 * p }, { 1, 3, gridPlateCapacitanceA, 2.4 * p },
            { 1, 2, plateCapacitorA, 80 * p }, { 1, 1, plateCapacitorB, 80 * p }, { 1, 2, plateCapacitorB, 80 * p },
            { 1, 0, plateCapacitorB, 470 * p }, { 2, 2, plateCapacitorA, 120 * p } } },
        { "D1ModHiMids1", pD1ModHiMids1, 0.0f,
          { { 1, 0, seriesCapacitor, 150 * p }, { 1, 1, dividerUpperCapacitor, 300 * p }, { 2, 1, dividerUpperCapacitor, 500 * p } } },
        { "D1ModLoMids1", pD1ModLoMids1, 0.0f,
          { { 1, 0, cathodeCapacitorA, 360 * n }, { 1, 1, cathodeCapacitorA, 360 * n }, { 1, 2, cathodeCapacitorA, 360 * n },
            { 1, 0, cathodeCapacitorB, 360 * n }, { 1, 1, cathodeCapacitorB, 360 * n }, { 1, 2, cathodeCapacitorB, 1000 * n },
            { 2, 0, cathodeCapacitorA, 680 * n } } },
        { "D1ModLows1", pD1ModLows1, 0.0f, { { 1, 0, couplingCapacitorA, 0.5 * n }, { 2, 0, couplingCapacitorA, 2.2 * n } } },
    };
    for (const auto& c : cases)
    {
        // Each row starts from a new model; otherwise the lanes expected at their construction
        // values could carry an earlier row's change.
        QRTMorvane100 m (44100.0f);
        m.setParameter (c.index, c.v);
        for (const auto& w : c.writes)
        {
            const auto& block = w.block == 1 ? m.getCore().drive1Stages : m.getCore().drive2Stages;
            // The tolerance is relative, so entries with an expected value of 0 must be exactly 0,
            // meaning no capacitor at all.
            EXPECT_NEAR (block.getComponent (w.lane, w.field), w.expected, std::abs (w.expected) * 1e-6)
                << c.name << ": drive " << w.block << " lane " << w.lane << " field " << w.field;
        }
    }
}

TEST (AmpModelMapping, CleanToneControlsAndTrims)
{
    QRTMorvane100 m (44100.0f);
    // A reference into the model, so each write below is visible through it at once.
    auto& s = m.getCore().cleanStage1;
    // Defaults: bass potTaper (0.5, 0.1) = 0.1 of 250 kohm, mid and treble at half travel.
    expectRelative (s.getConductance (CleanStage1::bassConductance), 1 / 25e3, 1e-6, "bass");
    expectRelative (s.getConductance (CleanStage1::midConductance), 1 / 12.5e3, 1e-6, "mid");
    expectRelative (s.getConductance (CleanStage1::trebleUpperConductance), 1 / 125e3, 1e-6, "treble upper");
    expectRelative (s.getConductance (CleanStage1::trebleLowerConductance), 1 / 125e3, 1e-6, "treble lower");
    // A linear 250 kohm pot: at 0.8 the upper part is 0.2 x 250 = 50 kohm and the lower part 200
    // kohm.
    m.setParameter (pCleanTreble, 0.8f);
    expectRelative (s.getConductance (CleanStage1::trebleUpperConductance), 1 / 50e3, 1e-6, "treble upper at 0.8");
    expectRelative (s.getConductance (CleanStage1::trebleLowerConductance), 1 / 200e3, 1e-6, "treble lower at 0.8");
    // The bass pot's taper is clamped at 0.995 of its 250 kohm.
    m.setParameter (pCleanBass, 1.0f);
    expectRelative (s.getConductance (CleanStage1::bassConductance), 1 / (0.995 * 250e3), 1e-6, "bass at 1");
    m.setParameter (pClModTreble1, 1.0f);
    expectRelative (s.getCapacitance (CleanStage1::trebleCapacitance), 375e-12, 1e-9, "treble capacitor");
    // A trim at 0 halves its component and a trim at 1 makes it one and a half times as large: the
    // mid capacitor drops to 22 nF.
    m.setParameter (pClModHiMids1, 0.0f);
    expectRelative (s.getCapacitance (CleanStage1::midCapacitance), 22e-9, 1e-9, "mid capacitor");
    // With the low EQ at its default this trim is the one in effect, and it halves 47 nF to 23.5
    // nF.
    m.setParameter (pClModLowEqOff1, 0.0f);
    expectRelative (s.getCapacitance (CleanStage1::loEqCapacitance), 23.5e-9, 1e-9, "low EQ off trim");
}

TEST_F (AmpModel, DepthAndBiasLaws)
{
    struct Case { float v; double hz; };
    // The last case lies below the range and must act as 0, giving 20 Hz. A negative cutoff would
    // spoil the high-pass coefficient checked beside it.
    for (const auto& c : { Case { 0.0f, 20.0 }, Case { 0.5f, 40.0 }, Case { 0.75f, 50.0 }, Case { 1.0f, 80.0 }, Case { -1.0f, 20.0 } })
    {
        model.setParameter (pDepth, c.v);
        EXPECT_NEAR (core.powerAmpModel->getDepthHighPass().cutoff, c.hz, 1e-12) << "depth " << c.v;
        EXPECT_TRUE (std::isfinite (core.powerAmpModel->getDepthHighPass().coefficient));
    }
    // Both trims cover a range of 20, from -60 to -40 for the 6L6 stage and from -52 to -32 for
    // the EL34 stage. Each is read from its own stage, so crossed wiring would show.
    model.setParameter (pModBias6L6, 0.0f);
    EXPECT_EQ (core.powerAmpModel->getPowerStage (QRTMorvane100PowerAmp::Tubes::sixL6).bias, -60.0);
    model.setParameter (pModBias6L6, 1.0f);
    EXPECT_EQ (core.powerAmpModel->getPowerStage (QRTMorvane100PowerAmp::Tubes::sixL6).bias, -40.0);
    model.setParameter (pModBiasEL34, 0.0f);
    EXPECT_EQ (core.powerAmpModel->getPowerStage (QRTMorvane100PowerAmp::Tubes::el34).bias, -52.0);
    model.setParameter (pModBiasEL34, 1.0f);
    EXPECT_EQ (core.powerAmpModel->getPowerStage (QRTMorvane100PowerAmp::Tubes::el34).bias, -32.0);
}

TEST_F (AmpModel, PowerAmpLevelLaw)
{
    model.setParameter (pChannel, 1.0f);
    // On the drive 2 channel the level is volume times the selected master, here 1.0 x 0.5 = 0.5.
    // For EL34 tubes that maps to a level of 0.1 with a makeup gain of 1.4.
    model.setParameter (pDrive2Volume, 1.0f);
    model.setParameter (pMasterSelect, 0.0f);
    model.setParameter (pMaster1, 0.5f);
    model.setParameter (pPowerTubes, 1.0f);
    EXPECT_NEAR (preTubeLevel(), 0.1f, 1e-7);
    EXPECT_NEAR (core.powerAmpModel->getMakeupGain(), 1.4, 1e-6);
    // Changing the tubes alone must look the level up again in the other table, without a new
    // write to a volume.
    model.setParameter (pPowerTubes, 0.0f);
    EXPECT_NEAR (preTubeLevel(), 0.2f, 1e-7);
    EXPECT_EQ (core.powerAmpModel->getMakeupGain(), 1.0);

    // Clean channel: gain 0.5 x volume 0.5 x master 0.5 = 0.125, on the flat part of the 6L6 table.
    model.setParameter (pChannel, 0.0f);
    EXPECT_EQ (preTubeLevel(), 1.0f);
    // The EL34 table has no flat part at this level: 0.5 - 0.35 x 0.125 / 0.2 gives about 0.281.
    model.setParameter (pPowerTubes, 1.0f);
    EXPECT_NEAR (preTubeLevel(), 0.5f + (0.15f - 0.5f) * 0.125f / 0.2f, 1e-6);
}

TEST_F (AmpModel, PreampWrappersCrossfadeLengths)
{
    // The crossfade lasts 10 ms, which is 441 samples at 44.1 kHz and 480 at 48 kHz.
    EXPECT_EQ (core.driveTonestackWrapper->crossfadeLength, 441);
    EXPECT_EQ (core.cleanVolumeMasterWrapper->crossfadeLength, 441);
    EXPECT_EQ (core.driveTonestackWrapper->crossfadeShape, 1);
    EXPECT_EQ (core.driveTonestackWrapper->sectionUpdateMode, 0);
    EXPECT_EQ (core.driveTonestackWrapper->magnitudeChangeThreshold, 1000.0);
    model.prepare (44100.0f);
    EXPECT_EQ (core.driveTonestackWrapper->crossfadeLength, 441);
    model.prepare (48000.0f);
    EXPECT_EQ (core.driveTonestackWrapper->crossfadeLength, 480);
    EXPECT_EQ (core.cleanVolumeMasterWrapper->crossfadeLength, 480);

    // The length must also be right straight from the constructor, without prepare(). At 22.05 kHz
    // the 220.5 samples round up to 221.
    QRTMorvane100 at48 (48000.0f), at22 (22050.0f);
    EXPECT_EQ (at48.getCore().cleanVolumeMasterWrapper->crossfadeLength, 480);
    EXPECT_EQ (at22.getCore().driveTonestackWrapper->crossfadeLength, 221);
}

TEST_F (AmpModel, SourceResistancesAreFixed)
{
    // The wrapper hands out its filter as a more general type, so the casts rely on each wrapper
    // holding exactly the network named here.
    auto& dt = static_cast<const QRTMorvane100DriveTonestack&> (core.driveTonestackWrapper->getFilter());
    auto& cvm = static_cast<const QRTMorvane100CleanVolumeMaster&> (core.cleanVolumeMasterWrapper->getFilter());
    // A tone control, a new rate and a reset are all tried, and none of them may move the source
    // resistances.
    model.setParameter (pDriveBass, 0.9f);
    model.prepare (96000.0f);
    core.reset();
    EXPECT_EQ (dt.getSourceResistance(), 1583.4348355663824);
    EXPECT_EQ (cvm.getSourceResistance(), 68152.86624203822);
}

TEST_F (AmpModel, WritingAnUnchangedValueChangesNothing)
{
    std::vector<double> x (64, 0.0);
    // A block of silence makes the wrappers take over the coefficients left pending by
    // construction. Without it pending and current would differ before the test has begun.
    core.processPreamp (x.data(), x.data(), 64); // adopt everything pending
    auto* dt = core.driveTonestackWrapper.get();
    auto* cvm = core.cleanVolumeMasterWrapper.get();
    // If this fails, the comparisons below say nothing about the writes.
    ASSERT_EQ (dt->pendingCoefficients, dt->currentCoefficients);
    // Each parameter is written with the value it already holds. That must not queue new
    // coefficients, as these would start a crossfade for no audible change.
    for (int i = 0; i < 45; ++i)
        model.setParameter (i, model.getParameter (i).value);
    EXPECT_EQ (dt->pendingCoefficients, dt->currentCoefficients);
    EXPECT_EQ (cvm->pendingCoefficients, cvm->currentCoefficients);
    // The unselected master changes nothing either.
    model.setParameter (pMaster2, 0.9f);
    EXPECT_EQ (dt->pendingCoefficients, dt->currentCoefficients);
    // The selected master does queue new coefficients, which shows that the comparisons above are
    // able to fail.
    model.setParameter (pMaster1, 0.9f);
    EXPECT_NE (dt->pendingCoefficients, dt->currentCoefficients);
}

TEST_F (AmpModel, EveryChannelAtRestOutputsZeroFromTheFirstSample)
{
    for (float ch : { 0.0f, 0.5f, 1.0f })
    {
        QRTMorvane100 m (44100.0f);
        m.setParameter (pChannel, ch);
        // The output buffer starts at 1.0, so a sample that is never written fails the test.
        std::vector<double> x (4096, 0.0), y (4096, 1.0);
        m.getCore().processPreamp (x.data(), y.data(), 4096);
        // The plates rest at high voltages, so a near-zero first sample requires that solvers and
        // DC blockers start at the resting state and do not settle into it.
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR (y[i], 0.0, 1e-6) << "channel " << ch << " sample " << i;
        const auto stats = m.getCore().newtonStatistics();
        EXPECT_EQ (stats.failures, 0u);
    }
}

TEST_F (AmpModel, SilenceConvergesInOneIterationToTheRestVoltages)
{
    std::vector<double> x (1000, 0.0), y (1000);
    model.setParameter (pChannel, 0.5f);
    core.processPreamp (x.data(), y.data(), 1000);
    // The count equals the number of samples: the solver starts from the solution, so one
    // iteration per sample confirms it. It also shows that this block did not run before its
    // channel was selected.
    EXPECT_EQ (core.drive1Stages.counters.iterations, 1000u);
    // The drive 1 output is read from lane 2 and the drive 2 output below from lane 3.
    EXPECT_NEAR (core.drive1Stages.laneOutput (2), kDrive1RestVoltage, 1e-6);

    model.setParameter (pChannel, 1.0f);
    core.processPreamp (x.data(), y.data(), 1000);
    EXPECT_EQ (core.drive2Stages.counters.iterations, 1000u);
    EXPECT_NEAR (core.drive2Stages.laneOutput (3), kDrive2RestVoltage, 1e-6);

    model.setParameter (pChannel, 0.0f);
    core.processPreamp (x.data(), y.data(), 1000);
    EXPECT_EQ (core.cleanStage2.counters.iterations, 1000u);
    // The clean channel's output is node 5 of its second stage, and its rest voltage is matched
    // less tightly than those of the drive blocks.
    EXPECT_NEAR (core.cleanStage2.nodeVoltage (5), kCleanRestVoltage, 1e-4);
}

TEST_F (AmpModel, InPlaceEqualsOutOfPlace)
{
    for (float ch : { 0.0f, 0.5f, 1.0f })
    {
        // Two equal models are needed because processing leaves state behind; a second pass
        // through one model would start from somewhere else.
        QRTMorvane100 a (44100.0f), b (44100.0f);
        a.setParameter (pChannel, ch);
        b.setParameter (pChannel, ch);
        auto x = chord (8192, 44100.0, 0.5);
        std::vector<double> y (x.size());
        a.process (x.data(), y.data(), static_cast<int> (x.size()));
        // Has to come second: it overwrites x, which the out-of-place pass above still reads.
        b.process (x.data(), x.data(), static_cast<int> (x.size()));
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (x[i], y[i]) << "channel " << ch << " sample " << i;
    }
}

TEST (AmpModelBlocks, ToneControlsMovingGiveTheSameSamplesInAnyBlockSize)
{
    // A tone control moved every 300 samples crossfades for 441, so every change but the
    // first waits for the running crossfade and is taken in the middle of a block.  Blocks
    // of 300 samples must give exactly what blocks of one sample give.
    struct Case
    {
        float channel;
        int control;
    };
    for (const Case c : { Case { 0.0f, pCleanVolume }, Case { 0.5f, pDriveTreble }, Case { 1.0f, pDriveBass } })
    {
        QRTMorvane100 whole (44100.0f), single (44100.0f);
        for (auto* m : { &whole, &single })
            m->setParameter (pChannel, c.channel);
        const auto x = chord (6000, 44100.0, 0.5);
        std::vector<double> a (x.size()), b (x.size());
        // 6000 samples are exactly 20 blocks of 300. A length that is not a multiple would let the
        // last block run past the buffers.
        constexpr int block = 300;
        for (int start = 0; start < static_cast<int> (x.size()); start += block)
        {
            // The control jumps between nearly closed and nearly open in alternate blocks, so each
            // write is a real change. Both models get it at the same sample position.
            const float value = (start / block) % 2 == 0 ? 0.05f : 0.95f;
            whole.setParameter (c.control, value);
            single.setParameter (c.control, value);
            whole.process (x.data() + start, a.data() + start, block);
            for (int n = start; n < start + block; ++n)
                single.process (x.data() + n, b.data() + n, 1);
        }
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (a[i], b[i]) << "channel " << c.channel << " sample " << i;
    }
}

TEST_F (AmpModel, EmptyBlocksWriteNothing)
{
    double x[4] = { 1, 2, 3, 4 }, y[4] = { 5, 6, 7, 8 };
    core.processPreamp (x, y, 0);
    // A negative count is treated like an empty block.
    core.processPreamp (x, y, -3);
    model.process (x, y, 0);
    // First and last element stand for the whole buffer, which was filled with other values than
    // the input.
    EXPECT_EQ (y[0], 5.0);
    EXPECT_EQ (y[3], 8.0);
}

// The preamp's output peak for a chord at a given peak input, per channel.
namespace
{
    // Each call uses a new model, so neither level nor failure count depends on earlier calls. The
    // failure count is optional and covers the whole run.
    double preampPeak (float channel, double inputPeak, unsigned* failures = nullptr)
    {
        QRTMorvane100 m (44100.0f);
        m.setParameter (pChannel, channel);
        auto x = chord (44100, 44100.0, inputPeak);
        std::vector<double> y (x.size());
        m.getCore().processPreamp (x.data(), y.data(), static_cast<int> (x.size()));
        double peak = 0.0;
        // A non-finite sample counts as an infinite peak. std::max would silently skip a NaN,
        // because a comparison with NaN is false, and a broken output would look quiet.
        for (double v : y)
            peak = std::max (peak, std::isfinite (v) ? std::abs (v) : std::numeric_limits<double>::infinity());
        if (failures != nullptr)
            *failures = m.getCore().newtonStatistics().failures;
        return peak;
    }
} // namespace

// Each channel is a gain stage more than the one before it, a small chord
// passes the clean channel linearly, and the drive channels saturate: doubling
// a loud chord hardly raises their peak.  Nothing fails, nothing runs away.
TEST_F (AmpModel, DriveChainsProduceAudibleBoundedOutput)
{
    const auto db = [] (double ratio) { return 20.0 * std::log10 (ratio); };
    // Indexed by channel: 0 clean, 1 drive 1, 2 drive 2.
    double small[3], loud[3], louder[3];
    const float channels[3] = { 0.0f, 0.5f, 1.0f };
    for (int c = 0; c < 3; ++c)
    {
        unsigned failures = 0;
        // The same failure variable is overwritten by each call, so it is checked before the next
        // one.
        small[c] = preampPeak (channels[c], 0.02, &failures);
        EXPECT_EQ (failures, 0u) << "channel " << channels[c];
        loud[c] = preampPeak (channels[c], 0.5, &failures);
        EXPECT_EQ (failures, 0u) << "channel " << channels[c];
        louder[c] = preampPeak (channels[c], 1.0, &failures);
        EXPECT_EQ (failures, 0u) << "channel " << channels[c];
        // The bound on runaway output; an infinite peak from a non-finite sample fails here as
        // well.
        EXPECT_LT (louder[c], 2.0) << "channel " << channels[c];
    }

    EXPECT_GT (db (small[1] / small[0]), 6.0) << "drive 1 over clean";
    EXPECT_GT (db (small[2] / small[1]), 6.0) << "drive 2 over drive 1";
    // Doubling the input of a linear channel raises its output by 20 log10(2) = 6.02 dB.
    EXPECT_NEAR (db (preampPeak (0.0f, 0.04) / small[0]), 6.02, 0.2) << "the clean channel at a small level is linear";
    for (int c : { 1, 2 })
        EXPECT_LT (db (louder[c] / loud[c]), 1.0) << "channel " << channels[c] << " saturates";
    // Compares the same doubling from 0.5 to 1.0 on both channels: the smaller the rise, the
    // stronger the compression.
    EXPECT_GT (db (louder[0] / loud[0]), db (louder[1] / loud[1])) << "the clean channel compresses less";
}

TEST_F (AmpModel, ResetRestoresRestingStateAndKeepsControls)
{
    model.setParameter (pChannel, 0.5f);
    // M45 is switched on so that a reset which restored default components would be noticed in the
    // last check.
    model.setParameter (pDriveM45, 1.0f);
    auto x = chord (4000, 44100.0, 0.5);
    core.processPreamp (x.data(), x.data(), 4000);
    // Read before the reset as the value that must survive it.
    const double makeup = core.powerAmpModel->getMakeupGain();
    core.reset();
    // The DC blockers stand on the plates at rest (for these controls), with nothing to hand on.
    EXPECT_EQ (core.drive1DcBlocker.lastInput, core.drive1Stages.laneOutput (2));
    // The named rest voltages belong to the default controls. The changed controls shift the
    // operating point a little, hence the wide tolerance of 1.0, while the check above compares
    // exactly with the actual plate.
    EXPECT_NEAR (core.drive1DcBlocker.lastInput, kDrive1RestVoltage, 1.0);
    EXPECT_NEAR (core.drive2DcBlocker.lastInput, kDrive2RestVoltage, 1.0);
    EXPECT_NEAR (core.cleanDcBlocker.lastInput, kCleanRestVoltage, 1.0);
    // The stored output is 0, so the first sample after a reset has no step to decay from.
    EXPECT_EQ (core.drive1DcBlocker.lastOutput, 0.0);
    EXPECT_EQ (core.channel, 1);
    EXPECT_EQ (core.powerAmpModel->getMakeupGain(), makeup);
    EXPECT_EQ (core.modM45Factor, 1.0);
    EXPECT_EQ (core.drive1Stages.getComponent (0, cathodeCapacitorB), 0.0);
}

TEST_F (AmpModel, OutOfRangeTrimsStayFinite)
{
    model.setParameter (pChannel, 1.0f);
    // Far beyond the range of 0 to 1. Taken literally, such trims would scale components by large
    // or negative factors.
    for (int i : { pModGain1, pModTreble1, pModHiMids1, pModLoMids1, pModLows1, pDepth, pModM45, pModBright })
        model.setParameter (i, 7.0f);
    for (int i : { pD1ModGain1, pClModTreble1, pClModLowEqOff1 })
        model.setParameter (i, -7.0f);
    EXPECT_GT (core.drive2Stages.getComponent (2, dividerUpperResistor), 0.0);
    model.setParameter (pModBias6L6, std::nanf (""));
    model.setParameter (pModBiasEL34, 9.0f);
    // A NaN bias trim acts as the lower end and 9.0 as the upper end, the same limits that the
    // trims reach at 0 and 1.
    EXPECT_EQ (core.powerAmpModel->getPowerStage (QRTMorvane100PowerAmp::Tubes::sixL6).bias, -60.0);
    EXPECT_EQ (core.powerAmpModel->getPowerStage (QRTMorvane100PowerAmp::Tubes::el34).bias, -32.0);
    // Sound is run as well, since a component value can look plausible and still drive the solver
    // to a non-finite result.
    auto x = chord (4410, 44100.0, 0.5);
    core.processPreamp (x.data(), x.data(), 4410);
    for (double v : x)
        ASSERT_TRUE (std::isfinite (v));
}

TEST_F (AmpModel, NewtonFailureDoesNotStepTheDcBlocker)
{
    // A failed solve used to hand on 0 V, a step of about -196 V (clean) or
    // -177 V (drive) into the DC blocker; now the blocker keeps receiving the
    // last accepted voltage.
    struct Case { float channel; const char* name; };
    for (const auto& c : { Case { 0.0f, "clean" }, Case { 0.5f, "drive 1" }, Case { 1.0f, "drive 2" } })
    {
        QRTMorvane100 m (44100.0f);
        // This local name hides the fixture's core; the model under test is the one built in this
        // loop.
        auto& core = m.getCore();
        m.setParameter (pChannel, c.channel);
        // 2000 samples to bring the channel to a real signal level and 8 more for the forced
        // failures.
        auto x = chord (2008, 44100.0, 0.5);
        core.processPreamp (x.data(), x.data(), 2000);

        auto& blocker = c.channel == 0.0f ? core.cleanDcBlocker : (c.channel == 0.5f ? core.drive1DcBlocker : core.drive2DcBlocker);
        // Read after the good samples: this is the voltage the blocker must go on seeing.
        const double lastAccepted = blocker.lastInput;
        // Only the solver blocks behind the three blockers are made to fail, and for the selected
        // channel that gives one failure per sample.
        core.cleanStage2.tolerance = -1.0f; // no step can pass: every solve fails
        core.drive1Stages.tolerance = -1.0f;
        core.drive2Stages.tolerance = -1.0f;
        core.processPreamp (x.data() + 2000, x.data() + 2000, 8);
        EXPECT_EQ (core.newtonStatistics().failures, 8u) << c.name;
        // Exact equality: while solves fail the blocker's input is held and not approximated.
        EXPECT_EQ (blocker.lastInput, lastAccepted) << c.name;
    }
}

TEST_F (AmpModel, NonFiniteInputSampleDoesNotStallTheChannel)
{
    // A NaN or infinite input sample used to poison the input filter's state for
    // good: every later solve failed after its full 66 iterations and the channel
    // fell silent until a reset.
    for (float ch : { 0.0f, 0.5f, 1.0f })
    {
        QRTMorvane100 m (44100.0f);
        auto& c = m.getCore();
        m.setParameter (pChannel, ch);
        auto x = chord (2000, 44100.0, 0.5);
        c.processPreamp (x.data(), x.data(), 2000);

        // The two bad samples stand between ordinary ones, so the last output also shows how the
        // channel goes on after them.
        double bad[4] = { 0.1, std::nan (""), std::numeric_limits<double>::infinity(), -0.1 };
        c.processPreamp (bad, bad, 4);
        for (double v : bad)
            EXPECT_TRUE (std::isfinite (v)) << "channel " << ch;

        // Taken after the bad block, so that only failures during the following chord count.
        const auto failuresBefore = c.newtonStatistics().failures;
        x = chord (4410, 44100.0, 0.5);
        c.processPreamp (x.data(), x.data(), 4410);
        EXPECT_EQ (c.newtonStatistics().failures, failuresBefore) << "channel " << ch;
        double peak = 0.0;
        // Skips the first 50 ms, so the peak has to come from the new chord and not from the
        // disturbance dying away.
        for (std::size_t i = 2205; i < x.size(); ++i)
            peak = std::max (peak, std::abs (x[i]));
        EXPECT_GT (peak, 0.01) << "channel " << ch;
    }
}

TEST_F (AmpModel, NaNVolumeLeavesTheOutputFinite)
{
    // With EL34 tubes a NaN volume made the makeup gain NaN and so every output sample.
    model.setParameter (pPowerTubes, 1.0f);
    model.setParameter (pDrive2Volume, std::nanf (""));
    EXPECT_TRUE (std::isfinite (core.powerAmpModel->getMakeupGain()));
    EXPECT_TRUE (std::isfinite (preTubeLevel()));
    auto x = chord (4410, 44100.0, 0.5);
    // Runs the complete amp, because the makeup gain is held by the power amp and processPreamp
    // would never apply it.
    model.process (x.data(), x.data(), 4410);
    for (double v : x)
        ASSERT_TRUE (std::isfinite (v));
}

TEST_F (AmpModel, UnselectedChannelsKeepTheirState)
{
    auto x = chord (3000, 44100.0, 0.5);
    model.setParameter (pChannel, 1.0f);
    core.processPreamp (x.data(), x.data(), 3000);
    // Three kinds of state are sampled: a solved voltage, a stage input and the DC blocker's
    // memory.
    const double drive2Out = core.drive2Stages.laneOutput (3);
    const double drive2Input1 = core.drive2Stages.inputs[1];
    const double drive2Blocker = core.drive2DcBlocker.lastOutput;

    // Processing was in place, so x holds output by now and the chord has to be made again.
    x = chord (3000, 44100.0, 0.5);
    model.setParameter (pChannel, 0.5f);
    core.processPreamp (x.data(), x.data(), 3000);
    model.setParameter (pChannel, 0.0f);
    core.processPreamp (x.data(), x.data(), 3000);

    // Exact equality after 6000 samples on the other two channels: an unselected channel is frozen
    // and does not run on in silence.
    EXPECT_EQ (core.drive2Stages.laneOutput (3), drive2Out);
    EXPECT_EQ (core.drive2Stages.inputs[1], drive2Input1);
    EXPECT_EQ (core.drive2DcBlocker.lastOutput, drive2Blocker);
    // Proves that the other channels really ran; otherwise unchanged values would mean nothing.
    EXPECT_GT (core.drive1Stages.counters.samples, 0u);
    EXPECT_GT (core.cleanStage1.counters.samples, 0u);
}

TEST_F (AmpModel, PrepareChangesRatesWithoutClearingState)
{
    model.setParameter (pChannel, 1.0f);
    auto x = chord (1000, 44100.0, 0.5);
    core.processPreamp (x.data(), x.data(), 1000);
    const double out = core.drive2Stages.laneOutput (3);
    // The new rate has to reach the solvers, the input filters and the DC blockers alike, because
    // each keeps its own copy or a coefficient derived from it.
    model.prepare (96000.0f);
    EXPECT_EQ (core.getSampleRate(), 96000.0f);
    EXPECT_EQ (core.drive2Stages.getSampleRate(), 96000.0f);
    EXPECT_EQ (core.cleanStage1.getSampleRate(), 96000.0f);
    EXPECT_EQ (core.inputFilterDrive->getSampleRate(), 96000.0f);
    // The blockers' corner stays at 10 Hz, so their coefficient must be computed again for the new
    // rate.
    EXPECT_NEAR (core.drive1DcBlocker.coefficient, OnePoleHighPass::coefficientFor (96000.0, 10.0), 1e-15);
    // The solved voltage is kept exactly, and the blocker below is still away from its rest value:
    // unlike reset(), prepare() does not return the state to rest.
    EXPECT_EQ (core.drive2Stages.laneOutput (3), out);
    EXPECT_NE (core.drive2DcBlocker.lastInput, kDrive2RestVoltage);
}

TEST_F (AmpModel, UnusableRateInPrepareChangesNothing)
{
    // The filters already refused such a rate, but the triode solvers and the DC
    // blockers took it: a NaN rate made every later output sample NaN.
    QRTMorvane100 reference (44100.0f);
    // All on one model, one after the other: zero, negative, NaN and infinite are each refused and
    // the old rate stays in force.
    for (float bad : { 0.0f, -48000.0f, std::nanf (""), std::numeric_limits<float>::infinity() })
        model.prepare (bad);
    EXPECT_EQ (core.getSampleRate(), 44100.0f);
    EXPECT_EQ (core.drive2Stages.getSampleRate(), 44100.0f);
    EXPECT_EQ (core.cleanStage1.getSampleRate(), 44100.0f);
    EXPECT_EQ (core.powerAmpModel->getDepthHighPass().sampleRate, 44100.0);

    auto x = chord (4410, 44100.0, 0.5);
    auto y = x;
    model.process (x.data(), x.data(), 4410);
    reference.process (y.data(), y.data(), 4410);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (x[i], y[i]) << "sample " << i;
}

TEST (AmpModelStart, NoSwellAfterPrepareOrReset)
{
    // The first samples after prepare() or reset() are at the steady level: the
    // reactive power-amp filters used to crossfade over 150 ms from the coefficients
    // they were built with, about 4 dB loud.  A 500 Hz sine (five periods per 10 ms
    // window) from a fresh start must (1) match, window by window, the same sine
    // played after 1 s of silence, and (2) at a level the channel passes without
    // bias shift of its own, stay within 0.5 dB above the level of its windows
    // between 1 and 1.5 s.  (Louder, a drive channel's coupling and cathode
    // networks shift with the signal for about 100 ms, after silence just the same.)
    constexpr float rate = 48000.0f;
    constexpr int window = static_cast<int> (rate / 100);
    constexpr int silence = static_cast<int> (rate);
    // Mean square of each window in decibels, which is why the factor is 10 and not 20.
    auto windowsDb = [] (const double* y, int count) {
        std::vector<double> db;
        for (int w = 0; w < count; ++w)
        {
            double e = 0.0;
            for (int i = w * window; i < (w + 1) * window; ++i)
                e += y[i] * y[i];
            db.push_back (10.0 * std::log10 (e / window));
        }
        return db;
    };
    // Renders 1.5 s of sine, 150 windows, after the given stretch of silence. The phase counts
    // from the end of the silence, so runs with and without it hear the same sine and their
    // windows line up.
    auto render = [&] (QRTMorvane100& m, double volts, int silentSamples) {
        std::vector<double> y (static_cast<std::size_t> (silentSamples + 150 * window), 0.0);
        for (std::size_t i = static_cast<std::size_t> (silentSamples); i < y.size(); ++i)
            y[i] = volts * std::sin (2.0 * M_PI * 500.0 * static_cast<double> (i - static_cast<std::size_t> (silentSamples)) / rate);
        m.process (y.data(), y.data(), static_cast<int> (y.size()));
        return windowsDb (y.data() + silentSamples, 150);
    };
    // Built at 44.1 kHz and prepared at 48 kHz after the controls are set, so both a rate change
    // and control changes are pending when the first sample arrives.
    auto makeModel = [] (float channel) {
        auto m = std::make_unique<QRTMorvane100> (44100.0f); // as the amp stage builds and prepares it
        m->setParameter (pChannel, channel);
        m->setParameter (pLoadModel, 0.3f);
        m->setParameter (pCleanBright, 0.5f);
        m->prepare (rate);
        return m;
    };
    // Controls that move the reactive filters' roots far, followed by a reset.
    auto changeAndReset = [] (QRTMorvane100& m) {
        m.setParameter (pPresence, 1.0f);
        m.setParameter (pLoadModel, 0.9f);
        m.setParameter (pFeedback, 1.0f);
        m.getCore().reset();
    };

    struct Case { const char* name; float channel; double quietVolts; };
    // The quiet level falls with each added gain stage, so that the channel passes it without
    // shifting its own bias.
    const Case cases[] = { { "clean", 0.0f, 0.2 }, { "drive 1", 0.5f, 0.02 }, { "drive 2", 1.0f, 0.005 } };
    for (const auto& c : cases)
        for (bool viaReset : { false, true })
        {
            const std::string what = std::string (c.name) + (viaReset ? " after reset" : " after prepare");
            for (double volts : { 0.2, c.quietVolts })
            {
                auto fresh = makeModel (c.channel);
                // The second model gets the same treatment and then one second of silence, enough
                // for a crossfade to have run out. Any start-up swell therefore shows as a
                // difference between the two.
                auto settled = makeModel (c.channel);
                if (viaReset)
                {
                    changeAndReset (*fresh);
                    changeAndReset (*settled);
                }
                const auto a = render (*fresh, volts, 0);
                const auto b = render (*settled, volts, silence);
                for (int w = 0; w < 50; ++w)
                    ASSERT_NEAR (a[static_cast<std::size_t> (w)], b[static_cast<std::size_t> (w)], 0.05)
                        << what << ", " << volts << " V, window at " << 10 * w << " ms";

                // The louder level is checked only against the settled model, because the
                // channel's own bias shift would break the comparison below.
                if (volts != c.quietVolts)
                    continue;
                // Averages the 50 windows from 1 to 1.5 s as power and not as decibels, then
                // compares in decibels.
                double steady = 0.0;
                for (int w = 100; w < 150; ++w)
                    steady += std::pow (10.0, a[static_cast<std::size_t> (w)] / 10.0) / 50.0;
                // An upper bound only: the first half second may be quieter than the steady level
                // but at most 0.5 dB louder.
                for (int w = 0; w < 50; ++w)
                    ASSERT_LE (a[static_cast<std::size_t> (w)], 10.0 * std::log10 (steady) + 0.5)
                        << what << ", " << volts << " V, window at " << 10 * w << " ms";
            }
        }
}

TEST (AmpToneNetworks, FactorisedCascadesMatchTheAnalogMagnitudes)
{
    // The cascades the wrappers build (every control at 0.5) pass a 1 kHz sine with
    // the gain of the networks' analog transfer functions; at 192 kHz the bilinear
    // transform's warping at 1 kHz is negligible.
    constexpr float rate = 192000.0f;
    constexpr double hz = 1000.0;
    DriveTonestackWrapper drive (std::make_unique<QRTMorvane100DriveTonestack> (rate));
    CleanVolumeMasterWrapper clean (std::make_unique<QRTMorvane100CleanVolumeMaster> (rate));

    // Serves both networks, so it has an entry for each position the larger control list might
    // read, all at half travel like the new filters above.
    const float half[9] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    // Order 6 needs seven coefficients and order 4 needs five, which are the orders passed to the
    // magnitude helper.
    double driveDen[7], driveNum[7], cleanDen[5], cleanNum[5];
    // The formulas get the same fixed source resistances that the filters use; other values would
    // shift the expected gain.
    driveTonestackAnalog (half, kDriveTonestackSourceResistance, driveDen, driveNum);
    cleanVolumeMasterAnalog (half, kCleanVolumeMasterSourceResistance, cleanDen, cleanNum);

    struct Case
    {
        const char* name;
        // The functions capture the wrappers by reference, so the filter state carries on from
        // sample to sample.
        std::function<double (double)> run;
        double expectedDb;
    };
    const Case cases[] = {
        { "drive tone stack", [&] (double x) { return drive.processSample (x); }, test::analogMagnitudeDb (driveDen, driveNum, 6, hz) },
        { "clean volume/master", [&] (double x) { return clean.processSample (x); }, test::analogMagnitudeDb (cleanDen, cleanNum, 4, hz) },
    };
    for (const auto& c : cases)
    {
        double peak = 0.0;
        // Half a second at 192 kHz; the first quarter second is left for the transient to die
        // away.
        for (int i = 0; i < 96000; ++i)
        {
            const double y = c.run (std::sin (2.0 * M_PI * hz * i / rate));
            // One period is 192 samples, so the largest sample lies within half a step of the true
            // crest. That costs at most 0.0012 dB, well inside the tolerance of 0.01 dB.
            if (i > 48000)
                peak = std::max (peak, std::abs (y));
        }
        EXPECT_NEAR (20.0 * std::log10 (peak), c.expectedDb, 0.01) << c.name;
    }
}
