#include "dsp/amp/CleanStages.h"

#include "dsp/amp/AmpComponentValues.h"
#include "dsp/amp/TriodePairNetworkImpl.h"

namespace kx::amp
{

template class TriodePairNetwork<CleanStage1Circuit, 1>;
template class TriodePairNetwork<CleanStage2Circuit, 1>;
template void solveSideBySide<CleanStage1, CleanStage2> (CleanStage1&, CleanStage2&) noexcept;

namespace
{
    using namespace units;

    // Stage 1 as built, before the controls are applied.
    namespace stage1
    {
        constexpr double supply1Volts = 267.0, supply2Volts = 300.0;
        constexpr double resistorOhms[CleanStage1::loadConductance + 1] = {
            100 * kOhm, // plate 1
            1.5 * kOhm, // cathode 1
            100 * kOhm, // slope
            0.0,        // tone shunt: absent
            125 * kOhm, // treble upper
            125 * kOhm, // treble lower
            900 * kOhm, // gain upper
            25 * kOhm,  // bass
            12.5 * kOhm, // mid
            100 * kOhm, // gain lower
            100 * kOhm, // plate 2
            1.5 * kOhm, // cathode 2
            1.47 * MOhm // load
        };
        constexpr double capacitorFarads[CleanStage1::cathodeCapacitance2 + 1] = {
            120 * pF, // plate 1
            2.4 * pF, // grid-plate 1
            100 * nF, // coupling
            22 * uF,  // cathode 1
            250 * pF, // treble
            0.0,      // bright: set by "Clean Bright"
            47 * nF,  // low EQ
            47 * nF,  // mid
            2.4 * pF, // grid-plate 2
            120 * pF, // plate 2
            47 * nF,  // output coupling
            22 * uF   // cathode 2
        };
        // DC operating point with open capacitors and zero input, volts, nodes 0 to 11.
        constexpr double operatingPoint[12] = { 174.31136535386872, 1.390329519691466, 2.86448677062889, -2.186786e-12,
                                                -2.136633e-12,      -2.353345e-12,     2.864486770638761, -1.170684e-12,
                                                -3.643735e-13,      195.87759719661315, 1.561836042050741, -1.952496e-11 };
    } // namespace stage1

    namespace stage2
    {
        constexpr double supply1Volts = 300.0, supply2Volts = 300.0;
        constexpr double resistorOhms[CleanStage2::loadConductance + 1] = {
            100 * kOhm, // plate 3
            1.5 * kOhm, // cathode 3
            3.3 * MOhm, // series
            470 * kOhm, // shunt
            220 * kOhm, // grid series
            100 * kOhm, // plate 4
            1.5 * kOhm, // cathode 4
            470 * kOhm  // load
        };
        constexpr double capacitorFarads[CleanStage2::outputCouplingCapacitance + 1] = {
            120 * pF, // plate 3
            2.4 * pF, // grid-plate 3
            47 * nF,  // coupling
            22 * uF,  // cathode 3
            47 * pF,  // series
            2.4 * pF, // grid-plate 4
            120 * pF, // plate 4
            47 * nF   // output coupling
        };
        constexpr double operatingPoint[8] = { 195.87759719665846, 1.561836042051521, 1.484359e-12,      1.884035e-13,
                                               1.900011e-13,       195.87759719659837, 1.561836042051032, -2.007679e-12 };
    } // namespace stage2

    template <typename Stage, std::size_t R, std::size_t C, std::size_t N>
    void build (Stage& stage, double supply1, double supply2, const double (&ohms)[R], const double (&farads)[C], const double (&volts)[N])
    {
        stage.setSupply (Terminal::supplyA, 0, supply1);
        stage.setSupply (Terminal::supplyB, 0, supply2);
        for (std::size_t r = 0; r < R; ++r)
            stage.setConductance (static_cast<typename Stage::Resistor> (r), ohms[r] > 0.0 ? 1.0 / ohms[r] : 0.0);
        for (std::size_t c = 0; c < C; ++c)
            stage.setCapacitance (static_cast<typename Stage::Capacitor> (c), farads[c]);
        stage.setOperatingPoint (0, volts);
    }
} // namespace

CleanStage1::CleanStage1() noexcept : CleanStage (8)
{
    build (*this, stage1::supply1Volts, stage1::supply2Volts, stage1::resistorOhms, stage1::capacitorFarads, stage1::operatingPoint);
}

CleanStage2::CleanStage2() noexcept : CleanStage (5)
{
    build (*this, stage2::supply1Volts, stage2::supply2Volts, stage2::resistorOhms, stage2::capacitorFarads, stage2::operatingPoint);
}

} // namespace kx::amp
