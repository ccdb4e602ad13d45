#pragma once

// The picture scaler of every picture widget.

#include <juce_graphics/juce_graphics.h>

/** Returns `source` resampled to newWidth x newHeight with the named filter, or a
    null image (invalid source, a size below 1, a side above 40000 pixels, an
    unknown filter). Only "lanczos3" is offered: a separable Lanczos-3 filter with
    clamped edges, widened when shrinking so it never aliases.

    Colours are filtered in linear light (the sRGB curve raised to `gamma`; every
    caller passes 1.0) and premultiplied by alpha, so edges against transparency
    keep their colour instead of a dark halo. Alpha is filtered as it is. The result
    has the source's pixel format. Thread-safe; allocates its work rows. */
juce::Image resampleImage (const juce::Image& source, int newWidth, int newHeight,
                           const char* filterName = "lanczos3", float gamma = 1.0f);
