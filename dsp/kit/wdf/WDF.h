#pragma once

// Our wave digital filter kit: one-ports, adaptors and roots, header-only,
// composed at compile time.  See Elements.h for the wave conventions.
//
//     using namespace kxdsp::wdf;
//     Resistor<double> r { 1.0e3 };
//     Capacitor<double> c { 1.0e-6, 48000.0 };
//     Series<double, Resistor<double>, Capacitor<double>> rc { r, c };
//     PolarityInverter<double, decltype (rc)> inverted { rc };
//     IdealVoltageSource<double, decltype (inverted)> source { inverted };
//     source.setVoltage (x); source.process(); y = c.voltage();   // RC low-pass

#include "dsp/kit/wdf/Adaptors.h"
#include "dsp/kit/wdf/Elements.h"
#include "dsp/kit/wdf/Roots.h"
#include "dsp/kit/wdf/WrightOmega.h"
