#pragma once

// The physical model behind the stock cabinet IR grids (README.md beside this
// file tells the story; this header holds the numbers).
//
// A 12-inch guitar loudspeaker in a closed cabinet, recorded by one of five
// microphones placed in front of it.  Each impulse response is built as a
// spectrum at 48 kHz and turned into 12,000 samples by an inverse FFT:
//
//   H(f) = cabinet(f) * mic(f, axis) * [ direct + other drivers + floor + rear wall + room tail ]
//
// Positions: "offset" is the microphone's distance from the cone's centre as
// a fraction of the cone radius (0 centre, 1 edge); "distance" runs from 1 cm
// (0) to 13 cm (1) in front of the grille cloth.

#include <cstdint>

namespace kxirgen
{
constexpr double gridSampleRate = 48000.0;
constexpr int gridLength = 12000;          ///< samples per IR
constexpr int gridSize = 9;                ///< 9 offsets by 9 distances
constexpr double speedOfSound = 343.0;     ///< m/s, air at 20 degrees C

/** A resonance: centre frequency (Hz), quality factor and gain (dB). */
struct Peak
{
    double hz, q, dB;
};

/** A radial break-up mode of the cone.  Its shape across the cone is
    J0 (alpha r / a), so its strength depends on where the microphone is. */
struct ConeMode
{
    double hz, q, dB, alpha;
};

/** Another driver of the same cabinet, relative to the miked cone's centre (m). */
struct OtherDriver
{
    double x, y;
};

struct CabinetVoice
{
    const char* code;          ///< resource-name code
    double boxHz, boxQ;        ///< closed-box low-frequency resonance (second-order high-pass)
    double leakHz;             ///< first-order high-pass: air leaks and the box's loss below resonance
    double rollOffHz[4];       ///< the cone's steep top end: four second-order low-passes ...
    double rollOffQ[4];        ///< ... with these quality factors
    Peak fixedPeaks[4];        ///< box standing waves, panel resonance, the driver's mid voicing
    ConeMode modes[5];         ///< cone break-up, 1 to 5 kHz
    double capHz, capDb;       ///< dust-cap resonance, heard only close to the centre
    double centreTopHz;        ///< top-end extension right in front of the dust cap
    double farTopHz;           ///< top-end extension of the whole cone heard from afar, on its axis
    double edgeHz, edgeDb;     ///< low-mid emphasis close to the surround
    double coneRadius;         ///< m, to the inner edge of the surround
    double effectiveRadius;    ///< m, radius of the equivalent piston for directivity and near field
    double depth;              ///< m, front baffle to back panel inside the box
    double backWaveGain;       ///< share of the rear wave that the cone passes back out ...
    double backWaveHz;         ///< ... low-passed at this frequency
    double height;             ///< m, miked cone's centre above the floor
    OtherDriver others[3];
    int numOthers;
    double floorReflection;    ///< pressure reflection factor of the floor
    double rearWallDistance;   ///< m, microphone to the wall behind it
    double rt60;               ///< s, reverberation time of the room
    double tailLevel;          ///< diffuse tail: its energy relative to the direct sound 1 m away, as an amplitude ratio
    std::uint64_t roomSeed;    ///< noise of the diffuse tail
};

struct MicVoice
{
    const char* code;          ///< resource-name code
    double pressure;           ///< pressure share of the polar pattern: 0.5 cardioid, 0 figure-8
    double proximity;          ///< strength of the pressure-gradient near-field boost (1 plain gradient capsule)
    double lowHz, lowQ;        ///< the capsule's own low-frequency limit (second-order high-pass)
    Peak peaks[3];             ///< voicing
    bool presence[3];          ///< which voicing peaks fade when the microphone is turned off axis
    double topHz, topQ;        ///< high-frequency limit (second-order low-pass)
    double darkHz;             ///< extra first-order low-pass (ribbon darkness), 0 for none
    double offAxisTopHz;       ///< turned 45 degrees: the capsule's high-frequency loss ...
    double offAxisTopQ;
    double offAxisPresence;    ///< ... and what is left of its presence peaks (share of their dB)
    double diffuse;            ///< sensitivity to the diffuse room tail relative to on axis
};

constexpr int numCabinets = 2;
constexpr int numMics = 5;

/** The modern cabinet: a closed 4x12 with stiff, high-power drivers: tight
    low end, scooped mids, an aggressive upper-mid break-up and a sharp cut
    above 6 kHz, in a dead recording booth. */
constexpr CabinetVoice modernCabinet {
    "Brix",
    108.0, 1.2, 35.0,
    { 6200.0, 6800.0, 7600.0, 9000.0 }, { 0.9, 0.6, 0.54, 0.51 },
    { { 600.0, 1.0, -2.5 }, { 238.0, 6.0, 1.2 }, { 570.0, 7.0, -1.0 }, { 150.0, 3.0, 1.0 } },
    { { 1400.0, 3.5, 2.5, 2.405 }, { 2100.0, 4.0, 6.0, 5.520 }, { 2900.0, 3.5, 8.0, 8.654 },
      { 3800.0, 5.0, 5.0, 11.79 }, { 4700.0, 7.0, 3.0, 14.93 } },
    4300.0, 4.0,
    12000.0, 7500.0,
    300.0, 2.5,
    0.125, 0.10,
    0.30, 0.12, 700.0,
    0.85,
    { { 0.36, 0.0 }, { 0.0, -0.36 }, { 0.36, -0.36 } }, 3,
    0.6, 2.2,
    0.22, 0.25,
    0x5eed0001u
};

/** The vintage cabinet: a closed 2x12 with light, low-power drivers: looser
    and warmer low end, a vocal 1.5 kHz break-up, an earlier and softer top,
    in a livelier room. */
constexpr CabinetVoice vintageCabinet {
    "HT250",
    88.0, 0.85, 30.0,
    { 5600.0, 6200.0, 7000.0, 8400.0 }, { 0.8, 0.6, 0.54, 0.51 },
    { { 400.0, 0.8, 1.2 }, { 252.0, 5.0, 1.5 }, { 381.0, 6.0, -1.0 }, { 115.0, 2.5, 1.5 } },
    { { 1000.0, 3.0, 2.0, 2.405 }, { 1600.0, 3.0, 5.0, 5.520 }, { 2300.0, 3.5, 5.5, 8.654 },
      { 3100.0, 4.5, 4.0, 11.79 }, { 3900.0, 6.0, 3.0, 14.93 } },
    3600.0, 3.0,
    10500.0, 6500.0,
    280.0, 3.0,
    0.125, 0.10,
    0.25, 0.16, 600.0,
    0.55,
    { { 0.34, 0.0 }, { 0.0, 0.0 }, { 0.0, 0.0 } }, 1,
    0.6, 2.0,
    0.35, 0.4,
    0x5eed0002u
};

constexpr const CabinetVoice* cabinets[numCabinets] { &modernCabinet, &vintageCabinet };

/** The five microphones in the order of the microphone choices. */
constexpr MicVoice mics[numMics] {
    // Dynamic 57: cardioid dynamic, the close-miking classic: presence peak
    // near 5.5 kHz, bass thinned by its capsule and filled in by proximity.
    { "SM57", 0.5, 1.0, 90.0, 0.7,
      { { 5600.0, 1.5, 5.0 }, { 2500.0, 2.0, 1.0 }, { 200.0, 1.0, -1.0 } }, { true, true, false },
      13000.0, 1.1, 0.0,
      5500.0, 0.7, 0.4, 0.58 },
    // Tube 67: large-diaphragm condenser, cardioid: extended lows, warm low
    // mids, a broad air lift; the big diaphragm darkens quickly off axis.
    { "U67", 0.5, 1.0, 30.0, 0.7,
      { { 9000.0, 0.9, 3.0 }, { 180.0, 0.7, 1.2 }, { 3000.0, 1.5, 0.8 } }, { true, false, true },
      18000.0, 0.8, 0.0,
      4500.0, 0.6, 0.3, 0.58 },
    // Dynamic 7A: broadcast dynamic, cardioid: smooth, gentle presence,
    // early soft top.
    { "SM7B", 0.5, 0.8, 55.0, 0.7,
      { { 4500.0, 0.8, 2.0 }, { 1200.0, 1.0, 0.5 }, { 100.0, 1.0, 0.0 } }, { true, false, false },
      9500.0, 0.7, 16000.0,
      4200.0, 0.7, 0.5, 0.58 },
    // Ribbon 121: figure-8 ribbon: dark top, strong proximity bass, a low
    // ribbon resonance; hears the wall behind it.
    { "R121", 0.0, 1.0, 22.0, 0.7,
      { { 60.0, 1.2, 1.0 }, { 1000.0, 0.7, 0.5 }, { 100.0, 1.0, 0.0 } }, { false, false, false },
      14000.0, 0.6, 5500.0,
      4500.0, 0.6, 1.0, 0.58 },
    // Dynamic R20: cardioid dynamic with a variable-distance port: almost no
    // proximity effect, a gently rising top, consistent off axis.
    { "RE20", 0.5, 0.2, 45.0, 0.7,
      { { 5000.0, 0.7, 2.5 }, { 1800.0, 1.2, -1.0 }, { 100.0, 1.0, 0.0 } }, { true, false, false },
      12000.0, 0.7, 0.0,
      6000.0, 0.7, 0.8, 0.58 },
};

/** Grid geometry: column (attribute) k of a row lies k / 8 of the way from
    the cone's centre to its edge; row r lies r / 8 of the way from the
    nearest to the farthest distance.  The rows are 1.5 cm apart, about 2.1
    samples of travel at 48 kHz: the stage mixes neighbouring IRs sample by
    sample, and a mix of two arrivals that far apart combs (a notch near
    11 kHz, 2 dB down below 5 kHz).  So every IR of the grid is time-aligned,
    as recorded IR sets are: its direct sound arrives at alignedArrival, and
    the other arrivals keep their delays relative to it. */
constexpr double maxOffset = 0.95;          ///< of the cone radius, at attribute "_8"
constexpr double nearestDistance = 0.01;    ///< m in front of the grille cloth, row "_0"
constexpr double farthestDistance = 0.13;   ///< m, row "_8"
constexpr double grilleGap = 0.02;          ///< m, grille cloth to the cone's rim
constexpr double capDepth = 0.045;          ///< m, cone's rim to the dust cap
constexpr double offAxisAngle = 45.0;       ///< degrees the microphone is turned in the off-axis grids
constexpr double proximityRadius = 0.07;    ///< m, the cone's size seen by a gradient microphone up close
constexpr double startDelay = 12.0;         ///< samples before the sound leaves the cone
/** s: when the direct sound arrives in every IR (the travel time to the nearest
    point of the cone from the nearest row, so the earliest IR keeps its onset). */
constexpr double alignedArrival = (nearestDistance + grilleGap + capDepth * (1.0 - maxOffset)) / speedOfSound;
} // namespace kxirgen
