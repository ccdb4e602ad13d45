#pragma once

// How high a legend's capitals are drawn, measured on the ink of its pixels.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace edtest
{
/** Where a legend's capitals are drawn, in the pixels of the area measured. */
struct Capitals
{
    float top = 0.0f, bottom = 0.0f;
    int inkedRowsBelow = 0; ///< rows of ink below the capitals: the tails of letters
    float height() const { return bottom - top; }
};

/** The capitals of a line of text in a width x height area, from how much each
    pixel is covered by ink (0..1). The letters' body is the rows in which many
    columns carry ink (a Q's tail, below the baseline, inks a column or two). A thin
    stem never covers a whole pixel, so a row counts as covered as far as its
    strongest pixel comes up to that of a typical body row; the capitals reach from
    the body's top, less what the ink covers of the row above it, to the covered
    part of its last row. */
inline Capitals capitalsOfInk (int w, int h, const std::function<float (int x, int y)>& coverage)
{
    std::vector<float> strongest ((size_t) h, 0.0f);
    std::vector<int> inkedColumns ((size_t) h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float c = coverage (x, y);
            strongest[(size_t) y] = juce::jmax (strongest[(size_t) y], c);
            inkedColumns[(size_t) y] += c >= 0.25f ? 1 : 0;
        }

    const auto median = [] (std::vector<float> values) {
        std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    std::vector<float> inked;
    for (const int n : inkedColumns)
        if (n > 0)
            inked.push_back ((float) n);
    if (inked.empty())
        return {};
    const float bodyColumns = juce::jmax (1.0f, 0.3f * median (inked));

    int first = -1, last = -1;
    std::vector<float> bodyStrength;
    for (int y = 0; y < h; ++y)
        if ((float) inkedColumns[(size_t) y] >= bodyColumns)
        {
            first = first < 0 ? y : first;
            last = y;
            bodyStrength.push_back (strongest[(size_t) y]);
        }
    const float stem = median (bodyStrength);
    const auto covered = [&] (int y) { return y < 0 || y >= h ? 0.0f : juce::jmin (1.0f, strongest[(size_t) y] / stem); };

    Capitals capitals;
    capitals.top = (float) first + (1.0f - covered (first)) - covered (first - 1);
    capitals.bottom = (float) last + covered (last);
    for (int y = last + 1; y < h; ++y)
        capitals.inkedRowsBelow += inkedColumns[(size_t) y] > 0 ? 1 : 0;
    return capitals;
}
} // namespace edtest
