/*
 * Runs one cabinet panel against the real parameter set and follows a microphone choice in both
 * directions, between the list's item ids and the Microphone parameter. Stock ids are the choice
 * index plus 1, and much of the arithmetic below rests on that. List notifications arrive
 * asynchronously, so a test changes something, pumps the message loop and only then looks at the
 * result. Other tests cover power, the value labels, the custom IR entries and the attachment that
 * ties list indexes to parameter choices.
 */
#include "editor/cabinet/MorvaneCabSubSection.h"
#include "editor/cabinet/tests/CabinetTestSupport.h"

namespace
{
// One panel with its own parameters and undo history. The members are built in the order they are
// declared and destroyed in reverse: the panel holds references into the host, so it has to come
// last.
struct Cabinet
{
    explicit Cabinet (bool right = false) : cab (host.parameters, nullptr, right, host.guiState)
    {
        cab.setUndoManager (&host.undoManager);
        cab.setFloatBounds (0.0f, 0.0f, 700.0f, 800.0f);
        // Delivers what building and sizing the panel has queued, so that a test starts from a
        // settled list.
        cabtest::WiredScreen::pump();
    }

    // Selects an item and waits until the list's change handler has run. Without the pump the
    // parameter would still hold the old choice when it is read.
    void choose (int id)
    {
        cab.micSelector.setSelectedId (id, juce::sendNotificationAsync);
        cabtest::WiredScreen::pump();
    }

    juce::String microphoneID() const { return cab.isRight ? "Speaker-Right-Microphone" : "Speaker-Left-Microphone"; }

    cabtest::QuietLog quiet;
    cabtest::ParameterHost host;
    MorvaneCabSubSection cab;
};

/** Items with their ids in menu order, sub-menus included. */
juce::StringArray listItems (juce::ComboBox& box)
{
    // The iterator descends into sub-menus. Entries with id 0 cannot be chosen (separators and the
    // sub-menu titles themselves) and are left out.
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu(), true); it.next();)
        if (it.getItem().itemID != 0)
            items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    return items;
}

juce::StringArray tickedSubMenus (juce::ComboBox& box)
{
    // Stays on the top level, where the sub-menu titles are, and returns those that hold the
    // current choice.
    juce::StringArray ticked;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().isTicked)
            ticked.add (it.getItem().text);
    return ticked;
}
} // namespace

TEST (MicrophoneList, StockMicrophonesInTheirOrderWithTheirIds)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Cabinet c;
    // The same five names appear twice, as modern (1 to 5) and vintage (6 to 10) microphones, so
    // only the id tells them apart.
    const juce::StringArray expected { "1 Dynamic 57", "2 Tube 67", "3 Dynamic 7A", "4 Ribbon 121", "5 Dynamic R20",
                                       "6 Dynamic 57", "7 Tube 67", "8 Dynamic 7A", "9 Ribbon 121", "10 Dynamic R20",
                                       "-2 Load Custom Microphone IR" };
    EXPECT_EQ (listItems (c.cab.micSelector), expected);
    // One more than the ten stock microphones: the last choice is External IR, which has no stock
    // entry.
    EXPECT_EQ (c.cab.microphoneChoiceCount, 11);
}

TEST (MicrophoneList, FollowsTheMicrophoneParameter)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Cabinet c;
    c.host.setPlain (c.microphoneID(), 6.0f); // "Vintage: Tube 67"
    cabtest::WiredScreen::pump();
    // Choice 6 is item 6 + 1 = 7, which lies in 6 to 10 and is therefore vintage.
    EXPECT_EQ (c.cab.micSelector.getSelectedId(), 7);
    EXPECT_EQ (c.cab.micSelector.getText(), "Tube 67");
    EXPECT_EQ (tickedSubMenus (c.cab.micSelector), juce::StringArray { "Vintage Cab" });
    EXPECT_EQ (c.cab.updateCabTypePrefix(), 2);
    EXPECT_EQ (c.cab.listLookAndFeel.typePrefix, "V: ");
    // Both cabinet types use the same five pictures: item 7 has choice index 6, and 6 modulo 5 is
    // 1.
    EXPECT_EQ (c.cab.micPad.selectedMicrophone, 1) << "Tube 67's picture";

    // The opposite direction: the list writes the parameter, and the prefix changes from vintage
    // to modern.
    c.choose (2);
    EXPECT_FLOAT_EQ (c.host.plain (c.microphoneID()), 1.0f) << "id 2 is choice 1";
    EXPECT_EQ (c.cab.updateCabTypePrefix(), 1);
    EXPECT_EQ (c.cab.listLookAndFeel.typePrefix, "M: ");
}

TEST (MicrophoneList, StepsWrapAroundTheStockMicrophones)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Cabinet c;
    // Starts at the last stock microphone. No custom IRs are set here, so the next step has to
    // wrap to 1 and the step back to 10.
    c.choose (10);
    c.cab.stepMicrophone (true);
    cabtest::WiredScreen::pump();
    EXPECT_EQ (c.cab.micSelector.getSelectedId(), 1);
    EXPECT_FLOAT_EQ (c.host.plain (c.microphoneID()), 0.0f);
    c.cab.stepMicrophone (false);
    cabtest::WiredScreen::pump();
    EXPECT_EQ (c.cab.micSelector.getSelectedId(), 10);

    // The arrow keys step too; with a modifier they are not the list's.
    EXPECT_TRUE (c.cab.micSelector.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    cabtest::WiredScreen::pump();
    EXPECT_EQ (c.cab.micSelector.getSelectedId(), 9);
    EXPECT_TRUE (c.cab.micSelector.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    cabtest::WiredScreen::pump();
    EXPECT_EQ (c.cab.micSelector.getSelectedId(), 10);
    // Returning false leaves the key unconsumed, so JUCE can offer it to other components.
    EXPECT_FALSE (c.cab.micSelector.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
}

TEST (MicrophoneList, ControlStatesByPowerAndChoice)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Cabinet c;
    auto& cab = c.cab;
    c.choose (4);
    EXPECT_TRUE (cab.micSelector.isVisible());
    EXPECT_FALSE (cab.dummyMicSelector.isVisible());
    EXPECT_TRUE (cab.micPad.isVisible());
    EXPECT_TRUE (cab.gridPad.isEnabled());
    EXPECT_TRUE (cab.angleKnob.isEnabled());
    EXPECT_FALSE (cab.cabOffOverlay.isVisible());
    EXPECT_FALSE (cab.listOffOverlay.isVisible());

    // The synchronous notification runs the click handling before it returns, so the parameter and
    // the controls can be checked without a pump.
    cab.powerButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (c.host.plain ("Speaker-Left-Enable"), 0.0f);
    EXPECT_FALSE (cab.micSelector.isVisible());
    EXPECT_TRUE (cab.dummyMicSelector.isVisible());
    EXPECT_EQ (cab.dummyMicSelector.getText(), "");
    EXPECT_FALSE (cab.micPad.isVisible());
    EXPECT_FALSE (cab.gridPad.isEnabled());
    EXPECT_FALSE (cab.polarityButton.isEnabled());
    EXPECT_TRUE (cab.cabOffOverlay.isVisible());
    EXPECT_TRUE (cab.listOffOverlay.isVisible());
    // The label's colour has to be set for the state: 150 while the cabinet is off, 200 again once
    // it is on.
    EXPECT_EQ (cab.angleLabel.findColour (juce::Label::textColourId), juce::Colour (150, 150, 150));

    cab.powerButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (cab.micSelector.getSelectedId(), 4) << "the microphone comes back";
    EXPECT_TRUE (cab.micPad.isVisible());
    EXPECT_EQ (cab.angleLabel.findColour (juce::Label::textColourId), juce::Colour (200, 200, 200));
}

TEST (MicrophoneList, PickingAStockMicrophoneInTheCabinetOffListSwitchesItOn)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Cabinet c;
    auto& cab = c.cab;
    cab.powerButton.setToggleState (false, juce::sendNotificationSync);

    cab.dummyMicSelector.onPopupShown(); // what opening the list runs first: it fills the list
    EXPECT_EQ (cab.dummyMicSelector.getSelectedId(), 0) << "the cabinet-off list never shows a selection";
    // Ten stock microphones and the load entry already make 11.
    EXPECT_GE (cab.dummyMicSelector.getNumItems(), 11);

    // The load entry has a negative id and names no microphone, so choosing it must leave the
    // cabinet off.
    cab.dummyMicSelector.setSelectedId (cab.loadItemId, juce::sendNotificationAsync);
    cabtest::WiredScreen::pump();
    EXPECT_FALSE (cab.powerButton.getToggleState()) << "the load entry alone does not switch it on";

    cab.dummyMicSelector.setSelectedId (8, juce::sendNotificationAsync);
    cabtest::WiredScreen::pump();
    EXPECT_TRUE (cab.powerButton.getToggleState());
    EXPECT_FLOAT_EQ (c.host.plain ("Speaker-Left-Enable"), 1.0f);
    EXPECT_EQ (cab.micSelector.getSelectedId(), 8);
    EXPECT_FLOAT_EQ (c.host.plain (c.microphoneID()), 7.0f);
}

TEST (MicrophoneList, ValueLabelsShowOneMinusXAndTheDistanceCutToOneDecimal)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Cabinet c;
    // Both inputs are chosen to tell cutting from rounding: 1 - 0.04 and 0.96 both come to 0.96,
    // which is cut to 0.9 but would round to 1.0.
    c.host.setPlain ("Speaker-Left-Mic-X-Position", 0.04f);
    c.host.setPlain ("Speaker-Left-Mic-Distance", 0.96f);
    c.cab.updateValueLabels();
    EXPECT_EQ (c.cab.xValueLabel.getText(), "0.9");
    EXPECT_EQ (c.cab.distanceValueLabel.getText(), "0.9");

    // The pad's callbacks are called directly: the value labels are shown while the pad is held
    // and hidden on release.
    c.cab.micPad.onMouseDown();
    EXPECT_TRUE (c.cab.xValueLabel.isVisible());
    c.cab.micPad.onMouseUp();
    EXPECT_FALSE (c.cab.distanceValueLabel.isVisible());
}

TEST (MicrophoneList, RightCabinetNamesAndTooltips)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Cabinet c (true);
    EXPECT_EQ (c.cab.powerButton.getName(), "R_Cab On");
    EXPECT_EQ (c.cab.polarityButton.getName(), "R_Polarity Switch");
    EXPECT_EQ (c.cab.angleKnob.getName(), "R_Mic Angle knob");
    EXPECT_EQ ((int) c.cab.powerButton.tooltipId, 59);
    EXPECT_EQ (c.cab.micSelector.tooltipId, 60);
    EXPECT_EQ (c.cab.micPad.tooltipId, 63);

    // A second panel with its own host, alive beside the right one: name prefix and tooltip id
    // have to follow the side of each panel.
    Cabinet left;
    EXPECT_EQ (left.cab.powerButton.getName(), "L_Cab On");
    EXPECT_EQ ((int) left.cab.powerButton.tooltipId, 58);
}

TEST (MicrophoneList, ExternalIRInformationDecidesTheCustomEntries)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Cabinet c;
    auto& cab = c.cab;
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("irs");
    // Real files are needed: the panel looks on disk for the current IR, as the deletion of b.wav
    // below shows.
    folder.createDirectory();
    for (auto* name : { "a", "b", "c" })
        cabtest::fixture ("ir_16bit_mono_44100.wav").copyFileTo (folder.getChildFile (juce::String (name) + ".wav"));
    const juce::StringArray files { "a", "b", "c" };

    cab.customIRToggle.setButtonText ("b");
    // File i gets id 11 + i, so index 1 is item 12, and as the current file it carries the "*".
    cab.setExternalIRInfo (folder.getFullPathName(), "b", &files, 1);
    EXPECT_TRUE (cab.customIRsAvailable);
    EXPECT_FALSE (cab.customIRNotInList);
    EXPECT_EQ (listItems (cab.micSelector).joinIntoString ("|"),
               "1 Dynamic 57|2 Tube 67|3 Dynamic 7A|4 Ribbon 121|5 Dynamic R20|6 Dynamic 57|7 Tube 67|8 Dynamic 7A|"
               "9 Ribbon 121|10 Dynamic R20|-3 Custom IR|11 a|12 b*|13 c|-2 Load Custom Microphone IR");

    // The current file missing: one custom item, named after the name, in a sub-menu of that name.
    folder.getChildFile ("b.wav").deleteFile();
    // The arguments are the same as before; only the file is gone. The single entry left takes id
    // 11, not the 12 that "b" had in the full list.
    cab.setExternalIRInfo (folder.getFullPathName(), "b", &files, 1);
    EXPECT_TRUE (cab.customIRNotInList);
    EXPECT_EQ (listItems (cab.micSelector).joinIntoString ("|").fromFirstOccurrenceOf ("10 Dynamic R20|", false, false),
               "-3 Custom IR|11 b*|-2 Load Custom Microphone IR");

    // A name that is not the list's entry at the index, or no index: not in the list.
    cab.setExternalIRInfo (folder.getFullPathName(), "zzz", &files, 0);
    EXPECT_TRUE (cab.customIRNotInList);
    cab.setExternalIRInfo (folder.getFullPathName(), "a", &files, -1);
    // Without a valid index the folder's files are not offered, even though the array still holds
    // three names. The given name still counts as an IR outside the list.
    EXPECT_FALSE (cab.customIRsAvailable);
    EXPECT_TRUE (cab.customIRNotInList);

    // No folder: neither.
    cab.setExternalIRInfo ({}, {}, nullptr, 0);
    EXPECT_FALSE (cab.customIRsAvailable);
    EXPECT_FALSE (cab.customIRNotInList);
    // Back to the ten stock microphones and the load entry.
    EXPECT_EQ (listItems (cab.micSelector).size(), 11);
}

TEST (FixedSizeComboBoxParameterAttachment, ItemsPastTheCountSetNothing)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    cabtest::ParameterHost host;
    juce::ComboBox box;
    // 13 items against 11 choices, as when custom IRs lengthen the list.
    for (int id = 1; id <= 13; ++id)
        box.addItem (juce::String (id), id);
    auto& microphone = host.param ("Speaker-Left-Microphone");
    // The fixed count keeps index and choice equal. JUCE's own combo box attachment scales by the
    // number of items: index 4 of 13 would be 4 / 12 of the range 0 to 10, about 3.33, and select
    // choice 3.
    FixedSizeComboBoxParameterAttachment attachment (microphone, box, &host.undoManager, 11);

    box.setSelectedItemIndex (4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (host.plain ("Speaker-Left-Microphone"), 4.0f);
    box.setSelectedItemIndex (10, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (host.plain ("Speaker-Left-Microphone"), 10.0f) << "index 10: External IR";
    // The box does move to index 12, but the parameter has to keep the 10 from the step before.
    box.setSelectedItemIndex (12, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (host.plain ("Speaker-Left-Microphone"), 10.0f) << "beyond the count: nothing";

    // The way back, from parameter to box. There is no pump, so the box has to follow at once when
    // the change is made on the message thread.
    host.setPlain ("Speaker-Left-Microphone", 2.0f);
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
}
