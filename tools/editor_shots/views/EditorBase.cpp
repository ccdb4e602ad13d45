// The bare editor base: header tools, preset bar, tooltip bar, the menu, and the
// veil under an open popup. No screens yet: the product editor adds them.

#include "BareEditor.h"

using editorshots::BareEditor;
using editorshots::makeEditor;

EDITOR_SHOT (editor_base, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) { kx::showTooltip (&e.tooltipBar, TooltipId::recordButton); });
}

EDITOR_SHOT (editor_base_menu, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        e.openMenu();
        e.burgerMenu.preferencesEntry.setState (juce::Button::buttonOver);
    });
}

EDITOR_SHOT (editor_base_preferences, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) { e.openPreferencesWindow(); });
}

EDITOR_SHOT (editor_base_about, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) { e.openAboutWindow(); });
}
