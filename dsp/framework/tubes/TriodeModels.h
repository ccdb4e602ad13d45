#pragma once

// Triode current models: plate current (Ravidu's 2-parameter-pair model, as
// revised in its second version) and a control-grid current that is quadratic
// above cut-off and linear above a threshold.  Voltages are node voltages
// against ground in volts, currents in amperes.  Every model also gives its
// partial derivatives for Newton solvers; d/dVk is always minus the sum of the
// others because the currents depend only on Vg - Vk and Vp - Vk.
//
// The four-lane models evaluate four triode instances at once with SSE2 (two
// doubles per register); each lane equals the scalar model bit for bit.

#include <emmintrin.h>

namespace kxdsp
{

// Which vector instruction set a vectorised model is written for.
enum class InstructionSet
{
    scalar = 0,
    sse = 1,
    sse2 = 2
};

struct RaviduTriodeParameters
{
    double c1; // amplification factor weighting Vgk against Vpk
    double c2; // slope of the grid-dependent scale factor, A/V^2.5
    double c3; // knee voltage of the plate-voltage factor, V
    double c4; // scale factor at Vgk = 0, A/V^1.5
    double c5; // voltage offset, V
};

struct QuadraticToLinearGridParameters
{
    double a;     // quadratic coefficient, A/V^2
    double b;     // linear coefficient, A/V
    double c0;    // current at and below Vgk = 0, A
    double T;     // threshold where the quadratic hands over to a line, V
    double slope; // 2aT + b: derivative of the quadratic at T
    double value; // aT^2 + bT + c0: value of the quadratic at T

    static constexpr QuadraticToLinearGridParameters make (double a, double b, double c0, double T) noexcept
    {
        return { a, b, c0, T, 2.0 * a * T + b, a * T * T + b * T + c0 };
    }
};

//==============================================================================
// Interface shared by the triode's plate-current and grid-current models.
class TriodeCurrentModel
{
public:
    virtual ~TriodeCurrentModel() = default;

    virtual double current (double Vg, double Vk, double Vp) const noexcept = 0;
    virtual double dCurrent_dVp (double Vg, double Vk, double Vp) const noexcept = 0;
    virtual double dCurrent_dVg (double Vg, double Vk, double Vp) const noexcept = 0;
    virtual double dCurrent_dVk (double Vg, double Vk, double Vp) const noexcept = 0;
    virtual void currentAndDerivatives (double& I, double& dVg, double& dVk, double& dVp,
                                        double Vg, double Vk, double Vp) const noexcept = 0;

    // The name the amp's triode networks use for currentAndDerivatives.
    void evaluate (double& I, double& dVg, double& dVk, double& dVp, double Vg, double Vk, double Vp) const noexcept
    {
        currentAndDerivatives (I, dVg, dVk, dVp, Vg, Vk, Vp);
    }

protected:
    constexpr TriodeCurrentModel() noexcept = default;
};

class TriodePlateCurrentModel : public TriodeCurrentModel
{
protected:
    constexpr TriodePlateCurrentModel() noexcept = default;
};

class TriodeGridCurrentModel : public TriodeCurrentModel
{
protected:
    constexpr TriodeGridCurrentModel() noexcept = default;
};

//==============================================================================
// Ip = Vpk/(Vpk + c3) * D^1.5 * (c2*Vgk + c4) with D = c1*Vgk + c5 + Vpk, and
// exactly zero (current and derivatives) where D <= 0.
class RaviduTriodePlateCurrentModelV2 final : public TriodePlateCurrentModel
{
public:
    constexpr explicit RaviduTriodePlateCurrentModelV2 (const RaviduTriodeParameters& p) noexcept : params (p) {}

    const RaviduTriodeParameters& getParameters() const noexcept { return params; }

    double current (double Vg, double Vk, double Vp) const noexcept override;
    double dCurrent_dVp (double Vg, double Vk, double Vp) const noexcept override;
    double dCurrent_dVg (double Vg, double Vk, double Vp) const noexcept override;
    double dCurrent_dVk (double Vg, double Vk, double Vp) const noexcept override;
    void currentAndDerivatives (double& I, double& dVg, double& dVk, double& dVp,
                                double Vg, double Vk, double Vp) const noexcept override;

private:
    RaviduTriodeParameters params;
};

// Ig = c0 for Vgk <= 0, a*v^2 + b*v + c0 for 0 < v < T, and the tangent line
// of that quadratic at T above.  The plate voltage is not used.
class QuadraticToLinearTriodeGridCurrentModel final : public TriodeGridCurrentModel
{
public:
    constexpr QuadraticToLinearTriodeGridCurrentModel (double a, double b, double c0, double T) noexcept
        : params (QuadraticToLinearGridParameters::make (a, b, c0, T))
    {
    }

    const QuadraticToLinearGridParameters& getParameters() const noexcept { return params; }

    double current (double Vg, double Vk, double Vp) const noexcept override;
    double dCurrent_dVp (double Vg, double Vk, double Vp) const noexcept override;
    double dCurrent_dVg (double Vg, double Vk, double Vp) const noexcept override;
    double dCurrent_dVk (double Vg, double Vk, double Vp) const noexcept override;
    void currentAndDerivatives (double& I, double& dVg, double& dVk, double& dVp,
                                double Vg, double Vk, double Vp) const noexcept override;

    // Solves a grid fed from the source voltage v through the series
    // resistance R: finds Vg = v - R*Ig(Vg - Vk), stores it in v and returns
    // (source - Vg)*G (the grid current when G = 1/R).  The piece is chosen
    // from source - Vk.
    double solveGridVoltage (double& v, double Vk, double R, double G) const noexcept;

private:
    QuadraticToLinearGridParameters params;
};

//==============================================================================
// Two lanes of the models at once (one SSE2 register per quantity), inline for
// solvers that keep their lanes in registers.  The four-lane models below run
// these on each pair of their lanes.

// The operations the lane-parallel models need on a vector of doubles V.  Defined
// here for the SSE2 register __m128d; an owner that runs the models on another
// vector type (say four lanes in an AVX register, in code built for AVX) supplies
// its own specialisation.  Arithmetic uses the type's own operators.
template <typename V>
struct VectorOps;

// Two doubles in one SSE2 register.
typedef double Double2 __attribute__ ((vector_size (16)));

template <>
struct VectorOps<Double2>
{
    static Double2 zero() noexcept { return _mm_setzero_pd(); }
    static Double2 broadcast (double x) noexcept { return _mm_set1_pd (x); }
    static Double2 sqrt (Double2 x) noexcept { return _mm_sqrt_pd (x); }
    static Double2 max (Double2 a, Double2 b) noexcept { return _mm_max_pd (a, b); }
    static Double2 greater (Double2 a, Double2 b) noexcept { return _mm_cmpgt_pd (a, b); }
    static Double2 less (Double2 a, Double2 b) noexcept { return _mm_cmplt_pd (a, b); }
    static Double2 bitAnd (Double2 mask, Double2 x) noexcept { return _mm_and_pd (mask, x); }
    static Double2 select (Double2 mask, Double2 ifTrue, Double2 ifFalse) noexcept
    {
        return _mm_or_pd (_mm_and_pd (mask, ifTrue), _mm_andnot_pd (mask, ifFalse));
    }
};

// Constants of the plate model for the lanes of a vector.
template <typename V>
struct RaviduPlateLanes
{
    V c1, c2, c3, c4, c5;
};

// Ip and its derivatives, lane by lane as RaviduTriodePlateCurrentModelV2; lanes
// with D <= 0 give exactly zero (also where the knee division would have produced
// a non-number).
template <typename V>
[[gnu::always_inline]] inline void raviduPlateCurrentLanes (const RaviduPlateLanes<V>& k, V vg, V vk, V vp, V& I, V& dVg, V& dVk,
                                                            V& dVp) noexcept
{
    using Ops = VectorOps<V>;
    const V zero = Ops::zero();
    const V oneHalfTimes = Ops::broadcast (1.5);

    const V vgk = vg - vk;
    const V vpk = vp - vk;
    const V D = (k.c1 * vgk + k.c5) + vpk;
    const V on = Ops::greater (D, zero);

    const V s = Ops::sqrt (Ops::max (D, zero));
    const V D15 = D * s;
    // One division: the reciprocal of the knee serves the current and its plate derivative.
    const V perKnee = Ops::broadcast (1.0) / (vpk + k.c3);
    const V F = vpk * perKnee;
    const V G = k.c2 * vgk + k.c4;
    const V kneeTerm = G * D15 * k.c3 * perKnee * perKnee;
    const V FGs = oneHalfTimes * F * G * s;

    const V current = F * D15 * G;
    const V dp = kneeTerm + FGs;
    const V dg = F * (k.c2 * D15 + oneHalfTimes * k.c1 * G * s);
    const V dk = zero - (dp + dg);

    I = Ops::bitAnd (on, current);
    dVp = Ops::bitAnd (on, dp);
    dVg = Ops::bitAnd (on, dg);
    dVk = Ops::bitAnd (on, dk);
}

// Constants of the grid model for the lanes of a vector.
template <typename V>
struct QuadraticToLinearGridLanes
{
    V a, b, c0, T, slope, value;
};

// Ig and its derivatives (dVp always 0), lane by lane as
// QuadraticToLinearTriodeGridCurrentModel, including a zero derivative at and below Vgk = 0.
template <typename V>
[[gnu::always_inline]] inline void quadraticToLinearGridCurrentLanes (const QuadraticToLinearGridLanes<V>& k, V vg, V vk, V& I, V& dVg,
                                                                      V& dVk, V& dVp) noexcept
{
    using Ops = VectorOps<V>;
    const V zero = Ops::zero();
    const V two = Ops::broadcast (2.0);

    const V raw = vg - vk;
    const V conducting = Ops::greater (raw, zero);
    const V v = Ops::max (raw, zero);
    const V quadratic = Ops::less (v, k.T);

    const V quadI = (k.a * v * v + k.b * v) + k.c0;
    const V quadD = two * k.a * v + k.b;
    const V lineI = (v - k.T) * k.slope + k.value;

    const V current = Ops::select (quadratic, quadI, lineI);
    const V dg = Ops::bitAnd (conducting, Ops::select (quadratic, quadD, k.slope));

    I = Ops::select (conducting, current, k.c0);
    dVg = dg;
    dVk = zero - dg;
    dVp = zero;
}

using RaviduPlatePair = RaviduPlateLanes<Double2>;
using QuadraticToLinearGridPair = QuadraticToLinearGridLanes<Double2>;

//==============================================================================
// Four-lane models.  Inputs and outputs are arrays of four doubles; no
// alignment is required.
template <typename Sample, InstructionSet set>
class VectorizedTriodePlateCurrentModel;

template <typename Sample, InstructionSet set>
class VectorizedTriodeGridCurrentModel;

// Four-lane interface over the lane parameter type.
template <typename Parameters>
class VectorizedTriodeCurrentModelSse2
{
public:
    virtual ~VectorizedTriodeCurrentModelSse2() = default;
    virtual const Parameters& getParameters (int lane) const noexcept = 0;
    virtual void currentAndDerivatives (const double* Vg, const double* Vk, const double* Vp,
                                        double* I, double* dVg, double* dVk, double* dVp) const noexcept = 0;

    void evaluate (const double* Vg, const double* Vk, const double* Vp,
                   double* I, double* dVg, double* dVk, double* dVp) const noexcept
    {
        currentAndDerivatives (Vg, Vk, Vp, I, dVg, dVk, dVp);
    }

protected:
    constexpr VectorizedTriodeCurrentModelSse2() noexcept = default;
};

template <>
class VectorizedTriodePlateCurrentModel<double, InstructionSet::sse2>
    : public VectorizedTriodeCurrentModelSse2<RaviduTriodeParameters>
{
protected:
    constexpr VectorizedTriodePlateCurrentModel() noexcept = default;
};

template <>
class VectorizedTriodeGridCurrentModel<double, InstructionSet::sse2>
    : public VectorizedTriodeCurrentModelSse2<QuadraticToLinearGridParameters>
{
protected:
    constexpr VectorizedTriodeGridCurrentModel() noexcept = default;
};

class VectorizedRaviduTriodePlateCurrentModelV2 final
    : public VectorizedTriodePlateCurrentModel<double, InstructionSet::sse2>
{
public:
    static constexpr int numLanes = 4;

    constexpr VectorizedRaviduTriodePlateCurrentModelV2 (const RaviduTriodeParameters& l0, const RaviduTriodeParameters& l1,
                                                         const RaviduTriodeParameters& l2, const RaviduTriodeParameters& l3) noexcept
        : lanes { l0, l1, l2, l3 },
          c1 { l0.c1, l1.c1, l2.c1, l3.c1 },
          c2 { l0.c2, l1.c2, l2.c2, l3.c2 },
          c3 { l0.c3, l1.c3, l2.c3, l3.c3 },
          c4 { l0.c4, l1.c4, l2.c4, l3.c4 },
          c5 { l0.c5, l1.c5, l2.c5, l3.c5 }
    {
    }

    constexpr explicit VectorizedRaviduTriodePlateCurrentModelV2 (const RaviduTriodeParameters& all) noexcept
        : VectorizedRaviduTriodePlateCurrentModelV2 (all, all, all, all)
    {
    }

    const RaviduTriodeParameters& getParameters (int lane) const noexcept override { return lanes[lane & 3]; }

    /** The constants of lanes 2 * pair and 2 * pair + 1 (pair 0 or 1).  Forced
        inline: the AVX-compiled drive cells use it too, and an out-of-line copy
        from there could be the one the linker keeps for code that runs without AVX. */
    [[gnu::always_inline]] RaviduPlatePair pairConstants (int pair) const noexcept
    {
        const int i = 2 * (pair & 1);
        return { _mm_load_pd (c1 + i), _mm_load_pd (c2 + i), _mm_load_pd (c3 + i), _mm_load_pd (c4 + i), _mm_load_pd (c5 + i) };
    }
    void currentAndDerivatives (const double* Vg, const double* Vk, const double* Vp,
                                double* I, double* dVg, double* dVk, double* dVp) const noexcept override;

    /** Only the first `count` lanes, rounded up to a pair (the arrays hold at least that many):
        for an owner that evaluates two triodes at once. */
    void currentAndDerivatives (int count, const double* Vg, const double* Vk, const double* Vp,
                                double* I, double* dVg, double* dVk, double* dVp) const noexcept;

private:
    RaviduTriodeParameters lanes[numLanes];
    alignas (16) double c1[numLanes];
    alignas (16) double c2[numLanes];
    alignas (16) double c3[numLanes];
    alignas (16) double c4[numLanes];
    alignas (16) double c5[numLanes];
};

// Lane by lane the same as QuadraticToLinearTriodeGridCurrentModel, including
// a zero derivative at and below Vgk = 0.
class VectorizedQuadraticToLinearTriodeGridCurrentModel final
    : public VectorizedTriodeGridCurrentModel<double, InstructionSet::sse2>
{
public:
    static constexpr int numLanes = 4;

    constexpr VectorizedQuadraticToLinearTriodeGridCurrentModel (const QuadraticToLinearGridParameters& l0,
                                                                 const QuadraticToLinearGridParameters& l1,
                                                                 const QuadraticToLinearGridParameters& l2,
                                                                 const QuadraticToLinearGridParameters& l3) noexcept
        : lanes { withDerived (l0), withDerived (l1), withDerived (l2), withDerived (l3) },
          a { l0.a, l1.a, l2.a, l3.a },
          b { l0.b, l1.b, l2.b, l3.b },
          c0 { l0.c0, l1.c0, l2.c0, l3.c0 },
          T { l0.T, l1.T, l2.T, l3.T },
          slope { lanes[0].slope, lanes[1].slope, lanes[2].slope, lanes[3].slope },
          value { lanes[0].value, lanes[1].value, lanes[2].value, lanes[3].value }
    {
    }

    constexpr explicit VectorizedQuadraticToLinearTriodeGridCurrentModel (const QuadraticToLinearGridParameters& all) noexcept
        : VectorizedQuadraticToLinearTriodeGridCurrentModel (all, all, all, all)
    {
    }

    const QuadraticToLinearGridParameters& getParameters (int lane) const noexcept override { return lanes[lane & 3]; }

    /** The constants of lanes 2 * pair and 2 * pair + 1 (pair 0 or 1); forced
        inline like the plate model's. */
    [[gnu::always_inline]] QuadraticToLinearGridPair pairConstants (int pair) const noexcept
    {
        const int i = 2 * (pair & 1);
        return { _mm_load_pd (a + i), _mm_load_pd (b + i), _mm_load_pd (c0 + i), _mm_load_pd (T + i), _mm_load_pd (slope + i), _mm_load_pd (value + i) };
    }
    void currentAndDerivatives (const double* Vg, const double* Vk, const double* Vp,
                                double* I, double* dVg, double* dVk, double* dVp) const noexcept override;

    /** Only the first `count` lanes, rounded up to a pair (the arrays hold at least that many). */
    void currentAndDerivatives (int count, const double* Vg, const double* Vk, const double* Vp,
                                double* I, double* dVg, double* dVk, double* dVp) const noexcept;

private:
    // slope and value are always derived from a, b, c0 and T.
    static constexpr QuadraticToLinearGridParameters withDerived (const QuadraticToLinearGridParameters& p) noexcept
    {
        return QuadraticToLinearGridParameters::make (p.a, p.b, p.c0, p.T);
    }

    QuadraticToLinearGridParameters lanes[numLanes];
    alignas (16) double a[numLanes];
    alignas (16) double b[numLanes];
    alignas (16) double c0[numLanes];
    alignas (16) double T[numLanes];
    alignas (16) double slope[numLanes];
    alignas (16) double value[numLanes];
};

//==============================================================================
// A triode's pair of models, grid first.
struct TriodeCurrentModels
{
    const TriodeGridCurrentModel* grid;
    const TriodePlateCurrentModel* plate;
};

struct VectorizedTriodeCurrentModels
{
    const VectorizedTriodeGridCurrentModel<double, InstructionSet::sse2>* grid;
    const VectorizedTriodePlateCurrentModel<double, InstructionSet::sse2>* plate;
};

// The framework's shared triode constants (a 12AX7-type preamp triode).
inline constexpr RaviduTriodeParameters sharedTriodePlateParameters { 79.334984, 2.202666576e-07, 0.42,
                                                                      1.6743249000000001e-06, 14.645 };
inline constexpr QuadraticToLinearGridParameters sharedTriodeGridParameters =
    QuadraticToLinearGridParameters::make (0.0002152147111422227, 0.0, 0.0, 5.0);

// Shared, immutable instances; constant-initialised, so they exist before any
// dynamic initialisation runs and any thread may evaluate them.
extern const RaviduTriodePlateCurrentModelV2 triodePlateModel;
extern const QuadraticToLinearTriodeGridCurrentModel triodeGridModel;
extern const VectorizedRaviduTriodePlateCurrentModelV2 vectorizedTriodePlateModel;
extern const VectorizedQuadraticToLinearTriodeGridCurrentModel vectorizedTriodeGridModel;
extern const TriodeCurrentModels triodeModels;
extern const TriodeCurrentModels sharedTriodeModels; // the same pair as triodeModels
extern const VectorizedTriodeCurrentModels vectorizedTriodeModels1;
extern const VectorizedTriodeCurrentModels vectorizedTriodeModels2;

} // namespace kxdsp
