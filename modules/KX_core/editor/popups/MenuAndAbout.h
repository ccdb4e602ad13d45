#pragma once

// The header's drop-down menu and the about window. The editor base owns both,
// installs every entry's click and places the menu (right-aligned below the
// header) and the about window (centred).

#include "modules/KX_core/gui/Popups.h"

#include <functional>
#include <vector>

/** One menu entry. */
class KXMenuTextButton : public FloatPrecisionTextButton
{
public:
    explicit KXMenuTextButton (const juce::String& text);

    void resized() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
    float cornerSize = 1.0f;
    float iconX = 1.0f;
    bool showNotificationDot = false;
    bool showIcon = false;
    juce::Image icon;
    bool roundTopCorners = false;
    bool roundBottomCorners = false;
    juce::Path shape;
    juce::String buttonText;
};

class KXBurgerDropDownMenu : public FloatPrecisionComponent
{
public:
    KXBurgerDropDownMenu (bool isStandalone, bool hasGateWindow);

    /** The offered entries in display order. */
    std::vector<KXMenuTextButton*> getVisibleEntries();

    void resized() override;
    void paint (juce::Graphics&) override;

    KXMenuTextButton inOutEntry { "Input / Output" };
    KXMenuTextButton preferencesEntry { "Preferences" };
    KXMenuTextButton gateEntry { "Gate" };
    KXMenuTextButton productsEntry { "See Our Products" };
    KXMenuTextButton manualEntry { "User Manual" };
    KXMenuTextButton aboutEntry { "About" };
    bool showInOutEntry;
    bool showGateEntry;
    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
    std::shared_ptr<KXComponentNames> names;
    float margin = 1.0f;
    float cornerSize = 1.0f;
    /** The size the editor gave the menu when it last placed it. */
    float menuWidth = 0.0f, menuHeight = 0.0f;
};

class KXAboutWindow : public KXPopupWindow
{
public:
    KXAboutWindow();

    void initialiseComponents() override;
    void layoutComponents() override;

    /** Set by the editor base: the about window of the standalone application. */
    bool standalone = false;

    QuorelCentredLabel title { "titleLabel", "QRT\nMor_Vane 100" };
    QuorelCentredLabel versionLine { "versionLabel", "1.0.1067" };
    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
};
