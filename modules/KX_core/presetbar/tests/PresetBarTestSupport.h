#pragma once

// The product's processor, state manager and preset bar on a small editor, for
// the preset bar's tests. Each test runs in a process of its own with a private
// home folder, so the presets folder starts empty.

#include <gtest/gtest.h>

#include "modules/KX_core/gui/LookAndFeels.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/presetbar/PresetDialogs.h"
#include "processor/presets/PluginPresetManagerComponent.h"
#include "tools/fuzz_state/StateFuzzHarness.h"

#include <vector>

namespace presetbartest
{
struct TestEditor final : juce::AudioProcessorEditor
{
    explicit TestEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (1280, 896); }
    ~TestEditor() override { setLookAndFeel (nullptr); }
};

/** Runs the message loop for a while (async selections, name refreshes,
    deferred deletions, the undo manager's change messages). */
inline void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Every item of a menu with an id, depth first, as (id, text). */
inline std::vector<std::pair<int, juce::String>> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<std::pair<int, juce::String>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID != 0)
            items.emplace_back (it.getItem().itemID, it.getItem().text);
    return items;
}

/** The sub-menu items (texts) of the root menu, in order. */
inline juce::StringArray subMenuNames (const juce::PopupMenu& menu)
{
    juce::StringArray names;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            names.add (it.getItem().text);
    return names;
}

inline const juce::PopupMenu* subMenu (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}

struct BarFixture : ::testing::Test
{
    BarFixture()
    {
        presetsFolder().deleteRecursively();
        presetsFolder().createDirectory();
    }

    void SetUp() override
    {
        processor = std::make_unique<kxfuzz::HarnessProcessor>();
        editor = std::make_unique<TestEditor> (*processor);
        editor->setLookAndFeel (&lookAndFeel);
        makeBar (true);
    }

    void TearDown() override
    {
        barOwner.reset();
        editor.reset();
        processor.reset();
    }

    void makeBar (bool showUndoRedo)
    {
        barOwner.reset();
        barOwner = manager().createPresetManagerComponent (*editor, showUndoRedo ? 1 : 0);
        bar = dynamic_cast<PluginPresetManagerComponent*> (barOwner.get());
        ASSERT_NE (bar, nullptr);
        bar->showMessage = [this] (const juce::String& title, const juce::String& text) { messages.add (title + ": " + text); };
        bar->openFolder = [this] (const juce::File& f) { openedFolders.add (f.getFullPathName()); return true; };
        editor->addAndMakeVisible (*bar);
        placeBar();
    }

    /** Where the editor base puts the bar: 45 % of the width, centred, in the header band. */
    void placeBar()
    {
        const float W = (float) editor->getWidth(), band = 0.06f * (float) editor->getHeight();
        bar->setFloatBounds (0.5f * (W - 0.45f * W), 0.09f * band, 0.45f * W, 0.8f * band);
    }

    PluginStateAndPresetManager& manager() { return *processor->manager; }
    juce::UndoManager& history() { return processor->undoManager; }
    PresetList& list() { return bar->presetList; }
    juce::String shownName() { return list().getText(); }

    /** A control's edit: its own transaction, the tree flush and the change message. */
    void userEdit (const char* id, float plainValue)
    {
        history().beginNewTransaction();
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        processor->parameters.copyState();
        history().dispatchPendingMessages();
        pump();
    }

    float get (const char* id) { return processor->parameters.getRawParameterValue (id)->load(); }

    /** A pick in the list, as the menu makes it. */
    void pick (int id)
    {
        list().setSelectedId (id, juce::sendNotificationAsync);
        pump();
        processor->parameters.copyState();
        pump();
    }

    /** A user preset file written as the bar would write it. */
    juce::File writeUserPreset (const juce::String& relativePath, float gain)
    {
        auto* p = processor->parameters.getParameter ("Channel-1-Gain");
        const auto kept = p->getValue();
        p->setValueNotifyingHost (p->convertTo0to1 (gain));
        const auto file = presetsFolder().getChildFile (relativePath);
        const auto keptModified = manager().presetWasModified;
        manager().presetWasModified = false;
        EXPECT_TRUE ((bool) manager().saveStateToFile (file, false)) << relativePath;
        manager().presetWasModified = keptModified;
        p->setValueNotifyingHost (kept);
        return file;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    BaseLookAndFeel lookAndFeel;
    std::unique_ptr<kxfuzz::HarnessProcessor> processor;
    std::unique_ptr<TestEditor> editor;
    std::unique_ptr<PresetBar> barOwner;
    PluginPresetManagerComponent* bar = nullptr;
    juce::StringArray messages, openedFolders;
};
} // namespace presetbartest
