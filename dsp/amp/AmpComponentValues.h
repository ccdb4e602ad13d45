#pragma once

// Component values that the amp's controls switch, trim or divide, and the
// lanes of the drive blocks they reach.  Each name ends in its unit.

#include <cstdint>

namespace kx::amp
{

namespace units
{
    constexpr double pF = 1.0e-12, nF = 1.0e-9, uF = 1.0e-6;
    constexpr double kOhm = 1.0e3, MOhm = 1.0e6;
} // namespace units

namespace parts
{
    using namespace units;

    // Clean channel.
    constexpr double cleanBrightFarads[3] = { 250 * pF, 0.0, 100 * pF }; // per switch position
    constexpr double cleanLoEqOffFarads = 47 * nF;
    constexpr double cleanLoEqOnFarads = 100 * nF;
    constexpr float cleanGainTaper = 0.17f; // pot position at mid travel
    constexpr double cleanGainPotOhms = 1 * MOhm;
    constexpr float cleanBassTaper = 0.1f;
    constexpr double cleanBassPotOhms = 250 * kOhm;
    constexpr double cleanMidPotOhms = 25 * kOhm;
    constexpr double cleanTreblePotOhms = 250 * kOhm;
    // Trims: value = base + span * control.
    constexpr double cleanTrebleCapBaseFarads = 125 * pF, cleanTrebleCapSpanFarads = 250 * pF;
    constexpr double cleanMidCapBaseFarads = 22 * nF, cleanMidCapSpanFarads = 50 * nF;

    // Drive channels.
    constexpr double driveBrightFarads[3] = { 250 * pF, 0.0, 500 * pF }; // per switch position
    // "Drive M45": the second triode's cathode resistor, with or without bypass capacitor.
    constexpr double m45OnCathodeOhms = 5.6 * kOhm;
    constexpr double m45OffCathodeOhms = 2.8 * kOhm;
    constexpr double m45OffBypassFarads = 680 * nF;
    // Trims shared by both drive channels (value = base + span * control).
    constexpr double trimGainSwingOhms = 100 * kOhm; // divider halves move by +-this
    constexpr double trimGridPlateBaseFarads = 3 * pF, trimGridPlateSpanFarads = -1.2 * pF;
    constexpr double trimPlateCapBaseFarads = 160 * pF, trimPlateCapSpanFarads = -80 * pF;
    constexpr double trimSeriesCapBaseFarads = 150 * pF, trimSeriesCapSpanFarads = 200 * pF;
    constexpr double trimDividerCapBaseFarads = 300 * pF, trimDividerCapSpanFarads = 400 * pF;
    constexpr double trimBypassCapBaseFarads = 360 * nF, trimBypassCapSpanFarads = 640 * nF;
    constexpr double trimCouplingCapBaseFarads = 0.5 * nF, trimCouplingCapSpanFarads = 3.4 * nF;

    // Power amp.
    constexpr double biasTrimSwingVolts = 10.0; // "ModBias" moves the grid bias by +-this
} // namespace parts

// Lanes of a drive block, one bit per lane.
using LaneSet = std::uint8_t;
constexpr LaneSet lanes (int a) { return static_cast<LaneSet> (1u << a); }
constexpr LaneSet lanes (int a, int b) { return static_cast<LaneSet> (lanes (a) | lanes (b)); }
constexpr LaneSet lanes (int a, int b, int c) { return static_cast<LaneSet> (lanes (a, b) | lanes (c)); }
constexpr LaneSet lanes (int a, int b, int c, int d) { return static_cast<LaneSet> (lanes (a, b, c) | lanes (d)); }

// What the controls of one drive channel reach.  The laws are the same for both
// channels; pot values, tapers and lanes differ.
struct DriveChannelParts
{
    float gainTaper;        // "Drive Gain" pot position at mid travel
    double gainPotOhms;     // lane 0's divider
    int trimGainLane;       // the interstage divider that "ModGain" trims
    double trimGainUpperOhms, trimGainLowerOhms;
    LaneSet gridPlateLanes; // "ModTreble": triode A and B grid-plate capacitances
    LaneSet plateCapALanes, plateCapBLanes;
    LaneSet bypassCapALanes, bypassCapBLanes; // "ModLoMids": cathode bypass capacitors
};

constexpr DriveChannelParts drive1Parts { 0.16f, 451 * units::kOhm, 1, 470 * units::kOhm, 470 * units::kOhm,
                                          lanes (0, 1, 2), lanes (2), lanes (1, 2), lanes (0, 1, 2), lanes (0, 1) };
constexpr DriveChannelParts drive2Parts { 0.25f, 474 * units::kOhm, 2, 770 * units::kOhm, 170 * units::kOhm,
                                          lanes (0, 1, 2, 3), lanes (2, 3), lanes (1, 2), lanes (0, 1, 3), lanes (0, 2) };

} // namespace kx::amp
