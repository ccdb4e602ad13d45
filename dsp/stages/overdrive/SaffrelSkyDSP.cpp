/*
 * Turns knob controls into pot resistances and runs one channel's audio through the chain piece by
 * piece. prepareToPlay has to come first: it sizes the working buffer, and while that is empty
 * process leaves the samples as they are. The setters only store a clamped control; each piece
 * reads the controls once, then passes through clipper, circuit and DC blocker in double precision
 * before the level gain. Filter and circuit states carry over from piece to piece, so pieces have
 * to run in order.
 */
#include "dsp/stages/overdrive/SaffrelSkyDSPImpl.h"
#include "dsp/stages/overdrive/PedalModelBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx::pedals
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
}

void FirstOrderHighPass::design (double cornerHz, double sampleRate) noexcept
{
    // At 35 Hz and 44.1 kHz g is about 401, giving b0 = 0.9975 and a1 = -0.9950. b1 = -b0 puts the
    // zero exactly at DC. The state is left alone.
    const double g = 1.0 / std::tan (pi * cornerHz / sampleRate);
    b0 = g / (1.0 + g);
    b1 = -g / (1.0 + g);
    a1 = (1.0 - g) / (1.0 + g);
}

//==============================================================================
SaffrelSkyCircuit::SaffrelSkyCircuit (double sampleRate)
{
    prepare (sampleRate);
}

void SaffrelSkyCircuit::prepare (double sampleRate) noexcept
{
    for (auto* c : { &inputCap, &groundSmallCap, &groundBigCap, &feedbackCap, &outputCap })
    {
        c->prepare (sampleRate);
        c->reset();
    }
    // Charging follows the loop, since a later reset would undo it.
    inputCap.charge (-saffrel::bias); // input 0 V, amplifier input e at 4.5 V
    outputCap.charge (saffrel::bias);
}

//==============================================================================
double SaffrelSkyDSP::Impl::blueResistanceFor (float blueControl) noexcept
{
    // Control 0 gives 50 kOhm, 0.5 about 12 kOhm and 1 gives 0.
    const double t = (1.0 - std::pow (0.1, static_cast<double> (blueControl))) / 0.9;
    return (1.0 - t) * saffrel::blueMax;
}

double SaffrelSkyDSP::Impl::driveResistanceFor (float driveControl) noexcept
{
    // Control 0.2, the lowest the setter lets through, gives about 32.5 kOhm, 0.5 about 120 kOhm
    // and 1 the full 500 kOhm.
    return saffrel::driveMax * (std::pow (10.0, static_cast<double> (driveControl)) - 1.0) / 9.0;
}

double SaffrelSkyDSP::Impl::whiteResistanceFor (float whiteControl) noexcept
{
    return (1.0 - static_cast<double> (whiteControl)) * saffrel::whiteMax + saffrel::whiteMin;
}

void SaffrelSkyDSP::Impl::process (float* samples, int numSamples) noexcept
{
    double* x = buffer.data();
    for (int i = 0; i < numSamples; ++i)
    {
        const double s = static_cast<double> (samples[i]);
        x[i] = std::isfinite (s) ? s : 0.0; // a NaN would stay in the filter states for good
    }

    // The high-pass goes first so that an offset cannot make the clipping lopsided. The clipper
    // ends at +-1, so the circuit sees at most about +-0.2 V.
    for (int i = 0; i < numSamples; ++i)
        x[i] = softClip (inputHighPass.process (x[i])) * pad;

    circuit->setDriveResistance (driveResistanceFor (drive));
    circuit->setBlueResistance (blueResistanceFor (blue));
    circuit->setWhiteResistance (whiteResistanceFor (white));
    for (int i = 0; i < numSamples; ++i)
        x[i] = outputHighPass.process (circuit->process (x[i]) * padMakeUp);

    levelSmoother.process (static_cast<double> (level), numSamples);
    const double* gain = levelSmoother.getSmoothedBuffer();
    for (int i = 0; i < numSamples; ++i)
        samples[i] = static_cast<float> (x[i] * gain[i]);

    processedSamples += static_cast<std::uint64_t> (numSamples);
}

//==============================================================================
SaffrelSkyDSP::SaffrelSkyDSP() : impl (std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
SaffrelSkyDSP::~SaffrelSkyDSP() = default;

void SaffrelSkyDSP::prepareToPlay (int maximumBlockSize, double sampleRate)
{
    // Written as a negated range so that NaN, which fails both comparisons, is turned away too.
    if (! (sampleRate > 0.0 && sampleRate <= std::numeric_limits<double>::max()))
        return;
    auto& d = *impl;
    d.sampleRate = sampleRate;
    d.buffer.assign (static_cast<size_t> (std::max (0, maximumBlockSize)), 0.0);
    d.circuit->prepare (sampleRate);
    d.circuit->setDriveResistance (Impl::driveResistanceFor (d.drive));
    d.circuit->setBlueResistance (Impl::blueResistanceFor (d.blue));
    d.circuit->setWhiteResistance (Impl::whiteResistanceFor (d.white));
    d.levelSmoother.prepare (sampleRate, maximumBlockSize);
    d.levelSmoother.setRampLength (Impl::levelRampSeconds);
    d.levelSmoother.mappingFunction = &Impl::levelGain;
    d.inputHighPass.design (Impl::highPassCorner, sampleRate);
    // Has to precede the state below, which uses the new b0. As b1 = -b0, a resting input then
    // reproduces that same state after each sample.
    d.outputHighPass.design (Impl::highPassCorner, sampleRate);
    // The DC blocker stands at the circuit's resting output, so it gives 0.
    d.outputHighPass.state = -d.outputHighPass.b0 * saffrel::bias * Impl::padMakeUp;
}

void SaffrelSkyDSP::setDrive (float value) { impl->drive = clampControl (value, 0.2f, 1.0f); }
void SaffrelSkyDSP::setBlue (float value) { impl->blue = clampControl (value, 0.0f, 1.0f); }
void SaffrelSkyDSP::setWhite (float value) { impl->white = clampControl (value, 0.0f, 1.0f); }
void SaffrelSkyDSP::setLevel (float value) { impl->level = clampControl (value, 0.1f, 1.2f); }

void SaffrelSkyDSP::process (float* samples, int numSamples) noexcept
{
    // With a capacity of 4, 10 samples run as 4, 4 and 2.
    const int capacity = static_cast<int> (impl->buffer.size());
    for (int start = 0; start < numSamples && capacity > 0; start += capacity)
        impl->process (samples + start, std::min (capacity, numSamples - start));
}

} // namespace kx::pedals
