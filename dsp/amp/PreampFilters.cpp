/*
 * Sets up the preamp's linear filters by filling in analog numerator and denominator coefficients
 * and then having the digital ones updated from them. The two input filters do this once with
 * fixed numbers, while the tone stack and the volume/master network derive theirs from the current
 * parameters in computeCoefficients, which their constructors also call.
 */
#include "dsp/amp/PreampFilters.h"

#include "dsp/amp/ToneNetworkLaws.h"

namespace kx::amp
{

namespace
{
    template <typename Filter>
    void setPrototype (Filter& f, const double (&den)[4], const double (&num)[4])
    {
        // Coefficients run from the constant term upwards, so element 0 of num over element 0 of
        // den is the DC gain.
        for (int k = 0; k < 4; ++k)
        {
            f.analogDenominator[static_cast<std::size_t> (k)] = den[k];
            f.analogNumerator[static_cast<std::size_t> (k)] = num[k];
        }
    }
} // namespace

QRTMorvane100InputFilterClean::QRTMorvane100InputFilterClean (float sampleRate) : InputFilterBase (sampleRate)
{
    // The upper corner follows from the denominator: 3.882e9 / 17112.5 is about 2.27e5 rad/s, or
    // 36 kHz.
    setPrototype (*this, { 269888181818.1818, 3882364878.5841823, 17112.532613569176, 1.030455e-08 },
                  { 268545454545.45453, 3862528026.2181816, 270.11249999999995, 0.0 });
    updateDigitalCoefficients();
}

QRTMorvane100InputFilterDrive::QRTMorvane100InputFilterDrive (float sampleRate) : InputFilterBase (sampleRate)
{
    setPrototype (*this, { 529695767441.8605, 503618197.4396652, 14388.380282888374, 0.0010082882354651166 },
                  { 527060465116.27905, 499315975.81395364, 11060.832558139537, 0.0 });
    updateDigitalCoefficients();
}

QRTMorvane100DriveTonestack::QRTMorvane100DriveTonestack (float sampleRate)
    : DriveTonestackBase (sampleRate), sourceResistance (kDriveTonestackSourceResistance)
{
    // Called from a constructor, this runs the class's own version; sourceResistance is already
    // set by the initializer list.
    computeCoefficients();
}

void QRTMorvane100DriveTonestack::computeCoefficients()
{
    driveTonestackAnalog (parameters.data(), sourceResistance, analogDenominator.data(), analogNumerator.data());
    updateDigitalCoefficients();
}

QRTMorvane100CleanVolumeMaster::QRTMorvane100CleanVolumeMaster (float sampleRate)
    : CleanVolumeMasterBase (sampleRate), sourceResistance (kCleanVolumeMasterSourceResistance)
{
    computeCoefficients();
}

void QRTMorvane100CleanVolumeMaster::computeCoefficients()
{
    // Both analog polynomials must be rewritten before the digital update that uses them.
    cleanVolumeMasterAnalog (parameters.data(), sourceResistance, analogDenominator.data(), analogNumerator.data());
    updateDigitalCoefficients();
}

} // namespace kx::amp
