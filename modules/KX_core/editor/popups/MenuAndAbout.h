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

/** The maker's web address in the about window; underlined while hovered. */
class KXLinkButton : public FloatPrecisionTextButton
{
public:
    explicit KXLinkButton (const juce::String& text);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::String linkText;
    std::shared_ptr<KXColors> colours;
    std::shared_ptr<KXFonts> fonts;
};

class KXAboutWindow : public KXPopupWindow
{
public:
    static constexpr const char* version = "1.0.1067";
    static constexpr const char* makerAddress = "https://www.kastol-digital.com/";
    static constexpr const char* makerAddressQuery = "?utm_source=App&utm_medium=about&utm_campaign=about&utm_id=QRTMVane100";

    KXAboutWindow();

    void initialiseComponents() override;
    void layoutComponents() override;

    /** Fills the version line and the notices and installs the link's click. */
    void setLabelTexts();

    /** "1.0.1067 (Intel x64), Linux": the processor word is the model name cut
        before its first space, then before its first "(". */
    static juce::String versionText (const juce::String& cpuModel, const juce::String& systemName);

    /** Set by the editor base: the about window of the standalone application. */
    bool standalone = false;

    QuorelCentredLabel title { "titleLabel", "QRT\nMor_Vane 100" };
    QuorelCentredLabel versionLine { "versionLabel", version };
    QuorelCentredLabel firstNotice { "noticeLabel", {} };
    KXLinkButton linkButton { "www.kastol-digital.com" };
    QuorelCentredLabel secondNotice { "secondNoticeLabel", {} };
    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
};
