#pragma once

// Roots of wave digital trees: elements that may reflect instantaneously
// (an ideal voltage source, a diode pair).  A root holds its adapted subtree;
// process() runs one sample: the subtree's reflected wave goes up into the
// root, and the root's reflected wave goes back down.

#include "dsp/kit/wdf/Elements.h"
#include "dsp/kit/wdf/WrightOmega.h"

#include <cmath>

namespace kxdsp::wdf
{

/** Ideal voltage source: v = Vs whatever the current. */
template <typename T, typename Subtree>
class IdealVoltageSource : public Port<T>, public ImpedanceListener
{
public:
    explicit IdealVoltageSource (Subtree& subtree, T voltage = T (0)) : next (subtree), Vs (voltage)
    {
        next.connectToParent (this);
        this->R = next.portResistance();
        this->G = next.portConductance();
    }

    void impedanceChanged() noexcept override
    {
        this->R = next.portResistance();
        this->G = next.portConductance();
    }

    void setVoltage (T voltage) noexcept { Vs = voltage; }

    void incident (T x) noexcept { this->a = x; }
    T reflected() noexcept { return this->b = T (2) * Vs - this->a; }

    void process() noexcept
    {
        incident (next.reflected());
        next.incident (reflected());
    }

private:
    Subtree& next;
    T Vs;
};

/** Two antiparallel diodes, each with i = Is (exp (v / (n Vt)) - 1), solved
    in closed form with the Wright omega function.  Each half of the wave
    sees only the diode it forward-biases; the other diode's current, at most
    Is, is left out, so the port voltage is within R * Is of the exact pair's. */
template <typename T, typename Subtree>
class DiodePair : public Port<T>, public ImpedanceListener
{
public:
    /** saturationCurrent in A, thermalVoltage in V, ideality n (1 for an ideal junction). */
    DiodePair (Subtree& subtree, T saturationCurrent, T thermalVoltage = T (0.02585), T ideality = T (1))
        : next (subtree)
    {
        next.connectToParent (this);
        setDiodeParameters (saturationCurrent, thermalVoltage, ideality);
    }

    void setDiodeParameters (T saturationCurrent, T thermalVoltage, T ideality = T (1)) noexcept
    {
        Is = saturationCurrent;
        Vt = thermalVoltage * ideality;
        impedanceChanged();
    }

    void impedanceChanged() noexcept override
    {
        this->R = next.portResistance();
        this->G = next.portConductance();
        RIs = this->R * Is;
        RIsOverVt = RIs / Vt;
        logRIsOverVt = std::log (RIsOverVt);
    }

    void incident (T x) noexcept { this->a = x; }

    T reflected() noexcept
    {
        const T x = this->a;
        const T sign = x < T (0) ? T (-1) : T (1);
        const T omega = wrightOmega (logRIsOverVt + sign * x / Vt + RIsOverVt);
        return this->b = x + T (2) * sign * (RIs - Vt * omega);
    }

    void process() noexcept
    {
        incident (next.reflected());
        next.incident (reflected());
    }

private:
    Subtree& next;
    T Is = T (1e-12), Vt = T (0.02585);
    T RIs = T (0), RIsOverVt = T (0), logRIsOverVt = T (0);
};

} // namespace kxdsp::wdf
