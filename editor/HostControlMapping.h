#pragma once

// Which parameter a host-controllable widget drives, found from the widget's
// component name (its entry of controlNameTable; the cabinet controls carry the
// prefix "L_" or "R_" of their cabinet).

#include <juce_core/juce_core.h>

namespace kx
{
/** The parameter index (the processor's parameter order, 0 to 88) of the widget
    named `componentName`, or -1 for a name that is no host control. Names compare
    exactly, case included; the cabinet names count only with their prefix. */
int getControlParameterIndex (const juce::String& componentName);
} // namespace kx
