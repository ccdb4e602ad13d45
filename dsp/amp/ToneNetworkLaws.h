#pragma once

// Closed-form analog transfer functions of the preamp's passive networks:
// the drive channels' tone stack with volume, master and load, and the clean
// channel's coupling capacitor with volume, master and load.  Coefficient k
// of each array is the coefficient of s^k (s in rad/s); both arrays carry the
// common factor 1 / 47 nF.

namespace kx::amp
{

// Fixed output resistances of the stages that drive the two networks, in ohms.
constexpr double kDriveTonestackSourceResistance = 1583.4348355663824;
constexpr double kCleanVolumeMasterSourceResistance = 68152.86624203822;

// Drive tone stack, order 6.  Parameters: 0 channel select (>= 0.5 drive 2),
// 1 master select (>= 0.5 master 2), 2 bass, 3 mid, 4 treble,
// 5 drive-1 volume, 6 drive-2 volume, 7 master 1, 8 master 2.
void driveTonestackAnalog (const float parameters[9], double sourceResistance, double denominator[7], double numerator[7]) noexcept;

// Clean volume and master network, order 4.  Parameters: 0 master select
// (>= 0.5 master 2), 1 clean volume, 2 master 1, 3 master 2.
void cleanVolumeMasterAnalog (const float parameters[4], double sourceResistance, double denominator[5], double numerator[5]) noexcept;

} // namespace kx::amp
