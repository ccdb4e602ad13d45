#pragma once

// Helpers of the editor's panel tests: the product's parameter set on a bare
// processor, an editor-sized frame that holds one screen where the editor puts
// it, mouse events and pixel probes.

#include <modules/KX_core/gui/MorvaneSection.h>
#include <processor/parameters/MorvaneParameters.h>
#include <tests/support/ParameterTreeProcessor.h>
#include <tests/support/WindowClick.h>

#include <gtest/gtest.h>

#include <memory>

namespace kxtest
{
/** The 89 parameters of the product, with an undo manager. */
struct ProductParameters : ParameterTreeProcessor
{
    ProductParameters() : ParameterTreeProcessor (MorvaneParameters::createParameterLayout()) {}

    float plain (const juce::String& id) const
    {
        auto* p = parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }
};

/** Stands in for the product editor: a screen at 15 % of the height, the whole
    width, 85 % high, on a 2560-wide design canvas with the vertical offset 66.
    Display mode: normal density (pictures resampled to width / 2560). */
class ScreenFrame : public juce::AudioProcessorEditor
{
public:
    ScreenFrame (juce::AudioProcessor& processor, MorvaneSection& s) : juce::AudioProcessorEditor (processor), screen (s)
    {
        screen.editorReference = { 2560, 66 };
        addAndMakeVisible (screen);
    }

    /** Sizes the frame (height = width x 0.7125), hands the screen its scale as the
        editor does, and lays it out. */
    void showAtWidth (int width, bool hiDpi = false)
    {
        const double s = width / 2560.0;
        screen.hiDpi = hiDpi;
        screen.setHiDpi (hiDpi);
        screen.hiDpiChanged();
        screen.scale = s;
        screen.setScale (true, s);
        screen.scaleChanged();
        setSize (width, (int) (width * 0.7125));
    }

    void resized() override
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        screen.setFloatBounds (0.0f, 0.15f * h, w, 0.85f * h);
    }

    MorvaneSection& screen;
};

/** Integer bounds of the float-precision rule for a float rectangle. */
inline juce::Rectangle<int> floatRule (float x, float y, float w, float h)
{
    const auto x0 = (int) std::floor (x), y0 = (int) std::floor (y);
    return { x0, y0, (int) std::ceil (x + w) - x0, (int) std::ceil (y + h) - y0 };
}

/** `c`'s bounds in `ancestor`'s coordinates. */
inline juce::Rectangle<int> boundsIn (const juce::Component& ancestor, const juce::Component& c)
{
    return ancestor.getLocalArea (c.getParentComponent(), c.getBounds());
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, 1, position != down);
}

/** A press and release at one point, with the message loop run after it. */
inline void click (juce::Component& c, juce::Point<float> p,
                   juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    c.mouseDown (mouseAt (c, p, p, mods));
    c.mouseUp (mouseAt (c, p, p, mods));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

inline juce::Colour pixelAt (juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (x, y);
}
} // namespace kxtest
