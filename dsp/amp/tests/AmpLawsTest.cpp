/*
 * Pins the scalar laws that turn a control position into a pot ratio, switch position,
 * conductance, cutoff or power-amp level, and spot-checks the parameter table. The laws are called
 * directly with no model around them, so a failure here points at a law and not at its use. Each
 * law is tested at its ends and breakpoints, and several also with out-of-range and NaN input,
 * which must land on a defined end.
 */
#include "dsp/amp/AmpLaws.h"
#include "dsp/amp/AmpParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace kx::amp;

TEST (AmpLaws, PotTaperPassesThroughItsThreePointsAndClamps)
{
    // Two straight segments meet at half travel in the given ratio a, clamped to 0.005..0.995 so
    // that neither side of a pot reaches 0 ohm.
    EXPECT_EQ (potTaper (0.5f, 0.17f), 0.17f);
    EXPECT_EQ (potTaper (0.0f, 0.17f), 0.005f);
    EXPECT_EQ (potTaper (1.0f, 0.17f), 0.995f);
    EXPECT_EQ (potTaper (-3.0f, 0.25f), 0.005f);
    EXPECT_EQ (potTaper (7.0f, 0.25f), 0.995f);
    // The upper segment uses the slope 2 (1 - a): 1.66 for a = 0.17.
    EXPECT_FLOAT_EQ (potTaper (0.75f, 0.17f), 0.25f * 1.66f + 0.17f);
    EXPECT_FLOAT_EQ (potTaper (0.75f, 0.1f), 0.25f * 1.8f + 0.1f);
    EXPECT_FLOAT_EQ (potTaper (0.25f, 0.16f), 0.08f);
    EXPECT_EQ (potTaper (std::numeric_limits<float>::quiet_NaN(), 0.17f), 0.005f);
}

TEST (AmpLaws, PotRationalTaperReferenceValues)
{
    // x / (5.5 - 4.5 x) at 0.5 is 0.5 / 3.25 = 0.153846, and at 0.75 it is 0.75 / 2.125 =
    // 0.352941. The ends are clamped like those of potTaper.
    EXPECT_EQ (potRationalTaper (0.5f), 0.15384616f);
    EXPECT_EQ (potRationalTaper (0.25f), 0.057142857f);
    EXPECT_EQ (potRationalTaper (0.75f), 0.35294119f);
    EXPECT_EQ (potRationalTaper (0.0f), 0.005f);
    EXPECT_EQ (potRationalTaper (1.0f), 0.995f);
}

TEST (AmpLaws, PotRationalTaperAboveItsRangeActsAsTheTopEnd)
{
    // x / (5.5 - 4.5 x) changes sign past x = 11/9; the pot must still sit at its top.
    for (float x : { 1.1f, 11.0f / 9.0f, 1.3f, 5.0f, std::numeric_limits<float>::infinity() })
        EXPECT_EQ (potRationalTaper (x), 0.995f) << "x = " << x;
    for (float x : { -0.5f, -100.0f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (potRationalTaper (x), 0.005f) << "x = " << x;
}

TEST (AmpLaws, SwitchPositionBoundaries)
{
    struct Case { float v; int expected; };
    // The travel is split into thirds, and values beyond the ends stay at positions 0 and 2.
    const Case cases[] = { { 0.0f, 0 }, { 0.3f, 0 }, { 0.34f, 1 }, { 0.5f, 1 }, { 0.66f, 1 }, { 0.67f, 2 },
                           { 0.7f, 2 }, { 1.0f, 2 }, { -0.5f, 0 }, { 1.5f, 2 } };
    for (const auto& c : cases)
        EXPECT_EQ (switchPosition (c.v), c.expected) << "v = " << c.v;
}

TEST (AmpLaws, ConductanceTreatsAbove1e8OhmAsOpen)
{
    // The limit itself still conducts; only a resistance above it becomes exactly 0.
    EXPECT_EQ (conductance (1.0e8), 1.0e-8);
    EXPECT_EQ (conductance (999.0e6), 0.0);
    EXPECT_EQ (conductance (1.0), 1.0);
}

TEST (AmpLaws, DepthCutoff)
{
    struct Case { double v; double hz; };
    // The slope is 40 Hz per unit up to 0.75 and 120 above: 20 + 40 x 0.5 = 40 and 50 + 120 x
    // 0.125 = 65.
    const Case cases[] = { { 0.0, 20.0 }, { 0.5, 40.0 }, { 0.75, 50.0 }, { 1.0, 80.0 }, { 0.875, 65.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (depthCutoff (c.v), c.hz, 1e-12) << "v = " << c.v;
}

TEST (AmpLaws, DepthBelowItsRangeIsClampedNotNegative)
{
    EXPECT_EQ (depthCutoff (-1.0), 20.0);
    EXPECT_EQ (depthCutoff (-100.0), 20.0);
    EXPECT_EQ (depthCutoff (3.0), 80.0);
    EXPECT_EQ (depthCutoff (std::numeric_limits<double>::quiet_NaN()), 20.0);
}

TEST (AmpLaws, PowerAmpLevelTables)
{
    // The flag true selects the EL34 table, false the 6L6 one, whose makeup is exactly 1 here. At
    // 0.1 the EL34 level lies halfway between 0.5 at 0 and 0.15 at 0.2, hence 0.325.
    auto el = powerAmpLevelFor (0.5f, true);
    EXPECT_NEAR (el.level, 0.1, 1e-7);
    EXPECT_NEAR (el.makeup, 1.4, 1e-7);
    auto l6 = powerAmpLevelFor (0.5f, false);
    EXPECT_NEAR (l6.level, 0.2, 1e-7);
    EXPECT_EQ (l6.makeup, 1.0);
    EXPECT_EQ (powerAmpLevelFor (0.0f, true).level, 0.5);
    EXPECT_EQ (powerAmpLevelFor (0.0f, false).level, 1.0);
    EXPECT_NEAR (powerAmpLevelFor (1.0f, true).makeup, 1.9, 1e-7);
    EXPECT_NEAR (powerAmpLevelFor (1.0f, false).level, 0.05, 1e-7);
    EXPECT_NEAR (powerAmpLevelFor (0.1f, true).level, 0.325, 1e-6);
    EXPECT_NEAR (powerAmpLevelFor (0.125f, false).level, 1.0, 1e-7);
}

TEST (AmpLaws, PowerAmpLevelOfANaNLevelIsTheSilentEnd)
{
    // A NaN level used to give a NaN makeup gain with EL34 tubes, which turned the
    // whole output into NaN; it now acts as level 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (bool el34 : { false, true })
    {
        const auto r = powerAmpLevelFor (nan, el34);
        const auto zero = powerAmpLevelFor (0.0f, el34);
        EXPECT_EQ (r.level, zero.level) << (el34 ? "EL34" : "6L6");
        EXPECT_EQ (r.makeup, zero.makeup) << (el34 ? "EL34" : "6L6");
    }
}

TEST (AmpParameters, TableHas45EntriesWithTheirDefaults)
{
    EXPECT_EQ (numAmpParameters, 45);
    EXPECT_EQ (std::string (ampParameterInfo[pChannel].name), "Channel");
    EXPECT_EQ (ampParameterInfo[pChannel].defaultValue, 1.0f);
    // The trailing blank is part of the name, so a lookup by name needs it too.
    EXPECT_EQ (std::string (ampParameterInfo[pModBiasEL34].name), "ModBiasEL34 ");
    EXPECT_EQ (std::string (ampParameterInfo[pLoadModel].name), "Load Model");
    EXPECT_EQ (ampParameterInfo[pLoadModel].defaultValue, 0.0f);
    EXPECT_EQ (ampParameterInfo[pDriveM45].defaultValue, 0.0f);
    EXPECT_EQ (ampParameterInfo[pClModLowEqOn1].defaultValue, 0.5f);
}
