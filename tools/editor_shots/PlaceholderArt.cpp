/*
 * Draws simple knobs, panels, foot switches and icons in code and offers them as PNG data under
 * resource names. Each drawing helper returns an image, png() encodes it, and
 * registerPlaceholderArt collects the results in one in-memory provider that it then registers.
 * The helpers share no state and scale their shapes from the size they are given, so a picture's
 * size is set in the registration list alone.
 */
#include "PlaceholderArt.h"

#include <modules/KX_core/resources/KXResources.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace editorshots
{
namespace
{
// Copies the encoded bytes into a vector, because the stream's memory is gone when this function
// returns.
std::vector<unsigned char> png (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    const auto* bytes = static_cast<const unsigned char*> (out.getData());
    return { bytes, bytes + out.getDataSize() };
}

/** A dark knob with a cream pointer, `frames` frames stacked vertically, -135 to +135 degrees. */
juce::Image knobFilmstrip (int size, int frames)
{
    // The image starts out transparent, so the corners around each knob stay see-through. With 122
    // pixels and 127 frames the strip is 15494 pixels high.
    juce::Image strip (juce::Image::ARGB, size, size * frames, true);
    juce::Graphics g (strip);
    const float s = (float) size;
    for (int i = 0; i < frames; ++i)
    {
        const float top = (float) (i * size);
        const auto centre = juce::Point<float> (s / 2.0f, top + s / 2.0f);
        // A radial gradient centred up and to the left of the knob, which makes it look lit from
        // there.
        g.setGradientFill (juce::ColourGradient (juce::Colour (70, 70, 72), centre.x - s * 0.3f, centre.y - s * 0.3f,
                                                 juce::Colour (12, 12, 14), centre.x + s * 0.3f, centre.y + s * 0.3f, true));
        g.fillEllipse (s * 0.1f, top + s * 0.1f, s * 0.8f, s * 0.8f);
        g.setColour (juce::Colour (30, 30, 32));
        g.drawEllipse (s * 0.1f, top + s * 0.1f, s * 0.8f, s * 0.8f, s * 0.02f);

        // The limits are 135 degrees in radians. Of 127 frames, frame 63 gives 63 / 126 = 0.5 and
        // so angle 0, the pointer straight up.
        const float angle = juce::jmap ((float) i / (float) (frames - 1), -2.356f, 2.356f);
        // The cosine is negated because y grows downwards, so angle 0 points up and larger angles
        // turn clockwise. The first frame, at -135 degrees, points to the lower left.
        const auto tip = centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (s * 0.36f);
        const auto base = centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (s * 0.12f);
        g.setColour (juce::Colour (235, 225, 200));
        g.drawLine ({ base, tip }, s * 0.045f);
    }
    return strip;
}

// A vertical gradient in a rounded box. The default outline colour is transparent, which means no
// outline is drawn.
juce::Image rounded (int w, int h, juce::Colour top, juce::Colour bottom, float radius, juce::Colour outline = {})
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, radius);
    if (! outline.isTransparent())
    {
        g.setColour (outline);
        // The line is 2 pixels wide and centred on its path, so the path is inset by 1 to keep the
        // whole stroke inside the image.
        g.drawRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, radius, 2.0f);
    }
    return image;
}

juce::Image footSwitch (int size, bool on)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const float s = (float) size;
    g.setGradientFill (juce::ColourGradient (juce::Colour (210, 210, 215), s * 0.3f, s * 0.3f, juce::Colour (90, 90, 95),
                                             s * 0.8f, s * 0.8f, true));
    g.fillEllipse (s * 0.05f, s * 0.05f, s * 0.9f, s * 0.9f);
    g.setColour (on ? juce::Colour (230, 60, 50) : juce::Colour (60, 20, 20));
    // The lamp is centred: 0.38 plus half of 0.24 is 0.5. Its colour is the one thing that differs
    // between on and off.
    g.fillEllipse (s * 0.38f, s * 0.38f, s * 0.24f, s * 0.24f);
    return image;
}

juce::Image logo (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (200, 200, 200));
    g.setFont (juce::Font ((float) h * 0.5f, juce::Font::bold));
    g.drawText ("K", 0, 0, w, h, juce::Justification::centred);
    g.drawEllipse ((float) w * 0.1f, (float) h * 0.1f, (float) w * 0.8f, (float) h * 0.8f, (float) w * 0.04f);
    return image;
}

juce::Image closeCircle (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const float s = (float) size;
    g.setColour (juce::Colour (80, 80, 84));
    g.fillEllipse (0.0f, 0.0f, s, s);
    g.setColour (juce::Colours::white);
    // The two strokes mirror each other about the centre, since 0.32 and 0.68 add up to 1.
    g.drawLine (s * 0.32f, s * 0.32f, s * 0.68f, s * 0.68f, s * 0.07f);
    g.drawLine (s * 0.32f, s * 0.68f, s * 0.68f, s * 0.32f, s * 0.07f);
    return image;
}
} // namespace

void registerPlaceholderArt()
{
    // The provider is filled completely before it is registered at the end. The first argument of
    // each add is the name the picture is stored under, so it has to match the name a view asks
    // for.
    auto provider = std::make_shared<kx::MemoryResourceProvider>();
    // An odd number of frames puts one frame exactly at the centre position.
    provider->add ("pedal_knob_png", png (knobFilmstrip (122, 127)));
    provider->add ("stereo_pan_knob_png", png (knobFilmstrip (81, 127)));
    provider->add ("handle_slider_png", png (rounded (54, 54, juce::Colour (150, 150, 155), juce::Colour (60, 60, 64), 6.0f)));
    provider->add ("handle_slider_select_png", png (rounded (54, 54, juce::Colour (215, 215, 220), juce::Colour (110, 110, 115), 6.0f)));
    provider->add ("slider_background_png", png (rounded (345, 26, juce::Colour (20, 20, 22), juce::Colour (34, 34, 36), 6.0f, juce::Colour (60, 60, 60))));
    provider->add ("popup_background_png", png (rounded (370, 207, juce::Colour (36, 36, 38), juce::Colour (24, 24, 26), 0.0f)));
    provider->add ("mic_dropdown_bg_png", png (rounded (372, 55, juce::Colour (48, 48, 50), juce::Colour (28, 28, 30), 8.0f, juce::Colour (90, 90, 90))));
    provider->add ("pedal_button_on_png", png (footSwitch (83, true)));
    provider->add ("pedal_button_off_png", png (footSwitch (83, false)));
    provider->add ("Settings_Logo_png", png (logo (200, 218)));
    provider->add ("MainMenu_Icon_png", png (rounded (64, 64, juce::Colour (200, 200, 200), juce::Colour (160, 160, 160), 8.0f)));
    provider->add ("info_png", png (closeCircle (32)));
    provider->add ("Delete_button_51x51_png", png (closeCircle (51)));
    kx::addResourceProvider (provider, kx::ResourcePriority::placeholder);
}
} // namespace editorshots
