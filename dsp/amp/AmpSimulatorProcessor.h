#pragma once

// Interface of an amplifier simulator: three processing paths chosen by a mode
// (0 full amp, 1 preamp only, 2 power amp only), a fixed output gain per mode,
// prepare, reset and indexed parameters.

#include "dsp/amp/AmpParameters.h"

#include <memory>

namespace kx::amp
{

template <typename T>
class AmpSimulatorProcessor
{
public:
    AmpSimulatorProcessor (float rate, int parameterCount)
        : sampleRate (rate), parameters (new AmpModelParameter[static_cast<std::size_t> (parameterCount)]), numParameters (parameterCount)
    {
        setMode (0);
    }

    virtual ~AmpSimulatorProcessor() = default;
    AmpSimulatorProcessor (const AmpSimulatorProcessor&) = delete;
    AmpSimulatorProcessor& operator= (const AmpSimulatorProcessor&) = delete;

    virtual void setPowerAmpConstants (const T* /*constants11*/) {}

    // Runs the mode's path and scales the block by the mode's output gain.
    // in and out may be the same buffer.
    void process (const T* in, T* out, int numSamples) noexcept
    {
        switch (mode)
        {
            case 1: processPreamp (in, out, numSamples); break;
            case 2: processPowerAmp (in, out, numSamples); break;
            default: processFullAmp (in, out, numSamples); break;
        }
        for (int i = 0; i < numSamples; ++i)
            out[i] *= outputGain;
    }

    virtual void processPreamp (const T* in, T* out, int numSamples) noexcept = 0;
    virtual void processPowerAmp (const T* in, T* out, int numSamples) noexcept = 0;

    virtual void processFullAmp (const T* in, T* out, int numSamples) noexcept
    {
        processPreamp (in, out, numSamples);
        processPowerAmp (out, out, numSamples);
    }

    virtual void prepare (float /*newRate*/) {}
    virtual void setParameter (int /*index*/, float /*value*/) {}
    virtual void reset() {}

    void setModeGains (T fullAmp, T preamp, T powerAmp) noexcept
    {
        fullAmpGain = fullAmp;
        preampGain = preamp;
        powerAmpGain = powerAmp;
        setMode (mode);
    }

    void setMode (int newMode) noexcept
    {
        mode = (newMode == 1 || newMode == 2) ? newMode : 0;
        outputGain = mode == 1 ? preampGain : (mode == 2 ? powerAmpGain : fullAmpGain);
    }

    int getMode() const noexcept { return mode; }
    T getOutputGain() const noexcept { return outputGain; }
    float getSampleRate() const noexcept { return sampleRate; }
    void storeSampleRate (float rate) noexcept { sampleRate = rate; }

    int getNumParameters() const noexcept { return numParameters; }
    AmpModelParameter& parameter (int index) noexcept { return parameters[static_cast<std::size_t> (index)]; }
    const AmpModelParameter& parameter (int index) const noexcept { return parameters[static_cast<std::size_t> (index)]; }

protected:
    int mode = 0;
    T preampGain = T (1), powerAmpGain = T (0.001), fullAmpGain = T (0.001);
    T outputGain = T (1);
    float sampleRate;
    std::unique_ptr<AmpModelParameter[]> parameters;
    int numParameters;
};

} // namespace kx::amp
