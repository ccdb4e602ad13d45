#pragma once

// Power-pentode current models: Koren's plate and screen-grid equations and a
// smoothed power law for the control-grid current.  Voltages are node voltages
// against ground (control grid Vg1, cathode Vk, screen Vg2, plate Vp) in volts,
// currents in amperes.  Each model gives its current and every partial
// derivative; d/dVk is minus the sum of the others.
//
// Plate:   E1 = Vg2k/kp * ln(1 + exp(kp*(1/mu + (Vg1k + offset)/Vg2k)))
//          Ip = 2*E1^x/kg1 * atan(Vpk/kvb)            (0 when E1 <= 0)
// Screen:  Ig2 = (Vg2k/mu + Vg1k)^x / kg2             (0 when the base <= 0)
// Grid:    Ig1 = k*(ln(1 + exp(a*Vg1k))/a)^x + c
//
// ln(1 + e^t) and e^t/(1 + e^t) are evaluated in their overflow-free forms, so
// strongly driven grids (a*Vg1k above about 709) keep finite currents.

namespace kxdsp
{

class PentodePlateCurrentModel
{
public:
    virtual ~PentodePlateCurrentModel() = default;

    virtual double getMu() const noexcept = 0;
    virtual double current (double Vg1, double Vk, double Vg2, double Vp) const noexcept = 0;
    virtual double dCurrent_dVp (double Vg1, double Vk, double Vg2, double Vp) const noexcept = 0;
    virtual double dCurrent_dVg2 (double Vg1, double Vk, double Vg2, double Vp) const noexcept = 0;
    virtual double dCurrent_dVg1 (double Vg1, double Vk, double Vg2, double Vp) const noexcept = 0;
    virtual double dCurrent_dVk (double Vg1, double Vk, double Vg2, double Vp) const noexcept = 0;
    // Note the argument and result order of the plate model: (Vg1, Vk, Vp, Vg2)
    // in, (current, dVg1, dVk, dVp, dVg2) out.
    virtual void currentAndDerivatives (double& I, double& dVg1, double& dVk, double& dVp, double& dVg2,
                                        double Vg1, double Vk, double Vp, double Vg2) const noexcept = 0;
};

// Interface of the screen-grid and control-grid models.
class PentodeElectrodeCurrentModel
{
public:
    virtual ~PentodeElectrodeCurrentModel() = default;

    virtual double current (double Vg1, double Vk, double Vg2, double Vp) const noexcept = 0;
    virtual double dCurrent_dVp (double Vg1, double Vk, double Vg2, double Vp) const noexcept = 0;
    virtual double dCurrent_dVg2 (double Vg1, double Vk, double Vg2, double Vp) const noexcept = 0;
    virtual double dCurrent_dVg1 (double Vg1, double Vk, double Vg2, double Vp) const noexcept = 0;
    virtual double dCurrent_dVk (double Vg1, double Vk, double Vg2, double Vp) const noexcept = 0;

    // (Vg1, Vk, Vg2, Vp) in, (current, dVg1, dVk, dVg2, dVp) out; each of the
    // five operations above is called once.
    void currentAndDerivatives (double& I, double& dVg1, double& dVk, double& dVg2, double& dVp,
                                double Vg1, double Vk, double Vg2, double Vp) const noexcept
    {
        I = current (Vg1, Vk, Vg2, Vp);
        dVg1 = dCurrent_dVg1 (Vg1, Vk, Vg2, Vp);
        dVk = dCurrent_dVk (Vg1, Vk, Vg2, Vp);
        dVg2 = dCurrent_dVg2 (Vg1, Vk, Vg2, Vp);
        dVp = dCurrent_dVp (Vg1, Vk, Vg2, Vp);
    }
};

class PentodeScreenCurrentModel : public PentodeElectrodeCurrentModel
{
};

class PentodeGridCurrentModel : public PentodeElectrodeCurrentModel
{
};

//==============================================================================
struct KorenPentodePlateParameters
{
    double mu;     // amplification factor
    double x;      // exponent
    double kg1;    // plate-current scale
    double kg2;    // screen-current scale (carried, not used by the plate current)
    double kp;     // shape of the plate-current knee
    double kvb;    // plate-voltage knee, V
    double offset; // added to Vg1k, V
};

struct KorenPentodeScreenParameters
{
    double mu;
    double x;
    double kg2;
};

struct ZoelzerPentodeGridParameters
{
    double k; // scale, A
    double a; // sharpness, 1/V
    double x; // exponent
    double c; // constant current, A
};

class KorenPentodePlateCurrentModel final : public PentodePlateCurrentModel
{
public:
    explicit KorenPentodePlateCurrentModel (const KorenPentodePlateParameters& p) noexcept : params (p) {}

    const KorenPentodePlateParameters& getParameters() const noexcept { return params; }

    double getMu() const noexcept override { return params.mu; }
    double current (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;
    double dCurrent_dVp (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;
    double dCurrent_dVg2 (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;
    double dCurrent_dVg1 (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;
    double dCurrent_dVk (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;
    void currentAndDerivatives (double& I, double& dVg1, double& dVk, double& dVp, double& dVg2,
                                double Vg1, double Vk, double Vp, double Vg2) const noexcept override;

private:
    KorenPentodePlateParameters params;
};

class KorenPentodeScreenCurrentModel final : public PentodeScreenCurrentModel
{
public:
    explicit KorenPentodeScreenCurrentModel (const KorenPentodeScreenParameters& p) noexcept : params (p) {}

    const KorenPentodeScreenParameters& getParameters() const noexcept { return params; }

    double current (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;
    double dCurrent_dVp (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;
    double dCurrent_dVg2 (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;
    double dCurrent_dVk (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;
    double dCurrent_dVg1 (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;

private:
    KorenPentodeScreenParameters params;
};

class ZoelzerPentodeGridCurrentModel final : public PentodeGridCurrentModel
{
public:
    explicit ZoelzerPentodeGridCurrentModel (const ZoelzerPentodeGridParameters& p) noexcept : params (p) {}

    const ZoelzerPentodeGridParameters& getParameters() const noexcept { return params; }

    double current (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;
    double dCurrent_dVp (double, double, double, double) const noexcept override { return 0.0; }
    double dCurrent_dVg2 (double, double, double, double) const noexcept override { return 0.0; }
    double dCurrent_dVg1 (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;
    double dCurrent_dVk (double Vg1, double Vk, double Vg2, double Vp) const noexcept override;

private:
    ZoelzerPentodeGridParameters params;
};

} // namespace kxdsp
