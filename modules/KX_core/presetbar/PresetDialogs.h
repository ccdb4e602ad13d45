#pragma once

// The preset bar's two dialogs, shown over the editor's veil: the save dialog
// (a name field, SAVE and CANCEL) and the delete confirmation. The bar opens,
// owns and places them (PresetManagerComponent::openSaveDialog, openDeleteDialog).

#include "modules/KX_core/presetbar/PresetManagerComponent.h"

/** A dialog's window: a dark rounded panel with a close cross. */
class PresetPopupWindow : public FloatPrecisionComponent
{
public:
    PresetPopupWindow();

    virtual void initialiseComponents() {}
    virtual void layoutComponents() {}
    virtual void layoutQuitButton() {}

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onWindowClose = [] {};
    std::function<void()> onWindowOpen = [] {};
    std::shared_ptr<KX_Core::PresetManager::Colors> presetColours;
    std::shared_ptr<KX_Core::PresetManager::Fonts> presetFonts;
    std::unique_ptr<PresetManagerQuitButton> quitButton;
};

/** The name field: one centred line of at most 35 characters. */
class PresetTextEditor : public FloatPrecisionTextEditor
{
public:
    static constexpr int maxLength = 35;

    explicit PresetTextEditor (bool usePasswordCharacter);
    ~PresetTextEditor() override;

    /** Fills the field with its own background colour, without an outline,
        whatever the editor's look-and-feel does with text fields. */
    struct Look : juce::LookAndFeel_V4
    {
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    };

    Look look;
    std::shared_ptr<KX_Core::PresetManager::Colors> presetColours;
    std::shared_ptr<KX_Core::PresetManager::Fonts> presetFonts;
};

class PresetManagerComponent::SaveComponent : public PresetPopupWindow
{
public:
    explicit SaveComponent (PresetManagerComponent& bar);

    void layoutComponents() override;

    /** SAVE and Return: saves the settings under the field's name. */
    void saveAction();
    /** CANCEL, Escape and the close cross. */
    void cancelAction();

    PresetManagerComponent& bar;
    QuorelCentredLabel title { "Save preset_label", "Save preset" };
    PresetTextEditor nameField { false };
    PresetManagerPopupWindowButton saveButton { "SAVE" };
    PresetManagerPopupWindowButton cancelButton { "CANCEL" };
};

class PresetManagerComponent::DeleteComponent : public PresetPopupWindow
{
public:
    explicit DeleteComponent (PresetManagerComponent& bar);

    void layoutComponents() override;

    void confirmAction();
    void cancelAction();

    PresetManagerComponent& bar;
    QuorelCentredLabel title { "ARE YOU SURE?_label", "ARE YOU SURE?" };
    PresetManagerPopupWindowButton deleteButton { "DELETE" };
    PresetManagerPopupWindowButton cancelButton { "CANCEL" };
};
