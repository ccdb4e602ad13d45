/*
 * One display mode and one scale travel from a root component down through its descendants. Each
 * panel or picture on the way is compared with the wanted values first, and only one that differs
 * is changed and repainted. Panels and pictures have separate helpers: a panel's fields are
 * written here and the panel is then notified, while a picture is changed through its setters
 * alone.
 */
#include "modules/KX_core/editor/DisplayScale.h"

#include "modules/KX_core/gui/MorvaneSection.h"

namespace kx
{
namespace
{
// Scale first while the widget still draws full size (no resampling), then the
// mode: a change of both resamples once.
template <typename Widget>
bool applyToPicture (Widget& widget, bool hiDpi, double scale, double currentScale)
{
    // Both differences are read before a setter runs, since the setters change what is compared.
    const bool scaleChanged = currentScale != scale;
    const bool modeChanged = widget.hiDpi != hiDpi;
    if (modeChanged)
    {
        if (hiDpi)
        {
            widget.setHiDpi (true);
            if (scaleChanged)
                widget.setScale (scale);
        }
        else
        {
            if (scaleChanged)
                widget.setScale (scale);
            widget.setHiDpi (false);
        }
    }
    else if (scaleChanged)
    {
        widget.setScale (scale);
    }
    return modeChanged || scaleChanged;
}

void applyToSection (MorvaneSection& section, bool hiDpi, double scale)
{
    bool changed = false;
    if (section.hiDpi != hiDpi)
    {
        // Written first, so that setHiDpi and hiDpiChanged already find the new mode in the field.
        section.hiDpi = hiDpi;
        section.setHiDpi (hiDpi);
        section.hiDpiChanged();
        changed = true;
    }
    if (section.scale != scale)
    {
        section.scale = scale;
        section.setScale (true, scale);
        section.scaleChanged();
        changed = true;
    }
    if (changed)
        section.repaint();
}
} // namespace

void applyDisplayScale (juce::Component& root, bool hiDpi, double scale)
{
    if (auto* section = dynamic_cast<MorvaneSection*> (&root))
    {
        applyToSection (*section, hiDpi, scale);
        if (section->handlesChildScale())
            return; // it hands the mode and scale on to its children, each at its own scale
    }

    if (auto* picture = dynamic_cast<KXImageAssetComponent*> (&root))
        if (applyToPicture (*picture, hiDpi, scale, picture->scale.load()))
            root.repaint();

    if (auto* knob = dynamic_cast<KXImageSharedAssetComponent*> (&root))
        if (applyToPicture (*knob, hiDpi, scale, knob->scale))
            root.repaint();

    // Pictures and plain containers get here too, so widgets nested inside them receive the same
    // values.
    for (auto* child : root.getChildren())
        applyDisplayScale (*child, hiDpi, scale);
}
} // namespace kx
