#pragma once

// The tube amp model "QRT Mor_Vane 100": three preamp channels (clean, drive 1,
// drive 2) at circuit level behind a 45-entry table of normalised controls.
// Not thread-safe: the caller serialises every call on one model.

#include "dsp/amp/AmpParameters.h"

#include <memory>

namespace kx::amp
{

class QRTMorvane100Impl;

class QRTMorvane100
{
public:
    // Builds the whole model, ready to process at sampleRate.  Allocates; not
    // for the audio thread.
    explicit QRTMorvane100 (float sampleRate);
    virtual ~QRTMorvane100();

    QRTMorvane100 (const QRTMorvane100&) = delete;
    QRTMorvane100& operator= (const QRTMorvane100&) = delete;

    // Takes a new processing rate; no signal state is cleared.  A rate that is
    // not positive and finite is ignored.
    void prepare (float sampleRate);

    // Brings the circuit to rest: the triode networks at the operating point that
    // the present controls give them with no input (where the running model idles),
    // every filter empty and settled on its controls (no coefficient crossfade
    // left).  No allocation; a few hundred triode solves.
    void reset() noexcept;

    // in and out may be the same buffer.  No allocation.
    void process (const double* in, double* out, int numSamples) noexcept;

    // Ignored for an index outside 0..44; otherwise stores the value and applies it.
    void setParameter (int index, float value);

    int getNumParameters() const noexcept;
    const AmpModelParameter& getParameter (int index) const noexcept;

    // The model core, for tests, benchmarks and tools.
    QRTMorvane100Impl& getCore() noexcept { return *impl; }

private:
    std::unique_ptr<QRTMorvane100Impl> impl;
};

} // namespace kx::amp
