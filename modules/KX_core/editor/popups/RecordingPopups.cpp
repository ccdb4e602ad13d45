/*
 * Runs two dialogs, one that names and saves or discards a finished recording and one that
 * confirms the deletion. Neither touches a file here: clicks are handed to callbacks, and an unset
 * callback makes the click do nothing. The first dialog keeps a note about the take and a save
 * problem as separate strings, since they end at different times, and showMessages() rebuilds the
 * visible text from both and from the name field. Layout comes from ratios of the window's bounds.
 */
#include "modules/KX_core/editor/popups/RecordingPopups.h"

namespace
{
// Two dialog buttons side by side, each bw x bh, centred 0.53 bw left and right of
// the middle.
void placeButtonPair (const KXPopupWindow& window, KXPopupButton& left, KXPopupButton& right, float centreYRatio)
{
    const auto r = window.localFloatBounds;
    const float bw = window.layoutWideUnit, bh = window.layoutUnit;
    const float cx = r.getX() + 0.5f * r.getWidth(), cy = r.getY() + centreYRatio * r.getHeight();
    // The centres lie 1.06 bw apart, which leaves a gap of 0.06 bw: 6 px between buttons 100 px
    // wide.
    left.setCentredFloatBounds (cx - 0.53f * bw, cy, bw, bh);
    right.setCentredFloatBounds (cx + 0.53f * bw, cy, bw, bh);
}

void placeText (const KXPopupWindow& window, QuorelLabel& label, float centreYRatio, float heightRatio)
{
    const auto r = window.localFloatBounds;
    const float h = heightRatio * r.getHeight();
    label.setCentredBoundsAndFontHeight (window.popupFonts->medium, r.getX() + 0.5f * r.getWidth(),
                                         r.getY() + centreYRatio * r.getHeight(), 0.8f * r.getWidth(), h);
}
} // namespace

RecordingPopupWindow::RecordingPopupWindow()
{
    componentNames->fileName.applyTo (fileNameEditor);
    componentNames->saveRecording.applyTo (saveButton);
    componentNames->discardRecording.applyTo (dontSaveButton);
    initialiseComponents();
    quitButton->setVisible (false);
    // The confirmation lies over this dialog and dims it with this veil.
    addChildComponent (veil);
}

RecordingPopupWindow::~RecordingPopupWindow()
{
    // The editor borrows a look-and-feel that belongs to this window, so it lets go of it before
    // the members are destroyed.
    fileNameEditor.setLookAndFeel (nullptr);
}

void RecordingPopupWindow::initialiseComponents()
{
    title.setColour (juce::Label::textColourId, popupColours->greenAccent);
    messageLabel.setColour (juce::Label::textColourId, popupColours->redAccent);

    saveButton.onClick = [this] {
        if (saveRecordingClicked != nullptr)
            saveRecordingClicked (fileNameEditor.getText());
    };
    dontSaveButton.onClick = [this] {
        if (deleteRecordingClicked != nullptr)
            deleteRecordingClicked();
    };

    fileNameEditor.setLookAndFeel (&fileNameLookAndFeel);
    fileNameEditor.setTextToShowWhenEmpty ("File Name", juce::Colour (0xFF787878u));
    fileNameEditor.onTextChange = [this] { nameChanged(); };
    // Return does not pass through the save button, so its disabled state gives no protection here
    // and the empty name is checked again.
    fileNameEditor.onReturnKey = [this] {
        if (fileNameEditor.getText().isNotEmpty() && saveRecordingClicked != nullptr)
            saveRecordingClicked (fileNameEditor.getText());
    };

    for (auto* child : std::initializer_list<juce::Component*> { &title, &fileNameEditor, &saveButton, &dontSaveButton,
                                                                 &messageLabel })
        addAndMakeVisible (child);
    // Brings the save button and the messages in line with the initial text before any edit
    // happens.
    nameChanged();
}

// The field reports a change of its text through the message loop, also the
// one the dialog makes itself when it opens: the note about the take must
// outlive it, a save problem only lasts while the name it was about stays.
void RecordingPopupWindow::nameChanged()
{
    const auto name = fileNameEditor.getText();
    saveButton.setEnabled (name.isNotEmpty());
    // Comparing names lets a late report of unchanged text pass. If saving "take1" fails, a report
    // with "take1" keeps the problem, while typing "take12" clears it for good, even if the old
    // name is typed again.
    if (name != nameThatFailed)
        saveProblem.clear();
    showMessages();
}

// The empty-name message can still appear afterwards, because it is derived from the field and not
// stored.
void RecordingPopupWindow::clearMessages()
{
    takeNote.clear();
    saveProblem.clear();
    showMessages();
}

void RecordingPopupWindow::setTakeNote (const juce::String& text)
{
    takeNote = text;
    showMessages();
}

void RecordingPopupWindow::showSaveProblem (const juce::String& text)
{
    saveProblem = text;
    // Taken together with the text, so that nameChanged() can tell an edit from a repeated report.
    nameThatFailed = fileNameEditor.getText();
    showMessages();
}

void RecordingPopupWindow::keepKeysOutOfTheName()
{
    // The window must want focus before it grabs it; otherwise JUCE would pass the focus on to a
    // child, which could be the name field.
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
}

void RecordingPopupWindow::visibilityChanged()
{
    KXPopupWindow::visibilityChanged();
    // Undoes keepKeysOutOfTheName() on closing, so the next opening starts without the window
    // holding the keyboard.
    if (! isVisible())
        setWantsKeyboardFocus (false);
}

void RecordingPopupWindow::showMessages()
{
    juce::StringArray lines;
    lines.add (takeNote);
    // An empty name takes precedence over a save problem. Empty strings are dropped next, so a
    // missing note leaves no blank line above the other message.
    lines.add (fileNameEditor.getText().isEmpty() ? juce::String (emptyNameMessage) : saveProblem);
    lines.removeEmptyStrings();
    messageLabel.setText (lines.joinIntoString ("\n"), juce::dontSendNotification);
    messageLabel.repaint();
}

void RecordingPopupWindow::layoutComponents()
{
    const auto r = localFloatBounds;
    const float bw = layoutWideUnit, bh = layoutUnit;
    placeText (*this, title, 0.37f, 0.055f);
    fileNameEditor.setCentredFloatBounds (r.getX() + 0.5f * r.getWidth(), r.getY() + 0.55f * r.getHeight(), 2.06f * bw, bh);
    // Restyles the text already in the field as well; setFont alone would affect just what is
    // typed later.
    fileNameEditor.applyFontToAllText (popupFonts->medium.withHeight (0.55f * bh));
    // The pair spans 2.06 bw in total, the same width as the name field above it, so their outer
    // edges line up.
    placeButtonPair (*this, saveButton, dontSaveButton, 0.675f);

    // One line where it always was (centred at 0.78 h); longer messages run on
    // down to 0.95 h.
    constexpr float lineHeight = 0.04f, top = 0.78f - 0.5f * lineHeight, bottom = 0.95f;
    // In a window 500 high the area runs from 380 to 475 with text 20 high. Text that still does
    // not fit is shrunk by PopupMessageLabel.
    messageLabel.setFloatBounds (r.getX() + 0.1f * r.getWidth(), r.getY() + top * r.getHeight(), 0.8f * r.getWidth(),
                                 (bottom - top) * r.getHeight());
    messageLabel.setFont (popupFonts->medium.withHeight (lineHeight * r.getHeight()));
}

//==============================================================================
juce::GlyphArrangement PopupMessageLabel::arrangeLines() const
{
    const auto area = getLocalBounds().toFloat();
    const auto text = getText();
    auto font = getFont();
    const float smallest = smallestFontRatio * font.getHeight();

    juce::GlyphArrangement lines;
    for (;;)
    {
        lines.clear();
        // The y passed here is the baseline of the first line, so the ascent is added to keep that
        // line inside the area.
        lines.addJustifiedText (font, text, area.getX(), area.getY() + font.getAscent(), area.getWidth(),
                                juce::Justification::horizontallyCentred);
        if (lines.getBoundingBox (0, -1, true).getBottom() <= area.getBottom() || font.getHeight() <= smallest)
            return lines;
        // The clamp lands exactly on the smallest height, which the test above accepts, so the
        // loop ends.
        font = font.withHeight (juce::jmax (smallest, 0.9f * font.getHeight()));
    }
}

void PopupMessageLabel::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::textColourId));
    // Arranged afresh on each paint, so a new text, font or size needs no cached layout to be
    // updated.
    arrangeLines().draw (g);
}

//==============================================================================
ConfirmDeleteRecordingPopupWindow::ConfirmDeleteRecordingPopupWindow()
{
    smallLogo = true;
    componentNames->cancelDelete.applyTo (cancelButton);
    componentNames->confirmDelete.applyTo (confirmButton);
    initialiseComponents();
    quitButton->setVisible (false);
}

void ConfirmDeleteRecordingPopupWindow::initialiseComponents()
{
    question.setColour (juce::Label::textColourId, popupColours->greenAccent);
    cancelButton.onClick = [this] {
        if (cancelClicked != nullptr)
            cancelClicked();
    };
    confirmButton.onClick = [this] {
        if (confirmClicked != nullptr)
            confirmClicked();
    };
    for (auto* child : std::initializer_list<juce::Component*> { &question, &cancelButton, &confirmButton })
        addAndMakeVisible (child);
}

void ConfirmDeleteRecordingPopupWindow::layoutComponents()
{
    placeText (*this, question, 0.4f, 0.065f);
    // The argument order decides the sides: confirm on the left, cancel on the right.
    placeButtonPair (*this, confirmButton, cancelButton, 0.65f);
}
