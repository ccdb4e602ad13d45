#pragma once

// The editor's display scale, handed to every picture below a component.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{
/** Walks the component tree under `root` (root included) and gives every panel
    (MorvaneSection) and every picture widget the display mode: hiDpi draws the
    full-size pictures into their rectangles; otherwise pictures are resampled once
    to `scale` (editor width / design width). A widget whose mode and scale are
    already these is left alone; a change resamples each picture once. Below a
    panel that handles its children's scale itself (MorvaneSection::handlesChildScale)
    nothing is touched. */
void applyDisplayScale (juce::Component& root, bool hiDpi, double scale);
} // namespace kx
