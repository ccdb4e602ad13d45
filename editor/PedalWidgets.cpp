#include "editor/PedalWidgets.h"

PedalKnob::PedalKnob (const juce::String& name) : PngKnob (name, 127, 122, 122) {}

//==============================================================================
PedalButton::PedalButton (const juce::String& name) : PngToggleButton (name, "pedal_button_on", "pedal_button_off") {}

void PedalButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The switch shows the foot on it, not its state: pressed while held, and for
    // one frame after a press too short to be painted while down.
    const bool pressed = wasPressed || down;
    const auto& full = pressed ? onImage : offImage;
    const auto& copy = pressed ? resampledOnImage : resampledOffImage;
    const bool fromCopy = drawsCopy (full, copy);
    const auto& picture = fromCopy ? copy : full;
    if (picture.isValid())
    {
        if (fromCopy)
            g.drawImageAt (picture, 0, 0);
        else
            g.drawImage (picture, localFloatBounds, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    }

    // Once the latched frame is shown, one more paint brings the released picture
    // back (a held switch repaints when it is let go).
    if (wasPressed && picture.isValid())
    {
        wasPressed = false;
        repaint();
    }
    paintOverlay (g, highlighted, down);
}
