/*
 * Draws the two panels the preset bar lays over the editor and carries out what their buttons ask.
 * The shared window paints the background, lets a dialog lay out its own controls and then places
 * the close cross, whose click ends in the dialog's cancelAction(). Both dialogs hold a reference
 * to the bar and finish through its closeDialog(), which takes them off the editor at once but
 * deletes them later, so a handler may still be running inside a closed dialog. Saving writes the
 * preset, loads it back and rebuilds the list while the manager's loading guard is up.
 */
#include "modules/KX_core/presetbar/PresetDialogs.h"

#include "modules/KX_core/state/StateAndPresetManager.h"

PresetPopupWindow::PresetPopupWindow()
    : presetColours (KX_Core::PresetManager::Colors::getInstance()),
      presetFonts (KX_Core::PresetManager::Fonts::getInstance()),
      quitButton (std::make_unique<PresetManagerQuitButton>())
{
    addAndMakeVisible (*quitButton);
    quitButton->onClick = [this]
    {
        // The window hides before the hook runs, because the hook may detach it from the editor
        // and give up its ownership.
        setVisible (false);
        onWindowClose();
    };
}

void PresetPopupWindow::paint (juce::Graphics& g)
{
    // The rectangle is moved to the origin and back by its own position, so it equals
    // localFloatBounds. The corner radius follows the shorter side: a 400 by 200 panel gets
    // corners of 5.
    const auto area = localFloatBounds.withZeroOrigin() + localFloatBounds.getPosition();
    g.setColour ((*presetColours)[0]);
    g.fillRoundedRectangle (area, 0.025f * juce::jmin (area.getWidth(), area.getHeight()));
}

void PresetPopupWindow::resized()
{
    // A subclass places its controls through these hooks; the cross is placed last, from the
    // window's bounds alone.
    layoutComponents();
    layoutQuitButton();

    // The cross is sized from the editor's height, so it is equally large in both dialogs: in an
    // editor 1000 high it is 40 across and sits 12 in from the corner. A window that has no parent
    // yet falls back to its own height.
    const float v = getParentComponent() != nullptr ? 0.04f * (float) getParentHeight() : 0.06f * (float) getHeight();
    quitButton->setFloatBounds (localFloatBounds.getX() + 0.3f * v, localFloatBounds.getY() + 0.3f * v, v, v);
}

//==============================================================================
PresetTextEditor::PresetTextEditor (bool usePasswordCharacter)
    : FloatPrecisionTextEditor ("preset name", usePasswordCharacter ? (juce::juce_wchar) 0x2022 : 0),
      presetColours (KX_Core::PresetManager::Colors::getInstance()),
      presetFonts (KX_Core::PresetManager::Fonts::getInstance())
{
    setMultiLine (false);
    setIndents (0, 0);
    setJustification (juce::Justification::centred);
    setInputRestrictions (maxLength, {});
    setColour (juce::TextEditor::textColourId, (*presetColours)[5]);
    setColour (juce::TextEditor::highlightedTextColourId, (*presetColours)[5]);
    setColour (juce::TextEditor::backgroundColourId, (*presetColours)[3]);
    setColour (juce::TextEditor::highlightColourId, (*presetColours)[4]);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    // The look is a member of this editor and is not owned by the component base class, so the
    // destructor has to detach it again.
    setLookAndFeel (&look);
}

PresetTextEditor::~PresetTextEditor()
{
    // Members are destroyed before the base class, so without this the base would still point at a
    // look that is gone.
    setLookAndFeel (nullptr);
}

void PresetTextEditor::Look::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& field)
{
    // The colour is looked up on the field, so the background colour set in its constructor is the
    // one that shows.
    g.setColour (field.findColour (juce::TextEditor::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

//==============================================================================
namespace
{
// Titles let clicks fall through to the window beneath them.
void styleTitle (QuorelLabel& title)
{
    title.setColour (juce::Label::textColourId, juce::Colour (230, 230, 230));
    title.setInterceptsMouseClicks (false, false);
}
} // namespace

PresetManagerComponent::SaveComponent::SaveComponent (PresetManagerComponent& owner) : bar (owner)
{
    setName ("Save Preset Dialog");
    styleTitle (title);
    saveButton.hasCustomColour = true;
    saveButton.customColour = juce::Colours::white;

    nameField.onTextChange = [] {};
    nameField.onReturnKey = [this] { saveAction(); };
    // triggerClick() posts the click, so CANCEL runs after the field's key handling has ended.
    // Return calls saveAction() directly and relies on closeDialog() deleting the dialog later.
    nameField.onEscapeKey = [this] { cancelButton.triggerClick(); };
    saveButton.onClick = [this] { saveAction(); };
    cancelButton.onClick = [this] { cancelAction(); };
    // The close cross closes the dialog the way CANCEL does, so no hidden
    // dialog is left holding the veil over the editor.
    onWindowClose = [this] { cancelAction(); };

    addAndMakeVisible (title);
    addAndMakeVisible (nameField);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (cancelButton);

    // The suggested name is the shown one without its modified mark: "Bass*" and "Bass**" both
    // become "Bass", and a name without a star stays whole.
    nameField.setText (bar.getManager().getPresetDisplayName().upToLastOccurrenceOf ("*", false, false)
                           .trimCharactersAtEnd ("*"),
                       true);
}

void PresetManagerComponent::SaveComponent::layoutComponents()
{
    const float x = localFloatBounds.getX(), y = localFloatBounds.getY();
    const float w = localFloatBounds.getWidth(), h = localFloatBounds.getHeight();
    // All sizes are fractions of the dialog's height. At 200 high the title's font is 26 and the
    // field is 312 by 24 with a 19.2 font.
    const float t = 0.13f * h, e = 0.12f * h;

    title.setCentredBoundsAndFontHeight ((*presetFonts)[1], x + 0.5f * w, y + 0.28f * h, 7.0f * t, t);
    nameField.setCentredFloatBounds (x + 0.5f * w, y + 0.57f * h, 13.0f * e, e);
    // The name was put in by the constructor, before any layout, and a plain font change would
    // reach just the text inserted after it.
    nameField.applyFontToAllText ((*presetFonts)[0].withHeight (0.8f * e));
    saveButton.setCentredFloatBounds (x + 0.3f * w, y + 0.81f * h, 6.32f * e, e);
    cancelButton.setCentredFloatBounds (x + 0.7f * w, y + 0.81f * h, 6.32f * e, e);
}

// Saves first and then loads the new preset, so that it becomes the current one. An empty name
// does nothing and leaves the dialog open.
void PresetManagerComponent::SaveComponent::saveAction()
{
    const auto name = nameField.getText();
    if (name.isEmpty())
        return;

    auto& manager = bar.getManager();
    // The previous values are kept rather than assumed, so a guard that an outer caller has raised
    // is still up afterwards.
    const auto keptGuard = manager.isLoadingPresetFile;
    const auto keptModified = manager.presetWasModified;
    manager.isLoadingPresetFile = true;
    manager.presetWasModified = false;

    const auto saved = manager.saveUserPreset (name, false);
    if (! saved)
    {
        // Both flags go back before the message is shown, so a failed save leaves a modified
        // preset marked as modified.
        manager.presetWasModified = keptModified;
        manager.isLoadingPresetFile = keptGuard;
        bar.showMessage ("Preset not saved", saved.error);
        return; // the dialog stays open for another name
    }

    // On success keptModified is dropped, since the settings now match a saved preset. The guard
    // stays up through the load and the rebuilding of the list.
    manager.loadUserPreset (StateAndPresetManager::makeLegalPresetFileName (name));
    auto& owner = bar; // the dialog goes away below
    owner.rebuildPresetList (false);
    owner.setUndoRedoEnabled (false, false);
    manager.isLoadingPresetFile = keptGuard;
    owner.closeDialog (owner.saveDialog, owner.savePopupOpen, owner.onSavePopupClose);
}

void PresetManagerComponent::SaveComponent::cancelAction()
{
    bar.closeDialog (bar.saveDialog, bar.savePopupOpen, bar.onSavePopupClose);
}

//==============================================================================
PresetManagerComponent::DeleteComponent::DeleteComponent (PresetManagerComponent& owner) : bar (owner)
{
    setName ("Delete Preset Dialog");
    styleTitle (title);
    deleteButton.hasCustomColour = true;
    deleteButton.customColour = juce::Colour (220, 20, 60);

    deleteButton.onClick = [this] { confirmAction(); };
    cancelButton.onClick = [this] { cancelAction(); };
    onWindowClose = [this] { cancelAction(); };

    addAndMakeVisible (title);
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (cancelButton);
}

void PresetManagerComponent::DeleteComponent::layoutComponents()
{
    const float x = localFloatBounds.getX(), y = localFloatBounds.getY();
    const float w = localFloatBounds.getWidth(), h = localFloatBounds.getHeight();
    // At 100 high the title's font is 22 and each button is 59.5 by 17.
    const float t = 0.22f * h, b = 0.17f * h;

    title.setCentredBoundsAndFontHeight ((*presetFonts)[1], x + 0.5f * w, y + 0.25f * h, 7.0f * t, t);
    deleteButton.setCentredFloatBounds (x + 0.33f * w, y + 0.7f * h, 3.5f * b, b);
    cancelButton.setCentredFloatBounds (x + 0.67f * w, y + 0.7f * h, 3.5f * b, b);
}

void PresetManagerComponent::DeleteComponent::confirmAction()
{
    auto& owner = bar;
    owner.rebuildPresetList (false);
    owner.closeDialog (owner.deleteDialog, owner.deletePopupOpen, owner.onDeletePopupClose);
    owner.setUndoRedoEnabled (false, false);
}

void PresetManagerComponent::DeleteComponent::cancelAction()
{
    bar.closeDialog (bar.deleteDialog, bar.deletePopupOpen, bar.onDeletePopupClose);
}
