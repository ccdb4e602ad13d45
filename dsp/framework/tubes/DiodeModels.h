#pragma once

// Antiparallel diode pairs (Shockley equation plus a small linear conductance
// per diode) for Newton solvers of clipping circuits.  Terminals va and vb are
// voltages against ground; the voltage across the pair is v = vb - va and the
// current is positive from vb to va.  Volts, amperes, k in 1/V, siemens.
//
// Symmetric pair (one diode each way):   I = 2*(Is*sinh(k*v) + g*v)
// Asymmetric pair (one forward, two in series backward):
//                                        I = Is*(exp(k*v) - exp(-k/2*v)) + 1.5*g*v
// The exponent is not clamped: the caller keeps v where exp does not overflow.

namespace kxdsp
{

class DiodeCurrentModel
{
public:
    virtual ~DiodeCurrentModel() = default;

    virtual double current (double va, double vb) const noexcept = 0;
    virtual double dCurrent_dVa (double va, double vb) const noexcept = 0;
    virtual double dCurrent_dVb (double va, double vb) const noexcept = 0;
    virtual void currentAndDerivatives (double& I, double& dVa, double& dVb, double va, double vb) const noexcept = 0;
};

struct ShockleySymmetricDiodeParameters
{
    double Is; // saturation current, A
    double k;  // 1/(n*Vt) of one diode, 1/V
    double g;  // linear conductance of one diode, S
};

struct ShockleyAsymmetricDiodeParameters
{
    double Is;
    double k;
    double g;
    double kr; // k/2: the backward branch is two diodes in series
    double gt; // 1.5*g: one conductance plus two in series
};

class ShockleySymmetricAntiparallelDiodesCurrentModel final : public DiodeCurrentModel
{
public:
    ShockleySymmetricAntiparallelDiodesCurrentModel (double Is, double k, double g) noexcept : params { Is, k, g } {}

    // Plain values that the owner may rewrite between evaluations.
    ShockleySymmetricDiodeParameters& getParameters() noexcept { return params; }
    const ShockleySymmetricDiodeParameters& getParameters() const noexcept { return params; }

    double current (double va, double vb) const noexcept override;
    double dCurrent_dVa (double va, double vb) const noexcept override;
    double dCurrent_dVb (double va, double vb) const noexcept override;
    void currentAndDerivatives (double& I, double& dVa, double& dVb, double va, double vb) const noexcept override;

private:
    ShockleySymmetricDiodeParameters params;
};

class ShockleyAsymmetricAntiparallelDiodesCurrentModel final : public DiodeCurrentModel
{
public:
    ShockleyAsymmetricAntiparallelDiodesCurrentModel (double Is, double k, double g) noexcept
        : params { Is, k, g, k / 2.0, 1.5 * g }
    {
    }

    // Whoever rewrites these keeps kr = k/2 and gt = 1.5*g (setParameters does).
    ShockleyAsymmetricDiodeParameters& getParameters() noexcept { return params; }
    const ShockleyAsymmetricDiodeParameters& getParameters() const noexcept { return params; }
    void setParameters (double Is, double k, double g) noexcept { params = { Is, k, g, k / 2.0, 1.5 * g }; }

    double current (double va, double vb) const noexcept override;
    double dCurrent_dVa (double va, double vb) const noexcept override;
    double dCurrent_dVb (double va, double vb) const noexcept override;
    void currentAndDerivatives (double& I, double& dVa, double& dVb, double va, double vb) const noexcept override;

private:
    ShockleyAsymmetricDiodeParameters params;
};

//==============================================================================
class AntiparallelDiodesCurrentModel
{
public:
    virtual ~AntiparallelDiodesCurrentModel() = default;

    virtual void symmetricCurrentAndDerivatives (double& I, double& dVa, double& dVb, double va,
                                                 double vb) const noexcept = 0;
    virtual void asymmetricCurrentAndDerivatives (double& I, double& dVa, double& dVb, double va,
                                                  double vb) const noexcept = 0;
};

// Both pairs built from one diode type; the overdrive switches between them.
class ShockleyAntiparallelDiodesCurrentModel final : public AntiparallelDiodesCurrentModel
{
public:
    ShockleyAntiparallelDiodesCurrentModel (double Is, double k, double g) noexcept
        : symmetric (Is, k, g), asymmetric (Is, k, g)
    {
    }

    ShockleySymmetricDiodeParameters& getParameters() noexcept { return symmetric.getParameters(); }
    const ShockleySymmetricDiodeParameters& getParameters() const noexcept { return symmetric.getParameters(); }

    void symmetricCurrentAndDerivatives (double& I, double& dVa, double& dVb, double va, double vb) const noexcept override
    {
        symmetric.currentAndDerivatives (I, dVa, dVb, va, vb);
    }

    void asymmetricCurrentAndDerivatives (double& I, double& dVa, double& dVb, double va, double vb) const noexcept override
    {
        asymmetric.currentAndDerivatives (I, dVa, dVb, va, vb);
    }

    ShockleySymmetricAntiparallelDiodesCurrentModel symmetric;
    ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetric;
};

} // namespace kxdsp
