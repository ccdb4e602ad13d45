#pragma once

// The preamp's linear networks as filters of the framework: the two fixed
// input networks (order 3) and the two parametric passive networks, the drive
// tone stack (order 6) and the clean volume/master network (order 4).

#include "dsp/framework/filters/FilterFactorizer.h"
#include "dsp/framework/filters/ParametricIIRFilter.h"

namespace kx::amp
{

using InputFilterBase = kxdsp::IIRFilter<double, 3>;

// Clean channel input network: DC gain 200/201, first-order low-pass from about 36 kHz.
class QRTMorvane100InputFilterClean final : public InputFilterBase
{
public:
    explicit QRTMorvane100InputFilterClean (float sampleRate);
};

// Drive channels' input network: DC gain 200/201 and a high shelf of up to
// -2.25 dB between 5.4 kHz and 7.0 kHz.
class QRTMorvane100InputFilterDrive final : public InputFilterBase
{
public:
    explicit QRTMorvane100InputFilterDrive (float sampleRate);
};

using DriveTonestackBase = kxdsp::ParametricIIRFilter<double, 6, 9>;
using CleanVolumeMasterBase = kxdsp::ParametricIIRFilter<double, 4, 4>;
using DriveTonestackWrapper = kxdsp::FilterFactorizerWrapper<double, DriveTonestackBase, 6>;
using CleanVolumeMasterWrapper = kxdsp::FilterFactorizerWrapper<double, CleanVolumeMasterBase, 4>;

// Drive tone stack with volume, master and load; parameters as in
// driveTonestackAnalog (ToneNetworkLaws.h).
class QRTMorvane100DriveTonestack final : public DriveTonestackBase
{
public:
    explicit QRTMorvane100DriveTonestack (float sampleRate);
    void computeCoefficients() override;

    double getSourceResistance() const noexcept { return sourceResistance; }

private:
    const double sourceResistance;
};

// Clean coupling capacitor with volume, master and load; parameters as in
// cleanVolumeMasterAnalog (ToneNetworkLaws.h).
class QRTMorvane100CleanVolumeMaster final : public CleanVolumeMasterBase
{
public:
    explicit QRTMorvane100CleanVolumeMaster (float sampleRate);
    void computeCoefficients() override;

    double getSourceResistance() const noexcept { return sourceResistance; }

private:
    const double sourceResistance;
};

} // namespace kx::amp
