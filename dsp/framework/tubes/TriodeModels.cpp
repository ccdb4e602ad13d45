/*
 * Computes triode plate and grid currents with their partial derivatives, for one triode or for up
 * to four in pairs of SSE2 lanes. The scalar plate derivatives all draw on one set of precomputed
 * terms, while the grid methods each pick one of three pieces from Vg - Vk. The lane versions only
 * load, call the inline kernels from the header and store. The models hold constants and no
 * changing state, so calls need no order.
 */
#include "dsp/framework/tubes/TriodeModels.h"

#include <cmath>
#include <emmintrin.h>

namespace kxdsp
{

//==============================================================================
// Ravidu plate current.  The combined evaluation and the four-lane model use
// the same operation order, so their results agree bit for bit.

double RaviduTriodePlateCurrentModelV2::current (double Vg, double Vk, double Vp) const noexcept
{
    const double Vgk = Vg - Vk;
    const double Vpk = Vp - Vk;
    const double D = params.c1 * Vgk + params.c5 + Vpk;
    // Written as a negation so that a NaN D also returns zero; past this point the square root has
    // a positive argument.
    if (! (D > 0.0))
        return 0.0;
    // D^1.5 is the root of the cube here but D * sqrt(D) in RaviduTerms, so the two results can
    // differ in their last bits.
    return Vpk / (Vpk + params.c3) * std::sqrt (D * D * D) * (params.c2 * Vgk + params.c4);
}

namespace
{
// Terms shared by the Ravidu derivatives, in the operation order that the
// four-lane model repeats.
struct RaviduTerms
{
    // While this is false the other terms keep their zeros and do not describe the triode, so
    // callers test it first.
    bool conducting = false;
    double s = 0, D15 = 0, F = 0, G = 0, kneeTerm = 0, FGs = 0;

    RaviduTerms (const RaviduTriodeParameters& p, double Vg, double Vk, double Vp) noexcept
    {
        const double Vgk = Vg - Vk;
        const double Vpk = Vp - Vk;
        const double D = p.c1 * Vgk + p.c5 + Vpk;
        conducting = D > 0.0;
        if (! conducting)
            return;
        s = std::sqrt (D);
        D15 = D * s;
        const double perKnee = 1.0 / (Vpk + p.c3);
        F = Vpk * perKnee;
        G = p.c2 * Vgk + p.c4;
        // Derivative of the knee factor, c3 / (Vpk + c3)^2, times the two factors that stay fixed,
        // G and D^1.5.
        kneeTerm = G * D15 * p.c3 * perKnee * perKnee;
        // Derivative of D^1.5 through the plate voltage: 1.5 * sqrt(D), with dD/dVp = 1.
        FGs = 1.5 * F * G * s;
    }

    double dVp() const noexcept { return kneeTerm + FGs; }
    // Product rule over the two factors that contain Vgk: G changes by c2 per volt, and D by c1
    // per volt. F depends on Vpk alone and stays outside.
    double dVg (const RaviduTriodeParameters& p) const noexcept { return F * (p.c2 * D15 + 1.5 * p.c1 * G * s); }
};
} // namespace

double RaviduTriodePlateCurrentModelV2::dCurrent_dVp (double Vg, double Vk, double Vp) const noexcept
{
    const RaviduTerms t (params, Vg, Vk, Vp);
    return t.conducting ? t.dVp() : 0.0;
}

double RaviduTriodePlateCurrentModelV2::dCurrent_dVg (double Vg, double Vk, double Vp) const noexcept
{
    const RaviduTerms t (params, Vg, Vk, Vp);
    return t.conducting ? t.dVg (params) : 0.0;
}

double RaviduTriodePlateCurrentModelV2::dCurrent_dVk (double Vg, double Vk, double Vp) const noexcept
{
    const RaviduTerms t (params, Vg, Vk, Vp);
    if (! t.conducting)
        return 0.0;
    // The negated sum of dVp and dVg, multiplied out; the 1 in (1 + c1) comes from the plate's
    // share of D and c1 from the grid's.
    return -(1.0 + params.c1) * 1.5 * t.F * t.G * t.s - params.c2 * t.F * t.D15 - t.kneeTerm;
}

void RaviduTriodePlateCurrentModelV2::currentAndDerivatives (double& I, double& dVg, double& dVk, double& dVp,
                                                             double Vg, double Vk, double Vp) const noexcept
{
    const RaviduTerms t (params, Vg, Vk, Vp);
    if (! t.conducting)
    {
        I = dVg = dVk = dVp = 0.0;
        return;
    }
    I = t.F * t.D15 * t.G;
    dVp = t.dVp();
    dVg = t.dVg (params);
    // Raising the cathode lowers Vgk and Vpk together, so this reuses the two derivatives just
    // stored and must follow them.
    dVk = -(dVp + dVg);
}

//==============================================================================
// Quadratic-to-linear grid current.

double QuadraticToLinearTriodeGridCurrentModel::current (double Vg, double Vk, double) const noexcept
{
    const double v = Vg - Vk;
    if (v <= 0.0)
        return params.c0;
    if (v < params.T)
        return params.a * v * v + params.b * v + params.c0;
    // The tangent at T keeps current and slope continuous. With a = 1, b = c0 = 0 and T = 5, slope
    // is 10 and value 25, so v = 6 gives 35 where the quadratic would give 36.
    return (v - params.T) * params.slope + params.value;
}

double QuadraticToLinearTriodeGridCurrentModel::dCurrent_dVp (double, double, double) const noexcept
{
    return 0.0;
}

double QuadraticToLinearTriodeGridCurrentModel::dCurrent_dVg (double Vg, double Vk, double) const noexcept
{
    const double v = Vg - Vk;
    // Zero itself belongs to the flat piece, so the derivative there is 0 even when b is not.
    if (v <= 0.0)
        return 0.0;
    // At v = T both formulas give 2aT + b, so it does not matter which side owns the threshold.
    if (v < params.T)
        return 2.0 * params.a * v + params.b;
    return params.slope;
}

double QuadraticToLinearTriodeGridCurrentModel::dCurrent_dVk (double Vg, double Vk, double Vp) const noexcept
{
    return -dCurrent_dVg (Vg, Vk, Vp);
}

void QuadraticToLinearTriodeGridCurrentModel::currentAndDerivatives (double& I, double& dVg, double& dVk, double& dVp,
                                                                     double Vg, double Vk, double) const noexcept
{
    const double v = Vg - Vk;
    // Set before the branches because it holds for all three pieces, including the early return.
    dVp = 0.0;
    if (v <= 0.0)
    {
        I = params.c0;
        dVg = 0.0;
        dVk = 0.0;
        return;
    }
    if (v < params.T)
    {
        I = params.a * v * v + params.b * v + params.c0;
        dVg = 2.0 * params.a * v + params.b;
    }
    else
    {
        I = (v - params.T) * params.slope + params.value;
        dVg = params.slope;
    }
    dVk = -dVg;
}

double QuadraticToLinearTriodeGridCurrentModel::solveGridVoltage (double& v, double Vk, double R, double G) const noexcept
{
    // v is both input and result, so the source voltage is kept for the return value.
    const double source = v;
    const double u = source - Vk;
    const auto& p = params;
    double Vg;
    if (u <= 0.0)
    {
        // The current is the constant c0 on this piece, so the drop across R is known without
        // solving.
        Vg = source - R * p.c0;
    }
    else if (u >= p.T)
    {
        // Solves Vg = source - R * ((Vg - Vk - T) * slope + value) for Vg. With slope 10, value
        // 25, T = 5, R = 1, Vk = 0 and source 52 this gives 77 / 11 = 7; the line's current at 7
        // is 45, which equals 52 - 7.
        Vg = (source + R * p.slope * Vk + R * (p.T * p.slope - p.value)) / (1.0 + R * p.slope);
    }
    else
    {
        // The larger root of a*R*u^2 + (1 + b*R)*u + R*c0 + Vk - source = 0.
        const double S = std::sqrt (1.0 + 2.0 * p.b * R + (p.b * p.b - 4.0 * p.a * p.c0) * R * R
                                    + 4.0 * p.a * R * (source - Vk));
        // In the equation above, u stands for the unknown Vg - Vk, not for the local variable.
        // With a = R = 1, b = c0 = Vk = 0 and source 2, S is 3 and Vg is 1, which draws a current
        // of 1. The division requires a and R to be nonzero.
        Vg = (2.0 * p.a * R * Vk + S - p.b * R - 1.0) / (2.0 * p.a * R);
    }
    v = Vg;
    return (source - Vg) * G;
}

//==============================================================================
void VectorizedRaviduTriodePlateCurrentModelV2::currentAndDerivatives (const double* Vg, const double* Vk, const double* Vp,
                                                                       double* I, double* dVg, double* dVk,
                                                                       double* dVp) const noexcept
{
    currentAndDerivatives (numLanes, Vg, Vk, Vp, I, dVg, dVk, dVp);
}

void VectorizedRaviduTriodePlateCurrentModelV2::currentAndDerivatives (int count, const double* Vg, const double* Vk,
                                                                       const double* Vp, double* I, double* dVg,
                                                                       double* dVk, double* dVp) const noexcept
{
    // Works in whole pairs: a count of 3 reads and writes four lanes, 0 does nothing, and anything
    // above 4 stops at four.
    for (int half = 0; half < count && half < numLanes; half += 2)
    {
        Double2 i, g, k, p;
        raviduPlateCurrentLanes (pairConstants (half / 2), _mm_loadu_pd (Vg + half), _mm_loadu_pd (Vk + half), _mm_loadu_pd (Vp + half),
                                i, g, k, p);
        // Stored only after the pair's inputs are loaded and computed, so an output array may be
        // the same array as an input.
        _mm_storeu_pd (I + half, i);
        _mm_storeu_pd (dVg + half, g);
        _mm_storeu_pd (dVk + half, k);
        _mm_storeu_pd (dVp + half, p);
    }
}

void VectorizedQuadraticToLinearTriodeGridCurrentModel::currentAndDerivatives (const double* Vg, const double* Vk,
                                                                               const double* Vp, double* I, double* dVg,
                                                                               double* dVk, double* dVp) const noexcept
{
    currentAndDerivatives (numLanes, Vg, Vk, Vp, I, dVg, dVk, dVp);
}

void VectorizedQuadraticToLinearTriodeGridCurrentModel::currentAndDerivatives (int count, const double* Vg, const double* Vk,
                                                                               const double*, double* I, double* dVg,
                                                                               double* dVk, double* dVp) const noexcept
{
    for (int half = 0; half < count && half < numLanes; half += 2)
    {
        Double2 i, g, k, p;
        // The plate voltages are never read; the kernel returns zeros in p, which still have to be
        // stored so that dVp is filled.
        quadraticToLinearGridCurrentLanes (pairConstants (half / 2), _mm_loadu_pd (Vg + half), _mm_loadu_pd (Vk + half), i, g, k, p);
        _mm_storeu_pd (I + half, i);
        _mm_storeu_pd (dVg + half, g);
        _mm_storeu_pd (dVk + half, k);
        _mm_storeu_pd (dVp + half, p);
    }
}

//==============================================================================
const RaviduTriodePlateCurrentModelV2 triodePlateModel { sharedTriodePlateParameters };
// Passes only a, b, c0 and T, because the constructor derives slope and value again.
const QuadraticToLinearTriodeGridCurrentModel triodeGridModel { sharedTriodeGridParameters.a, sharedTriodeGridParameters.b,
                                                                sharedTriodeGridParameters.c0, sharedTriodeGridParameters.T };
const VectorizedRaviduTriodePlateCurrentModelV2 vectorizedTriodePlateModel { sharedTriodePlateParameters };
const VectorizedQuadraticToLinearTriodeGridCurrentModel vectorizedTriodeGridModel { sharedTriodeGridParameters };
// The pairs below hold plain addresses of the models above and own nothing. Those addresses are
// constant expressions, so the pairs need no code to run at startup.
const TriodeCurrentModels triodeModels { &triodeGridModel, &triodePlateModel };
const TriodeCurrentModels sharedTriodeModels { &triodeGridModel, &triodePlateModel };
const VectorizedTriodeCurrentModels vectorizedTriodeModels1 { &vectorizedTriodeGridModel, &vectorizedTriodePlateModel };
const VectorizedTriodeCurrentModels vectorizedTriodeModels2 { &vectorizedTriodeGridModel, &vectorizedTriodePlateModel };

} // namespace kxdsp
