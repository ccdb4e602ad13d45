/*
 * Turns the window's current bounds and two height ratios into a heading's position and text size,
 * so a resized window needs it called again for its label.
 */
#include "modules/KX_core/editor/popups/PopupHeading.h"

namespace kx
{
void placePopupHeading (QuorelLabel& label, const KXPopupWindow& window, float centreYRatio, float heightRatio)
{
    const auto r = window.localFloatBounds;
    label.setColour (juce::Label::textColourId, window.popupColours->lightGrey);
    label.setCentredBoundsAndFontHeight (window.popupFonts->medium, r.getCentreX(), r.getY() + centreYRatio * r.getHeight(),
                                         0.8f * r.getWidth(), heightRatio * r.getHeight());
}
} // namespace kx
