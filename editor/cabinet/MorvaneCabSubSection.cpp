/*
 * Runs one cabinet's panel: microphone list, position pads, angle knob, switches and custom
 * impulse response files. The microphone parameter decides what is selected; the list is rebuilt
 * from it after each change. List ids below microphoneChoiceCount are stock microphones, and ids
 * from there on are files, offset by their index. A user's choice passes through
 * onMicSelectorChange, which writes the parameter or performs an undoable file load, and
 * setExternalIRInfo brings the resulting folder and file back into the list. While the cabinet is
 * off, a second list stands in for the first and switches the power on when something is picked.
 */
#include "editor/cabinet/MorvaneCabSubSection.h"

#include "processor/parameters/MorvaneParameterIDs.h"

namespace
{
// Theme positions (Colors, Fonts).
constexpr int colourLightGrey = 22; // (200, 200, 200)
constexpr int colourMidGrey = 23;   // (150, 150, 150)
constexpr int fontBold = 1;
constexpr int fontLight = 4;
/** The speaker picture is drawn at this share of the panel's scale. */
constexpr double speakerPictureScale = 0.98;

juce::String parameterID (bool isRight, const char* role)
{
    return juce::String ("Speaker-") + (isRight ? "Right" : "Left") + "-" + role;
}

/** The text of a microphone choice after its "Modern: " or "Vintage: ". */
juce::String microphoneName (int choice)
{
    return microphoneChoices[choice].fromFirstOccurrenceOf (": ", false, false);
}

/** The picture of a list id: (id - 1) remainder 5, taken towards zero (-1 for none). */
int pictureIndexForId (int id)
{
    // Modern and vintage entries share pictures: ids 2 and 7 both give 1. File ids also give some
    // index, which does not show because updateControlStates hides the microphone pad for them.
    return (id - 1) % 5;
}

/** A text up to its first "*". */
juce::String withoutMark (const juce::String& text)
{
    return text.upToFirstOccurrenceOf ("*", false, true);
}

/** A value with one decimal, cut (not rounded) after it: 0.96 gives "0.9". */
juce::String oneDecimalCut (double v)
{
    // Printing six decimals first absorbs float error. 1 - 0.8f is about 0.19999999, which prints
    // as 0.200000 and gives "0.2"; cutting the raw value would give "0.1".
    const auto text = juce::String (v, 6);
    const int dot = text.indexOfChar ('.');
    return dot < 0 ? text : text.substring (0, dot + 2);
}
} // namespace

MorvaneCabSubSection::MorvaneCabSubSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar, bool right,
                                            juce::ValueTree gui)
    : MorvaneSection (state, bar, false),
      guiState (gui),
      isRight (right),
      micPad (right),
      gridPad (right)
{
    // These lookups and the choice count below come before runConstructionProtocol, because the
    // setup methods that fill the list and attach the controls read them.
    enableParameter = state.getParameter (parameterID (isRight, "Enable"));
    polarityParameter = state.getParameter (parameterID (isRight, "Polarity"));
    microphoneParameter = state.getParameter (parameterID (isRight, "Microphone"));
    xParameter = state.getParameter (parameterID (isRight, "Mic-X-Position"));
    distanceParameter = state.getParameter (parameterID (isRight, "Mic-Distance"));
    angleParameter = state.getParameter (parameterID (isRight, "Mic-Angle"));
    externalIRParameter = state.getParameter (parameterID (isRight, "External-IR"));
    jassert (enableParameter != nullptr && microphoneParameter != nullptr && externalIRParameter != nullptr);

    microphoneChoiceCount = microphoneChoices.size();

    runConstructionProtocol();

    // The two panels hold the same controls, so the side is put in front of the names to tell them
    // apart.
    const juce::String prefix = isRight ? "R_" : "L_";
    for (juce::Component* c : { (juce::Component*) &angleKnob, (juce::Component*) &polarityButton, (juce::Component*) &powerButton })
        c->setName (prefix + c->getName());

    updateControlStates();
    updateValueLabels();
}

MorvaneCabSubSection::~MorvaneCabSubSection()
{
    // Empty callbacks replace the owner's, so that a late notification during teardown has nothing
    // outside to reach.
    onCabStateChange = [] {};
    onCabModelChange = [] {};
    loadNewCustomIRFileNumber = [] (int, bool) { return false; };
    actionTarget->armed = false; // the undo history keeps its actions; they now do nothing
    // Both lists must let go of listLookAndFeel before that member is destroyed; JUCE asserts when
    // a look-and-feel goes away while still in use.
    micSelector.setLookAndFeel (nullptr);
    dummyMicSelector.setLookAndFeel (nullptr);
    // Released by hand while the list and the parameter it connects are both still alive.
    microphoneAttachment.reset();
}

void MorvaneCabSubSection::finishPictureLoads()
{
    MorvaneSection::finishPictureLoads();
    pictureLoads.finishVisible();
    micPad.finishPictureLoads();
    gridPad.finishPictureLoads();
}

void MorvaneCabSubSection::setUndoManager (juce::UndoManager* manager)
{
    // The pads record their own gestures, so they need the same history as the file loads made
    // here. Without a manager, file loads are still performed but cannot be undone.
    undoManager = manager;
    micPad.undoManager = manager;
    gridPad.undoManager = manager;
}

int MorvaneCabSubSection::currentMicrophoneId() const
{
    if (microphoneParameter == nullptr)
        return 0;
    // List ids are the choice index plus one, because a combo box uses 0 for "nothing selected"; a
    // missing parameter therefore returns 0. Choice 5 becomes id 6, the first vintage entry.
    return 1 + (int) microphoneParameter->convertFrom0to1 (microphoneParameter->getValue());
}

void MorvaneCabSubSection::flushParameterChanges()
{
    // The parameter tree writes changed values into its undo history on a timer;
    // taking a copy of the state writes them now.
    valueTreeState.copyState();
}

//==============================================================================
void MorvaneCabSubSection::addComponents()
{
    rebuildMainList (juce::sendNotification, juce::sendNotification);

    // Added without being made visible: the two position labels appear during a pad gesture.
    addChildComponent (xValueLabel);
    addChildComponent (distanceValueLabel);
    addChildComponent (customIRItem);

    addAndMakeVisible (speakerPicture);
    addAndMakeVisible (angleLabel);
    addAndMakeVisible (micPad);

    micSelector.setLookAndFeel (&listLookAndFeel);
    dummyMicSelector.setLookAndFeel (&listLookAndFeel);
    addAndMakeVisible (micSelector);
    // Hidden at first; updateControlStates shows exactly one of the two lists, depending on the
    // power switch.
    addChildComponent (dummyMicSelector);

    nextButton.setTitle ("Next Microphone");
    previousButton.setTitle ("Previous Microphone");

    for (juce::Component* c : { (juce::Component*) &previousButton, (juce::Component*) &nextButton, (juce::Component*) &powerButton,
                                (juce::Component*) &polarityButton, (juce::Component*) &angleKnob, (juce::Component*) &gridPad })
        addAndMakeVisible (c);
    powerButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    polarityButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    addChildComponent (angleValueLabel);
    // Later children are drawn on top, so the overlays come after the controls they darken.
    addChildComponent (cabOffOverlay);
    addChildComponent (listOffOverlay);

    // The list text carries the "*" of the loaded file, which is taken off before ".wav" is added
    // to the name.
    micSelector.onMouseEnter = [this] { showCustomIRPopupLabel (true, withoutMark (micSelector.getText()), true); };
    micSelector.onMouseExit = [this] { customIRPopupLabel.setVisible (false); };
    customIRToggle.onMouseEnter = [this] { showCustomIRPopupLabel (true, withoutMark (customIRToggle.getButtonText()), false); };
    customIRToggle.onMouseExit = [this] { customIRPopupLabel.setVisible (false); };
}

void MorvaneCabSubSection::attachLabels()
{
    angleKnob.valueLabel = &angleValueLabel;
    angleValueLabel.suffix = " °";
}

void MorvaneCabSubSection::attachParameters()
{
    attachButton (powerAttachment, powerButton, parameterID (isRight, "Enable"));
    micPad.attachParameters (xParameter, distanceParameter, angleParameter);
    gridPad.attachParameters (xParameter, distanceParameter, angleParameter);
    attachSlider (angleAttachment, angleKnob, parameterID (isRight, "Mic-Angle"));
    // Once files are listed, the list has more entries than the parameter has choices, so the
    // count is passed in explicitly.
    if (microphoneParameter != nullptr)
        microphoneAttachment = std::make_unique<FixedSizeComboBoxParameterAttachment> (*microphoneParameter, micSelector,
                                                                                       valueTreeState.undoManager,
                                                                                       microphoneChoiceCount);
    attachButton (polarityAttachment, polarityButton, parameterID (isRight, "Polarity"));
    attachButton (customIRAttachment, customIRToggle, parameterID (isRight, "External-IR"));
}

void MorvaneCabSubSection::initialiseTooltips()
{
    powerButton.tooltipBar = tooltipBar;
    powerButton.tooltipId = isRight ? TooltipId::rightCabinetPower : TooltipId::leftCabinetPower;
    micSelector.tooltipBar = tooltipBar;
    micSelector.tooltipId = TooltipId::microphoneSelector;
    polarityButton.tooltipBar = tooltipBar;
    polarityButton.tooltipId = TooltipId::polaritySwitch;
    angleKnob.tooltipBar = tooltipBar;
    angleKnob.tooltipId = TooltipId::microphoneAngle;
    for (MorvanePad* pad : { (MorvanePad*) &micPad, (MorvanePad*) &gridPad })
    {
        pad->tooltipLabel = tooltipBar;
        pad->tooltipId = TooltipId::microphonePad;
    }
}

void MorvaneCabSubSection::setLambdas()
{
    powerButton.onClick = [this] { onPowerClicked(); };
    previousButton.onClick = [this] { stepMicrophone (false); };
    nextButton.onClick = [this] { stepMicrophone (true); };
    customIRToggle.onClick = [this] { onCustomIRToggleClicked(); };

    for (MorvanePad* pad : { (MorvanePad*) &micPad, (MorvanePad*) &gridPad })
    {
        pad->onMouseDown = [this] {
            xValueLabel.setVisible (true);
            distanceValueLabel.setVisible (true);
        };
        pad->onMouseUp = [this] {
            xValueLabel.setVisible (false);
            distanceValueLabel.setVisible (false);
            // Writing the pending changes at the end of the gesture puts them in the undo history
            // now and not at the next timer tick, when they could mix with a later action.
            flushParameterChanges();
        };
        pad->onWheelMove = [this] {
            angleValueLabel.setVisible (true);
            // A wheel move has no release event to hide the label, so a 400 ms timer does it. Each
            // further move restarts the timer, and the label stays up while the wheel turns.
            angleValueLabel.startTimer (400);
            angleValueLabel.hideScheduled = true;
            flushParameterChanges();
        };
        pad->onXChange = [this] { updateValueLabels(); };
        pad->onZChange = [this] { updateValueLabels(); };
    }
    angleKnob.onDragEnd = [this] { flushParameterChanges(); };

    micSelector.onChange = [this] { onMicSelectorChange(); };
    // The step is posted asynchronously, so the popup is already told to close when the new
    // selection is handled.
    micSelector.onLeftKeyPress = [this] {
        stepMicrophone (false);
        micSelector.hidePopup();
    };
    micSelector.onRightKeyPress = [this] {
        stepMicrophone (true);
        micSelector.hidePopup();
    };
    micSelector.onPopupShown = [this] { toggleIRButtonsInManager(); };
    dummyMicSelector.onPopupShown = [this] { onDummyListOpening(); };
    dummyMicSelector.onChange = [this] { onDummyListChoice(); };
}

//==============================================================================
void MorvaneCabSubSection::onPowerClicked()
{
    // Opening the cabinet-off list refills customMenu and takes loadIRButton into that list, so
    // the main list must be built again before it is used. mainListCurrent remembers this.
    if (powerButton.getToggleState() && ! mainListCurrent)
        rebuildMainList (juce::sendNotification, juce::sendNotification);
    updateControlStates();
    onCabStateChange();
}

// Derives every visible and enabled state from two facts: whether the power is on and whether the
// selected id is a stock one. With a file selected, the position and angle controls go dark while
// polarity and the arrows keep working, since a recorded response has no microphone to move. Id 0
// counts as stock. Call it after either fact changes.
void MorvaneCabSubSection::updateControlStates()
{
    const int id = micSelector.getSelectedId();
    const bool on = powerButton.getToggleState();
    const bool stock = id < microphoneChoiceCount;

    micSelector.setVisible (on);
    dummyMicSelector.setVisible (! on);
    if (! on)
        dummyMicSelector.setText ({}, juce::dontSendNotification);

    const bool dark = ! on || ! stock;
    cabOffOverlay.setVisible (dark);
    listOffOverlay.setVisible (! on);
    micPad.setVisible (on && stock);

    polarityButton.setEnabled (on);
    gridPad.setEnabled (on && stock);
    angleKnob.setEnabled (on && stock);
    previousButton.setEnabled (on);
    nextButton.setEnabled (on);
    micPad.repaint();
    gridPad.repaint();

    const auto text = (*colors)[dark ? colourMidGrey : colourLightGrey];
    for (juce::Label* label : { (juce::Label*) &xValueLabel, (juce::Label*) &distanceValueLabel, (juce::Label*) &angleLabel })
        label->setColour (juce::Label::textColourId, text);
}

void MorvaneCabSubSection::updateValueLabels()
{
    const auto rawX = xParameter != nullptr ? xParameter->convertFrom0to1 (xParameter->getValue()) : 0.0f;
    const auto rawDistance = distanceParameter != nullptr ? distanceParameter->convertFrom0to1 (distanceParameter->getValue()) : 0.0f;
    // The X label runs against the parameter: a raw 0.04 shows as 0.96 cut to "0.9". Distance is
    // shown as it is.
    xValueLabel.setText (oneDecimalCut (1.0 - (double) rawX), juce::dontSendNotification);
    distanceValueLabel.setText (oneDecimalCut ((double) rawDistance), juce::dontSendNotification);
}

// Shows the full file name beside or above the list. For a hover over the list itself, a stock
// selection hides the label instead, as there is no file to name.
void MorvaneCabSubSection::showCustomIRPopupLabel (bool show, const juce::String& name, bool fromSelector)
{
    if (! show || (fromSelector && micSelector.getSelectedId() < microphoneChoiceCount))
    {
        customIRPopupLabel.setVisible (false);
        return;
    }

    customIRPopupLabel.text = name + ".wav";
    customIRPopupLabel.repaint();

    // The height is 4% of the panel and the font 80% of that: a panel 500 high gives a label of 20
    // with a 16 font. The width leaves 20% more than the text needs.
    const float h = 0.04f * localFloatBounds.getHeight();
    const float w = 1.2f * (*fonts)[fontBold].withHeight (0.8f * h).getStringWidthFloat (customIRPopupLabel.text);
    const auto box = micSelector.getBounds().toFloat();
    // The label is positioned in the parent's coordinates, hence the panel's own position is
    // added; this lets a long name reach past the panel.
    const auto panel = getPosition().toFloat();

    float x = 0.0f, y = 0.0f;
    if (fromSelector)
    {
        // Above the list, the label lines up with the panel's outer side and so grows towards the
        // middle: right edges meet on the right panel, left edges on the left one.
        x = panel.x + (isRight ? box.getRight() - w : box.getX());
        y = panel.y + box.getY() - 1.2f * h;
    }
    else
    {
        // For the entry inside the popup, the label goes to the inner side of the list with a gap
        // of a fifth of its height.
        x = panel.x + (isRight ? box.getX() - 0.2f * h - w : box.getRight() + 0.2f * h);
        y = panel.y + localFloatBounds.getY() + 0.22f * localFloatBounds.getHeight();
    }
    customIRPopupLabel.setFloatBounds (x, y, w, h);
    customIRPopupLabel.setVisible (true);
    customIRPopupLabel.toFront (false);
}

// Sets the prefix the list draws before the name and returns the cabinet type: 1 for ids up to 5,
// 2 for 6 to 10. Files get no prefix and also return 1.
int MorvaneCabSubSection::updateCabTypePrefix()
{
    const int id = micSelector.getSelectedId();
    int type = 1;
    if (id <= 5)
        listLookAndFeel.typePrefix = "M: ";
    else if (id <= 10)
    {
        listLookAndFeel.typePrefix = "V: ";
        type = 2;
    }
    else
        listLookAndFeel.typePrefix = {};
    return type;
}

// Takes over the result of a file load, or of a preset naming a file. An empty folder or a null or
// empty file list means no custom response is available. The new folder, names and index must be
// stored before the list is rebuilt, because the menu is filled from them.
void MorvaneCabSubSection::setExternalIRInfo (const juce::String& folder, const juce::String& fileName,
                                              const juce::StringArray* files, int index)
{
    // The synchronous notification runs onPowerClicked, which may rebuild the main list from the
    // old file data; the rebuild further down replaces that.
    if (! listClosedAtRebuild && ! powerButton.getToggleState())
        powerButton.setToggleState (true, juce::sendNotificationSync); // loading from the cabinet-off list switches it on

    micSelector.hidePopup();
    customIRFolder = folder;
    customIRFiles = files != nullptr ? *files : juce::StringArray();
    currentCustomIRIndex = index;

    bool missing = true;
    if (folder.isNotEmpty() && ! customIRFiles.isEmpty())
    {
        // A negative index means the folder is known but no file in it is loaded.
        customIRsAvailable = index >= 0;
        // The file counts as present only when the index is in range, the name at that index
        // matches and the .wav exists on disk. For files "a" and "b", index 1 with the name "b"
        // passes, while index 1 with "c" leaves it missing.
        if (juce::isPositiveAndBelow (index, customIRFiles.size()) && customIRFiles[index] == fileName)
            missing = ! juce::File (folder).getChildFile (customIRFiles[index] + ".wav").existsAsFile();
    }
    else
    {
        customIRsAvailable = false;
    }
    customIRNotInList = folder.isNotEmpty() && missing;

    // Silent, so that onCustomIRToggleClicked does not select an id in the list that is about to
    // be rebuilt.
    if (customIRsAvailable)
        customIRToggle.setToggleState (true, juce::dontSendNotification);

    const bool loading = (bool) guiState.getProperty ("isPresetBeingLoaded", false);
    // While a preset loads, the parameters are being set from the preset, so the list follows
    // without raising onMicSelectorChange, which could write them again.
    const auto notification = loading ? juce::dontSendNotification : juce::sendNotification;
    rebuildMainList (notification, notification);

    // Read after the rebuild, since the rebuild decides the selected id.
    micPad.setSelectedMicrophone (pictureIndexForId (micSelector.getSelectedId()));
    updateControlStates();
    onCabModelChange();
}

//==============================================================================
void MorvaneCabSubSection::fillStockMicrophoneMenu (MorvaneComboBox& box, int currentId)
{
    // Ids follow the order of microphoneChoices: entries 0 to 4 become 1 to 5 and entries 5 to 9
    // become 6 to 10. onMicSelectorChange depends on this when it turns an id back into a choice.
    juce::PopupMenu modern, vintage;
    for (int i = 0; i < 5; ++i)
        modern.addItem (i + 1, microphoneName (i));
    for (int i = 5; i < 10; ++i)
        vintage.addItem (i + 1, microphoneName (i));

    auto* root = box.getRootMenu();
    // The tick marks the group holding the current id; the cabinet-off list passes 0 and gets no
    // tick.
    root->addSubMenu ("Modern Cab", modern, true, nullptr, currentId >= 1 && currentId <= 5);
    root->addSubMenu ("Vintage Cab", vintage, true, nullptr, currentId >= 6 && currentId <= 10);
}

void MorvaneCabSubSection::fillCustomIRMenu (MorvaneComboBox& box, int)
{
    auto* root = box.getRootMenu();
    root->addSectionHeader ("Custom");

    if (customIRsAvailable || customIRNotInList)
    {
        const auto current = customIRToggle.getButtonText();
        // A component can have just one parent, so the real toggle goes into the main list and the
        // cabinet-off list gets a plain entry with the same id and the file's name.
        if (&box == &micSelector)
            box.addWrappedComponentItem (customIRItemId, customIRToggle, "Custom IR");
        else if (current.isNotEmpty())
            root->addItem (customIRItemId, current);

        customMenu.clear();
        if (customIRNotInList)
        {
            // A file that is not in the folder's list gets a submenu of its own with a single
            // entry, under the first file id.
            customMenu.addItem (microphoneChoiceCount, current + "*");
            root->addSubMenu (current, customMenu, true);
        }
        else
        {
            // The id holds the file's index: with 11 choices, file 2 gets id 13. The "*" marks the
            // loaded file.
            for (int i = 0; i < customIRFiles.size(); ++i)
                customMenu.addItem (microphoneChoiceCount + i, customIRFiles[i] + (customIRFiles[i] == current ? "*" : ""));
            root->addSubMenu (customIRFolder.fromLastOccurrenceOf ("/", false, false), customMenu, true);
        }
    }

    box.addWrappedComponentItem (loadItemId, loadIRButton, "Load Custom Microphone IR");
}

void MorvaneCabSubSection::selectCurrentMicrophone (int, juce::NotificationType notification)
{
    // The parameter, not the id selected before, decides the selection, which is why the first
    // argument is ignored. The last choice stands for a file and is honoured only when one is
    // known; its id is then the file index plus the choice count.
    const int n = currentMicrophoneId();
    if ((customIRsAvailable || customIRNotInList) && n == microphoneChoiceCount)
    {
        customIRToggle.setToggleState (true, juce::sendNotificationSync);
        micSelector.setSelectedId (currentCustomIRIndex + microphoneChoiceCount, notification);
    }
    else
    {
        // Silent, because the parameter already holds a stock microphone and there is nothing to
        // report.
        customIRToggle.setToggleState (false, juce::dontSendNotification);
        micSelector.setSelectedId (n, notification);
    }
}

void MorvaneCabSubSection::rebuildMainList (juce::NotificationType clearNotification, juce::NotificationType selectNotification)
{
    // Remembers whether the popup was open during this rebuild; setExternalIRInfo uses it to
    // recognise a load made from the cabinet-off list.
    listClosedAtRebuild = ! micSelector.isPopupActive();
    mainListCurrent = true;
    // Read before clear, which resets the selection to 0; the ticks still need the old id.
    const int id = micSelector.getSelectedId();
    micSelector.clear (clearNotification);
    micSelector.setJustificationType (juce::Justification::centred);
    fillStockMicrophoneMenu (micSelector, id);
    fillCustomIRMenu (micSelector, id);
    selectCurrentMicrophone (id, selectNotification);
}

// Handles each change of the main list in a fixed order: load a file if one was picked, write the
// parameter for a stock choice, then rebuild the list from the parameter. An id that took no
// effect, such as a failed load, is thereby replaced by what is really active.
void MorvaneCabSubSection::onMicSelectorChange()
{
    customIRPopupLabel.setVisible (false);

    const int id = micSelector.getSelectedId();
    if (! isRight)
        juce::Logger::writeToLog ("onMicSelectorChange: selectedId: " + juce::String (id));

    // Picking the file that is already loaded (also the list's own echo after a
    // load, an undo or a redo) is no new choice.
    const bool alreadyLoaded = customIRToggle.getToggleState() && id - microphoneChoiceCount == currentCustomIRIndex;
    if (id >= microphoneChoiceCount && customIRsAvailable && ! irChosenInBrowser && ! alreadyLoaded)
    {
        auto action = std::make_unique<LoadNewExternalIRAction> (actionTarget);
        action->newIndex = id - microphoneChoiceCount;
        // -1 records that a stock microphone was active before, as opposed to another file.
        action->previousIndex = customIRToggle.getToggleState() ? currentCustomIRIndex : -1;
        action->previousFileIndex = customIRNotInList ? -1 : currentCustomIRIndex;
        action->loadNewCustomIRFileNumber = [this] (int n, bool switchToExternal) {
            bool loaded = false;
            // Without a valid index, or while the current file is outside the list, the loader is
            // not called and the action learns that nothing was loaded.
            if (n >= 0 && ! customIRNotInList)
                loaded = loadNewCustomIRFileNumber (n, switchToExternal);
            micSelector.hidePopup();
            return loaded;
        };
        action->goBackToStockIR = [this] { customIRToggle.setToggleState (false, juce::sendNotificationSync); };

        const bool loading = (bool) guiState.getProperty ("isPresetBeingLoaded", false);
        if (undoManager != nullptr)
        {
            // Earlier parameter changes are written first so that they belong to the previous
            // transaction; otherwise undoing the load would also undo them. During a preset load
            // no new transaction is opened, and the load joins the current one.
            flushParameterChanges();
            if (! loading)
                undoManager->beginNewTransaction();
            // The undo manager takes ownership of the action, hence release; in the other branch
            // the action is freed after it has run.
            undoManager->perform (action.release());
        }
        else
        {
            action->perform();
        }
        updateUndoRedo();
    }
    // The flag covers a single change: a file picked in the browser skips the load above once, and
    // the next choice is treated normally.
    irChosenInBrowser = false;

    // Stock microphones and "Custom IR" set the parameter here; a file reaches
    // "External IR" through the editor once it is loaded.
    const int current = currentMicrophoneId();
    if (microphoneParameter != nullptr)
    {
        if (id == customIRItemId)
            microphoneParameter->setValueNotifyingHost (1.0f);
        else if (id >= 1 && id < microphoneChoiceCount && id != current)
            microphoneParameter->setValueNotifyingHost (microphoneParameter->convertTo0to1 ((float) (id - 1)));
    }

    // Silent, because a notification here would call this method again without end.
    rebuildMainList (juce::dontSendNotification, juce::dontSendNotification);
    micPad.setSelectedMicrophone (pictureIndexForId (micSelector.getSelectedId()));
    updateControlStates();
    onCabModelChange();
}

// Moves one entry on or back and wraps within the current group, so the arrows do not cross
// between stock microphones and files. With 11 choices, next from 10 goes to 1 and previous from 1
// goes to 10.
void MorvaneCabSubSection::stepMicrophone (bool next)
{
    int lo = 1, hi = microphoneChoiceCount - 1;
    const int selected = micSelector.getSelectedId();
    if (selected >= microphoneChoiceCount && customIRsAvailable && customIRToggle.getToggleState())
    {
        lo = microphoneChoiceCount;
        // With 11 choices and 3 files the list holds 10 stock entries, "Custom IR", the files and
        // the load entry, 15 in all. That gives 13, the id of the third file.
        hi = micSelector.getNumItems() - 2; // the last file: "Custom IR" and the load entry are not files
    }

    // Brings an id from outside the group, such as 0, to its nearest end before stepping; jmax
    // keeps the limits in order, as jlimit requires.
    const int c = juce::jlimit (lo, juce::jmax (lo, hi), selected);
    const int target = next ? (c < hi ? c + 1 : lo) : (c > lo ? c - 1 : hi);
    micSelector.setSelectedId (target, juce::sendNotificationAsync);
}

// Switching the toggle on selects the loaded file; switching it off changes nothing here. The
// selection is posted asynchronously because selectCurrentMicrophone can trigger this in the
// middle of a rebuild.
void MorvaneCabSubSection::onCustomIRToggleClicked()
{
    const int fileId = currentCustomIRIndex + microphoneChoiceCount;
    if (customIRsAvailable && customIRToggle.getToggleState() && micSelector.getSelectedId() != fileId)
        micSelector.setSelectedId (fileId, juce::sendNotificationAsync);
}

void MorvaneCabSubSection::onDummyListOpening()
{
    toggleIRButtonsInManager();
    // Back to no selection, so that picking any entry, even the same one as last time, counts as a
    // change.
    dummyMicSelector.setSelectedId (0, juce::dontSendNotification);
    listClosedAtRebuild = ! dummyMicSelector.isPopupActive();
    mainListCurrent = false;
    dummyMicSelector.clear (juce::dontSendNotification);
    dummyMicSelector.setJustificationType (juce::Justification::centred);
    fillStockMicrophoneMenu (dummyMicSelector, 0);
    fillCustomIRMenu (dummyMicSelector, 0);
    // This updates the toggle and the hidden main list, not the cabinet-off list, which stays
    // without a selection.
    selectCurrentMicrophone (0, juce::dontSendNotification);
}

void MorvaneCabSubSection::onDummyListChoice()
{
    const int id = dummyMicSelector.getSelectedId();
    // Id 0 is only the reset made on opening. The load entry has its own button and must not
    // switch the cabinet on by itself.
    if (id == 0 || id == loadItemId)
        return;
    // Must come first: it runs onPowerClicked, which rebuilds the main list, and the id can be
    // selected only once the entries are there again.
    powerButton.setToggleState (true, juce::sendNotificationSync);
    micSelector.setSelectedId (id, juce::sendNotificationAsync);
}

//==============================================================================
void MorvaneCabSubSection::placeButton (SvgButton& button, juce::Rectangle<float> r)
{
    // Component bounds are whole pixels, so they are rounded outwards and the exact position is
    // kept in imageBounds. A square of 8 at (10.3, 5.6) gets bounds from (10, 5) to (19, 14), with
    // the picture at (0.3, 0.6) inside.
    const auto bounds = juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (r.getX()), (int) std::floor (r.getY()),
                                                                 (int) std::ceil (r.getRight()), (int) std::ceil (r.getBottom()));
    button.imageBounds = r.translated ((float) -bounds.getX(), (float) -bounds.getY());
    button.setBounds (bounds);
}

void MorvaneCabSubSection::layoutComponents()
{
    const auto r = localFloatBounds;
    const float x0 = r.getX(), y0 = r.getY(), W = r.getWidth(), H = r.getHeight();
    // Without an area, the sizes and font heights below would all be zero.
    if (W <= 0.0f || H <= 0.0f)
        return;

    // Grid pad, speaker picture and the two position labels above it.
    const float f = 0.118f * H, g = 1.2666667f * f, m = 0.15f * g;
    const float gridW = g + 2.0f * m, gridTop = y0 + 0.37f * H - 0.5f * f;
    // The pad reaches past the panel's outer edge by 2% of g, on either side. The other items hang
    // on gridTop and speakerX, so moving this moves them as well.
    gridPad.setFloatBounds (isRight ? x0 + W + 0.02f * g - gridW : x0 - 0.02f * g, gridTop, gridW, f + m);

    const float s = 0.9037037f * f, speakerW = 2.852459f * s;
    const float speakerX = isRight ? x0 + W - 0.18f * s - speakerW : x0 + 0.18f * s;
    const float speakerTop = gridTop - 1.1f * s;
    speakerPicture.setFloatBounds (speakerX, speakerTop, speakerW, s);

    const float v = 0.35f * s, centre = speakerX + speakerW / 2.0f;
    // Each label is 2.2 v wide. This one ends 0.44 v left of the speaker's centre and the next
    // begins 0.44 v right of it.
    xValueLabel.setBoundsAndFontHeight ((*fonts)[fontLight], centre - 1.2f * 2.2f * v, speakerTop - 1.3f * v, 2.2f * v, v);
    distanceValueLabel.setBoundsAndFontHeight ((*fonts)[fontLight], centre + 0.2f * 2.2f * v, speakerTop - 1.3f * v, 2.2f * v, v);

    const float padW = 0.96f * W;
    micPad.setFloatBounds (isRight ? x0 + 0.02f * W - 0.03f * padW : x0 + 0.02f * W + 0.042f * padW, y0 + 0.328f * H, padW, 0.58f * H);

    // Angle knob and its caption.
    const float B = 0.13f * H;
    // The knob's centre and the caption's centre share the height 0.68 H; the caption starts about
    // 0.32 B after the knob.
    angleKnob.setFloatBounds (speakerX, y0 + 0.68f * H - B / 2.0f, B, B);
    angleLabel.setCentredBoundsAndFontHeight ((*fonts)[fontLight], speakerX + 2.127f * B, y0 + 0.68f * H, 1.61f * B, 0.23f * B);
    angleValueLabel.labelSize = { 0.735f * B, 0.35f * B };
    angleValueLabel.verticalGap = 0.035f * B;

    // The list with its arrows and the two switches below it.
    const float G = 0.045f * H, L = 6.9f * G;
    // A centre 0.55 L from the outer edge leaves a margin of 0.05 L. A panel 1000 high gives G =
    // 45, L = 310.5 and a margin of about 15.5.
    const float listCentreX = isRight ? x0 + W - 0.55f * L : x0 + 0.55f * L, listCentreY = y0 + 0.063f * H;
    micSelector.setCentredFloatBounds (listCentreX, listCentreY, L, G);
    // Same place as the main list, since one replaces the other when the power is switched.
    dummyMicSelector.setCentredFloatBounds (listCentreX, listCentreY, L, G);
    listLookAndFeel.menuFontHeight = 0.4f * G;
    const float listLeft = listCentreX - L / 2.0f, listTop = listCentreY - G / 2.0f;
    previousButton.setFloatBounds (listLeft, listTop, G, G);
    nextButton.setFloatBounds (listLeft + L - G, listTop, G, G);

    const float P = 0.55f * G, switchTop = listTop + G + 0.7f * P;
    placeButton (powerButton, { listLeft + 0.7f * P, switchTop, P, P });
    placeButton (polarityButton, { listLeft + 2.5f * P, switchTop, P, P });

    cabOffOverlay.setFloatBounds (isRight ? x0 + 0.6f * W : x0 + 0.005f * W, y0 + 0.15f * H, 0.395f * W, 0.675f * H);
    // 0.7 L is 4.83 G, just under the 4.9 G between the arrows, so the overlay leaves them
    // uncovered.
    listOffOverlay.setCentredFloatBounds (listCentreX, listCentreY, 0.7f * L, 0.9f * G);
}

//==============================================================================
void MorvaneCabSubSection::loadImages (bool wait)
{
    micPad.loadImages (wait);
    gridPad.loadImages (wait);
    // The pads load their own pictures; the knob and the speaker are queued here. Off hi-DPI the
    // speaker also needs its copy rendered once the picture has arrived, before it is repainted.
    pictureLoads.start ({ { { angleKnob.assetName }, &angleKnob, [this] { angleKnob.loadImages(); }, wait },
                          { { speakerPicture.assetName }, &speakerPicture,
                            [this] {
                                speakerPicture.loadImages();
                                if (! speakerPicture.hiDpi)
                                    speakerPicture.rescaleImages();
                                speakerPicture.repaint();
                            },
                            wait } });
}

void MorvaneCabSubSection::setHiDpi (bool flag)
{
    // The panel's scale was stored by the caller: the copies are rendered at it.
    speakerPicture.scale.store (speakerPictureScale * scale);
    speakerPicture.setHiDpi (flag);
    // Renewed only when something differs, and the fields are written before the call so that it
    // already sees both new values.
    if (gridPad.hiDpi != flag || gridPad.scale != scale)
    {
        gridPad.scale = scale;
        gridPad.hiDpi = flag;
        gridPad.setHiDpi (flag);
        gridPad.repaint();
    }
}

void MorvaneCabSubSection::setScale (bool, double newScale)
{
    // On hi-DPI the pictures are drawn without copies, so there is nothing to render; setHiDpi
    // applies the stored scale when the mode changes.
    if (hiDpi)
        return;
    // The same share as in setHiDpi; the two must agree, or the speaker's copy would change size
    // with the mode.
    speakerPicture.setScale (speakerPictureScale * newScale);
    if (gridPad.scale != newScale)
    {
        gridPad.scale = newScale;
        gridPad.setScale (newScale);
        gridPad.repaint();
    }
}
