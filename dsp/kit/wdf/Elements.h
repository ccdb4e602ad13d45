#pragma once

// Wave digital filter one-ports.  Every port carries an incident wave a (into
// the element) and a reflected wave b (out of it) at a port resistance R:
//     a = v + R i,  b = v - R i,  so  v = (a + b) / 2,  i = (a - b) / (2 R),
// with i the current flowing into the element's positive terminal.
//
// Trees are composed at compile time: an adaptor holds references to its
// children's concrete types, so the per-sample calls (reflected, incident)
// inline.  Only a change of port resistance travels through a virtual call,
// from a child up to its parent and on to the root.  Elements must not move
// once an adaptor or a root refers to them.

#include <cmath>

namespace kxdsp::wdf
{

/** Whatever sits above a port: an adaptor or a root.  Told when a port
    resistance below it changed. */
class ImpedanceListener
{
public:
    virtual void impedanceChanged() noexcept = 0;

protected:
    ~ImpedanceListener() = default;
};

/** Port state shared by every element and adaptor. */
template <typename T>
class Port
{
public:
    Port() = default;
    Port (const Port&) = delete;
    Port& operator= (const Port&) = delete;

    T portResistance() const noexcept { return R; }
    T portConductance() const noexcept { return G; }

    /** Waves of the last sample. */
    T incidentWave() const noexcept { return a; }
    T reflectedWave() const noexcept { return b; }

    /** Voltage across the port and current into it, from the last sample's waves. */
    T voltage() const noexcept { return (a + b) * T (0.5); }
    T current() const noexcept { return (a - b) / (T (2) * R); }

    void connectToParent (ImpedanceListener* newParent) noexcept { parent = newParent; }

protected:
    /** Stores a new port resistance and tells the parent. */
    void setPortResistance (T newR) noexcept
    {
        R = newR;
        G = T (1) / newR;
        if (parent != nullptr)
            parent->impedanceChanged();
    }

    T R = T (1), G = T (1);
    T a = T (0), b = T (0);
    ImpedanceListener* parent = nullptr;
};

/** A port whose resistance is a component value that may be changed. */
template <typename T>
class ResistivePort : public Port<T>
{
public:
    /** Propagates only a real change. */
    void setResistance (T resistance) noexcept
    {
        if (resistance != this->R)
            this->setPortResistance (resistance);
    }

    T resistance() const noexcept { return this->R; }

protected:
    explicit ResistivePort (T resistance) { this->setPortResistance (resistance); }
};

/** Resistor: reflects nothing. */
template <typename T>
class Resistor : public ResistivePort<T>
{
public:
    explicit Resistor (T resistance) : ResistivePort<T> (resistance) {}

    T reflected() noexcept { return this->b = T (0); }
    void incident (T x) noexcept { this->a = x; }
};

/** Capacitor discretised with the trapezoidal rule: R = 1 / (2 C fs) and
    b[n] = a[n - 1].  Starts uncharged. */
template <typename T>
class Capacitor : public Port<T>
{
public:
    explicit Capacitor (T capacitanceFarads, T sampleRate = T (48000)) : C (capacitanceFarads), fs (sampleRate)
    {
        this->setPortResistance (T (1) / (T (2) * C * fs));
    }

    void prepare (T sampleRate) noexcept
    {
        fs = sampleRate;
        this->setPortResistance (T (1) / (T (2) * C * fs));
    }

    void setCapacitance (T capacitanceFarads) noexcept
    {
        if (capacitanceFarads == C)
            return;
        C = capacitanceFarads;
        this->setPortResistance (T (1) / (T (2) * C * fs));
    }

    /** Discharges the capacitor. */
    void reset() noexcept { state = this->a = this->b = T (0); }

    /** Charges the capacitor to a voltage (in its port's orientation) with no
        current flowing: a circuit can start at its operating point. */
    void charge (T volts) noexcept { state = this->a = this->b = volts; }

    T reflected() noexcept { return this->b = state; }
    void incident (T x) noexcept { this->a = state = x; }

private:
    T C, fs;
    T state = T (0);
};

/** Voltage source Vs in series with a resistance R: v = Vs + R i. */
template <typename T>
class ResistiveVoltageSource : public ResistivePort<T>
{
public:
    explicit ResistiveVoltageSource (T resistance, T voltage = T (0)) : ResistivePort<T> (resistance), Vs (voltage) {}

    void setVoltage (T voltage) noexcept { Vs = voltage; }
    T sourceVoltage() const noexcept { return Vs; }

    T reflected() noexcept { return this->b = Vs; }
    void incident (T x) noexcept { this->a = x; }

private:
    T Vs;
};

/** Current source Is in parallel with a resistance R (Norton form),
    driving Is into the positive terminal of the network outside: v = R (i + Is). */
template <typename T>
class ResistiveCurrentSource : public ResistivePort<T>
{
public:
    explicit ResistiveCurrentSource (T resistance, T current = T (0)) : ResistivePort<T> (resistance), Is (current) {}

    void setCurrent (T current) noexcept { Is = current; }
    T sourceCurrent() const noexcept { return Is; }

    T reflected() noexcept { return this->b = this->R * Is; }
    void incident (T x) noexcept { this->a = x; }

private:
    T Is;
};

} // namespace kxdsp::wdf
