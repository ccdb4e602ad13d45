#include "modules/KX_core/editor/popups/RecordingPopups.h"

#include "modules/KX_core/editor/popups/PopupHeading.h"

namespace
{
// Two dialog buttons side by side, centred under the dialog's middle.
void placeButtonPair (const KXPopupWindow& window, KXPopupButton& left, KXPopupButton& right, float centreYRatio)
{
    const auto r = window.localFloatBounds;
    const float h = 0.13f * r.getHeight(), w = 0.3f * r.getWidth(), gap = 0.04f * r.getWidth();
    const float y = r.getY() + centreYRatio * r.getHeight() - 0.5f * h;
    left.setFloatBounds (r.getCentreX() - 0.5f * gap - w, y, w, h);
    right.setFloatBounds (r.getCentreX() + 0.5f * gap, y, w, h);
}
} // namespace

RecordingPopupWindow::RecordingPopupWindow()
{
    componentNames->fileName.applyTo (fileNameEditor);
    componentNames->saveRecording.applyTo (saveButton);
    componentNames->discardRecording.applyTo (dontSaveButton);
    initialiseComponents();
}

RecordingPopupWindow::~RecordingPopupWindow()
{
    fileNameEditor.setLookAndFeel (nullptr);
}

void RecordingPopupWindow::initialiseComponents()
{
    quitButton->setVisible (false);
    fileNameEditor.setLookAndFeel (&fileNameLookAndFeel);
    saveButton.onClick = [this] {
        if (saveRecordingClicked != nullptr)
            saveRecordingClicked (fileNameEditor.getText());
    };
    dontSaveButton.onClick = [this] {
        if (deleteRecordingClicked != nullptr)
            deleteRecordingClicked();
    };
    fileNameEditor.onReturnKey = [this] { saveButton.onClick(); };

    for (auto* child : std::initializer_list<juce::Component*> { &title, &fileNameEditor, &saveButton, &dontSaveButton })
        addAndMakeVisible (child);
    addChildComponent (veil);
}

void RecordingPopupWindow::layoutComponents()
{
    const auto r = localFloatBounds;
    kx::placePopupHeading (title, *this, 0.3f, 0.07f);
    fileNameEditor.setFloatBounds (r.getX() + 0.2f * r.getWidth(), r.getY() + 0.43f * r.getHeight(), 0.6f * r.getWidth(),
                                   0.12f * r.getHeight());
    fileNameEditor.applyFontToAllText (popupFonts->medium.withHeight (0.06f * r.getHeight()));
    placeButtonPair (*this, saveButton, dontSaveButton, 0.73f);
}

//==============================================================================
ConfirmDeleteRecordingPopupWindow::ConfirmDeleteRecordingPopupWindow()
{
    smallLogo = true;
    componentNames->cancelDelete.applyTo (cancelButton);
    componentNames->confirmDelete.applyTo (confirmButton);
    initialiseComponents();
}

void ConfirmDeleteRecordingPopupWindow::initialiseComponents()
{
    quitButton->setVisible (false);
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
    kx::placePopupHeading (question, *this, 0.4f, 0.06f);
    placeButtonPair (*this, cancelButton, confirmButton, 0.68f);
}
