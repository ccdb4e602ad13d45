#include "dsp/amp/QRTMorvane100Impl.h"

#include "dsp/amp/AmpComponentValues.h"
#include "dsp/amp/AmpLaws.h"
#include "dsp/framework/filters/IIRFilter.h"

#include <cmath>

namespace kx::amp
{

namespace
{
    constexpr double dcBlockerCutoffHz = 10.0;
    // Constants handed to the reactive filters at construction; their coefficient law reads none.
    constexpr double powerAmpConstants[11] = { 0.0, 4.0, 0.001, 0.001, 0.001, 14382.0, 0.0105, 1e-12, 1e-12, 1e-12, 1e-12 };
    // Output gain of the full amp (inverted), the preamp alone and the power amp alone.
    constexpr double fullAmpOutputGain = -0.0025, preampOutputGain = 0.125, powerAmpOutputGain = 0.005;
    // Drive 1's level enters the power-amp level law scaled by this (single precision).
    constexpr float drive1LevelScale = 0.9f;

    // A NaN or infinite sample would stay in the input filter's state for good and
    // make every later triode solve fail; it enters as silence instead.
    inline double finiteOrZero (double x) noexcept { return std::isfinite (x) ? x : 0.0; }

    // The walk of the triode networks to their operating point (settleAtRest): samples
    // at a rate so low that each step is longer than every time constant of the networks.
    constexpr float restWalkRate = 4.0f;
    constexpr int restWalkSteps = 32;

    // Triode cells of the two drive channels.
    constexpr int drive1Cells = 3, drive2Cells = 4;

    template <typename Network>
    void dropCapacitorCurrents (Network& network) noexcept
    {
        for (auto& i : network.capacitorCurrents)
            i = typename Network::Value (0.0);
    }

    // The voicing trims of a drive channel, in the order of their parameters.
    enum class DriveTrim
    {
        gain,
        treble,
        hiMids,
        loMids,
        lows
    };

    void setLanes (QRTMorvane100DriveStages& stages, LaneSet set, DriveField field, double value) noexcept
    {
        for (int l = 0; l < kDriveLanes; ++l)
            if ((set & lanes (l)) != 0)
                stages.setComponent (l, field, value);
    }

    // One trim law for both drive channels; parts names the lanes and values that differ.
    void applyDriveTrim (QRTMorvane100DriveStages& stages, const DriveChannelParts& p, DriveTrim trim, double t) noexcept
    {
        using namespace parts;
        switch (trim)
        {
            case DriveTrim::gain:
            {
                const double e = 2.0 * trimGainSwingOhms * t - trimGainSwingOhms;
                stages.setComponent (p.trimGainLane, dividerUpperResistor, p.trimGainUpperOhms - e);
                stages.setComponent (p.trimGainLane, dividerLowerResistor, p.trimGainLowerOhms + e);
                break;
            }
            case DriveTrim::treble:
            {
                const double gridPlate = trimGridPlateBaseFarads + trimGridPlateSpanFarads * t;
                const double plate = trimPlateCapBaseFarads + trimPlateCapSpanFarads * t;
                setLanes (stages, p.gridPlateLanes, gridPlateCapacitanceA, gridPlate);
                setLanes (stages, p.gridPlateLanes, gridPlateCapacitanceB, gridPlate);
                setLanes (stages, p.plateCapALanes, plateCapacitorA, plate);
                setLanes (stages, p.plateCapBLanes, plateCapacitorB, plate);
                break;
            }
            case DriveTrim::hiMids:
                stages.setComponent (0, seriesCapacitor, trimSeriesCapBaseFarads + trimSeriesCapSpanFarads * t);
                stages.setComponent (1, dividerUpperCapacitor, trimDividerCapBaseFarads + trimDividerCapSpanFarads * t);
                break;
            case DriveTrim::loMids:
            {
                const double bypass = trimBypassCapBaseFarads + trimBypassCapSpanFarads * t;
                setLanes (stages, p.bypassCapALanes, cathodeCapacitorA, bypass);
                setLanes (stages, p.bypassCapBLanes, cathodeCapacitorB, bypass);
                break;
            }
            case DriveTrim::lows:
                stages.setComponent (0, couplingCapacitorA, trimCouplingCapBaseFarads + trimCouplingCapSpanFarads * t);
                break;
        }
    }

    // "Drive Gain": the pot divides lane 0's interstage divider.
    void setDriveGain (QRTMorvane100DriveStages& stages, const DriveChannelParts& p, float v) noexcept
    {
        const double L = potTaper (v, p.gainTaper);
        stages.setComponent (0, dividerUpperResistor, (1.0 - L) * p.gainPotOhms);
        stages.setComponent (0, dividerLowerResistor, L * p.gainPotOhms);
    }
} // namespace

QRTMorvane100Impl::QRTMorvane100Impl (float rate)
    : AmpSimulatorProcessor<double> (rate, numAmpParameters),
      drive1Stages (rate, drive1LaneOutputNodes),
      drive2Stages (rate, drive2LaneOutputNodes)
{
    cleanStage1.setSampleRate (rate);
    cleanStage2.setSampleRate (rate);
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

    cleanDcBlocker.setCutoff (dcBlockerCutoffHz);
    cleanDcBlocker.setStartingState (kCleanRestVoltage, 0.0);
    loadDriveChannel (drive2Stages, 2);
    drive2DcBlocker.setCutoff (dcBlockerCutoffHz);
    drive2DcBlocker.setStartingState (kDrive2RestVoltage, 0.0);
    loadDriveChannel (drive1Stages, 1);
    drive1DcBlocker.setCutoff (dcBlockerCutoffHz);
    drive1DcBlocker.setStartingState (kDrive1RestVoltage, 0.0);

    setPowerAmpConstants (powerAmpConstants);

    setModeGains (fullAmpOutputGain, preampOutputGain, powerAmpOutputGain);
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
        {
            // The second network runs one sample behind the first, both in one iteration
            // (solveSideBySide): the same samples as one after the other, in about half the
            // time, since each Newton iteration mostly waits on its divisions and square roots.
            // The volume/master network over the whole block, section by section, when it runs
            // alone (no crossfade, nothing to adopt): the same samples, in less time.
            const bool networkAlone = cleanVolumeMasterWrapper->runsAlone();
            double a = cleanStage1.process (inputFilterClean->processSample (finiteOrZero (in[0])));
            for (int n = 0; n < count; ++n)
            {
                double b;
                if (n + 1 < count)
                {
                    cleanStage1.inputs[0] = inputFilterClean->processSample (finiteOrZero (in[n + 1]));
                    cleanStage2.inputs[0] = a;
                    solveSideBySide (cleanStage1, cleanStage2);
                    a = cleanStage1.nodeVoltage (cleanStage1.outputNode);
                    b = cleanStage2.nodeVoltage (cleanStage2.outputNode);
                }
                else
                {
                    b = cleanStage2.process (a);
                }
                const double v = cleanDcBlocker.process (b);
                out[n] = networkAlone ? v : cleanVolumeMasterWrapper->processSample (v);
            }
            if (networkAlone)
                cleanVolumeMasterWrapper->processBlock (out, out, count);
            break;
        }

        case 1:
        case 2:
        {
            auto& stages = channel == 1 ? drive1Stages : drive2Stages;
            auto& blocker = channel == 1 ? drive1DcBlocker : drive2DcBlocker;
            const int cells = channel == 1 ? drive1Cells : drive2Cells;
            // The tone stack over the whole block when it runs alone, as the clean network.
            const bool toneStackAlone = driveTonestackWrapper->runsAlone();
            for (int n = 0; n < count; ++n)
            {
                const double x = inputFilterDrive->processSample (finiteOrZero (in[n]));
                const double y = blocker.process (runDriveChain (stages, cells, x));
                out[n] = toneStackAlone ? y : driveTonestackWrapper->processSample (y);
            }
            if (toneStackAlone)
                driveTonestackWrapper->processBlock (out, out, count);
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
    cleanStage1.setSampleRate (newRate);
    cleanStage2.setSampleRate (newRate);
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
    settleAtRest();
}

void QRTMorvane100Impl::settleAtRest() noexcept
{
    // The stored operating points belong to the nominal components; the controls move
    // them (a gain pot's divider, the M45 cathode, the trims), and from there the
    // circuit would drift to its own for a few hundred milliseconds, heard as a thump
    // and as a soft first note.  With no input it is walked there at once: samples at
    // restWalkRate, each forgetting the capacitor currents it leaves (so that each is a
    // backward-Euler step, in which the fast modes die at once instead of ringing as
    // they would in the trapezoidal rule's long steps), then two samples at the
    // processing rate on the point reached.
    const float rate = cleanStage1.getSampleRate();
    const auto setRate = [this] (float r) {
        cleanStage1.setSampleRate (r);
        cleanStage2.setSampleRate (r);
        drive1Stages.setSampleRate (r);
        drive2Stages.setSampleRate (r);
    };
    setRate (restWalkRate);
    for (int step = 0; step < restWalkSteps + 2; ++step)
    {
        if (step == restWalkSteps)
            setRate (rate);
        cleanStage2.process (cleanStage1.process (0.0));
        runDriveChain (drive1Stages, drive1Cells, 0.0);
        runDriveChain (drive2Stages, drive2Cells, 0.0);
        dropCapacitorCurrents (cleanStage1);
        dropCapacitorCurrents (cleanStage2);
        dropCapacitorCurrents (drive1Stages);
        dropCapacitorCurrents (drive2Stages);
    }

    // The DC blockers stand on the plates' rest voltages with nothing to hand on.
    cleanDcBlocker.lastInput = cleanStage2.nodeVoltage (cleanStage2.outputNode);
    drive1DcBlocker.lastInput = drive1Stages.laneOutput (drive1Cells - 1);
    drive2DcBlocker.lastInput = drive2Stages.laneOutput (drive2Cells - 1);
    for (auto* hp : { &cleanDcBlocker, &drive1DcBlocker, &drive2DcBlocker })
        hp->lastOutput = 0.0;
}

NewtonStatistics QRTMorvane100Impl::newtonStatistics() const noexcept
{
    NewtonStatistics s;
    for (const NewtonCounters* c : { &cleanStage1.counters, &cleanStage2.counters, &drive1Stages.counters, &drive2Stages.counters })
    {
        s.solves += c->samples;
        s.iterations += c->iterations;
        s.failures += c->failures;
    }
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
        case 1: level = static_cast<double> (master) * static_cast<double> (value (pDrive1Volume)) * static_cast<double> (drive1LevelScale); break;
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

    using namespace parts;
    // Trims and switches are linear in the control; beyond 0..1 they would give
    // negative components, so they see the control clamped to its range.
    const double t = static_cast<double> (clampUnit (v));

    switch (index)
    {
        case pChannel:
            channel = switchPosition (v);
            if (channel > 0)
                driveTonestackWrapper->setParameter (0, channel == 1 ? 0.0f : 1.0f);
            updatePowerAmpLevel();
            break;

        case pCleanBright:
            cleanStage1.setCapacitance (CleanStage1::brightCapacitance, cleanBrightFarads[switchPosition (v)]);
            break;

        case pCleanLoEq:
            cleanStage1.setCapacitance (CleanStage1::loEqCapacitance, v >= 0.5f ? clModLowEqOnFactor * cleanLoEqOnFarads
                                                                               : clModLowEqOffFactor * cleanLoEqOffFarads);
            break;

        case pCleanGain:
        {
            const double L = potTaper (v, cleanGainTaper);
            cleanStage1.setConductance (CleanStage1::gainUpperConductance, conductance ((1.0 - L) * cleanGainPotOhms));
            cleanStage1.setConductance (CleanStage1::gainLowerConductance, conductance (L * cleanGainPotOhms));
            updatePowerAmpLevel();
            break;
        }

        case pCleanBass: cleanStage1.setConductance (CleanStage1::bassConductance, conductance (static_cast<double> (potTaper (v, cleanBassTaper)) * cleanBassPotOhms)); break;
        case pCleanMid: cleanStage1.setConductance (CleanStage1::midConductance, conductance (static_cast<double> (potClamp (v)) * cleanMidPotOhms)); break;

        case pCleanTreble:
        {
            const double L = potClamp (v);
            cleanStage1.setConductance (CleanStage1::trebleUpperConductance, conductance ((1.0 - L) * cleanTreblePotOhms));
            cleanStage1.setConductance (CleanStage1::trebleLowerConductance, conductance (L * cleanTreblePotOhms));
            break;
        }

        case pCleanVolume:
            cleanVolumeMasterWrapper->setParameter (1, v);
            updatePowerAmpLevel();
            break;

        case pDrive1Gain: setDriveGain (drive1Stages, drive1Parts, v); break;
        case pDrive2Gain: setDriveGain (drive2Stages, drive2Parts, v); break;
        case pDrive1Bright: drive1Stages.setComponent (0, dividerUpperCapacitor, modBrightFactor * driveBrightFarads[switchPosition (v)]); break;
        case pDrive2Bright: drive2Stages.setComponent (0, dividerUpperCapacitor, modBrightFactor * driveBrightFarads[switchPosition (v)]); break;

        case pDriveM45:
        {
            // Cathode of the chain's second triode: triode B of cell 0 is triode A of cell 1.
            const bool on = v >= 0.5f;
            const double R = on ? modM45Factor * m45OnCathodeOhms : m45OffCathodeOhms;
            const double C = on ? 0.0 : m45OffBypassFarads;
            for (auto* s : { &drive1Stages, &drive2Stages })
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
        case pModTreble1:
        case pModHiMids1:
        case pModLoMids1:
        case pModLows1:
            applyDriveTrim (drive2Stages, drive2Parts, static_cast<DriveTrim> (index - pModGain1), t);
            break;

        case pD1ModGain1:
        case pD1ModTreble1:
        case pD1ModHiMids1:
        case pD1ModLoMids1:
        case pD1ModLows1:
            applyDriveTrim (drive1Stages, drive1Parts, static_cast<DriveTrim> (index - pD1ModGain1), t);
            break;

        case pClModTreble1:
            cleanStage1.setCapacitance (CleanStage1::trebleCapacitance, cleanTrebleCapBaseFarads + cleanTrebleCapSpanFarads * t);
            break;
        case pClModHiMids1:
            cleanStage1.setCapacitance (CleanStage1::midCapacitance, cleanMidCapBaseFarads + cleanMidCapSpanFarads * t);
            break;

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
            powerAmpModel->setBias (QRTMorvane100PowerAmp::Tubes::sixL6,
                                    QRTMorvane100PowerAmp::defaultBias6L6 + (2.0 * biasTrimSwingVolts * t - biasTrimSwingVolts));
            break;
        case pModBiasEL34:
            powerAmpModel->setBias (QRTMorvane100PowerAmp::Tubes::el34,
                                    QRTMorvane100PowerAmp::defaultBiasEL34 + (2.0 * biasTrimSwingVolts * t - biasTrimSwingVolts));
            break;

        case pLoadModel: powerAmpModel->setReactiveParameter (QRTMorvane100PowerAmpReactive::loadModel, v); break;

        default: break;
    }
}

} // namespace kx::amp
