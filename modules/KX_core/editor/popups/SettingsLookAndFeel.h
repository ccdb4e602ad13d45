#pragma once

// The look of the settings windows (preferences, audio settings): flat, dark,
// grey on black. Push buttons and toggle buttons show their component name as
// their caption; the two CJK language names are drawn in a CJK font in labels and
// popup lists; the input level meter is seven blocks.
//
// Every owner holds its own instance, installs it on its top component and removes
// it first thing in its destructor.

#include "modules/KX_core/gui/FloatPrecision.h"
#include "modules/KX_core/gui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KXSettingsLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KXSettingsLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool enabled,
                      bool highlighted, bool down) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

    /** The CJK font for "日本語" and "中文", or null for any other text. */
    const juce::Font* cjkFontFor (const juce::String& text) const;

    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
};

/** Places a settings-row label: float bounds (x, centreY - height / 2, width,
    height), then the font at `height`. */
void placeSettingsRowLabel (QuorelLabel& label, const juce::Font& font, float x, float centreY, float width, float height);

/** A toggle button of the settings windows: mouse gestures made with Control and
    Command held together (a host's gesture) never reach it. */
class KXSettingsToggleButtonBase : public FloatPrecisionToggleButton
{
public:
    using FloatPrecisionToggleButton::FloatPrecisionToggleButton;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
};
