#pragma once

// The product's parameter set: 89 parameters (58 float, 21 bool, 10 choice),
// each holding a plain value in its own units, built from the table of
// MorvaneParameterIDs.h.  The processor hands the layout to its
// juce::AudioProcessorValueTreeState ("PARAMETERS"); the order of the layout
// is the processor's parameter index order.

#include "processor/parameters/MorvaneParameterIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace MorvaneParameters
{
inline constexpr int numParameters = MorvaneParameterIDs::numParameters;

// Builds a fresh, independent set of parameter objects on every call.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace MorvaneParameters
