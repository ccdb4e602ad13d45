#pragma once

// The rows of the settings windows: a right-aligned title, then the row's control.
// A toggle row offers two options (optionally stored in a boolean setting), a combo
// row a list whose item number is stored in an integer setting. Owners find rows by
// their title (juce::Component::getTitle).

#include "modules/KX_core/editor/popups/SettingsLookAndFeel.h"
#include "modules/KX_core/gui/FloatPrecision.h"
#include "modules/KX_core/gui/Theme.h"
#include "modules/KX_core/settings/SettingsManager.h"

#include <functional>

class KXBaseSettingsComponent : public FloatPrecisionComponent
{
public:
    explicit KXBaseSettingsComponent (const juce::String& title);

    /** The text of the row's first option (sizes the option column). */
    virtual juce::String getOptionText() const = 0;

    QuorelLabel titleLabel;
    float titleWidth = 0.0f;
    float optionWidth = 0.0f;
    std::shared_ptr<KXFonts> fonts;
};

/** The tick square of a toggle row: filled when on, outlined when off. */
class KXSettingsTickToggleButton : public KXSettingsToggleButtonBase
{
public:
    KXSettingsTickToggleButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    std::shared_ptr<KXColors> colours;
};

/** Two options, each a tick and its text. Exactly one is on once either was set. */
class KXToggleSettingComponent : public KXBaseSettingsComponent
{
public:
    KXToggleSettingComponent (const juce::String& title, const juce::String& settingsKey, int radioGroupId);

    void setOptionTexts (const juce::String& first, const juce::String& second);
    juce::String getOptionText() const override { return firstOptionLabel.getText(); }
    void resized() override;

    /** Called with the first option's state whenever the first tick reports a click
        (also when the second tick switches it off). */
    std::function<void (bool firstOptionOn)> onChange;

    QuorelLabel firstOptionLabel { "On", juce::Justification::centredLeft };
    QuorelLabel secondOptionLabel { "Off", juce::Justification::centredLeft };
    KXSettingsTickToggleButton firstTick, secondTick;
    juce::String settingsKey;
    /** The key stores the inverse of the first option ("dont-show-..." keys). */
    bool invertSetting = false;
};

/** A list of items numbered from 1, the chosen number kept in an integer setting. */
class KXComboSettingComponent : public KXBaseSettingsComponent, public SettingsManager::Listener
{
public:
    KXComboSettingComponent (const juce::String& settingsKey, const juce::String& title,
                             const juce::String& accessibleTitle, const juce::String& items);
    ~KXComboSettingComponent() override;

    juce::String getOptionText() const override { return comboBox.getText(); }
    void resized() override;

    juce::ComboBox comboBox;
    juce::String settingsKey;
};
