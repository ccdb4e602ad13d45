// The preset list's menu as the editor shows it: inside the editor's window, with
// ten thousand presets, every entry on the screen without scrolling, and the wheel
// turning any menu that has to scroll.

#include "editor/MorvaneAudioProcessorEditor.h"
#include "editor/tests/EditorTestSupport.h"

#include "modules/KX_core/ids/KXIdentifiers.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
class ShownEditor : public MorvaneAudioProcessorEditor
{
public:
    using MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor;
    DisplayInfo getCurrentDisplay() const override { return { 1.0, { 0, 0, 1920, 1200 } }; }
};

void pump (int ms = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** The editor on the screen with the preset list's menu open: the menu windows are
    the editor's children named "menu" (the framework's), the newest last. */
struct OpenPresetMenu
{
    OpenPresetMenu (int width, const std::function<void()>& makePresets) : processor (edtest::makeProcessor())
    {
        presetsFolder().deleteRecursively();
        presetsFolder().createDirectory();
        makePresets();
        editor = std::make_unique<ShownEditor> (*processor);
        editor->stopTimer();
        editor->setSize (width, (int) ((float) width * MorvaneAudioProcessorEditor::heightPerWidth));
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true); // a menu closes at once while no window of the program has the focus
        pump (100);
        auto& list = editor->presetManagerComponent->presetList;
        list.grabKeyboardFocus();
        list.showPopup(); // rescans the presets folder
        pump (200);
    }

    ~OpenPresetMenu()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump();
        editor.reset();
        presetsFolder().deleteRecursively();
    }

    juce::Component* newestMenu() const
    {
        for (int i = editor->getNumChildComponents(); --i >= 0;)
            if (auto* c = editor->getChildComponent (i); c->getName() == "menu" && c->isVisible())
                return c;
        return nullptr;
    }

    /** Opens the sub-menu of item `index` of `menu` as the keyboard and screen readers
        do, and returns its window. */
    juce::Component* openSubMenu (juce::Component& menu, int index)
    {
        auto* handler = menu.getChildComponent (index)->getAccessibilityHandler();
        if (handler == nullptr || ! handler->getActions().invoke (juce::AccessibilityActionType::showMenu))
            return nullptr;
        auto* opened = newestMenu();
        return opened != &menu ? opened : nullptr;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MorvaneAudioProcessor> processor;
    std::unique_ptr<MorvaneAudioProcessorEditor> editor;
};

void makeNumberedPresets (int count, int nameLength = 0)
{
    for (int i = 1; i <= count; ++i)
    {
        auto name = "Preset " + juce::String (i).paddedLeft ('0', 5);
        name = name.paddedRight ('x', nameLength);
        ASSERT_TRUE (presetsFolder().getChildFile (name + ".xml").create());
    }
}

bool hasSubMenu (juce::Component& item)
{
    auto* handler = item.getAccessibilityHandler();
    return handler != nullptr && handler->getCurrentState().isExpandable();
}

juce::String textOf (juce::Component& item)
{
    auto* handler = item.getAccessibilityHandler();
    return handler != nullptr ? handler->getTitle() : juce::String();
}

/** Items of a menu window that lie outside it (scrolled out of sight). */
int itemsOutOfSight (juce::Component& menu)
{
    int hidden = 0;
    for (auto* item : menu.getChildren())
        if (! menu.getLocalBounds().contains (item->getBounds()))
            ++hidden;
    return hidden;
}

/** An open menu closes as soon as another program takes the focus, and the GUI
    tests that share one X server take it from each other: these tests run on a
    server of their own (the ctest kx_editor_tests_menus). */
struct PresetMenu : ::testing::Test
{
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("KX_OWN_X_SERVER", {}).isEmpty())
            GTEST_SKIP() << "keeps menus open: runs on an X server of its own (ctest kx_editor_tests_menus)";
    }
};
} // namespace

TEST_F (PresetMenu, RegressionTenThousandPresetsAreAllOnTheScreen)
{
    // With 10,000 presets the pages of a hundred ran past the editor's bottom edge
    // in the default window (1350 x 961): pages 2701-3400, 6101-6800 and 9501-10000
    // and about 19 presets of every page out of sight, and the wheel, refused by
    // the framework over a menu that is not the first, brought none of them up.
    // Every menu from "My Presets" down now shows all its entries inside the editor,
    // down to the smallest editor.
    for (const int width : { 1350, 970, 700 })
    {
        SCOPED_TRACE (width);
        OpenPresetMenu m (width, [] { makeNumberedPresets (10000); });
        auto* root = m.newestMenu();
        ASSERT_NE (root, nullptr);

        int menus = 0, presets = 0;
        std::function<void (juce::Component&, const juce::String&)> walk = [&] (juce::Component& menu, const juce::String& path) {
            ++menus;
            EXPECT_EQ (itemsOutOfSight (menu), 0) << path << ": " << menu.getNumChildComponents() << " entries in "
                                                  << menu.getBounds().toString();
            EXPECT_TRUE (m.editor->getLocalBounds().contains (menu.getBounds())) << path << " " << menu.getBounds().toString();
            for (int i = 0; i < menu.getNumChildComponents(); ++i)
            {
                auto& item = *menu.getChildComponent (i);
                if (! hasSubMenu (item))
                {
                    presets += textOf (item).startsWith ("Preset ") ? 1 : 0;
                    continue;
                }
                if (auto* sub = m.openSubMenu (menu, i))
                    walk (*sub, path + " > " + textOf (item));
                else
                    ADD_FAILURE() << path << " > " << textOf (item) << " does not open";
            }
        };

        // "My Presets": the fourth entry (default, reset, the line, My Presets).
        auto* my = m.openSubMenu (*root, 3);
        ASSERT_NE (my, nullptr);
        walk (*my, "My Presets");
        EXPECT_EQ (presets, 10000);
        EXPECT_GT (menus, 100);
    }
}

TEST_F (PresetMenu, RegressionTheWheelTurnsAMenuInsideTheEditorThatHasToScroll)
{
    // Names of 35 characters make the columns wide: 75 of them do not fit side by
    // side in a 970-pixel editor, so "My Presets" scrolls. The framework refuses a
    // wheel turn over any menu but the first while the menus are the editor's
    // children; the list hands it to the menu under the pointer.
    OpenPresetMenu m (970, [] { makeNumberedPresets (75, 35); });
    auto* root = m.newestMenu();
    ASSERT_NE (root, nullptr);
    auto* my = m.openSubMenu (*root, 3);
    ASSERT_NE (my, nullptr);
    ASSERT_GT (itemsOutOfSight (*my), 0) << "the menu fits; the case needs one that scrolls";

    auto* first = my->getChildComponent (0);
    const int before = first->getY();
    const auto over = m.editor->getLocalPoint (my, my->getLocalBounds().getCentre()).toFloat();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.5f; // towards the player: the menu's later entries come up
    auto* peer = m.editor->getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, over, juce::Time::currentTimeMillis(), wheel);
    pump();
    EXPECT_LT (first->getY(), before) << "the wheel did not scroll the menu";
}
