#pragma once

// The "Recording" rows of the preferences: the file format (".WAV" / ".OGG", with
// an info icon whose tip explains Ogg) and the recordings folder ("Browse..." and
// the current path). Both keep their choice in the settings file, where the
// recorder reads it when it saves a take.

#include "modules/KX_core/editor/popups/SettingRows.h"
#include "modules/KX_core/gui/KXComponentNames.h"

#include <functional>
#include <memory>

/** The small "info" picture after ".OGG"; reports the mouse entering and leaving. */
class KXOggInfoIconComponent : public FloatPrecisionComponent
{
public:
    KXOggInfoIconComponent();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onMouseEnter, onMouseExit;
    juce::Image picture;
};

/** "Format:" with ".WAV" and ".OGG"; the tip label lives in the preferences list so
    that it may reach beyond the row. */
class KXFormatToggleSettingsComponent : public KXToggleSettingComponent
{
public:
    KXFormatToggleSettingsComponent (juce::Component& tipParent, const juce::String& title, const juce::String& settingsKey,
                                     int radioGroupId);
    ~KXFormatToggleSettingsComponent() override;

    void resized() override;

    juce::Component& tipParent;
    KXOggInfoIconComponent infoIcon;
    QuorelLabel tipLabel { "oggTip",
                           "'OGG' files take less space on your drive.\nThey can be opened in most major DAWs,\nand audio players, such as VLC.",
                           juce::Justification::centredLeft };
    std::shared_ptr<KXColors> colours;
};

/** The "Browse..." button of the folder row. */
class KXRecordingDirectoryPickerButton : public FloatPrecisionTextButton
{
public:
    KXRecordingDirectoryPickerButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
};

/** "Save to:" with the recordings folder. A chosen folder is stored only when it
    exists, is a folder and can be written to; otherwise the player is told why and
    the old folder stays. */
class KXLocationSelectorComponent : public KXBaseSettingsComponent
{
public:
    explicit KXLocationSelectorComponent (const juce::String& title);

    juce::String getOptionText() const override { return {}; }
    void resized() override;

    /** Opens the folder chooser, starting in the stored folder (else the default one). */
    void openRecFolderPicker();
    /** What the chooser returned: stores and shows a usable folder; reports any other. */
    void applyChosenFolder (const juce::File& folder);

    /** Why `folder` cannot take recordings, or an empty text when it can. */
    static juce::String problemWithFolder (const juce::File& folder);

    /** Shows a refused folder's message; an alert window unless replaced. */
    std::function<void (const juce::String& message)> showProblem;

    KXRecordingDirectoryPickerButton pickerButton;
    QuorelLabel folderLabel { "folderLabel", "Directory:", juce::Justification::centredLeft };
    std::unique_ptr<juce::FileChooser> chooser;
    std::shared_ptr<KXComponentNames> names;
    std::shared_ptr<KXColors> colours;
    /** Left edge of the folder text; the section sets it before each layout. */
    float folderTextX = 0.0f;
};
