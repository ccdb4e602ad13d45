/*
 * Holds resampleImage() against a slow, independent resampler and against properties that can be
 * checked directly. The reference turns sRGB bytes into linear light, sums them with Lanczos-3
 * weights around the source position of an output pixel, divides by the weight sum and converts
 * back. maxDifference() reduces a comparison to the worst channel error in byte steps. The other
 * tests cover unchanged sizes, flat colours, edge position and ringing, transparency, pixel
 * formats and refused input.
 */
#include "GuiTestSupport.h"

#include <modules/KX_core/gui/ImageResampler.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Decodes an sRGB byte to linear light from 0 to 1, with a straight line near black and a power
// curve above it. The scale is far from even: byte 128 is about 0.216, and half the light is near
// byte 188.
double toLinear (int byte)
{
    const double v = byte / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}

int toByte (double linear)
{
    // The negative lobes of the kernel can push a sum below 0 or above 1 next to a hard edge, so
    // it is clamped before encoding. Adding 0.5 below rounds to the nearest byte.
    linear = juce::jlimit (0.0, 1.0, linear);
    const double v = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow (linear, 1.0 / 2.4) - 0.055;
    return juce::jlimit (0, 255, (int) (255.0 * v + 0.5));
}

double lanczos3 (double x)
{
    x = std::abs (x);
    // The formula would be 0/0 at the centre, where the kernel's value is 1. It is 0 at distances
    // 1 and 2, and cut off from 3 on.
    if (x < 1e-12)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    const double px = juce::MathConstants<double>::pi * x;
    return 3.0 * std::sin (px) * std::sin (px / 3.0) / (px * px);
}

/** Straightforward 2-D Lanczos-3 in linear light, double precision, clamped edges:
    the reference the scaler is held against (opaque pictures). */
juce::Image referenceResample (const juce::Image& src, int w, int h)
{
    juce::Image out (juce::Image::RGB, w, h, false);
    const double sx = (double) w / src.getWidth(), sy = (double) h / src.getHeight();
    // Shrinking widens the kernel so that it covers the source pixels that merge: at half size the
    // factor is 2 and the reach 6 pixels each way. Enlarging keeps the factor at 1.
    const double fx = std::max (1.0, 1.0 / sx), fy = std::max (1.0, 1.0 / sy);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Maps pixel centres, not corners. At half size, output pixel 0 lands on 0.5, midway
            // between source pixels 0 and 1; the window then runs from -5 to 6.
            const double cx = (x + 0.5) / sx - 0.5, cy = (y + 0.5) / sy - 0.5;
            double sum[3] = {}, weight = 0.0;
            for (int j = (int) std::floor (cy - 3 * fy) + 1; j <= (int) std::floor (cy + 3 * fy); ++j)
                for (int i = (int) std::floor (cx - 3 * fx) + 1; i <= (int) std::floor (cx + 3 * fx); ++i)
                {
                    const double k = lanczos3 ((i - cx) / fx) * lanczos3 ((j - cy) / fy);
                    // Positions outside the picture repeat its edge pixel.
                    const auto p = src.getPixelAt (juce::jlimit (0, src.getWidth() - 1, i), juce::jlimit (0, src.getHeight() - 1, j));
                    sum[0] += k * toLinear (p.getRed());
                    sum[1] += k * toLinear (p.getGreen());
                    sum[2] += k * toLinear (p.getBlue());
                    weight += k;
                }
            // Sampled weights do not add up to exactly 1, so dividing by their sum is what keeps a
            // flat area at its own colour.
            out.setPixelAt (x, y, juce::Colour ((juce::uint8) toByte (sum[0] / weight), (juce::uint8) toByte (sum[1] / weight),
                                                (juce::uint8) toByte (sum[2] / weight)));
        }
    return out;
}

/** Flat fields, a hard vertical edge, fine stripes and a gradient. */
juce::Image testCard (int w, int h)
{
    juce::Image card (juce::Image::ARGB, w, h, true);
    juce::Graphics g (card);
    g.fillAll (juce::Colour (40, 90, 160));
    g.setColour (juce::Colour (230, 220, 40));
    g.fillRect (w / 2, 0, w - w / 2, h / 2);
    // Stripes one pixel wide with gaps of one pixel are the finest detail the grid holds, so a
    // shrink has to blend them.
    for (int x = 0; x < w / 2; x += 2)
        g.fillRect (x, h / 2, 1, h / 4);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black, 0.0f, 0.0f, juce::Colours::white, (float) w, 0.0f, false));
    g.fillRect (0, 3 * h / 4, w, h - 3 * h / 4);
    return card;
}

// Compares colour and ignores alpha, so an ARGB result can be held against the RGB reference. Both
// pictures are expected to have the same size.
int maxDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()) });
        }
    return worst;
}
} // namespace

TEST (Resampler, MatchesTheReferenceOnATestCardWhenShrinkingAndEnlarging)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto card = testCard (96, 64);
    struct Case
    {
        int w, h;
    };
    // An exact half, an uneven shrink with different ratios per axis, an enlargement and the
    // unchanged size.
    for (const auto& c : { Case { 48, 32 }, Case { 37, 23 }, Case { 150, 101 }, Case { 96, 64 } })
    {
        const auto ours = resampleImage (card, c.w, c.h, "lanczos3", 1.0f);
        ASSERT_TRUE (ours.isValid());
        ASSERT_EQ (ours.getWidth(), c.w);
        ASSERT_EQ (ours.getHeight(), c.h);
        EXPECT_LE (maxDifference (ours, referenceResample (card, c.w, c.h)), 1) << c.w << " x " << c.h;
    }
}

TEST (Resampler, SameSizeKeepsEveryOpaquePixelExactly)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::Image noise (juce::Image::ARGB, 40, 30, false);
    // A fixed seed repeats the same noise on every run. Alpha is forced to 255 because
    // premultiplied storage would round the colours of translucent pixels before the resampler saw
    // them.
    std::mt19937 random (7);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            noise.setPixelAt (x, y, juce::Colour ((juce::uint32) random() | 0xff000000u));
    EXPECT_EQ (maxDifference (resampleImage (noise, 40, 30), noise), 0);
}

TEST (Resampler, FlatAreasStayFlatAndEdgesStayInPlace)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto flat = resampleImage (kxtest::filled (juce::Colour (123, 45, 67), 50, 40), 17, 29);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 17; ++x)
            ASSERT_EQ (flat.getPixelAt (x, y).getARGB(), juce::Colour (123, 45, 67).getARGB()) << x << "," << y;

    // Dark left half, light right half, edge at x = 64 of 128: halved, it lies at 32.
    juce::Image step (juce::Image::RGB, 128, 8, false);
    juce::Graphics (step).fillAll (juce::Colour (20, 20, 20));
    juce::Graphics (step).setColour (juce::Colour (220, 220, 220));
    {
        juce::Graphics g (step);
        g.setColour (juce::Colour (220, 220, 220));
        g.fillRect (64, 0, 64, 8);
    }
    const auto half = resampleImage (step, 64, 8);
    // At half size, output pixels 31 and 32 are centred on source positions 62.5 and 64.5, one
    // pixel either side of the edge at 63.5. They must therefore fall on opposite sides of the
    // linear midpoint; a shifted grid would upset that.
    const double midLinear = (toLinear (20) + toLinear (220)) / 2.0;
    EXPECT_LT (toLinear (half.getPixelAt (31, 4).getRed()), midLinear);
    EXPECT_GT (toLinear (half.getPixelAt (32, 4).getRed()), midLinear);

    // Ringing stays within the kernel's reach (3 source pixels each side at this
    // scale, 6 when halving): farther away the halves are exactly flat.
    for (int x = 0; x < 64; ++x)
    {
        const int r = half.getPixelAt (x, 4).getRed();
        // Six source pixels are three output pixels here; with a margin of four, columns 0 to 27
        // and 36 to 63 must be exact.
        if (x < 32 - 4)
        {
            EXPECT_EQ (r, 20) << x;
        }
        if (x >= 32 + 4)
        {
            EXPECT_EQ (r, 220) << x;
        }
        // Near the edge, overshoot may reach a tenth of the step, measured in linear light.
        EXPECT_GE (toLinear (r), toLinear (20) - 0.1 * (toLinear (220) - toLinear (20))) << x;
        EXPECT_LE (toLinear (r), toLinear (220) + 0.1 * (toLinear (220) - toLinear (20))) << x;
    }
}

TEST (Resampler, AlphaEdgesKeepTheirColourAndTransparencyStaysClean)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // The surround is transparent with colour 0. Mixed into the rim without regard to alpha, it
    // would darken the white edge.
    juce::Image disc (juce::Image::ARGB, 120, 120, true);
    {
        juce::Graphics g (disc);
        g.setColour (juce::Colours::white);
        g.fillEllipse (20.0f, 20.0f, 80.0f, 80.0f);
    }

    for (const auto size : { 60, 37, 200 })
    {
        const auto out = resampleImage (disc, size, size);
        ASSERT_EQ (out.getFormat(), juce::Image::ARGB);
        // The raw bytes are read because getPixelAt() hands out unpremultiplied colours, which
        // would hide what is stored.
        const juce::Image::BitmapData data (out, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto* p = data.getPixelPointer (x, y);
                const int a = p[juce::PixelARGB::indexA];
                if (a == 0)
                {
                    ASSERT_EQ (p[0] | p[1] | p[2], 0) << "colour in a transparent pixel at " << x << "," << y;
                    continue;
                }
                // Premultiplied white has colour == alpha; a dark halo would be below it.
                for (int c : { juce::PixelARGB::indexR, juce::PixelARGB::indexG, juce::PixelARGB::indexB })
                    ASSERT_GE (p[c] + 2, a) << "dark fringe at " << x << "," << y << " size " << size;
            }
        // The corner is farther from the disc, and the centre deeper inside it, than the kernel
        // reaches at these three sizes.
        EXPECT_EQ (out.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (out.getPixelAt (size / 2, size / 2).getARGB(), 0xffffffffu);
    }
}

TEST (Resampler, FormatsAndRefusals)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    EXPECT_EQ (resampleImage (kxtest::filled (juce::Colours::red, 10, 10, juce::Image::RGB), 5, 5).getFormat(), juce::Image::RGB);
    juce::Image mask (juce::Image::SingleChannel, 10, 10, true);
    mask.clear ({ 0, 0, 10, 10 }, juce::Colours::white);
    const auto smallMask = resampleImage (mask, 4, 4);
    ASSERT_EQ (smallMask.getFormat(), juce::Image::SingleChannel);
    EXPECT_EQ (smallMask.getPixelAt (2, 2).getAlpha(), 255);

    // An invalid source, a zero width and an unknown filter name each give back an invalid image.
    EXPECT_FALSE (resampleImage ({}, 10, 10).isValid());
    EXPECT_FALSE (resampleImage (mask, 0, 10).isValid());
    EXPECT_FALSE (resampleImage (mask, 10, 10, "bicubic").isValid());

    // Capturing starts after the refusals above, so the comparison covers just the text printed
    // for the oversized picture.
    kxtest::CapturedConsole console;
    EXPECT_FALSE (resampleImage (juce::Image (juce::Image::RGB, 40001, 1, true), 100, 1).isValid());
    EXPECT_EQ (console.text(), "Image is too large !\n");
}
