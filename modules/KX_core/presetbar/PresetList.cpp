/*
 * Provides the combo box behind the preset bar, with nested menus, entries that host buttons, and
 * ticks that lead down to the selected preset. Callers fill the root menu through the add and fill
 * methods, which hand out consecutive ids from a counter the caller passes in. Sub-menus are
 * copied when they are added, so each has to be complete before it joins its parent. Ticks are a
 * separate pass over the finished menu and must be renewed after the selection or the items
 * change. Key presses and the opening of the menu are passed to callbacks that the bar sets.
 */
#include "modules/KX_core/presetbar/PresetList.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace KX_Core
{
PresetButtonComponentWrapper::PresetButtonComponentWrapper (juce::ComboBox* owner)
    : juce::PopupMenu::CustomComponent (true), list (owner)
{
    setWantsKeyboardFocus (true);
}

void PresetButtonComponentWrapper::getIdealSize (int& idealWidth, int& idealHeight)
{
    // Without an owner there is no height to copy, so 38 stands in.
    const int standardHeight = list != nullptr ? list->getHeight() : 38;
    getLookAndFeel().getIdealPopupMenuItemSize ("SAVE AS...", false, standardHeight, idealWidth, idealHeight);
}

void PresetButtonComponentWrapper::resized()
{
    // The first child alone is stretched over the item, which suits a wrapper that addButtonItem()
    // gives one component.
    if (auto* child = getChildComponent (0))
        child->setBounds (getLocalBounds());
}
} // namespace KX_Core

namespace
{
// The ticking rule: a plain item is ticked when it is the selected one, a
// sub-menu item when any item below it is.
bool tickItems (juce::PopupMenu& menu, int selectedId)
{
    // The walk does not stop at a match: each item is written, so ticks left from an earlier
    // selection are cleared on the way.
    bool any = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        if (item.subMenu != nullptr)
            item.isTicked = tickItems (*item.subMenu, selectedId);
        else
            item.isTicked = item.itemID != 0 && item.itemID == selectedId;
        any = any || item.isTicked;
    }
    return any;
}

// Returns whether the id was found; the tick itself comes back through `ticked`, which is
// untouched when the id is absent.
bool findTicked (const juce::PopupMenu& menu, int itemId, bool& ticked)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID == itemId && item.subMenu == nullptr)
        {
            ticked = item.isTicked;
            return true;
        }
        if (item.subMenu != nullptr && findTicked (*item.subMenu, itemId, ticked))
        {
            // A nested item counts as ticked just when every sub-menu item on the way to it is
            // ticked too.
            ticked = ticked && item.isTicked;
            return true;
        }
    }
    return false;
}
} // namespace

PresetList::PresetList (const juce::String& name) : FloatPrecisionComboBox (name)
{
    setJustificationType (juce::Justification::centred);
    setTextWhenNothingSelected ("DEFAULT");
    setTextWhenNoChoicesAvailable ("No Presets");
    juce::Desktop::getInstance().addGlobalMouseListener (&subMenuWheel);
}

PresetList::~PresetList()
{
    // The desktop holds a plain pointer to this member, so it must be taken off the list before
    // the member goes.
    juce::Desktop::getInstance().removeGlobalMouseListener (&subMenuWheel);
}

void PresetList::SubMenuWheel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A global listener hears wheel turns all over the program, so turns made while the list is
    // closed are ignored.
    if (! list.isPopupActive())
        return;
    // The menu window (the framework names it "menu") under the pointer, one of the
    // editor's children; the first menu takes its wheel turns itself.
    auto* editor = list.findParentComponentOfClass<juce::AudioProcessorEditor>();
    for (auto* c = e.eventComponent; c != nullptr && editor != nullptr; c = c->getParentComponent())
        if (c->getParentComponent() == editor)
        {
            // Menus that are not blocked already receive the turn, and passing it on would scroll
            // them twice. The event is converted to the menu's own coordinates.
            if (c->getName() == "menu" && c->isCurrentlyBlockedByAnotherModalComponent())
                c->mouseWheelMove (e.getEventRelativeTo (c), wheel);
            return;
        }
}

bool PresetList::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey)
    {
        onLeftKeyPress();
        return true;
    }
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey)
    {
        onRightKeyPress();
        return true;
    }
    if (code == juce::KeyPress::returnKey)
        return juce::ComboBox::keyPressed (key);
    // Other keys are reported as unused, so a parent component can still act on them.
    return false;
}

void PresetList::mouseEnter (const juce::MouseEvent& e)
{
    if (tooltipBar != nullptr)
        kx::showTooltip (tooltipBar, tooltipId);
    juce::ComboBox::mouseEnter (e);
}

void PresetList::mouseExit (const juce::MouseEvent& e)
{
    if (tooltipBar != nullptr)
        kx::hideTooltip (tooltipBar);
    juce::ComboBox::mouseExit (e);
}

void PresetList::showPopup()
{
    // The base class opens the root menu as it stands at that moment, so a refresh has to come
    // first to be seen.
    onBeforeMenuOpens();
    juce::ComboBox::showPopup();
}

void PresetList::addButtonItem (int itemId, juce::Component& component, const juce::String& text)
{
    // The menu owns the wrapper but not the component inside it. The component stays with the
    // caller, must outlive the menu item, and moves to a new wrapper when the list is rebuilt.
    auto wrapper = std::make_unique<KX_Core::PresetButtonComponentWrapper> (this);
    wrapper->addAndMakeVisible (component);
    getRootMenu()->addCustomItem (itemId, std::move (wrapper), nullptr, text);
}

void PresetList::addCategoryMenu (const juce::String& name, const juce::PopupMenu& menu)
{
    getRootMenu()->addSubMenu (name, menu, true);
}

void PresetList::addPresetItem (juce::PopupMenu& parent, const juce::String& categoryName,
                                const juce::StringArray& presetNames, int& idCounter)
{
    juce::PopupMenu category;
    addPresetItems (category, presetNames, idCounter);
    parent.addSubMenu (categoryName, category, true);
}

namespace
{
// Adds names[begin] up to but not including names[end]. The counter is shared through the
// recursion, so ids follow the order of the names however deep the groups go.
void addPresetItemRange (juce::PopupMenu& menu, const juce::StringArray& names, int begin, int end, int& idCounter)
{
    constexpr int most = PresetList::maxItemsPerMenu;
    const int count = end - begin;
    if (count <= most)
    {
        for (int i = begin; i < end; ++i)
            menu.addItem (idCounter++, names[i], true, false);
        return;
    }

    // Pages of `most` presets; more pages than that go into even groups of whole
    // pages, and so on: no menu holds more than `most` entries.
    int unit = most;
    // 160 names need three pages, so unit stays 75 and the groups are 1 to 75, 76 to 150 and 151
    // to 160. 6000 names would need 80 pages, so unit grows to 5625, giving two groups of 40
    // pages, 3000 names each.
    while ((count + unit - 1) / unit > most)
        unit *= most;
    const int groups = (count + unit - 1) / unit;
    const int part = unit / most; // the size of the groups one level down
    const int span = part == 1 ? most : ((count + part - 1) / part + groups - 1) / groups * part;
    for (int start = begin; start < end; start += span)
    {
        const int stop = juce::jmin (end, start + span);
        juce::PopupMenu group;
        addPresetItemRange (group, names, start, stop, idCounter);
        // Places count from 1: start 75 and stop 150 are labelled 76 to 150, and a group of one
        // name shows a single number.
        const auto place = juce::String (start + 1);
        menu.addSubMenu (stop == start + 1 ? place : place + juce::String::fromUTF8 ("\xe2\x80\x93") + juce::String (stop),
                         group, true);
    }
}
} // namespace

void PresetList::addPresetItems (juce::PopupMenu& menu, const juce::StringArray& presetNames, int& idCounter)
{
    addPresetItemRange (menu, presetNames, 0, presetNames.size(), idCounter);
}

// firstId is passed by value, so the caller must advance its own counter by the number of names.
void PresetList::fillMyPresetsMenu (const juce::StringArray& names, int firstId, const juce::String& categoryName)
{
    myPresetsMenu.clear();
    if (names.isEmpty())
        myPresetsMenu.addItem (-1, noUserPresetsText, false, false);
    addPresetItems (myPresetsMenu, names, firstId);
    addCategoryMenu (categoryName.isEmpty() ? juce::String (myPresetsCategory) : categoryName, myPresetsMenu);
}

void PresetList::updateTickedItems()
{
    const int selected = getSelectedId();
    // The command entries have negative ids and leave the ticks alone. With nothing selected the
    // id is 0, which matches no item, so all ticks are cleared.
    if (selected < 0)
        return;
    tickItems (*getRootMenu(), selected);
}

bool PresetList::isItemTicked (int itemId) const
{
    bool ticked = false;
    // The cast is needed because the root menu is offered by a non-const method; findTicked() just
    // reads it. An unknown id gives false.
    return findTicked (*const_cast<PresetList*> (this)->getRootMenu(), itemId, ticked) && ticked;
}
