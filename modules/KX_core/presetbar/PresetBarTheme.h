#pragma once

// The preset bar's own colours and fonts, the snapshot button that blinks after
// a copy, and the three text buttons of the bar's menu entries and dialogs.

#include "modules/KX_core/gui/Buttons.h"
#include "modules/KX_core/gui/FloatPrecision.h"
#include "modules/KX_core/gui/Theme.h"

#include <array>
#include <memory>

namespace KX_Core::PresetManager
{
/** 0 dialog background, 1 close cross pressed, 2 close cross hovered, 3 name field
    background, 4 name field highlight, 5 name field text (and the cross's lines
    while hovered or pressed), 6 the cross's lines otherwise. */
class Colors
{
public:
    Colors();
    static std::shared_ptr<Colors> getInstance();

    static constexpr int count = 7;
    const juce::Colour& operator[] (int position) const { return colours.at ((size_t) position); }
    std::array<juce::Colour, count> colours;
};

/** 0 Montserrat Medium, 1 Montserrat Regular. */
class Fonts
{
public:
    Fonts();
    static std::shared_ptr<Fonts> getInstance();

    static constexpr int count = 2;
    const juce::Font& operator[] (int position) const { return fonts.at ((size_t) position); }
    std::array<juce::Font, count> fonts;
};
} // namespace KX_Core::PresetManager

/** A snapshot button that can flash its "on" picture: the owner sets
    blinksRemaining and starts the timer (the bar: 4 ticks at 6 Hz). On each tick
    with n ticks left, an even n shows the "on" picture in place of the normal
    off-state one and an odd n restores it; the last tick restores it and stops. */
class SvgButtonWithBlinking : public SvgButton, public juce::Timer
{
public:
    SvgButtonWithBlinking (const juce::String& name, const std::string& pictureBaseName);
    ~SvgButtonWithBlinking() override;

    void timerCallback() override;

    /** The pictures every SvgButton starts with. */
    void restoreNormalPictures();
    /** True while the "on" picture stands in for the off-state one. */
    bool isShowingBlink() const noexcept { return showingBlink; }

    int blinksRemaining = 0;

private:
    bool showingBlink = false;
};

/** An entry of the preset menu (default, reset, save as, open folder): drawn by
    the look-and-feel as an ordinary menu item, highlighted while hovered. */
class PresetManagerDropdownButton : public juce::TextButton
{
public:
    explicit PresetManagerDropdownButton (const juce::String& name);
    PresetManagerDropdownButton (const juce::String& name, const juce::String& displayText);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::String displayText;
    std::shared_ptr<KX_Core::PresetManager::Colors> presetColours;
    std::shared_ptr<KX_Core::PresetManager::Fonts> presetFonts;
};

/** A dialog's text button; its text is its name. Dark by default, light when
    hasCustomColour is set (the custom colour tints it while disabled). */
class PresetManagerPopupWindowButton : public FloatPrecisionTextButton
{
public:
    explicit PresetManagerPopupWindowButton (const juce::String& text);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The face colour for a state (exposed for the look's tests). */
    juce::Colour getFaceColour (bool highlighted, bool down) const;

    bool hasCustomColour = false;
    juce::Colour customColour;
    std::shared_ptr<KX_Core::PresetManager::Colors> presetColours;
    std::shared_ptr<PopupColors> popupColours;
    std::shared_ptr<KX_Core::PresetManager::Fonts> presetFonts;
    std::shared_ptr<PopupFonts> popupFonts;
};

/** The dialogs' close cross. */
class PresetManagerQuitButton : public FloatPrecisionTextButton
{
public:
    PresetManagerQuitButton();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    std::shared_ptr<KX_Core::PresetManager::Colors> presetColours;
    std::shared_ptr<KX_Core::PresetManager::Fonts> presetFonts;
};
