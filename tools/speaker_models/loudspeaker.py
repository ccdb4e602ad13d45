"""Large-signal model of a 12-inch guitar loudspeaker, the reference the
speaker-dynamics networks are trained against.

Electrical side: voice-coil resistance Re and an excursion-dependent
inductance Le(x).  Mechanical side: moving mass Mms, losses Rms, a suspension
whose stiffness K(x) grows with excursion, and a force factor Bl(x) that falls
as the coil leaves the gap.  States: coil current i (A), cone excursion x (m)
and velocity u (m/s); input: terminal voltage v (V).

    Le(x) di/dt = v - Re i - Bl(x) u - (dLe/dx) u i
    Mms du/dt   = Bl(x) i - Rms u - K(x) x + 0.5 (dLe/dx) i^2
    dx/dt       = u

The radiated pressure in the far field of a baffle follows the cone
acceleration du/dt.  Integrated with classic Runge-Kutta (4th order) at a few
sub-steps per sample; every array holds one independent signal per row.
"""

import numpy as np

# Small-signal (Thiele-Small) parameters of a typical 12-inch, 8-ohm guitar
# speaker: fs = 75 Hz, Qms = 5, Qes = 0.55, Qts = 0.5.
RE = 6.4            # ohm
LE0 = 0.7e-3        # H, at rest
MMS = 0.030         # kg
FS = 75.0           # Hz
QMS = 5.0
QES = 0.55
K0 = MMS * (2.0 * np.pi * FS) ** 2                 # N/m   (about 6.7 kN/m)
RMS = 2.0 * np.pi * FS * MMS / QMS                 # kg/s
BL0 = np.sqrt(2.0 * np.pi * FS * MMS * RE / QES)   # T m   (about 12.8)
XMAX = 2.5e-3       # m, one-way linear excursion

# Large-signal laws.
BL_WIDTH = 5.4e-3   # m: Bl falls to 70 % about 3.5 mm out
BL_OFFSET = 0.3e-3  # m: the coil rests slightly off the gap's centre
K_WIDTH = 4.0e-3    # m: the suspension is twice as stiff 4 mm out
K_ASYM = 0.08       # first-order stiffness asymmetry
LE_SLOPE = -0.1 * LE0 / 3.0e-3   # H/m: inductance falls as the coil moves out

# Full scale: a digital sample of 1.0 is 40 V at the terminals (a 100 W
# amplifier into 8 ohm at its peak).
VOLTS_FULL_SCALE = 40.0


def bl(x):
    # Normalised so that Bl(0) = Bl0: the laws leave the small-signal
    # parameters as they are.
    d = (x - BL_OFFSET) / BL_WIDTH
    d0 = BL_OFFSET / BL_WIDTH
    return BL0 * (1.0 + d0 * d0) / (1.0 + d * d)


def stiffness(x):
    d = x / K_WIDTH
    return K0 * (1.0 + K_ASYM * d + d * d)


def inductance(x):
    return np.maximum(LE0 + LE_SLOPE * x, 0.2 * LE0)


def _derivatives(state, v, linear):
    i, x, u = state
    if linear:
        b, k, le, dle = BL0, K0, LE0, 0.0
    else:
        b, k, le, dle = bl(x), stiffness(x), inductance(x), LE_SLOPE
    di = (v - RE * i - b * u - dle * u * i) / le
    du = (b * i - RMS * u - k * x + 0.5 * dle * i * i) / MMS
    return np.stack([di, u, du])


def simulate(volts, rate, linear=False, substeps=2):
    """Cone excursion (m), velocity (m/s) and acceleration (m/s^2) for the
    terminal voltages `volts` (rows are independent signals) at `rate` Hz."""
    volts = np.atleast_2d(np.asarray(volts, dtype=np.float64))
    rows, length = volts.shape
    state = np.zeros((3, rows))
    excursion = np.empty_like(volts)
    velocity = np.empty_like(volts)
    acceleration = np.empty_like(volts)
    h = 1.0 / (rate * substeps)
    previous = np.zeros(rows)
    for n in range(length):
        target = volts[:, n]
        for s in range(substeps):
            # The voltage moves linearly across the sample period.
            v0 = previous + (target - previous) * (s / substeps)
            v1 = previous + (target - previous) * ((s + 0.5) / substeps)
            v2 = previous + (target - previous) * ((s + 1.0) / substeps)
            k1 = _derivatives(state, v0, linear)
            k2 = _derivatives(state + 0.5 * h * k1, v1, linear)
            k3 = _derivatives(state + 0.5 * h * k2, v1, linear)
            k4 = _derivatives(state + h * k3, v2, linear)
            state = state + (h / 6.0) * (k1 + 2.0 * k2 + 2.0 * k3 + k4)
        excursion[:, n] = state[1]
        velocity[:, n] = state[2]
        acceleration[:, n] = _derivatives(state, target, linear)[2]
        previous = target
    return excursion, velocity, acceleration


def linear_voltage_for_motion(x, u, a, rate):
    """The terminal voltage that would move the small-signal (linear) speaker
    along the excursion x(t): the inverse of its transfer function,
        V = [(Le s + Re)(Mms s^2 + Rms s + K0) + Bl0^2 s] X / Bl0,
    applied to x, its velocity u, acceleration a and jerk (a's slope)."""
    jerk = np.gradient(a, 1.0 / rate, axis=-1)
    return (LE0 * MMS * jerk
            + (LE0 * RMS + RE * MMS) * a
            + (LE0 * K0 + RE * RMS + BL0 * BL0) * u
            + RE * K0 * x) / BL0


def _high_pass(signal, rate, corner_hz):
    """First-order high-pass (bilinear transform), along the last axis."""
    k = np.tan(np.pi * corner_hz / rate)
    b0 = 1.0 / (1.0 + k)
    a1 = (1.0 - k) / (1.0 + k)
    out = np.empty_like(signal)
    x1 = np.zeros(signal.shape[:-1])
    y1 = np.zeros(signal.shape[:-1])
    for n in range(signal.shape[-1]):
        x0 = signal[..., n]
        y1 = b0 * (x0 - x1) + a1 * y1
        x1 = x0
        out[..., n] = y1
    return out


def reference(signal, rate):
    """What the networks learn: the signal that, played through the
    small-signal loudspeaker (which the cabinet's impulse response already
    holds), moves the cone as the large-signal loudspeaker moves it when
    driven with the original signal.  Near silence this is the input itself;
    loud low notes lose level around the resonance as the excursion runs into
    the suspension and out of the magnet's gap.  The correction is high-passed
    at 10 Hz: the cone's slow offset from the asymmetric laws is not heard."""
    signal = np.atleast_2d(np.asarray(signal, dtype=np.float64))
    volts = signal * VOLTS_FULL_SCALE
    x_nl, u_nl, a_nl = simulate(volts, rate, linear=False)
    x_l, u_l, a_l = simulate(volts, rate, linear=True)
    correction = linear_voltage_for_motion(x_nl - x_l, u_nl - u_l, a_nl - a_l, rate)
    return signal + _high_pass(correction, rate, 10.0) / VOLTS_FULL_SCALE
