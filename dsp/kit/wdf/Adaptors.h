#pragma once

// Wave digital adaptors: three-port series and parallel junctions (port 0 up
// to the parent, adapted, so it reflects without delay-free loops) and the
// polarity inverter.  Each takes its children by reference and becomes their
// parent; a resistance change below is recomputed here and passed on up.

#include "dsp/kit/wdf/Elements.h"

namespace kxdsp::wdf
{

/** What the two junctions share: two children, their parent link, and a
    resistance change passed on up after Derived::computeImpedance. */
template <typename T, typename Derived, typename Port1, typename Port2>
class Junction : public Port<T>, public ImpedanceListener
{
public:
    void impedanceChanged() noexcept override
    {
        static_cast<Derived*> (this)->computeImpedance();
        if (this->parent != nullptr)
            this->parent->impedanceChanged();
    }

protected:
    Junction (Port1& first, Port2& second) : port1 (first), port2 (second)
    {
        port1.connectToParent (this);
        port2.connectToParent (this);
    }

    Port1& port1;
    Port2& port2;
    T port1Share = T (0.5); // R1 / R (series) or G1 / G (parallel)
};

/** Series junction: one current through both children; the port voltage is
    v0 = -(v1 + v2) (Fettweis' orientation: wrap it in a PolarityInverter to
    read the sum of the children's voltages). */
template <typename T, typename Port1, typename Port2>
class Series : public Junction<T, Series<T, Port1, Port2>, Port1, Port2>
{
    using Base = Junction<T, Series<T, Port1, Port2>, Port1, Port2>;
    friend Base;
    using Base::port1, Base::port2, Base::port1Share;

public:
    Series (Port1& first, Port2& second) : Base (first, second) { computeImpedance(); }

    T reflected() noexcept { return this->b = -(port1.reflected() + port2.reflected()); }

    void incident (T x) noexcept
    {
        const T b1 = port1.reflectedWave();
        const T a1 = b1 - port1Share * (x + b1 + port2.reflectedWave());
        port1.incident (a1);
        port2.incident (-(x + a1));
        this->a = x;
    }

private:
    void computeImpedance() noexcept
    {
        this->R = port1.portResistance() + port2.portResistance();
        this->G = T (1) / this->R;
        port1Share = port1.portResistance() / this->R;
    }
};

/** Parallel junction: one voltage across both children. */
template <typename T, typename Port1, typename Port2>
class Parallel : public Junction<T, Parallel<T, Port1, Port2>, Port1, Port2>
{
    using Base = Junction<T, Parallel<T, Port1, Port2>, Port1, Port2>;
    friend Base;
    using Base::port1, Base::port2, Base::port1Share;

public:
    Parallel (Port1& first, Port2& second) : Base (first, second) { computeImpedance(); }

    T reflected() noexcept
    {
        const T b1 = port1.reflected();
        const T b2 = port2.reflected();
        return this->b = b2 + port1Share * (b1 - b2);
    }

    void incident (T x) noexcept
    {
        const T sum = x + this->b;
        port1.incident (sum - port1.reflectedWave());
        port2.incident (sum - port2.reflectedWave());
        this->a = x;
    }

private:
    void computeImpedance() noexcept
    {
        this->G = port1.portConductance() + port2.portConductance();
        this->R = T (1) / this->G;
        port1Share = port1.portConductance() / this->G;
    }
};

/** Swaps the terminals of its child: voltage and current change sign. */
template <typename T, typename Child>
class PolarityInverter : public Port<T>, public ImpedanceListener
{
public:
    explicit PolarityInverter (Child& childPort) : child (childPort)
    {
        child.connectToParent (this);
        this->R = child.portResistance();
        this->G = child.portConductance();
    }

    void impedanceChanged() noexcept override { this->setPortResistance (child.portResistance()); }

    T reflected() noexcept { return this->b = -child.reflected(); }

    void incident (T x) noexcept
    {
        this->a = x;
        child.incident (-x);
    }

private:
    Child& child;
};

} // namespace kxdsp::wdf
