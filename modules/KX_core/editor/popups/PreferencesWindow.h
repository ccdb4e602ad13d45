#pragma once

// The preferences window: a list of titled sections of setting rows ("Audio",
// "Preferences", "Recording"). The editor base owns the window, adds the rows of
// the "Preferences" section, installs the callbacks through which rows act on the
// editor and the processor, refreshes the "Audio" section on every opening and
// sizes the window from the sections' row counts.

#include "modules/KX_core/editor/popups/RecordingSettingRows.h"
#include "modules/KX_core/editor/popups/SettingRows.h"
#include "modules/KX_core/editor/popups/SettingsLookAndFeel.h"
#include "modules/KX_core/gui/Popups.h"

#include <functional>

class KXSettingsSectionComponent : public FloatPrecisionComponent
{
public:
    explicit KXSettingsSectionComponent (const juce::String& title);

    /** The row of this title, or null. */
    KXBaseSettingsComponent* findRow (const juce::String& rowTitle) const;

    void resized() override;
    void paint (juce::Graphics&) override;

    QuorelLabel titleLabel;
    juce::OwnedArray<KXBaseSettingsComponent> rows;
    /** Layout values handed over by the window's placement: the gap above the
        title, the text height, the side inset and the panel's top. */
    float titleGap = 0.0f, textHeight = 0.0f, sideInset = 0.0f, panelTop = 0.0f;
    float titleWidth = 0.0f;
    std::shared_ptr<KXColors> colours;
    std::shared_ptr<KXFonts> fonts;
};

class KXSettingsComponent : public FloatPrecisionComponent
{
public:
    static constexpr const char* audioSection = "Audio";
    static constexpr const char* preferencesSection = "Preferences";
    static constexpr const char* recordingSection = "Recording";
    static constexpr const char* inputModeRow = "Input mode:";
    static constexpr const char* showTooltipsRow = "Show tooltips:";
    static constexpr const char* translateTooltipsRow = "Translate tooltips:";
    static constexpr const char* showValuesRow = "Show values:";
    static constexpr const char* formatRow = "Format:";
    static constexpr const char* saveToRow = "Save to:";

    KXSettingsComponent (bool withRecording, bool hasDspQualityOption);
    ~KXSettingsComponent() override;

    /** Creates (or removes, with its rows) the section of this title; "Recording"
        stays last, the others sort by title. */
    void showSection (const juce::String& title, bool show);
    KXSettingsSectionComponent* findSection (const juce::String& title) const;
    /** Appends a row to a section (created when missing) unless it has one of that title.
        Returns the row, or null when one of that title was there already. */
    KXBaseSettingsComponent* addRow (const juce::String& sectionTitle, std::unique_ptr<KXBaseSettingsComponent> row);

    /** "Audio" shows while the input has two channels (or with the DSP-quality
        option); "Input mode:" only with two input channels. */
    void setStereoOptionVisible (bool visible);
    /** "Input mode:" shows "Mono" (or "Stereo") without notification. */
    void setInputModeToggles (bool mono);

    void addShowTooltipSettingsOption();
    void addTooltipLanguageOption();
    void addShowValuePopupsSettingsOption();

    /** The "Recording" rows, or null without the recording section. */
    KXFormatToggleSettingsComponent* getFormatRow() const;
    KXLocationSelectorComponent* getFolderRow() const;

    void resized() override;
    void paint (juce::Graphics&) override;

    std::function<void (bool mono)> setMonoStatus;
    std::function<void (bool high)> setUltraQualityStatus;
    std::function<void (bool show)> setTooltipsStatus;
    std::function<void (bool show)> setValuePopupsStatus;

    /** Drawn by it: every section, row and list inside. */
    KXSettingsLookAndFeel lookAndFeel;
    bool showStereoOption = false;
    const bool withRecording;
    const bool hasDspQualityOption;
    bool hasTooltipsOption = false, hasTooltipLanguageOption = false, hasValuePopupsOption = false;
    juce::OwnedArray<KXSettingsSectionComponent> sections;
    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
    std::shared_ptr<KXComponentNames> names;

private:
    void addRecordingRows();
    KXToggleSettingComponent* addStoredToggleRow (const juce::String& title, const juce::String& key, int radioGroup,
                                                  const KXComponentNames::Entry& onEntry,
                                                  const KXComponentNames::Entry& offEntry,
                                                  std::function<void (bool)>& status);
};

class KXPreferencesComponent : public FloatPrecisionComponent
{
public:
    KXPreferencesComponent (bool withRecording, bool hasDspQualityOption);

    void resized() override;

    KXSettingsComponent settings;
    QuorelCentredLabel titleLabel { "titleLabel", "Preferences" };
    std::shared_ptr<KXFonts> fonts;
};

class KXPreferencesWindow : public PopupWrapper
{
public:
    KXPreferencesWindow (bool isStandalone, bool hasDspQualityOption);

    void paint (juce::Graphics&) override {}

    KXSettingsComponent& getSettingsComponent() noexcept { return preferences->settings; }

private:
    KXPreferencesComponent* preferences;
};

namespace kx
{
/** The language code of the user's locale: the first two letters of LC_ALL,
    LC_MESSAGES or LANG, the first that is set and not empty ("" when none is). */
juce::String systemLanguageCode();

/** The "tooltips-language" value for a language code: 8 "zh", 7 "ja", 6 "pt",
    5 "pl", 4 "fr", 3 "es", 2 "de", else 1 (English). */
int tooltipLanguageForCode (const juce::String& code);
} // namespace kx
