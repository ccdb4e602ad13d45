// The callbacks the editor installs: its strips, screens and switches, the user-IR
// manager, the preferences rows and the processor.

#include "editor/MorvaneAudioProcessorEditor.h"

#include "editor/cabinet/CabinetIRWiring.h"

#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/state/StateAndPresetManager.h"

void MorvaneAudioProcessorEditor::setLambdas()
{
    for (auto* section : scaledSections)
        section->closePopups = [this] { closeMenu(); };

    // Each lambda copies i, so a button keeps its own index after the loop; a reference would
    // dangle. This path flips a section's switch, whereas toggleSection below changes the screen
    // shown.
    for (int i = 0; i < SectionIndex::count; ++i)
        inOutNav.sectionButtons[(size_t) i]->onSectionStateChange = [this, i] { toggleSectionSwitch (i); };

    topBar.openMenu = [this] {
        if (burgerMenu.isVisible())
            closeMenu();
        else
            openMenu();
    };
    inOutNav.toggleSection = [this] (int index) { showSection (index); };

    qualitySwitch.onClick = [this] { applyQualitySwitch(); };
    // With this on, JUCE flips a button's state before it calls onClick, so the handlers below
    // read the new value. They store it in the processor's editorViewFlags, which outlast this
    // editor.
    filterDevToggle.setClickingTogglesState (true);
    ampDevToggle.setClickingTogglesState (true);
    oversamplingDevToggle.setClickingTogglesState (true);
    filterDevToggle.onClick = [this] {
        morvane.editorViewFlags[0] = filterDevToggle.getToggleState();
        showDeveloperPanels (0, morvane.editorViewFlags[0]);
    };
    ampDevToggle.onClick = [this] {
        morvane.editorViewFlags[1] = ampDevToggle.getToggleState();
        showDeveloperPanels (1, morvane.editorViewFlags[1]);
    };
    oversamplingDevToggle.onClick = [this] {
        morvane.editorViewFlags[2] = oversamplingDevToggle.getToggleState();
        oversamplingPanel.setVisible (morvane.editorViewFlags[2]);
    };

    cabinet::connectUserIRs (cab, externalIREditorManager, morvane.externalIRManager, morvane.parameters);
    cab.updateUndoRedo = [this] {
        if (presetManagerComponent != nullptr)
            presetManagerComponent->setUndoRedoEnabled (processor.undoManager.canUndo(), processor.undoManager.canRedo());
    };

    stomp.onPedalSwitched = [this] { refreshPedalIndicators(); };
    fx.onPedalSwitched = [this] { refreshPedalIndicators(); };

    installSettingsCallbacks();
    installProcessorCallbacks();
}

void MorvaneAudioProcessorEditor::installSettingsCallbacks()
{
    auto& settingsList = preferencesWindow.getSettingsComponent();

    // showValuePopups is a static of each class, so the choice reaches all knobs and sliders of
    // those classes in the process, also those of another open editor.
    settingsList.setValuePopupsStatus = [] (bool show) {
        KXPopupLabelKnob::showValuePopups = show;
        PopupLabelSlider::showValuePopups = show;
    };
    auto* settings = SettingsManager::getInstance();
    // The stored setting is the negative one, hence the inversion: a stored true passes false on.
    // Without a settings object dontShow is false and the popups are on.
    const bool dontShow = settings != nullptr && settings->getBoolValue (SettingsKeys::dontShowValuePopups.toString());
    settingsList.setValuePopupsStatus (! dontShow);

    settingsList.setMonoStatus = [this] (bool mono) {
        // The choice is stored, without an undo step, before the channel configuration is updated;
        // the pan strip and the meters come last, as they show the outcome.
        processor.guiState.setProperty (GuiStateIDs::monoInputMode, mono, nullptr);
        processor.updateChannelConfig();
        stereoPan.setVisible (morvane.isMonoToStereo());
        updateMeterChannels();
    };
}

void MorvaneAudioProcessorEditor::installProcessorCallbacks()
{
    installProcessorCallback (morvane.onStereoConfigChange, std::function<void()> ([this] {
        // The processor is queried inside the posted change, so a late run shows its state at that
        // moment, not the one when the callback fired.
        onMessageThread ([this] {
            fx.setDelayMonoMode (morvane.isMonoToMono());
            stereoPan.setVisible (morvane.isMonoToStereo());
        });
    }));
    installProcessorCallback (morvane.onChannelConfigUpdate, std::function<void()> ([this] {
        onMessageThread ([this] { updateMeterChannels(); });
    }));
    installProcessorCallback (morvane.onUltraQualityChange, std::function<void()> ([this] {
        onMessageThread ([this] { updateQualityLabel(); });
    }));
}

void MorvaneAudioProcessorEditor::onMessageThread (std::function<void()> change)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        change();
        return;
    }
    // The change holds a plain pointer to the editor, which may be deleted before the message is
    // delivered. The SafePointer is null by then and the change is dropped.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MorvaneAudioProcessorEditor> (this), change] {
        if (safe != nullptr)
            change();
    });
}

void MorvaneAudioProcessorEditor::applyQualitySwitch()
{
    const bool ultra = qualitySwitch.getToggleState();
    morvane.setUltraQuality (ultra);
    updateQualityLabel();
    morvane.applyQualityChoice();
    oversamplingPanel.updateVisibility();
}
