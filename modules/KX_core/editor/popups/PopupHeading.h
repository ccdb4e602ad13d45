#pragma once

// The heading line that the editor's popups place near their top.

#include "modules/KX_core/gui/Popups.h"

namespace kx
{
/** Places `label` centred across the window's panel, its centre at centreYRatio of
    the window's height and its text heightRatio of it high, in the popup font and
    the popup's light grey. */
void placePopupHeading (QuorelLabel& label, const KXPopupWindow& window, float centreYRatio, float heightRatio);
} // namespace kx
