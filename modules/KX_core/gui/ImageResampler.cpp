/*
 * Scales a picture in two passes, first across each source row and then down the columns, with
 * four floats per pixel whatever the source format. resampleImage builds one table of windows and
 * weights for the columns and one for the rows. For each destination row it then decodes and
 * filters the source rows in the window, adds them up by weight and encodes the sum. Byte values
 * go through lookup tables in both directions, so the power functions run only while tables are
 * built. The tables for gamma 1 and the unpremultiply table are shared between calls; other work
 * data belongs to one call.
 */
#include "ImageResampler.h"

#include "PictureWork.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace
{
constexpr int maximumSide = 40000;
constexpr int encodeSteps = 65536; // fine enough that 8-bit sRGB survives a round trip exactly

double srgbToLinear (double v) { return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4); }
double linearToSrgb (double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow (v, 1.0 / 2.4) - 0.055; }

// Byte 128 with gamma 1: 128 / 255 = 0.502 becomes about 0.216 in linear light. encode turns that
// into index 14146, whose entry is 128 again.
struct TransferTables
{
    explicit TransferTables (float gamma)
        : toLinear (256), fromLinear (encodeSteps)
    {
        for (int i = 0; i < 256; ++i)
            toLinear[(size_t) i] = (float) std::pow (srgbToLinear (i / 255.0), (double) gamma);
        for (int j = 0; j < encodeSteps; ++j)
        {
            // Runs the steps of toLinear backwards: the gamma is undone first, then the sRGB
            // curve. Dividing by gamma needs it above 0, which resampleImage checks.
            const double v = linearToSrgb (std::pow (j / (double) (encodeSteps - 1), 1.0 / (double) gamma));
            fromLinear[(size_t) j] = (juce::uint8) juce::jlimit (0, 255, (int) (255.0 * v + 0.5));
        }
    }

    juce::uint8 encode (float linear) const
    {
        // Lanczos weights can be negative, so a filtered value may fall below 0 or rise above 1.
        // Clamping the index sends -0.1 to the first entry and 1.1 (index about 72089) to the
        // last.
        const int index = (int) (linear * (float) (encodeSteps - 1) + 0.5f);
        return fromLinear[(size_t) juce::jlimit (0, encodeSteps - 1, index)];
    }

    std::vector<float> toLinear;
    std::vector<juce::uint8> fromLinear;
};

/** unpremultiplied[a][c] = min (255, c * 255 / a): stored colours back to straight ones. */
const std::vector<juce::uint8>& unpremultiplyTable()
{
    static const std::vector<juce::uint8> table = [] {
        std::vector<juce::uint8> t (256 * 256, 0);
        // Starts at 1 to avoid a division by zero; row 0 stays all zero. Example: a = 128, c = 64
        // gives 64 * 255 / 128 = 127. A colour above its alpha is capped at 255.
        for (int a = 1; a < 256; ++a)
            for (int c = 0; c < 256; ++c)
                t[(size_t) (a * 256 + c)] = (juce::uint8) std::min (255, c * 255 / a);
        return t;
    }();
    return table;
}

// The reference points either to the static tables or into ownTables, so the caller must keep
// ownTables alive while using it. A gamma other than 1 builds both tables anew on each call.
const TransferTables& tablesFor (float gamma, std::unique_ptr<TransferTables>& ownTables)
{
    static const TransferTables standard (1.0f); // every caller's gamma: built once
    if (gamma == 1.0f)
        return standard;
    ownTables = std::make_unique<TransferTables> (gamma);
    return *ownTables;
}

// sinc (x) * sinc (x / 3), cut off at 3. It is 1 at 0, 0 at the other whole numbers and negative
// in between in places: x = 1.5 gives about -0.135, which is what sharpens edges.
double lanczos3 (double x)
{
    x = std::abs (x);
    // The formula would be 0 / 0 here; its limit is 1.
    if (x < 1.0e-9)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    const double px = juce::MathConstants<double>::pi * x;
    return 3.0 * std::sin (px) * std::sin (px / 3.0) / (px * px);
}

/** For each destination position, a window [first, first + count) of source
    positions and its weights (summing to 1). Positions past an edge count as the
    edge pixel. */
struct Contributors
{
    std::vector<int> first, count;
    std::vector<float> weights; // count[i] weights from offset[i]
    std::vector<size_t> offset;
    int maxCount = 0;

    Contributors (int sourceSize, int destSize)
    {
        const double scale = (double) destSize / (double) sourceSize;
        // Shrinking stretches the filter over more source pixels; enlarging leaves it at its own
        // width of 3 pixels to each side.
        const double filterScale = std::max (1.0, 1.0 / scale);
        const double support = 3.0 * filterScale;
        std::vector<double> w;

        for (int d = 0; d < destSize; ++d)
        {
            // Pixel centres lie at half positions, hence the two 0.5 shifts. Shrinking 4 to 2, d =
            // 0: scale 0.5, centre 0.5, support 6, so lo = -5 and hi = 6, and the window is
            // clamped to pixels 0 to 3.
            const double centre = (d + 0.5) / scale - 0.5;
            const int lo = (int) std::floor (centre - support) + 1;
            const int hi = (int) std::floor (centre + support);
            const int windowFirst = juce::jlimit (0, sourceSize - 1, lo);
            const int windowLast = juce::jlimit (0, sourceSize - 1, hi);
            w.assign ((size_t) (windowLast - windowFirst + 1), 0.0);

            double sum = 0.0;
            for (int s = lo; s <= hi; ++s)
            {
                const double k = lanczos3 ((s - centre) / filterScale);
                // Positions outside the picture add their weight to the edge pixel. In the 4 to 2
                // example, s = -5 to 0 all land on pixel 0 and s = 3 to 6 on pixel 3.
                w[(size_t) (juce::jlimit (windowFirst, windowLast, s) - windowFirst)] += k;
                sum += k;
            }

            first.push_back (windowFirst);
            count.push_back ((int) w.size());
            offset.push_back (weights.size());
            // Dividing by the sum keeps an even area at its own brightness, whatever the raw
            // weights add up to.
            for (double k : w)
                weights.push_back ((float) (sum != 0.0 ? k / sum : 0.0));
            maxCount = std::max (maxCount, (int) w.size());
        }
    }
};

enum class Layout { argb, rgb, single };

/** One source row as premultiplied linear-light RGBA floats. */
void decodeRow (const juce::uint8* src, int pixelStride, int width, Layout layout,
                const TransferTables& t, float* out)
{
    for (int x = 0; x < width; ++x, src += pixelStride, out += 4)
    {
        if (layout == Layout::single)
        {
            // A single-channel picture travels in the alpha slot with its colours at 0, so the
            // filter passes need no case of their own for it.
            out[0] = out[1] = out[2] = 0.0f;
            out[3] = src[0] * (1.0f / 255.0f);
            continue;
        }

        const int r = src[juce::PixelARGB::indexR], g = src[juce::PixelARGB::indexG], b = src[juce::PixelARGB::indexB];
        if (layout == Layout::rgb)
        {
            out[0] = t.toLinear[(size_t) src[juce::PixelRGB::indexR]];
            out[1] = t.toLinear[(size_t) src[juce::PixelRGB::indexG]];
            out[2] = t.toLinear[(size_t) src[juce::PixelRGB::indexB]];
            out[3] = 1.0f;
            continue;
        }

        const int a = src[juce::PixelARGB::indexA];
        if (a == 255)
        {
            out[0] = t.toLinear[(size_t) r];
            out[1] = t.toLinear[(size_t) g];
            out[2] = t.toLinear[(size_t) b];
            out[3] = 1.0f;
        }
        else if (a == 0)
        {
            out[0] = out[1] = out[2] = out[3] = 0.0f;
        }
        else
        {
            // Stored premultiplied: undo it in bytes, go to linear light, premultiply there.
            const float alpha = a * (1.0f / 255.0f);
            const auto* straight = unpremultiplyTable().data() + a * 256;
            out[0] = t.toLinear[straight[r]] * alpha;
            out[1] = t.toLinear[straight[g]] * alpha;
            out[2] = t.toLinear[straight[b]] * alpha;
            out[3] = alpha;
        }
    }
}

void encodeRow (const float* in, int width, Layout layout, const TransferTables& t,
                juce::uint8* dst, int pixelStride)
{
    for (int x = 0; x < width; ++x, in += 4, dst += pixelStride)
    {
        if (layout == Layout::single)
        {
            dst[0] = (juce::uint8) juce::jlimit (0, 255, (int) (in[3] * 255.0f + 0.5f));
            continue;
        }
        if (layout == Layout::rgb)
        {
            dst[juce::PixelRGB::indexR] = t.encode (in[0]);
            dst[juce::PixelRGB::indexG] = t.encode (in[1]);
            dst[juce::PixelRGB::indexB] = t.encode (in[2]);
            continue;
        }

        // The rounded alpha decides: below half a step the pixel becomes fully clear. Past this
        // test in[3] is at least about 0.5 / 255, so the division below cannot meet zero.
        const int a = juce::jlimit (0, 255, (int) (in[3] * 255.0f + 0.5f));
        if (a == 0)
        {
            dst[0] = dst[1] = dst[2] = dst[3] = 0;
            continue;
        }
        const float inverse = 1.0f / in[3];
        const int r = t.encode (in[0] * inverse), g = t.encode (in[1] * inverse), b = t.encode (in[2] * inverse);
        dst[juce::PixelARGB::indexA] = (juce::uint8) a;
        // Premultiplies in bytes with rounding: r = 200, a = 128 gives (25600 + 127) / 255 = 100.
        // Even r = 255 gives exactly a, so no stored colour exceeds its alpha.
        dst[juce::PixelARGB::indexR] = (juce::uint8) ((r * a + 127) / 255);
        dst[juce::PixelARGB::indexG] = (juce::uint8) ((g * a + 127) / 255);
        dst[juce::PixelARGB::indexB] = (juce::uint8) ((b * a + 127) / 255);
    }
}

/** out[x] = sum of weights x in[window], four channels at a time. */
void filterRowHorizontally (const float* in, const Contributors& c, int destWidth, float* out)
{
    for (int x = 0; x < destWidth; ++x, out += 4)
    {
        const float* w = c.weights.data() + c.offset[(size_t) x];
        const float* p = in + 4 * c.first[(size_t) x];
        const int n = c.count[(size_t) x];
#if defined(__SSE2__)
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < n; ++k)
            sum = _mm_add_ps (sum, _mm_mul_ps (_mm_set1_ps (w[k]), _mm_loadu_ps (p + 4 * k)));
        _mm_storeu_ps (out, sum);
#else
        float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int k = 0; k < n; ++k, p += 4)
        {
            s0 += w[k] * p[0]; s1 += w[k] * p[1]; s2 += w[k] * p[2]; s3 += w[k] * p[3];
        }
        out[0] = s0; out[1] = s1; out[2] = s2; out[3] = s3;
#endif
    }
}

void accumulate (float* out, const float* in, float weight, int floats)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 w = _mm_set1_ps (weight);
    for (; i + 4 <= floats; i += 4)
        _mm_storeu_ps (out + i, _mm_add_ps (_mm_loadu_ps (out + i), _mm_mul_ps (w, _mm_loadu_ps (in + i))));
#endif
    // Takes what the four-wide loop left over, or the whole row in a build without SSE2.
    for (; i < floats; ++i)
        out[i] += weight * in[i];
}
} // namespace

juce::Image resampleImage (const juce::Image& source, int newWidth, int newHeight, const char* filterName, float gamma)
{
    // isValid comes first, before the size is read. Writing the gamma test as a negated "greater
    // than" also rejects NaN.
    if (! source.isValid() || newWidth < 1 || newHeight < 1 || filterName == nullptr
        || std::strcmp (filterName, "lanczos3") != 0 || ! (gamma > 0.0f))
        return {};

    const int srcW = source.getWidth(), srcH = source.getHeight();
    if (std::max (srcW, srcH) > maximumSide || std::max (newWidth, newHeight) > maximumSide)
    {
        std::cout << "Image is too large !" << std::endl;
        return {};
    }

    kx::countResample();
    const auto layout = source.getFormat() == juce::Image::ARGB ? Layout::argb
                      : source.getFormat() == juce::Image::RGB  ? Layout::rgb
                                                                 : Layout::single;
    std::unique_ptr<TransferTables> ownTables;
    const auto& tables = tablesFor (gamma, ownTables);

    const Contributors columns (srcW, newWidth);
    const Contributors rows (srcH, newHeight);

    // Not cleared on creation, since the loop below writes each row.
    juce::Image result (source.getFormat(), newWidth, newHeight, false, juce::SoftwareImageType());
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    // Rows filtered horizontally are kept in a ring, each source row filtered once,
    // as the destination rows move down the picture.
    const int ringSize = rows.maxCount + 1;
    const size_t rowFloats = (size_t) newWidth * 4;
    std::vector<float> ring (rowFloats * (size_t) ringSize);
    // Source row held by each slot; -1 matches no row, so a slot's first use always filters.
    std::vector<int> ringRow ((size_t) ringSize, -1);
    std::vector<float> decoded ((size_t) srcW * 4);
    std::vector<float> destRow (rowFloats);

    auto filteredRow = [&] (int y) -> const float* {
        // With 7 slots, row 9 takes slot 2 from row 2. The windows only move down, and the ring is
        // longer than the longest one, so a row is replaced only after its last use.
        const int slot = y % ringSize;
        float* row = ring.data() + rowFloats * (size_t) slot;
        if (ringRow[(size_t) slot] != y)
        {
            decodeRow (in.getLinePointer (y), in.pixelStride, srcW, layout, tables, decoded.data());
            filterRowHorizontally (decoded.data(), columns, newWidth, row);
            ringRow[(size_t) slot] = y;
        }
        return row;
    };

    for (int y = 0; y < newHeight; ++y)
    {
        // accumulate adds to what is there, so the sum has to start from zero for each row.
        std::fill (destRow.begin(), destRow.end(), 0.0f);
        const float* w = rows.weights.data() + rows.offset[(size_t) y];
        for (int k = 0; k < rows.count[(size_t) y]; ++k)
            accumulate (destRow.data(), filteredRow (rows.first[(size_t) y] + k), w[k], (int) rowFloats);
        encodeRow (destRow.data(), newWidth, layout, tables, out.getLinePointer (y), out.pixelStride);
    }

    return result;
}
