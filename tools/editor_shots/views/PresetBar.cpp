// The preset bar in the header strip, its list open, the save and delete
// dialogs over the veil, the "Save Preset" file chooser and the message shown
// when a save fails. The presets folder holds a few user presets made here
// (editor_shots works in a documents folder of its own).

#include "../EditorShots.h"

#include <modules/KX_core/gui/ImageAssets.h>
#include <modules/KX_core/gui/LookAndFeels.h>
#include <modules/KX_core/gui/MessageBoxes.h>
#include <modules/KX_core/gui/Popups.h>
#include <modules/KX_core/ids/KXIdentifiers.h>
#include <modules/KX_core/presetbar/PresetDialogs.h>
#include <processor/MorvaneAudioProcessor.h>
#include <processor/presets/PluginPresetManagerComponent.h>
#include <processor/presets/PluginStateAndPresetManager.h>

namespace
{
// The editor at the 2560 reference (aspect 0.7125): the header band is 6 % of
// its height; the header strip's picture is stretched over it.
constexpr int editorWidth = 2560, editorHeight = 1824;

void makeSampleUserPresets (PluginStateAndPresetManager& manager)
{
    const auto folder = presetsFolder();
    if (folder.getChildFile ("Sunday Blues.xml").existsAsFile())
        return;
    const auto kept = manager.presetWasModified;
    manager.presetWasModified = false;
    for (auto* path : { "Live/Opener.xml", "Live/Ballad.xml", "Studio/Tight Rhythm.xml", "Sunday Blues.xml", "Edge Of Breakup.xml" })
        manager.saveStateToFile (folder.getChildFile (path), false);
    manager.presetWasModified = kept;
    manager.scanPresetFolder();
}

/** The editor with the header strip and the bar where the editor base puts it. */
class BarEditor : public juce::AudioProcessorEditor
{
public:
    explicit BarEditor (editorshots::Shot& shot) : juce::AudioProcessorEditor (shot.processor())
    {
        setLookAndFeel (&lookAndFeel);
        auto& manager = dynamic_cast<MorvaneAudioProcessor&> (shot.processor()).getPluginStateManager();
        makeSampleUserPresets (manager);
        barOwner = manager.createPresetManagerComponent (*this, 1);
        bar = dynamic_cast<PresetManagerComponent*> (barOwner.get());
        bar->openFolder = [] (const juce::File&) { return true; };
        addAndMakeVisible (*bar);
        header = loadImageAsset ("top_bar_bg");
    }

    ~BarEditor() override
    {
        barOwner.reset();
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (24, 24, 26));
        const float W = (float) getWidth(), band = 0.06f * W * editorHeight / editorWidth;
        if (header.isValid())
            g.drawImage (header, { 0.0f, 0.0f, W, band }, juce::RectanglePlacement::stretchToFit);
    }

    void resized() override
    {
        const float W = (float) getWidth(), band = 0.06f * W * editorHeight / editorWidth;
        lookAndFeel.menuTextHeight = 0.4f * 0.8f * band;
        bar->setFloatBounds (0.5f * (W - 0.45f * W), 0.09f * band, 0.45f * W, 0.8f * band);
    }

    BaseLookAndFeel lookAndFeel;
    std::unique_ptr<PresetBar> barOwner;
    PresetManagerComponent* bar = nullptr;
    juce::Image header;
};

/** The editor with the veil laid over it, ready for a dialog. */
class DialogEditor : public BarEditor
{
public:
    explicit DialogEditor (editorshots::Shot& shot) : BarEditor (shot)
    {
        veil.rounded = false;
        addAndMakeVisible (veil);
    }

    void resized() override
    {
        BarEditor::resized();
        veil.setFloatBounds (0.0f, 0.0f, (float) getWidth(), (float) getHeight());
    }

    QuorelBackgroundVeil veil;
};

void pickFactoryPreset (PresetManagerComponent& bar, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (*bar.presetList.getRootMenu(), true); it.next();)
        if (it.getItem().text == name)
        {
            bar.getManager().startLoadPresetAction (it.getItem().itemID, name);
            return;
        }
}
} // namespace

EDITOR_SHOT (preset_bar, 2560, 110)
{
    auto editor = std::make_unique<BarEditor> (shot);
    shot.afterLayout = [] (juce::Component& view)
    {
        auto& bar = *static_cast<BarEditor&> (view).bar;
        pickFactoryPreset (bar, "Crunch Lead");
        bar.getManager().aSnapshotWasModified = true; // shows the "*" of an edited preset
        bar.setPresetListText (bar.getManager().getPresetDisplayName());
        bar.undoButton.setEnabled (true);
    };
    return editor;
}

/** Rests the pointer on item `index` of the newest open menu window (a child of
    the editor) until its sub-menu opens. */
void hoverNewestMenuItem (juce::Component& editor, int index)
{
    auto* menu = editor.getChildComponent (editor.getNumChildComponents() - 1);
    if (menu == nullptr || index >= menu->getNumChildComponents())
        return;
    const auto target = menu->getChildComponent (index)->getScreenBounds().getCentre().toFloat();
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (target);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
}

EDITOR_SHOT (preset_bar_list_open, 2560, 1100)
{
    auto editor = std::make_unique<BarEditor> (shot);
    shot.afterLayout = [] (juce::Component& view)
    {
        auto& editorView = static_cast<BarEditor&> (view);
        auto& bar = *editorView.bar;
        pickFactoryPreset (bar, "Metal Rhythm");
        editorView.addToDesktop (0);
        editorView.setVisible (true);
        editorView.toFront (true); // a menu closes at once while no window of ours has the focus
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        bar.presetList.grabKeyboardFocus();
        bar.presetList.showPopup(); // the menu opens inside the editor
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        hoverNewestMenuItem (editorView, 4); // "Factory Presets"
        hoverNewestMenuItem (editorView, 2); // "High Gain": the picked preset is ticked
    };
    return editor;
}

EDITOR_SHOT (preset_bar_list_user_presets, 2560, 1100)
{
    auto editor = std::make_unique<BarEditor> (shot);
    shot.afterLayout = [] (juce::Component& view)
    {
        auto& editorView = static_cast<BarEditor&> (view);
        auto& bar = *editorView.bar;
        bar.getManager().loadUserPreset ("Ballad");
        editorView.addToDesktop (0);
        editorView.setVisible (true);
        editorView.toFront (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        bar.presetList.grabKeyboardFocus();
        bar.presetList.showPopup();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        hoverNewestMenuItem (editorView, 3); // "My Presets": the folders, then the loose presets
        hoverNewestMenuItem (editorView, 0); // the first folder
    };
    return editor;
}

namespace
{
constexpr int longListLength = 10000;

juce::File longListPreset (int i)
{
    return presetsFolder().getChildFile ("Take " + juce::String (i).paddedLeft ('0', 5) + ".xml");
}

/** The bar over a presets folder that holds 10,000 more presets, which go again
    with the view, so that the other views show the folder as it was. */
class LongListEditor : public BarEditor
{
public:
    explicit LongListEditor (editorshots::Shot& shot) : BarEditor (shot) {}

    ~LongListEditor() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        for (int i = 0; i < longListLength; ++i)
            longListPreset (i).deleteFile();
        bar->getManager().scanPresetFolder();
    }
};
} // namespace

// A long list goes into menus of 75 presets: "My Presets" holds the
// folders and then, for more than 5,625, even groups of such pages; the first
// group and its first page are open.
EDITOR_SHOT (preset_bar_list_long, 2560, 1100)
{
    shot.processor(); // makes the presets folder
    for (int i = 0; i < longListLength; ++i)
        longListPreset (i).create();
    auto editor = std::make_unique<LongListEditor> (shot);
    shot.afterLayout = [] (juce::Component& view)
    {
        auto& editorView = static_cast<BarEditor&> (view);
        auto& bar = *editorView.bar;
        editorView.addToDesktop (0);
        editorView.setVisible (true);
        editorView.toFront (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        bar.presetList.grabKeyboardFocus();
        bar.presetList.showPopup(); // rescans the folder: the 10,000 are listed
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        hoverNewestMenuItem (editorView, 3); // "My Presets"
        hoverNewestMenuItem (editorView, 2); // after the two folders: places 1 to 5025
        hoverNewestMenuItem (editorView, 0); // the newest 75
    };
    return editor;
}

EDITOR_SHOT (preset_save_dialog, editorWidth, editorHeight)
{
    auto editor = std::make_unique<DialogEditor> (shot);
    shot.afterLayout = [] (juce::Component& view)
    {
        auto& bar = *static_cast<BarEditor&> (view).bar;
        pickFactoryPreset (bar, "Sweet Clean");
        bar.getManager().aSnapshotWasModified = true; // the field starts without the "*"
        bar.setPresetListText (bar.getManager().getPresetDisplayName());
        bar.openSaveDialog();
    };
    return editor;
}

EDITOR_SHOT (preset_delete_dialog, editorWidth, editorHeight)
{
    auto editor = std::make_unique<DialogEditor> (shot);
    shot.afterLayout = [] (juce::Component& view) { static_cast<BarEditor&> (view).bar->openDeleteDialog(); };
    return editor;
}

/** The "Save Preset" chooser as Save As opens it (the framework's own dialog). */
EDITOR_SHOT (preset_save_as_chooser, 1400, 1000)
{
    struct Chooser : juce::Component
    {
        Chooser()
            : browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                       presetsFolder().getChildFile ("My Preset"), &filter, nullptr),
              box ("Save Preset", {}, browser, false, juce::Colours::darkgrey)
        {
            addAndMakeVisible (box);
        }
        void resized() override { box.setBounds (getLocalBounds()); }

        juce::WildcardFileFilter filter { "*.xml", "*", "Presets" };
        juce::FileBrowserComponent browser;
        juce::FileChooserDialogBox box;
    };
    shot.processor(); // makes the presets folder and its sample presets the list shows
    makeSampleUserPresets (dynamic_cast<MorvaneAudioProcessor&> (shot.processor()).getPluginStateManager());
    return std::make_unique<Chooser>();
}

/** What the player reads when a save is refused. */
EDITOR_SHOT (preset_not_saved_message, 1400, 500)
{
    struct Message : juce::Component
    {
        Message()
        {
            window.addButton ("OK", 1);
            addAndMakeVisible (window);
        }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (24, 24, 26)); }
        // The box keeps the size it works out for its text, as it does on the screen.
        void resized() override { window.setCentrePosition (getLocalBounds().getCentre()); }

        KXMessageBox window { "Preset not saved",
                                   "\".hidden.xml\" can't be used as a preset name: a preset's file name must not be empty "
                                   "or start with a dot (the preset list never shows hidden files).",
                                   juce::MessageBoxIconType::WarningIcon, nullptr };
    };
    return std::make_unique<Message>();
}
