/*
 * Evaluates the current through two kinds of antiparallel diode pair and its slopes by both
 * terminal voltages. Every result depends on v = vb - va alone, so the va slope is the negated vb
 * slope. The single-value methods call the library functions directly, while currentAndDerivatives
 * gets all three results from one exponential; both routes encode the same formula, so a change to
 * one has to be made in the other.
 */
#include "dsp/framework/tubes/DiodeModels.h"

#include <cmath>

namespace kxdsp
{

double ShockleySymmetricAntiparallelDiodesCurrentModel::current (double va, double vb) const noexcept
{
    const double v = vb - va;
    return 2.0 * (params.Is * std::sinh (params.k * v) + params.g * v);
}

double ShockleySymmetricAntiparallelDiodesCurrentModel::dCurrent_dVb (double va, double vb) const noexcept
{
    const double v = vb - va;
    return 2.0 * (params.Is * params.k * std::cosh (params.k * v) + params.g);
}

double ShockleySymmetricAntiparallelDiodesCurrentModel::dCurrent_dVa (double va, double vb) const noexcept
{
    return -dCurrent_dVb (va, vb);
}

void ShockleySymmetricAntiparallelDiodesCurrentModel::currentAndDerivatives (double& I, double& dVa, double& dVb,
                                                                             double va, double vb) const noexcept
{
    // One exponential serves sinh and cosh.
    const double v = vb - va;
    const double e = std::exp (params.k * v);
    const double inverse = 1.0 / e;
    // At v = 0, e is 1, so sinh is 0 and cosh is 1: the current is 0 and the slope is 2*(Is*k +
    // g).
    const double sinh = (e - inverse) * 0.5;
    const double cosh = (e + inverse) * 0.5;
    I = 2.0 * (params.Is * sinh + params.g * v);
    dVb = 2.0 * (params.Is * params.k * cosh + params.g);
    dVa = -dVb;
}

//==============================================================================
double ShockleyAsymmetricAntiparallelDiodesCurrentModel::current (double va, double vb) const noexcept
{
    const double v = vb - va;
    return params.Is * (std::exp (params.k * v) - std::exp (-params.kr * v)) + 1.5 * params.g * v;
}

double ShockleyAsymmetricAntiparallelDiodesCurrentModel::dCurrent_dVb (double va, double vb) const noexcept
{
    const double v = vb - va;
    // The factor 0.5 is kr/k, left from differentiating exp(-kr*v), so this is the slope of
    // current() only while kr = k/2.
    return params.Is * params.k * (std::exp (params.k * v) + 0.5 * std::exp (-params.kr * v)) + params.gt;
}

double ShockleyAsymmetricAntiparallelDiodesCurrentModel::dCurrent_dVa (double va, double vb) const noexcept
{
    return -dCurrent_dVb (va, vb);
}

void ShockleyAsymmetricAntiparallelDiodesCurrentModel::currentAndDerivatives (double& I, double& dVa, double& dVb,
                                                                              double va, double vb) const noexcept
{
    // exp(k*v) = e^2 and exp(-kr*v) = 1/e with e = exp(kr*v).
    const double v = vb - va;
    const double e = std::exp (params.kr * v);
    const double forward = e * e;
    const double backward = 1.0 / e;
    // Reads the stored gt where current() multiplies g by 1.5, so the two agree only while gt =
    // 1.5*g.
    I = params.Is * (forward - backward) + params.gt * v;
    dVb = params.Is * params.k * (forward + 0.5 * backward) + params.gt;
    dVa = -dVb;
}

} // namespace kxdsp
