#pragma once

// "VAZ-1": a white-box model of an 808-style overdrive pedal for one channel,
// run per sample in double precision.  Not thread-safe: one caller per model.

#include <memory>

namespace kx::pedals
{

class MaxonDO808XImpl;

class MaxonDO808X
{
public:
    /** Parameter indices, each 0..1 (values outside act as the nearest end). */
    enum ParameterIndex
    {
        overdrive = 0,
        tone,
        balance,
        direct,
        directEq,
        modLows,
        modHighs,
        modTone,
        modDiodes,
        numParameters
    };

    /** Builds the model ready to run at sampleRate; allocates. */
    explicit MaxonDO808X (float sampleRate);
    virtual ~MaxonDO808X();

    MaxonDO808X (const MaxonDO808X&) = delete;
    MaxonDO808X& operator= (const MaxonDO808X&) = delete;

    /** Takes a new rate (ignored unless positive and finite); the circuit state is kept. */
    void prepareToPlay (float sampleRate);

    /** Returns the circuit to its quiescent operating point. */
    void reset();

    /** in and out may be the same buffer; a count of 0 or less does nothing.
        Non-finite input samples enter as silence.  No allocation. */
    void process (const double* in, double* out, int numSamples) noexcept;

    /** An index outside 0..8 is ignored.  Tone, Balance, Mod Highs and Mod
        Tone glide to a new value (about 15 ms); the others act at once. */
    void setParameter (int index, float value);

    /** Ends any glide: the tone and volume network stands at its values at
        once.  For a start, so the first samples are at the set level. */
    void settleControls();

    MaxonDO808XImpl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<MaxonDO808XImpl> impl;
};

} // namespace kx::pedals
