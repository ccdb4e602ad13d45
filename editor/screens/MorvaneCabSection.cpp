/*
 * Assembles the cabinet screen: two cabinets with their impulse response buttons, the speaker mix,
 * the ZOLT controls, a small amp head and the hidden developer panels. Clicks and cabinet
 * callbacks lead to refreshCabState, which updates microphones, background, mix visibility and
 * captions from the current control states. Slot 0 stands for the left cabinet and slot 1 for the
 * right throughout. Layout mixes fractions of the screen with rectangles on the editor's design
 * grid, while scale and pixel density are passed on by hand to the children that hold pictures.
 */
#include "editor/screens/MorvaneCabSection.h"

#include "modules/KX_core/gui/MessageBoxes.h"

namespace
{
// Theme positions (Colors, Fonts).
constexpr int colourLightGrey = 22; // (200, 200, 200)
constexpr int colourMidGrey = 23;   // (150, 150, 150)
constexpr int fontRoboto = 16;

/** The ZOLT switch picture is drawn at this share of the screen's scale. */
constexpr double zoltSwitchScale = 0.86;

// The ZOLT legends, on the editor's 2560-wide grid: the rows of the pictures that
// their text takes (the amount's scale plate at (1321, 1528), the logo at (1071,
// 1574)) and the text's height in them (Montserrat at 15 and 13 pixels to the em).
const juce::Rectangle<float> amountMinRow { 1319.0f, 1750.0f, 40.0f, 20.0f };
const juce::Rectangle<float> amountMaxRow { 1563.0f, 1750.0f, 40.0f, 20.0f };
constexpr float amountLegendShare = 0.914f;
const juce::Rectangle<float> logoSubtitleRow { 1071.0f, 1650.0f, 269.0f, 24.0f };
constexpr float logoSubtitleShare = 0.66f;
/** The subtitle's letter spacing at its size in the logo, in text heights. */
constexpr float logoSubtitleTracking = 0.246f;
/** The right end of the logo's wordmark: the subtitle never reaches past it (the
    amount's scale begins a little to the right). */
constexpr float wordmarkRight = 1307.0f;
const juce::Colour logoSubtitleColour { 170, 165, 150 };
} // namespace

// The button lists hold the left cabinet's button first, so their positions match the slot numbers
// the manager passes back. The message callback is set before the construction protocol runs and
// can be replaced later, for example to record messages instead of showing them.
MorvaneCabSection::MorvaneCabSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar, juce::ValueTree gui)
    : MorvaneScreenSection (state, bar),
      guiState (gui),
      leftCab (state, bar, false, gui),
      rightCab (state, bar, true, gui),
      customIRToggles ({ &leftCab.customIRToggle, &rightCab.customIRToggle }),
      loadIRButtons ({ &leftCab.loadIRButton, &rightCab.loadIRButton }),
      previousIRButtons ({ &leftCab.customIRItem.previousIRButton, &rightCab.customIRItem.previousIRButton }),
      nextIRButtons ({ &leftCab.customIRItem.nextIRButton, &rightCab.customIRItem.nextIRButton }),
      irButtonsManager (2, customIRToggles, loadIRButtons, previousIRButtons, nextIRButtons, false),
      ampPanel (state, bar, true),
      developerPanels (state, bar)
{
    showMessage = [] (const juce::String& title, const juce::String& text) { kx::showWarning (title, text); };

    runConstructionProtocol();
}

// The attachments go first, while the controls they listen to still exist. The right mix label is
// taken off the left one's listener list by hand, so that neither label's destruction reaches the
// other through it.
MorvaneCabSection::~MorvaneCabSection()
{
    zoltAttachment.reset();
    amountAttachment.reset();
    mixAttachment.reset();
    leftMixLabel.removeComponentListener (&rightMixLabel);
}

// Children added later are drawn on top, so the order here is the stacking order: amp head,
// background, cabinets and mix fader, ZOLT controls, value popups of the IR names, and the
// developer panels above all of these.
void MorvaneCabSection::addComponents()
{
    // The small amp head above the cabinets, lowest of all.
    ampPanel.loadScreenShadow ("shadow_amp_cab_screen");
    addAmpHead (ampPanel, { 549.0f, 5.0f, 1462.0f, 721.0f }, MorvaneAmpSubSection::pedalScreensScale, true, true);

    for (juce::Component* c : { (juce::Component*) &background, (juce::Component*) &mixCaption, (juce::Component*) &zoltLogo,
                                (juce::Component*) &leftCab, (juce::Component*) &rightCab, (juce::Component*) &mixFader })
        addAndMakeVisible (c);

    addChildComponent (rightMixLabel);
    addChildComponent (leftMixLabel);
    // The right label follows the left one by listening to its component events. The fader itself
    // only knows the left label.
    leftMixLabel.addComponentListener (&rightMixLabel);

    addAndMakeVisible (amountKnobBackground);
    addAndMakeVisible (amountKnob);
    for (auto* legend : { &amountMinLegend, &amountMaxLegend, &logoSubtitle })
    {
        legend->glowColour = juce::Colours::transparentBlack;
        addAndMakeVisible (legend);
    }
    logoSubtitle.litColour = logoSubtitleColour;
    addChildComponent (amountLabel);
    addAndMakeVisible (onCaption);
    addAndMakeVisible (offCaption);
    addAndMakeVisible (zoltSwitch);

    // The custom-IR name pills reach beyond their cabinet's bounds.
    addChildComponent (leftCab.customIRPopupLabel);
    addChildComponent (rightCab.customIRPopupLabel);

    developerPanels.addTo (*this);
}

void MorvaneCabSection::attachLabels()
{
    mixFader.valueLabel = &leftMixLabel;
    amountKnob.valueLabel = &amountLabel;
    mixFader.fixedHorizontalLabel = true;
}

void MorvaneCabSection::attachParameters()
{
    // The strings are parameter ids and must match the ones in the processor's parameter layout.
    attachSlider (mixAttachment, mixFader, "Speaker-Mix");
    attachSlider (amountAttachment, amountKnob, "ZOLT-Amount");
    attachButton (zoltAttachment, zoltSwitch, "ZOLT-Enable");
}

void MorvaneCabSection::initialiseTooltips()
{
    mixFader.tooltipBar = tooltipBar;
    mixFader.tooltipId = TooltipId::cabinetMix;
    amountKnob.tooltipBar = tooltipBar;
    amountKnob.tooltipId = TooltipId::zoltAmount;
    zoltSwitch.tooltipBar = tooltipBar;
    zoltSwitch.tooltipId = TooltipId::zoltOnOff;
}

void MorvaneCabSection::setLambdas()
{
    // A change of state runs the full refresh, while a change of cabinet model only needs the
    // background and the layout. The refresh includes that step as well.
    zoltSwitch.onClick = [this] { refreshCabState(); };
    leftCab.onCabStateChange = [this] { refreshCabState(); };
    rightCab.onCabStateChange = [this] { refreshCabState(); };
    leftCab.onCabModelChange = [this] { updateBackgroundTypes(); };
    rightCab.onCabModelChange = [this] { updateBackgroundTypes(); };

    // Both microphone selectors are closed before anything else happens, so no popup stays open
    // over what follows the click.
    irButtonsManager.onLoadButtonClick = [this] (int slot) {
        auto& cab = getCabinet (slot == 0 ? 0 : 1);
        cab.micSelector.hidePopup();
        cab.dummyMicSelector.hidePopup();

        // What the chosen file switches (External IR, the microphone) becomes
        // one undo step of its own.
        valueTreeState.copyState();
        // copyState is called for its side effect: it flushes pending parameter values into the
        // tree, and the copy is dropped. Only then does a new transaction begin, so earlier edits
        // stay in the previous undo step. Without an undo manager this is skipped.
        if (valueTreeState.undoManager != nullptr)
            valueTreeState.undoManager->beginNewTransaction();
    };

    for (int slot = 0; slot < 2; ++slot)
    {
        // The slot is captured by value, because these callbacks outlive the loop. The cabinet
        // reference is used only to install them.
        auto& cab = getCabinet (slot);
        // Loading is possible at any time once this runs, but the name button makes sense only for
        // a slot that has a custom IR. Either lookup may return null.
        cab.toggleIRButtonsInManager = [this, slot] {
            if (auto* load = irButtonsManager.getLoadButton (slot))
                load->setEnabled (true);
            if (auto* toggle = irButtonsManager.getNameButton (slot))
                toggle->setEnabled (irButtonsManager.hasCustomIRName (slot));
        };
        // The cabinet knows only the file number. The section adds the slot and hands the result
        // of the load back to the cabinet.
        cab.loadNewCustomIRFileNumber = [this, slot] (int n, bool switchToExternal) {
            return loadNewCustomIRFileNumber (slot, n, switchToExternal);
        };
        cab.updateUndoRedo = [this] { updateUndoRedo(); };
    }
}

//==============================================================================
void MorvaneCabSection::updateBackgroundTypes()
{
    // Both types are stored before the single repaint, so the background does not get drawn with
    // one new and one old cabinet.
    background.leftCabType = leftCab.updateCabTypePrefix();
    background.rightCabType = rightCab.updateCabTypePrefix();
    background.repaint();
    layoutComponents();
}

// Derives everything from the controls' present states and keeps no state of its own, so it can be
// called again at any time with the same result.
void MorvaneCabSection::refreshCabState()
{
    // Selector ids count from 1 and repeat in groups of five: ids 1 and 6 both give microphone 0,
    // ids 5 and 10 both give 4.
    for (auto* cab : { &leftCab, &rightCab })
        cab->micPad.setSelectedMicrophone ((cab->micSelector.getSelectedId() - 1) % 5);

    updateBackgroundTypes();

    const bool cabOnL = leftCab.powerButton.getToggleState();
    const bool cabOnR = rightCab.powerButton.getToggleState();
    // A mix between the cabinets means something only while both are on, so one switched off hides
    // the fader and its caption together.
    mixFader.setVisible (cabOnL && cabOnR);
    mixCaption.setVisible (cabOnL && cabOnR);
    irButtonsManager.setCabEnabled (0, cabOnL);
    irButtonsManager.setCabEnabled (1, cabOnR);

    // The caption of the current position gets the lighter grey and the other the darker one, so
    // exactly one looks lit.
    const bool zoltOn = zoltSwitch.getToggleState();
    onCaption.setColour (juce::Label::textColourId, (*colors)[zoltOn ? colourLightGrey : colourMidGrey]);
    offCaption.setColour (juce::Label::textColourId, (*colors)[zoltOn ? colourMidGrey : colourLightGrey]);
}

void MorvaneCabSection::setExternalIRInfo (int cabinet, const juce::String& folder, const juce::String& fileName,
                                           const juce::StringArray* files, int currentIndex)
{
    // Only 0 selects the left cabinet. Any other number is taken as the right one, so an odd index
    // cannot reach past the pair.
    getCabinet (cabinet == 0 ? 0 : 1).setExternalIRInfo (folder, fileName, files, currentIndex);
}

void MorvaneCabSection::setIRChosenInBrowser (int slot)
{
    getCabinet (slot == 0 ? 0 : 1).irChosenInBrowser = true;
}

void MorvaneCabSection::setUndoManager (juce::UndoManager* manager)
{
    leftCab.setUndoManager (manager);
    rightCab.setUndoManager (manager);
}

void MorvaneCabSection::showRefusedIR (int slot, const juce::String& reason)
{
    // An empty callback means that the refusal is not reported. The text names the side and says
    // that the old response stays, followed by the given reason.
    if (showMessage != nullptr)
        showMessage ("Custom IR not loaded",
                     juce::String (slot == 0 ? "The left" : "The right") + " cabinet keeps its impulse response.\n\n" + reason);
}

void MorvaneCabSection::closePopupMenus()
{
    for (auto* cab : { &leftCab, &rightCab })
    {
        cab->micSelector.hidePopup();
        cab->dummyMicSelector.hidePopup();
    }
}

//==============================================================================
void MorvaneCabSection::layoutComponents()
{
    const auto r = localFloatBounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    // The cabinets mirror each other, each inset by 0.018 of the width. For 2560 x 1824 a cabinet
    // is 1142.6 x 1313.3, the left one starting at 46.1 and the right one at 1371.4.
    const float cabH = 0.72f * h, cabW = 0.87f * cabH;
    leftCab.setFloatBounds (x + 0.018f * w, y + 0.279f * h, cabW, cabH);
    rightCab.setFloatBounds (x + w - 0.018f * w - cabW, y + 0.279f * h, cabW, cabH);

    MorvaneScreenSection::layoutComponents();
    placeInEditorDesign (background, 441.0f, 726.0f, 1679.0f, 1164.0f);
    placeInEditorDesign (mixFader, 1097.0f, 856.0f, 386.0f, 61.0f);
    placeInEditorDesign (amountKnobBackground, 1321.0f, 1528.0f, 304.0f, 251.0f);
    placeInEditorDesign (amountKnob, 1341.0f, 1557.0f, 220.0f, 222.0f);
    placeInEditorDesign (zoltLogo, 1071.0f, 1574.0f, 269.0f, 107.0f);
    placeZoltLegends();

    // At h = 1824, G is 60.5, so a popup is 151.2 wide and 60.5 high, 6 away from its control.
    const float G = 0.85f * 0.039f * h;
    for (auto* label : { (KXSliderValueLabel*) &leftMixLabel, (KXSliderValueLabel*) &rightMixLabel, (KXSliderValueLabel*) &amountLabel })
    {
        label->labelSize = { 2.5f * G, G };
        label->verticalGap = 0.1f * G;
    }
    // The editor's present width over its reference width, for instance 1280 / 2560 = 0.5. The
    // jmax prevents a division by zero, and a section not yet placed gives 0, which falls back to
    // 1.
    const float editorScale = (float) placementInEditor.getWidth() / (float) juce::jmax (1, editorReference.x);
    rightMixLabel.offsetScale = editorScale > 0.0f ? editorScale : 1.0f;

    // The terms add up to a centre at 0.3976 h. At h = 1824 the caption is 52 high, centred at y =
    // 725 from the top and 10.4 right of the middle.
    const float J = 0.0285f * h;
    mixCaption.setCentredFloatBounds (x + w / 2.0f + 0.2f * J, y + 0.37f * h + 0.5f * 0.039f * h + 0.6f * 0.022f * h - 0.18f * J,
                                      4.866667f * J, J);

    // The drag distance for the full range grows with the knob, so it feels the same at any editor
    // size: a knob 220 wide needs 770 pixels. The value must be at least 1.
    if (amountKnob.localFloatBounds.getWidth() > 0.0f)
        amountKnob.setMouseDragSensitivity (juce::jmax (1, (int) (amountKnob.localFloatBounds.getWidth() * 3.5f)));

    // The logo's float bounds are relative to its own integer position, so both are added to get
    // section coordinates. The switch hangs centred below it: its centre is 0.02 h under the logo
    // and half its height is 0.016 h, which leaves a gap of 0.004 h.
    const auto logo = zoltLogo.localFloatBounds + zoltLogo.getPosition().toFloat();
    const float switchH = 0.032f * h, switchW = 1.3965517f * switchH;
    const float switchX = logo.getCentreX(), switchY = logo.getBottom() + 0.02f * h;
    zoltSwitch.setCentredFloatBounds (switchX, switchY, switchW, switchH);

    // The captions are sized by the editor's (the parent's) integer size.
    const auto editorSize = placementInEditor.getWidth() > 0
                                ? placementInEditor.getBottomRight() - placementInEditor.getPosition()
                                : (getParentComponent() != nullptr ? getParentComponent()->getLocalBounds().getBottomRight()
                                                                   : getLocalBounds().getBottomRight());
    // For an editor of 2560 x 1824 the text is 29.2 high and each caption is centred 97.3 from the
    // switch, "on" to the right and "off" to the left. Before the section is placed, the parent's
    // size or its own stands in.
    const float f = 0.016f * (float) editorSize.y;
    const float dx = 0.038f * (float) editorSize.x;
    onCaption.setCentredBoundsAndFontHeight ((*fonts)[fontRoboto], switchX + dx, switchY - 0.155f * f, 4.0f * f, f);
    offCaption.setCentredBoundsAndFontHeight ((*fonts)[fontRoboto], switchX - dx, switchY - 0.155f * f, 4.0f * f, f);

    // Last, and only for visible developer panels, so showing one later requires another layout to
    // put it in place.
    developerPanels.layout (localFloatBounds, 0.2f);
}

void MorvaneCabSection::placeZoltLegends()
{
    const auto onGrid = [this] (juce::Rectangle<float> r) { return editorDesignRect (r.getX(), r.getY(), r.getWidth(), r.getHeight()); };
    amountMinLegend.placeFor (onGrid (amountMinRow), amountLegendShare, false);
    amountMaxLegend.placeFor (onGrid (amountMaxRow), amountLegendShare, false);

    // The subtitle as the logo spaced it; grown to a legible size, its letters close
    // up to keep that width as far as they can, and a subtitle still wider ends
    // where the wordmark ends, clear of the amount's scale.
    const auto row = onGrid (logoSubtitleRow);
    const auto& text = logoSubtitle.rows[0].front().text;
    // First measurement: the width the text had in the logo, at its original height and spacing.
    // On the 1:1 grid the height is 0.66 x 24 = 15.84.
    logoSubtitle.textHeight = logoSubtitleShare * row.getHeight();
    logoSubtitle.tracking = logoSubtitleTracking;
    const float logoWidth = logoSubtitle.rowWidth (0);
    // Second measurement: the same text at the legible height with no spacing. Both height and
    // tracking must be set before rowWidth is asked, as the width depends on them.
    logoSubtitle.textHeight = kx::legibleHeight (logoSubtitle.textHeight);
    logoSubtitle.tracking = 0.0f;
    const float tightWidth = logoSubtitle.rowWidth (0);
    // Spreads the width left over across the letters, in units of the text height. With 10 letters
    // 20 high, a logo width of 200 and a tight width of 160, the tracking is 40 / 200 = 0.2. Text
    // that is already wider gets 0, not a negative spacing.
    logoSubtitle.tracking = juce::jmax (0.0f, (logoWidth - tightWidth) / ((float) text.length() * logoSubtitle.textHeight));
    logoSubtitle.placeFor (row, logoSubtitleShare, false);
    // Can only be measured after placing. Text ending at 1319 on a 1:1 grid would be moved 12 to
    // the left to end at 1307, and text that ends earlier is not moved.
    const float overhang = logoSubtitle.textSpan().getEnd() - onGrid ({ wordmarkRight, 0.0f, 0.0f, 0.0f }).getX();
    if (overhang > 0.0f)
        logoSubtitle.moveBy (-overhang);
}

//==============================================================================
void MorvaneCabSection::loadImages (bool wait)
{
    leftCab.loadImages (wait);
    rightCab.loadImages (wait);
    MorvaneScreenSection::loadImages (wait);

    // For components with a single picture. The reference is kept inside the stored function, so
    // it must name a member and not a local. Rescaled copies are made only outside high-density
    // mode.
    auto picture = [wait] (PngImageComponent& p) {
        return cabinet::PictureLoad { { p.assetName }, &p,
                                      [&p] {
                                          p.loadImages();
                                          if (! p.hiDpi)
                                              p.rescaleImages();
                                          p.repaint();
                                      },
                                      wait };
    };

    std::vector<cabinet::PictureLoad> loads;
    loads.push_back ({ { "slider_mix", "slider_mix_hover" }, &mixFader, [this] { mixFader.loadImages(); }, wait });
    loads.push_back ({ { "cab", "cab2" }, &background,
                       [this] {
                           background.loadImages();
                           if (! background.hiDpi)
                               background.rescaleImages();
                           background.repaint();
                       },
                       wait });
    loads.push_back (picture (amountKnobBackground));
    loads.push_back ({ { amountKnob.assetName }, &amountKnob, [this] { amountKnob.loadImages(); }, wait });
    loads.push_back (picture (zoltLogo));
    loads.push_back (picture (mixCaption));
    // The switch needs both its on and off pictures before it can be rescaled, so the two names
    // share one entry.
    loads.push_back ({ { zoltSwitch.onAssetName, zoltSwitch.offAssetName }, &zoltSwitch,
                       [this] {
                           zoltSwitch.loadImages();
                           if (! zoltSwitch.hiDpi)
                               zoltSwitch.rescaleImages();
                           zoltSwitch.repaint();
                       },
                       wait });
    pictureLoads.start (std::move (loads));
}

void MorvaneCabSection::finishPictureLoads()
{
    MorvaneScreenSection::finishPictureLoads();
    pictureLoads.finishVisible();
}

void MorvaneCabSection::setHiDpi (bool flag)
{
    // The caller has stored the screen's scale before the mode: a screen first shown
    // on a normal-density display learns its scale here, so every copy is rendered
    // at it (and only once).
    for (auto* cab : { &leftCab, &rightCab })
    {
        // Both values are compared: a cabinet already in the right mode but with an old scale
        // still has to be updated. Only a full match is skipped.
        if (cab->hiDpi == flag && cab->scale == scale)
            continue;
        // Scale and mode are stored before the calls below, which can then read the new values.
        cab->scale = scale;
        cab->hiDpi = flag;
        cab->setHiDpi (flag);
        cab->hiDpiChanged();
        cab->repaint();
    }
    MorvaneScreenSection::setHiDpi (flag);

    // The cast to the common base lets one loop serve pictures of different classes. The scale is
    // stored before the mode for the same reason as with the cabinets.
    for (auto* picture : { static_cast<KXImageAssetComponent*> (&background), static_cast<KXImageAssetComponent*> (&amountKnobBackground),
                           static_cast<KXImageAssetComponent*> (&zoltLogo), static_cast<KXImageAssetComponent*> (&mixCaption) })
    {
        picture->scale.store (scale);
        picture->setHiDpi (flag);
    }
    amountKnob.scale = scale;
    amountKnob.setHiDpi (flag);
    // The switch is drawn smaller than the rest: a screen scale of 0.5 gives it 0.43. setScale
    // applies the same factor, and the two must stay in step.
    zoltSwitch.scale.store (scale * zoltSwitchScale);
    zoltSwitch.setHiDpi (flag);
}

// The force flag overrides the cabinets' check for an unchanged scale, for when the pictures must
// be made again at the same size. The section's own pictures are given the scale on each call,
// without such a check here.
void MorvaneCabSection::setScale (bool force, double newScale)
{
    for (auto* cab : { &leftCab, &rightCab })
    {
        if (! force && cab->scale == newScale)
            continue;
        cab->scale = newScale;
        cab->setScale (force, newScale);
        cab->scaleChanged();
        cab->repaint();
    }
    MorvaneScreenSection::setScale (force, newScale);

    background.setScale (newScale);
    amountKnobBackground.setScale (newScale);
    amountKnob.setScale (newScale);
    zoltLogo.setScale (newScale);
    mixCaption.setScale (newScale);
    zoltSwitch.setScale (newScale * zoltSwitchScale);
}
