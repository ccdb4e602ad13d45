#pragma once

// The two dialogs that end a recording: "Save recording" (name the take, save it or
// not) and the confirmation of "Don't save". The editor base owns both, opens the
// first when a recording stops and installs every callback below.

#include "modules/KX_core/gui/Popups.h"

#include <functional>

/** A message of any length under a dialog's buttons: wrapped over as many lines
    as its box holds (a word longer than a line, such as a path, is broken), the
    font shrinking from the one set until the whole text fits. Its font sets the
    size of a message that fits on one line. */
class PopupMessageLabel : public QuorelCentredLabel
{
public:
    using QuorelCentredLabel::QuorelCentredLabel;

    void paint (juce::Graphics&) override;

    /** The text as paint draws it, in local coordinates. */
    juce::GlyphArrangement arrangeLines() const;

    /** The font never shrinks below this share of the font set. */
    static constexpr float smallestFontRatio = 0.35f;
};

class RecordingPopupWindow : public KXPopupWindow
{
public:
    static constexpr const char* emptyNameMessage = "Please enter a file name.";

    RecordingPopupWindow();
    ~RecordingPopupWindow() override;

    void initialiseComponents() override;
    void layoutComponents() override;

    /** Forgets the note and the save problem (a new take). */
    void clearMessages();
    /** What the player must know about the take (a full disk ended it, it is left
        over from an earlier session): shown under the buttons while the dialog
        is open, whatever happens to the name. */
    void setTakeNote (const juce::String& text);
    /** Why saving under the typed name failed: shown below the note until the
        name is changed. */
    void showSaveProblem (const juce::String& text);

    /** For a dialog that the program opened by itself (a take that a full disk
        ended, one left over from an earlier session): the dialog keeps the
        keyboard focus, so that keys meant for something else (the record key,
        pressed to stop a take that has already stopped) type nothing into the
        name. A click into the name field gives it the focus as ever; the next
        opening gives the focus to the name again. */
    void keepKeysOutOfTheName();
    void visibilityChanged() override;

    /** "Save" with the typed name. */
    std::function<void (juce::StringRef name)> saveRecordingClicked = [] (juce::StringRef) {};
    /** "Don't save". */
    std::function<void()> deleteRecordingClicked = [] {};

    KXPopupTextEditorLookAndFeel fileNameLookAndFeel; // outlives the field
    QuorelCentredLabel title { "textLabel", "Save recording" };
    KXPopupTextEditor fileNameEditor;
    KXPopupButton saveButton { "Save", lightPopupButton };
    KXPopupButton dontSaveButton { "Don't save", greyPopupButton };
    PopupMessageLabel messageLabel { "messageLabel", {} };

private:
    /** Save works only with a name; an empty field says so. */
    void nameChanged();
    void showMessages();

    juce::String takeNote, saveProblem, nameThatFailed;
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
