#pragma once

// The two dialogs that end a recording: "Save recording" (name the take, save it or
// not) and the confirmation of "Don't save". The editor base owns both, opens the
// first when a recording stops and installs every callback below.

#include "modules/KX_core/gui/Popups.h"

#include <functional>

class RecordingPopupWindow : public KXPopupWindow
{
public:
    static constexpr const char* emptyNameMessage = "Please enter a file name.";

    RecordingPopupWindow();
    ~RecordingPopupWindow() override;

    void initialiseComponents() override;
    void layoutComponents() override;

    /** A line under the buttons: why the take cannot be saved (empty to clear). */
    void showMessage (const juce::String& text);

    /** "Save" with the typed name. */
    std::function<void (juce::StringRef name)> saveRecordingClicked = [] (juce::StringRef) {};
    /** "Don't save". */
    std::function<void()> deleteRecordingClicked = [] {};

    KXPopupTextEditorLookAndFeel fileNameLookAndFeel; // outlives the field
    QuorelCentredLabel title { "textLabel", "Save recording" };
    KXPopupTextEditor fileNameEditor;
    KXPopupButton saveButton { "Save", lightPopupButton };
    KXPopupButton dontSaveButton { "Don't save", greyPopupButton };
    QuorelCentredLabel messageLabel { "messageLabel", {} };

private:
    /** Save works only with a name; an empty field says so. */
    void nameChanged();
};

/** Asks before a take is thrown away. Its open and close callbacks are its own:
    it lies over the save dialog, whose veil dims while it is open. */
class ConfirmDeleteRecordingPopupWindow : public KXPopupWindow
{
public:
    ConfirmDeleteRecordingPopupWindow();

    void initialiseComponents() override;
    void layoutComponents() override;

    std::function<void()> onWindowOpen = [] {};
    std::function<void()> onWindowClose = [] {};
    std::function<void()> cancelClicked = [] {};
    std::function<void()> confirmClicked = [] {};

    QuorelCentredLabel question { "textLabel", "Are you sure you want to delete this recording?" };
    KXPopupButton cancelButton { "CANCEL", greyPopupButton };
    KXPopupButton confirmButton { "YES, DELETE", redPopupButton };
};
