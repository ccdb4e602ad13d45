#include "dsp/amp/QRTMorvane100Impl.h"

#include "dsp/amp/AmpLaws.h"
#include "dsp/framework/filters/IIRFilter.h"

#include <cmath>

namespace kx::amp
{

namespace
{
    constexpr double pF = 1.0e-12, nF = 1.0e-9, kOhm = 1.0e3, MOhm = 1.0e6;
    constexpr double kDcBlockerCutoff = 10.0; // Hz

    // A NaN or infinite sample would stay in the input filter's state for good and
    // make every later triode solve fail; it enters as silence instead.
    inline double finiteOrZero (double x) noexcept { return std::isfinite (x) ? x : 0.0; }

    // Bright capacitor of a three-position switch, farads.
    double brightCapacitor (int position, double pos0, double pos2) noexcept
    {
        return position == 0 ? pos0 : (position == 2 ? pos2 : 0.0);
    }
} // namespace

QRTMorvane100Impl::QRTMorvane100Impl (float rate)
    : AmpSimulatorProcessor<double> (rate, numAmpParameters),
      drive1Stages (rate, drive1LaneOutputNodes),
      drive2Stages (rate, drive2LaneOutputNodes)
{
    cleanStage1.sampleRate = rate;
    cleanStage2.sampleRate = rate;
    // The high-pass records run at the construction rate from the start, so a
    // model that is never prepared still has its stated cutoffs.
    for (auto* hp : { &cleanDcBlocker, &drive1DcBlocker, &drive2DcBlocker })
        hp->setSampleRate (static_cast<double> (rate));

    // Power stages with their curve tables, the two reactive filters and the depth high-pass.
    powerAmpModel = std::make_unique<QRTMorvane100PowerAmp> (rate);

    inputFilterClean = std::make_unique<QRTMorvane100InputFilterClean> (rate);
    inputFilterDrive = std::make_unique<QRTMorvane100InputFilterDrive> (rate);

    buildPreampNetwork();

    channel = 0;
    for (int i = 0; i < numParameters; ++i)
    {
        auto& p = parameters[static_cast<std::size_t> (i)];
        p.index = i;
        p.name = ampParameterInfo[i].name;
        p.value = p.defaultValue = ampParameterInfo[i].defaultValue;
    }

    cleanDcBlocker.setCutoff (kDcBlockerCutoff);
    cleanDcBlocker.setStartingState (kCleanRestVoltage, 0.0);
    loadDriveChannel (drive2Stages, 2);
    drive2DcBlocker.setCutoff (kDcBlockerCutoff);
    drive2DcBlocker.setStartingState (kDrive2RestVoltage, 0.0);
    loadDriveChannel (drive1Stages, 1);
    drive1DcBlocker.setCutoff (kDcBlockerCutoff);
    drive1DcBlocker.setStartingState (kDrive1RestVoltage, 0.0);

    const double constants[11] = { 0.0, 4.0, 0.001, 0.001, 0.001, 14382.0, 0.0105, 1e-12, 1e-12, 1e-12, 1e-12 };
    setPowerAmpConstants (constants);

    setModeGains (-0.0025, 0.125, 0.005);
    setMode (0);

    for (int i = 0; i < numParameters; ++i)
        applyStoredParameter (i);
    settleFilters();
}

void QRTMorvane100Impl::settleFilters() noexcept
{
    // The signal starts here: every network runs its current coefficients at once.  A
    // crossfade from the coefficients built before the controls were applied (the power
    // amp's reactive filters fade over 150 ms) swelled the output by about 4 dB.
    cleanVolumeMasterWrapper->settle();
    driveTonestackWrapper->settle();
    powerAmpModel->settle();
}

QRTMorvane100Impl::~QRTMorvane100Impl() = default;

void QRTMorvane100Impl::buildPreampNetwork()
{
    driveTonestackWrapper = std::make_unique<DriveTonestackWrapper> (std::make_unique<QRTMorvane100DriveTonestack> (sampleRate));
    cleanVolumeMasterWrapper = std::make_unique<CleanVolumeMasterWrapper> (std::make_unique<QRTMorvane100CleanVolumeMaster> (sampleRate));
}

void QRTMorvane100Impl::setPowerAmpConstants (const double* constants11)
{
    powerAmpModel->setPowerAmpConstants (constants11);
}

//==============================================================================
double QRTMorvane100Impl::runDriveChain (QRTMorvane100DriveStages& stages, int cells, double x) noexcept
{
    stages.process (x);
    // Each cell hands its output to the next one's input for the next sample.
    for (int k = 0; k + 1 < cells; ++k)
        stages.inputs[k + 1] = stages.laneOutput (k);
    return stages.laneOutput (cells - 1);
}

void QRTMorvane100Impl::processPreamp (const double* in, double* out, int count) noexcept
{
    if (count <= 0)
        return;

    switch (channel)
    {
        case 0:
            for (int n = 0; n < count; ++n)
            {
                const double x = inputFilterClean->processSample (finiteOrZero (in[n]));
                const double b = cleanStage2.process (cleanStage1.process (x));
                out[n] = cleanVolumeMasterWrapper->processSample (cleanDcBlocker.process (b));
            }
            break;

        case 1:
        case 2:
        {
            auto& stages = channel == 1 ? drive1Stages : drive2Stages;
            auto& blocker = channel == 1 ? drive1DcBlocker : drive2DcBlocker;
            const int cells = channel == 1 ? 3 : 4;
            for (int n = 0; n < count; ++n)
            {
                const double x = inputFilterDrive->processSample (finiteOrZero (in[n]));
                const double y = runDriveChain (stages, cells, x);
                out[n] = driveTonestackWrapper->processSample (blocker.process (y));
            }
            break;
        }

        default:
            break;
    }
}

void QRTMorvane100Impl::processPowerAmp (const double* in, double* out, int count) noexcept
{
    powerAmpModel->process (in, out, count);
}

//==============================================================================
void QRTMorvane100Impl::prepare (float newRate)
{
    // The filters refuse such a rate; the solvers and high-passes must not take it alone.
    if (! kxdsp::isUsableSampleRate (newRate))
        return;
    inputFilterClean->setSampleRate (newRate);
    inputFilterDrive->setSampleRate (newRate);
    cleanVolumeMasterWrapper->setSampleRate (newRate);
    driveTonestackWrapper->setSampleRate (newRate);
    cleanStage1.sampleRate = newRate;
    cleanStage2.sampleRate = newRate;
    drive1Stages.setSampleRate (newRate);
    drive2Stages.setSampleRate (newRate);
    powerAmpModel->prepare (newRate);
    for (auto* hp : { &cleanDcBlocker, &drive1DcBlocker, &drive2DcBlocker })
        hp->setSampleRate (static_cast<double> (newRate));
    settleFilters();
}

void QRTMorvane100Impl::reset()
{
    inputFilterClean->reset();
    inputFilterDrive->reset();
    cleanVolumeMasterWrapper->reset();
    driveTonestackWrapper->reset();
    cleanStage1.reset();
    cleanStage2.reset();
    drive1Stages.reset();
    drive2Stages.reset();
    powerAmpModel->reset();
    for (auto* hp : { &cleanDcBlocker, &drive1DcBlocker, &drive2DcBlocker })
        hp->reset();
    settleFilters();
}

NewtonStatistics QRTMorvane100Impl::newtonStatistics() const noexcept
{
    NewtonStatistics s;
    s.solves = cleanStage1.sampleCount + cleanStage2.sampleCount + drive1Stages.sampleCount + drive2Stages.sampleCount;
    s.iterations = cleanStage1.iterationCount + cleanStage2.iterationCount + drive1Stages.iterationCount + drive2Stages.iterationCount;
    s.failures = cleanStage1.failureCount + cleanStage2.failureCount + drive1Stages.failureCount + drive2Stages.failureCount;
    return s;
}

//==============================================================================
void QRTMorvane100Impl::updatePowerAmpLevel()
{
    auto value = [this] (int i) { return parameters[static_cast<std::size_t> (i)].value; };

    const float master = value (pMasterSelect) < 0.5f ? value (pMaster1) : value (pMaster2);
    double level = 1.0;
    switch (switchPosition (value (pChannel)))
    {
        case 2: level = static_cast<double> (master) * static_cast<double> (value (pDrive2Volume)); break;
        case 1: level = static_cast<double> (master) * static_cast<double> (value (pDrive1Volume)) * static_cast<double> (0.9f); break;
        case 0: level = static_cast<double> (master) * static_cast<double> (value (pCleanGain) * value (pCleanVolume)); break;
        default: break;
    }

    const auto result = powerAmpLevelFor (static_cast<float> (level), value (pPowerTubes) >= 0.5f);
    powerAmpModel->setMakeupGain (result.makeup);
    powerAmpModel->setReactiveParameter (QRTMorvane100PowerAmpReactive::level, static_cast<float> (result.level));
}

void QRTMorvane100Impl::setParameter (int index, float v)
{
    if (static_cast<unsigned> (index) >= static_cast<unsigned> (numAmpParameters))
        return;

    // Trims and switches are linear in the control; beyond 0..1 they would give
    // negative components, so they see the control clamped to its range.
    const double t = static_cast<double> (clampUnit (v));
    auto& d1 = drive1Stages;
    auto& d2 = drive2Stages;

    switch (index)
    {
        case pChannel:
            channel = switchPosition (v);
            if (channel > 0)
                driveTonestackWrapper->setParameter (0, channel == 1 ? 0.0f : 1.0f);
            updatePowerAmpLevel();
            break;

        case pCleanBright:
            cleanStage1.setCapacitance (CleanStage1::brightCapacitance, brightCapacitor (switchPosition (v), 250 * pF, 100 * pF));
            break;

        case pCleanLoEq:
            cleanStage1.setCapacitance (CleanStage1::loEqCapacitance,
                                        v >= 0.5f ? clModLowEqOnFactor * 100 * nF : clModLowEqOffFactor * 47 * nF);
            break;

        case pCleanGain:
        {
            const double L = potTaper (v, 0.17f);
            cleanStage1.gainUpperConductance = conductance ((1.0 - L) * MOhm);
            cleanStage1.gainLowerConductance = conductance (L * MOhm);
            updatePowerAmpLevel();
            break;
        }

        case pCleanBass: cleanStage1.bassConductance = conductance (static_cast<double> (potTaper (v, 0.1f)) * 250 * kOhm); break;
        case pCleanMid: cleanStage1.midConductance = conductance (static_cast<double> (potClamp (v)) * 25 * kOhm); break;

        case pCleanTreble:
        {
            const double L = potClamp (v);
            cleanStage1.trebleUpperConductance = conductance ((1.0 - L) * 250 * kOhm);
            cleanStage1.trebleLowerConductance = conductance (L * 250 * kOhm);
            break;
        }

        case pCleanVolume:
            cleanVolumeMasterWrapper->setParameter (1, v);
            updatePowerAmpLevel();
            break;

        case pDrive1Gain:
        {
            const double L = potTaper (v, 0.16f);
            d1.setComponent (0, dividerUpperResistor, (1.0 - L) * 451 * kOhm);
            d1.setComponent (0, dividerLowerResistor, L * 451 * kOhm);
            break;
        }

        case pDrive1Bright:
            d1.setComponent (0, dividerUpperCapacitor, modBrightFactor * brightCapacitor (switchPosition (v), 250 * pF, 500 * pF));
            break;

        case pDrive2Gain:
        {
            const double L = potTaper (v, 0.25f);
            d2.setComponent (0, dividerUpperResistor, (1.0 - L) * 474 * kOhm);
            d2.setComponent (0, dividerLowerResistor, L * 474 * kOhm);
            break;
        }

        case pDrive2Bright:
            d2.setComponent (0, dividerUpperCapacitor, modBrightFactor * brightCapacitor (switchPosition (v), 250 * pF, 500 * pF));
            break;

        case pDriveM45:
        {
            // Cathode of the chain's second triode: triode B of cell 0 is triode A of cell 1.
            const bool on = v >= 0.5f;
            const double R = on ? modM45Factor * 5.6 * kOhm : 2.8 * kOhm;
            const double C = on ? 0.0 : 680 * nF;
            for (auto* s : { &d1, &d2 })
            {
                s->setComponent (0, cathodeResistorB, R);
                s->setComponent (1, cathodeResistorA, R);
                s->setComponent (0, cathodeCapacitorB, C);
                s->setComponent (1, cathodeCapacitorA, C);
            }
            break;
        }

        case pDriveBass: driveTonestackWrapper->setParameter (2, v); break;
        case pDriveMid: driveTonestackWrapper->setParameter (3, v); break;
        case pDriveTreble: driveTonestackWrapper->setParameter (4, v); break;

        case pDrive1Volume:
        case pDrive2Volume:
            driveTonestackWrapper->setParameter (index == pDrive1Volume ? 5 : 6, v);
            updatePowerAmpLevel();
            break;

        case pMasterSelect:
            driveTonestackWrapper->setParameter (1, v);
            cleanVolumeMasterWrapper->setParameter (0, v);
            updatePowerAmpLevel();
            break;

        case pMaster1:
            driveTonestackWrapper->setParameter (7, v);
            cleanVolumeMasterWrapper->setParameter (2, v);
            updatePowerAmpLevel();
            break;

        case pMaster2:
            driveTonestackWrapper->setParameter (8, v);
            cleanVolumeMasterWrapper->setParameter (3, v);
            updatePowerAmpLevel();
            break;

        case pFeedback: powerAmpModel->setReactiveParameter (QRTMorvane100PowerAmpReactive::feedback, v); break;

        case pDepth:
            powerAmpModel->setReactiveParameter (QRTMorvane100PowerAmpReactive::depth, v);
            powerAmpModel->setDepthCutoff (depthCutoff (static_cast<double> (v)));
            break;

        case pPresence: powerAmpModel->setReactiveParameter (QRTMorvane100PowerAmpReactive::presence, v); break;

        case pPowerTubes:
            powerAmpModel->setPowerTubes (v >= 0.5f ? QRTMorvane100PowerAmp::Tubes::el34 : QRTMorvane100PowerAmp::Tubes::sixL6);
            updatePowerAmpLevel();
            break;

        case pModGain1:
        {
            const double E = 200000.0 * t - 100000.0; // ohms
            d2.setComponent (2, dividerUpperResistor, 770 * kOhm - E);
            d2.setComponent (2, dividerLowerResistor, 170 * kOhm + E);
            break;
        }

        case pModTreble1:
        {
            const double c1 = 3 * pF - 1.2 * pF * t, c2 = 160 * pF - 80 * pF * t;
            for (int l = 0; l < 4; ++l)
            {
                d2.setComponent (l, gridPlateCapacitanceA, c1);
                d2.setComponent (l, gridPlateCapacitanceB, c1);
            }
            d2.setComponent (2, plateCapacitorA, c2);
            d2.setComponent (3, plateCapacitorA, c2);
            d2.setComponent (1, plateCapacitorB, c2);
            d2.setComponent (2, plateCapacitorB, c2);
            break;
        }

        case pModHiMids1:
            d2.setComponent (0, seriesCapacitor, 150 * pF + 200 * pF * t);
            d2.setComponent (1, dividerUpperCapacitor, 300 * pF + 400 * pF * t);
            break;

        case pModLoMids1:
        {
            const double c = 360 * nF + 640 * nF * t;
            for (int l : { 0, 1, 3 })
                d2.setComponent (l, cathodeCapacitorA, c);
            for (int l : { 0, 2 })
                d2.setComponent (l, cathodeCapacitorB, c);
            break;
        }

        case pModLows1: d2.setComponent (0, couplingCapacitorA, 0.5 * nF + 3.4 * nF * t); break;

        case pD1ModGain1:
        {
            const double E = 200000.0 * t - 100000.0; // ohms
            d1.setComponent (1, dividerUpperResistor, 470 * kOhm - E);
            d1.setComponent (1, dividerLowerResistor, 470 * kOhm + E);
            break;
        }

        case pD1ModTreble1:
        {
            const double c1 = 3 * pF - 1.2 * pF * t, c2 = 160 * pF - 80 * pF * t;
            for (int l = 0; l < 3; ++l)
            {
                d1.setComponent (l, gridPlateCapacitanceA, c1);
                d1.setComponent (l, gridPlateCapacitanceB, c1);
            }
            d1.setComponent (2, plateCapacitorA, c2);
            d1.setComponent (1, plateCapacitorB, c2);
            d1.setComponent (2, plateCapacitorB, c2);
            break;
        }

        case pD1ModHiMids1:
            d1.setComponent (0, seriesCapacitor, 150 * pF + 200 * pF * t);
            d1.setComponent (1, dividerUpperCapacitor, 300 * pF + 400 * pF * t);
            break;

        case pD1ModLoMids1:
        {
            const double c = 360 * nF + 640 * nF * t;
            for (int l : { 0, 1, 2 })
                d1.setComponent (l, cathodeCapacitorA, c);
            for (int l : { 0, 1 })
                d1.setComponent (l, cathodeCapacitorB, c);
            break;
        }

        case pD1ModLows1: d1.setComponent (0, couplingCapacitorA, 0.5 * nF + 3.4 * nF * t); break;

        case pClModTreble1: cleanStage1.setCapacitance (CleanStage1::trebleCapacitance, 125 * pF + 250 * pF * t); break;
        case pClModHiMids1: cleanStage1.setCapacitance (CleanStage1::midCapacitance, 22 * nF + 50 * nF * t); break;

        case pClModLowEqOff1:
            clModLowEqOffFactor = t + 0.5;
            applyStoredParameter (pCleanLoEq);
            break;

        case pClModLowEqOn1:
            clModLowEqOnFactor = t + 0.5;
            applyStoredParameter (pCleanLoEq);
            break;

        case pModM45:
            modM45Factor = t + 0.5;
            applyStoredParameter (pDriveM45);
            break;

        case pModBright:
            modBrightFactor = t + 0.5;
            applyStoredParameter (pDrive1Bright);
            applyStoredParameter (pDrive2Bright);
            break;

        case pModFeedback: powerAmpModel->setReactiveParameter (QRTMorvane100PowerAmpReactive::feedbackTrim, v); break;

        case pModBias6L6:
            powerAmpModel->setBias (QRTMorvane100PowerAmp::Tubes::sixL6, QRTMorvane100PowerAmp::defaultBias6L6 + (20.0 * t - 10.0));
            break;
        case pModBiasEL34:
            powerAmpModel->setBias (QRTMorvane100PowerAmp::Tubes::el34, QRTMorvane100PowerAmp::defaultBiasEL34 + (20.0 * t - 10.0));
            break;

        case pLoadModel: powerAmpModel->setReactiveParameter (QRTMorvane100PowerAmpReactive::loadModel, v); break;

        default: break;
    }
}

} // namespace kx::amp
