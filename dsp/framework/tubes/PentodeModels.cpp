/*
 * Computes the plate, screen and control-grid currents of a pentode and their partial derivatives
 * for a Newton solver. The plate and screen derivatives first build a small struct of shared terms
 * from the node voltages, check its conducting flag and then combine the terms by the chain rule.
 * Below conduction those two models return exactly 0 for the current and every derivative, which
 * also keeps logarithms, powers and divisions away from unusable arguments. The models hold only
 * their parameters, so calls may come in any order.
 */
#include "dsp/framework/tubes/PentodeModels.h"

#include <cmath>
#include <limits>

namespace kxdsp
{
namespace
{
// ln(1 + e^t), evaluated as written so that the currents vanish exactly once
// e^t is lost against 1 (t below about -37).  Where e^t overflows (t above
// about 709, reached inside Newton iterations at large positive grid drive)
// ln(1 + e^t) equals t in double precision, which keeps the result finite.
inline double softplus (double t) noexcept
{
    const double e = std::exp (t);
    // The comparison is false for infinity and for NaN alike, so a NaN argument comes back as NaN.
    return e <= std::numeric_limits<double>::max() ? std::log (1.0 + e) : t;
}

// e^t / (1 + e^t); 1 where e^t overflows.
inline double logistic (double t) noexcept
{
    const double e = std::exp (t);
    // An overflowing t takes the limit 1, while NaN fails t > 0 and is passed on unchanged.
    return e <= std::numeric_limits<double>::max() ? e / (1.0 + e) : (t > 0.0 ? 1.0 : t);
}

// Terms shared by the Koren plate current and its derivatives.
struct KorenPlateTerms
{
    bool conducting = false;
    // u is the grid-cathode voltage plus offset, q is Vg2k/kp, L the softplus value, sigma its
    // slope and theta the arctangent factor. After an early return sigma, theta and the powers are
    // still 0, so callers test conducting first.
    double u = 0, Vg2k = 0, Vpk = 0, q = 0, L = 0, sigma = 0, theta = 0;
    double qx = 0, Lx = 0, Lx1 = 0; // q^x, L^x, L^(x-1)

    KorenPlateTerms (const KorenPentodePlateParameters& p, double Vg1, double Vk, double Vg2, double Vp) noexcept
    {
        u = Vg1 - Vk + p.offset;
        Vg2k = Vg2 - Vk;
        Vpk = Vp - Vk;
        const double A = p.kp * (1.0 / p.mu + u / Vg2k);
        L = softplus (A);
        q = Vg2k / p.kp;
        const double E1 = q * L;
        // With kp positive, a negative Vg2k makes q negative and E1 at most 0; Vg2k = 0 makes E1 0
        // or NaN. Both count as not conducting, so the powers below get a positive base and the
        // derivatives never divide by a zero Vg2k.
        conducting = E1 > 0.0;
        if (! conducting)
            return;
        sigma = logistic (A);
        theta = std::atan (Vpk / p.kvb);
        qx = std::pow (q, p.x);
        Lx = std::pow (L, p.x);
        Lx1 = std::pow (L, p.x - 1.0);
    }
};
} // namespace

//==============================================================================
double KorenPentodePlateCurrentModel::current (double Vg1, double Vk, double Vg2, double Vp) const noexcept
{
    const double u = Vg1 - Vk + params.offset;
    const double Vg2k = Vg2 - Vk;
    const double A = params.kp * (1.0 / params.mu + u / Vg2k);
    const double E1 = Vg2k / params.kp * softplus (A);
    if (! (E1 > 0.0))
        return 0.0;
    // E1^x equals the qx * Lx used by the derivatives. The arctangent carries the sign of Vp - Vk,
    // so the current turns negative when the plate falls below the cathode.
    return 2.0 * std::pow (E1, params.x) / params.kg1 * std::atan ((Vp - Vk) / params.kvb);
}

double KorenPentodePlateCurrentModel::dCurrent_dVp (double Vg1, double Vk, double Vg2, double Vp) const noexcept
{
    const KorenPlateTerms t (params, Vg1, Vk, Vg2, Vp);
    if (! t.conducting)
        return 0.0;
    const double r = t.Vpk / params.kvb;
    // Only the arctangent depends on Vp; its slope is 1/(kvb*(1 + r^2)).
    return 2.0 * t.qx * t.Lx / (params.kg1 * params.kvb * (1.0 + r * r));
}

double KorenPentodePlateCurrentModel::dCurrent_dVg2 (double Vg1, double Vk, double Vg2, double Vp) const noexcept
{
    const KorenPlateTerms t (params, Vg1, Vk, Vg2, Vp);
    if (! t.conducting)
        return 0.0;
    const double x = params.x;
    // Vg2k acts twice: the first term comes from the factor q^x, the second from u/Vg2k inside the
    // softplus argument, whose slope is -u/Vg2k^2. For negative u the second term therefore adds
    // to the slope.
    return 2.0 * x * t.theta * t.qx * t.Lx / (params.kg1 * t.Vg2k)
           - 2.0 * x * t.theta * t.qx * t.Lx1 * t.u * t.sigma * params.kp / (params.kg1 * t.Vg2k * t.Vg2k);
}

double KorenPentodePlateCurrentModel::dCurrent_dVg1 (double Vg1, double Vk, double Vg2, double Vp) const noexcept
{
    const KorenPlateTerms t (params, Vg1, Vk, Vg2, Vp);
    if (! t.conducting)
        return 0.0;
    return 2.0 * params.x * t.theta * t.qx * t.Lx1 * t.sigma * params.kp / (params.kg1 * t.Vg2k);
}

double KorenPentodePlateCurrentModel::dCurrent_dVk (double Vg1, double Vk, double Vg2, double Vp) const noexcept
{
    const KorenPlateTerms t (params, Vg1, Vk, Vg2, Vp);
    if (! t.conducting)
        return 0.0;
    const double x = params.x;
    const double r = t.Vpk / params.kvb;
    // The cathode shifts Vpk, Vg2k and u together, so this is the negated sum of the three other
    // derivatives written out. A change to any of them has to be repeated here, or the Jacobian no
    // longer fits the current.
    return -2.0 * t.qx * t.Lx / (params.kvb * params.kg1 * (1.0 + r * r))
           - 2.0 * x * t.theta * t.qx * t.Lx / (t.Vg2k * params.kg1)
           + 2.0 * x * t.theta * params.kp * t.qx * t.Lx1 * t.sigma * (t.u / (t.Vg2k * t.Vg2k) - 1.0 / t.Vg2k)
                 / params.kg1;
}

void KorenPentodePlateCurrentModel::currentAndDerivatives (double& I, double& dVg1, double& dVk, double& dVp,
                                                           double& dVg2, double Vg1, double Vk, double Vp,
                                                           double Vg2) const noexcept
{
    // The parameters arrive with Vp before Vg2, but the single-value methods take Vg2 before Vp.
    // All are doubles, so the compiler would not notice a mix-up.
    I = current (Vg1, Vk, Vg2, Vp);
    dVg1 = dCurrent_dVg1 (Vg1, Vk, Vg2, Vp);
    dVk = dCurrent_dVk (Vg1, Vk, Vg2, Vp);
    dVp = dCurrent_dVp (Vg1, Vk, Vg2, Vp);
    dVg2 = dCurrent_dVg2 (Vg1, Vk, Vg2, Vp);
}

//==============================================================================
namespace
{
// w = Vg2k/mu + Vg1k and w^x, or conducting = false when w <= 0.
struct KorenScreenTerms
{
    bool conducting;
    double w = 0, wx = 0;

    KorenScreenTerms (const KorenPentodeScreenParameters& p, double Vg1, double Vk, double Vg2) noexcept
    {
        // With mu = 10, Vg2k = 400 and Vg1k = -30, w is 40 - 30 = 10 and the tube conducts; at
        // Vg1k = -45, w is -5 and the screen current is 0.
        w = (Vg2 - Vk) / p.mu + (Vg1 - Vk);
        conducting = w > 0.0;
        if (conducting)
            wx = std::exp (p.x * std::log (w));
    }
};
} // namespace

double KorenPentodeScreenCurrentModel::current (double Vg1, double Vk, double Vg2, double) const noexcept
{
    const KorenScreenTerms t (params, Vg1, Vk, Vg2);
    return t.conducting ? t.wx / params.kg2 : 0.0;
}

double KorenPentodeScreenCurrentModel::dCurrent_dVp (double, double, double, double) const noexcept
{
    return 0.0;
}

double KorenPentodeScreenCurrentModel::dCurrent_dVg2 (double Vg1, double Vk, double Vg2, double) const noexcept
{
    const KorenScreenTerms t (params, Vg1, Vk, Vg2);
    // wx / w is w^(x-1), which saves a second power; the factor 1/mu comes from the way Vg2 enters
    // w.
    return t.conducting ? params.x * t.wx / (params.mu * t.w * params.kg2) : 0.0;
}

double KorenPentodeScreenCurrentModel::dCurrent_dVk (double Vg1, double Vk, double Vg2, double) const noexcept
{
    const KorenScreenTerms t (params, Vg1, Vk, Vg2);
    // Vk lowers w by both routes, once directly and once through Vg2k/mu, hence 1 + 1/mu.
    return t.conducting ? -(1.0 + 1.0 / params.mu) * params.x * t.wx / (t.w * params.kg2) : 0.0;
}

double KorenPentodeScreenCurrentModel::dCurrent_dVg1 (double Vg1, double Vk, double Vg2, double) const noexcept
{
    const KorenScreenTerms t (params, Vg1, Vk, Vg2);
    return t.conducting ? params.x * t.wx / (t.w * params.kg2) : 0.0;
}


//==============================================================================
double ZoelzerPentodeGridCurrentModel::current (double Vg1, double Vk, double, double) const noexcept
{
    const double S = softplus (params.a * (Vg1 - Vk));
    // Far below conduction S goes to 0 and, for positive x, c is what remains.
    return params.k * std::pow (S / params.a, params.x) + params.c;
}

double ZoelzerPentodeGridCurrentModel::dCurrent_dVg1 (double Vg1, double Vk, double, double) const noexcept
{
    const double t = params.a * (Vg1 - Vk);
    const double S = softplus (t);
    // The a from the inner derivative and the a^-x from (S/a)^x combine to a^(1-x). With x above 1
    // the result falls to 0 in deep cut-off, where S is 0.
    return std::pow (params.a, 1.0 - params.x) * logistic (t) * std::pow (S, params.x - 1.0) * params.x * params.k;
}

double ZoelzerPentodeGridCurrentModel::dCurrent_dVk (double Vg1, double Vk, double Vg2, double Vp) const noexcept
{
    return -dCurrent_dVg1 (Vg1, Vk, Vg2, Vp);
}


} // namespace kxdsp
