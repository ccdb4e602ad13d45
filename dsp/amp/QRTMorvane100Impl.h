#pragma once

// Core of the three-channel amp model: the fixed input filters, the clean
// channel's two triode networks, the two drive channels' triode blocks, the
// DC blockers, the drive tone stack and the clean volume/master network, the
// parameter mapping and the power-amp level law.
//
// The power amplifier (reactive filters, push-pull power stage, depth
// high-pass and makeup gain) is QRTMorvane100PowerAmp; the parameter mapping
// sets its controls.

#include "dsp/amp/AmpSimulatorProcessor.h"
#include "dsp/amp/CleanStages.h"
#include "dsp/amp/DriveStages.h"
#include "dsp/amp/OnePoleHighPass.h"
#include "dsp/amp/PreampFilters.h"
#include "dsp/amp/power/QRTMorvane100PowerAmp.h"

#include <cstdint>
#include <memory>

namespace kx::amp
{

struct NewtonStatistics
{
    std::uint64_t solves = 0, iterations = 0, failures = 0; // solver calls, Newton iterations, failed calls
};

class alignas (32) QRTMorvane100Impl final : public AmpSimulatorProcessor<double>
{
public:
    explicit QRTMorvane100Impl (float sampleRate);
    ~QRTMorvane100Impl() override;

    void setPowerAmpConstants (const double* constants11) override;
    void processPreamp (const double* in, double* out, int count) noexcept override;
    void processPowerAmp (const double* in, double* out, int count) noexcept override;
    void prepare (float newRate) override;
    void setParameter (int index, float value) override;
    void reset() override;

    void updatePowerAmpLevel();

    // Newton iterations and failures of the solvers, summed over all four.
    NewtonStatistics newtonStatistics() const noexcept;

    int channel = 0;
    std::unique_ptr<QRTMorvane100InputFilterClean> inputFilterClean;
    std::unique_ptr<QRTMorvane100InputFilterDrive> inputFilterDrive;
    std::unique_ptr<DriveTonestackWrapper> driveTonestackWrapper;
    std::unique_ptr<CleanVolumeMasterWrapper> cleanVolumeMasterWrapper;
    CleanStage1 cleanStage1;
    CleanStage2 cleanStage2;
    QRTMorvane100DriveStages drive1Stages;
    QRTMorvane100DriveStages drive2Stages;
    OnePoleHighPass cleanDcBlocker, drive1DcBlocker, drive2DcBlocker;
    double modM45Factor = 1.0, modBrightFactor = 1.0, clModLowEqOffFactor = 1.0, clModLowEqOnFactor = 1.0;
    std::unique_ptr<QRTMorvane100PowerAmp> powerAmpModel;

private:
    void buildPreampNetwork();
    void settleFilters() noexcept;
    // Walks every channel's triode networks to their operating point for the present
    // controls, with no input, and stands the DC blockers on it (part of reset).
    void settleAtRest() noexcept;
    void applyStoredParameter (int index) { setParameter (index, parameters[static_cast<std::size_t> (index)].value); }
    double runDriveChain (QRTMorvane100DriveStages& stages, int cells, double x) noexcept;
};

// The drive blocks keep their four-lane vectors 32-byte aligned inside the core.
static_assert (alignof (QRTMorvane100Impl) >= 32, "the amp core must be 32-byte aligned");

// Quiescent output voltages of the three channels, volts.
constexpr double kCleanRestVoltage = 195.87759719659837;
constexpr double kDrive1RestVoltage = 176.91936186687238;
constexpr double kDrive2RestVoltage = 176.91936186683816;

} // namespace kx::amp
