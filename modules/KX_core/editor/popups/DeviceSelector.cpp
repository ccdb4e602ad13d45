/*
 * Draws and runs the audio and MIDI device settings on top of a juce::AudioDeviceManager, which
 * holds the real state. KXDeviceSelector chooses the device type and builds one
 * AudioDeviceSettingsPanel for it; the panel offers devices, channels, sample rate and buffer
 * size. A user's choice is written into a copy of the manager's set-up and handed back, and the
 * controls are then filled again from what the manager reports. The panel takes its row and column
 * sizes from the selector above it, so it has to be a child of one before it can be laid out.
 */
#include "modules/KX_core/editor/popups/DeviceSelector.h"

#include "modules/KX_core/gui/MessageBoxes.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

namespace
{
// Each value is cut towards zero by itself, so x = 10.6 with w = 20.6 gives 10 and 20, a right
// edge at 30 although the float edge lies at 31.2.
juce::Rectangle<int> truncated (float x, float y, float w, float h)
{
    return { (int) x, (int) y, (int) w, (int) h };
}
} // namespace

//==============================================================================
KXListBox::KXListBox() : juce::ListBox ({}, nullptr), FloatPrecisionPositioner (static_cast<juce::Component&> (*this)),
                         colours (KXColors::getInstance())
{
}

void KXListBox::paint (juce::Graphics& g)
{
    // The content is brought up to date once, at the first paint, since the base class starts with
    // a null model and subclasses set theirs later.
    if (! firstPaintDone)
    {
        firstPaintDone = true;
        updateContent();
    }
    // The square background shows through at the corners of the rounded rectangle, whose radius is
    // 1% of the width: 3 pixels for a list 300 wide.
    g.setColour ((*colours)[1]);
    g.fillRect (getLocalBounds());
    g.setColour ((*colours)[2]);
    g.fillRoundedRectangle (localFloatBounds, 0.01f * localFloatBounds.getWidth());
}

//==============================================================================
SimpleDeviceManagerInputLevelMeter::SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& m)
    : FloatPrecisionComponent ("InputLevelMeter"), manager (m), inputLevelGetter (m.getInputLevelGetter())
{
    // Twenty checks a second, one every 50 ms; timerCallback decides whether a check leads to a
    // repaint.
    startTimerHz (20);
}

void SimpleDeviceManagerInputLevelMeter::timerCallback()
{
    // A hidden meter forgets its level without repainting. Once it shows again, an input above the
    // threshold differs from 0 and is drawn at the next tick.
    if (! isShowing())
    {
        level = 0.0f;
        return;
    }
    const auto current = (float) inputLevelGetter->getCurrentLevel();
    // level is the value last drawn, not the value last read. Slow drift in small steps therefore
    // adds up until it passes 0.005 and is drawn, while tiny changes cost no repaint.
    if (std::abs (current - level) > 0.005f)
    {
        level = current;
        repaint();
    }
}

// A level of 0.125 is drawn as 0.5. Silence needs no special case: the logarithm of 0 is minus
// infinity, and its exponential is 0 again.
void SimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    // A cube root, so that quiet input still lights a block.
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), (float) std::exp (std::log (level) / 3.0));
}

//==============================================================================
AudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const AudioDeviceSetupDetails& details, Kind k,
                                                                          const juce::String& noItems)
    : setup (details), kind (k), noItemsText (noItems), fonts (KXFonts::getInstance())
{
    // The items are filled before the model is set, so the names are already there when the list
    // first asks its model for rows.
    refreshItems();
    setModel (this);
}

// Joins two channel names and leaves out the words they share: "Input 1" and "Input 2" become
// "Input 1 + 2". Names with nothing in common are joined whole, as in "Left + Right".
juce::String AudioDeviceSettingsPanel::ChannelSelectorListBox::pairName (const juce::String& a, const juce::String& b)
{
    int common = 0;
    // Finds the longest shared beginning, ignoring case. The search starts one short of the full
    // length of a, so two equal names still leave something for the second half.
    for (int j = a.length() - 1; j > 0; --j)
        if (a.substring (0, j).equalsIgnoreCase (b.substring (0, j)))
        {
            common = j;
            break;
        }
    while (common > 0 && ! juce::CharacterFunctions::isWhitespace (a[common - 1]))
        --common;

    return a.trim() + " + " + b.substring (common).trim();
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::refreshItems()
{
    // Cleared before the device is looked up, so that without a device the list ends up empty and
    // paint shows noItemsText.
    items.clear();
    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        const auto names = kind == outputChannels ? device->getOutputChannelNames() : device->getInputChannelNames();
        if (setup.stereoPairs)
        {
            // Row r stands for channels 2r and 2r + 1, which toggleChannel and paintListBoxItem
            // rely on. With an odd count the last channel gets a row of its own: five names make
            // three rows.
            for (int i = 0; i < names.size(); i += 2)
                items.add (i + 1 < names.size() ? pairName (names[i], names[i + 1]) : names[i].trim());
        }
        else
        {
            items = names;
        }
    }
    updateContent();
    repaint();
}

// Flips one bit while keeping the number of set bits within the limits. It works on channels or on
// stereo pairs alike; the caller passes limits in the same unit.
void AudioDeviceSettingsPanel::ChannelSelectorListBox::toggleBit (juce::BigInteger& bits, int index, int minimum, int maximum)
{
    const int count = bits.countNumberOfSetBits();
    if (bits[index])
    {
        // At the minimum the click has no effect, so the last required channel cannot be switched
        // off; another has to be switched on first.
        if (count > minimum)
            bits.setBit (index, false);
        return;
    }
    // A full set gives up one bit to make room. With a maximum of 2 and bits 0 and 1 set, choosing
    // 4 drops 0 and leaves 1 and 4; with 2 and 3 set, choosing 0 drops 3, the highest, as no set
    // bit lies below 0.
    if (count >= maximum)
    {
        const int lowest = bits.findNextSetBit (0);
        bits.setBit (lowest < index ? lowest : bits.getHighestBit(), false);
    }
    bits.setBit (index, true);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::toggleChannel (int row, bool severalInputs)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    // This is a copy, so nothing changes for the device until setAudioDeviceSetup gets it back at
    // the end.
    auto config = setup.manager->getAudioDeviceSetup();
    const bool outputs = kind == outputChannels;
    // A reference into config, so the edits below land in the set-up that is handed over. The
    // default flag of the same direction is cleared as well, because with it set the manager would
    // pick the channels itself and ignore these bits.
    auto& bits = outputs ? config.outputChannels : config.inputChannels;
    (outputs ? config.useDefaultOutputChannels : config.useDefaultInputChannels) = false;
    const int minimum = outputs ? setup.minOutputs : setup.minInputs;
    const int maximum = outputs ? setup.maxOutputs : setup.maxInputs;

    // Channels are folded into pairs, toggled, and unfolded. A pair counts as on when either
    // channel is, and unfolding sets both, so a half-set pair comes out whole. With channels 0 and
    // 1 on and a maximum of 2, one pair is allowed: clicking row 1 drops pair 0 and leaves
    // channels 2 and 3.
    if (setup.stereoPairs)
    {
        juce::BigInteger pairs;
        for (int i = 0; i < 128; ++i)
            pairs.setBit (i, bits[2 * i] || bits[2 * i + 1]);
        toggleBit (pairs, row, minimum / 2, maximum / 2);
        for (int k = 0; k < 256; ++k)
            bits.setBit (k, pairs[k / 2]);
    }
    else
    {
        // Single inputs act like radio buttons: with a maximum of 1, a click replaces the chosen
        // input. severalInputs lifts this to the real maximum, which outputs have in any case.
        toggleBit (bits, row, minimum, outputs || severalInputs ? maximum : 1);
    }

    // A refusal shows at the next refresh: the lists draw the manager's set-up.
    setup.manager->setAudioDeviceSetup (config, true);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paint (juce::Graphics& g)
{
    KXListBox::paint (g);
    if (items.isEmpty())
    {
        const float rowHeight = (float) getRowHeight();
        g.setColour (juce::Colours::grey);
        g.setFont ((*fonts)[1].withHeight (0.5f * rowHeight));
        g.drawText (noItemsText, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // A list box may ask for rows past the last item to fill its view, so such rows are left
    // blank.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    // Ticks come from the manager's set-up at each paint and are not stored here, so the list has
    // no state of its own to keep in step.
    const auto config = setup.manager->getAudioDeviceSetup();
    const auto& bits = kind == outputChannels ? config.outputChannels : config.inputChannels;
    // Bits beyond the highest set one read as off, so the missing partner of an odd last channel
    // does no harm.
    const bool ticked = setup.stereoPairs ? (bits[2 * row] || bits[2 * row + 1]) : bits[row];

    // The tick column is as wide as a row is high, and the box takes 75% of that. At a height of
    // 20, t is 15, the box starts at x = 5 and y = 2.5, and the text begins at 24.
    const float h = (float) height, t = 0.75f * h, c = (float) getRowHeight();
    getLookAndFeel().drawTickBox (g, *this, c - t, 0.5f * (h - t), t, t, ticked, true, true, false);

    g.setColour (findColour (juce::ListBox::textColourId, true));
    g.setFont ((*fonts)[1].withHeight (0.5f * h));
    g.drawText (items[row], (int) (c + 0.3f * t), (int) (0.5f * (h - 0.5f * h)), (int) ((float) width - t - c - 0.3f * t),
                (int) (0.5f * h), juce::Justification::centredLeft, true);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);
    // Only a click in the tick column changes a channel; elsewhere it just selects the row. Ctrl
    // or Command lets a further single input be added instead of replacing the present one.
    if (e.x < getRowHeight())
        toggleChannel (row, e.mods.isCtrlDown() || e.mods.isCommandDown());
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    // A double click works across the whole row, but passes no wish for several inputs, so among
    // single inputs it replaces the choice. The return key does the same.
    toggleChannel (row, false);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::returnKeyPressed (int row)
{
    toggleChannel (row, false);
}

//==============================================================================
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& t, const AudioDeviceSetupDetails& details,
                                                    bool hideAdvanced)
    : FloatPrecisionComponent ("AudioDeviceSettings"), type (t), setup (details), fonts (KXFonts::getInstance())
{
    if (hideAdvanced)
    {
        advancedButton = std::make_unique<juce::TextButton> ("Show advanced settings...");
        addAndMakeVisible (*advancedButton);
        advancedButton->setClickingTogglesState (true);
        advancedButton->onClick = [this] {
            const auto text = (advancedButton->getToggleState() ? "Hide " : "Show ") + juce::String ("advanced settings...");
            advancedButton->setButtonText (text);
            advancedButton->setName (text);
            resized();
        };
    }

    // The type must scan before it can be asked for device names or indexes, which
    // updateAllControls does later.
    type.scanForDevices();
    // Undone in the destructor, so that no change message reaches a deleted panel.
    setup.manager->addChangeListener (this);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    setup.manager->removeChangeListener (this);
}

// The caller owns the label; the panel only holds it as a child. Resetting the pointer therefore
// also takes the label off the screen.
std::unique_ptr<juce::Label> AudioDeviceSettingsPanel::makeLabel (const juce::String& text)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->setJustificationType (juce::Justification::right);
    addAndMakeVisible (*label);
    return label;
}

// Brings the controls in line with the open device, creating those that are needed and deleting
// those that no longer apply. It may be called repeatedly: existing controls are kept and
// refilled.
void AudioDeviceSettingsPanel::updateAllControls()
{
    updateOutputsComboBox();
    updateInputsComboBox();
    updateControlPanelButton();
    updateResetButton();

    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        // A channel list appears only where there is something to choose. If at least 2 outputs
        // are required and the device has just 2, all must stay on and the list is dropped. The
        // input list follows the same rule.
        if (setup.maxOutputs > 0 && setup.minOutputs < device->getOutputChannelNames().size())
        {
            if (outputChannelList == nullptr)
            {
                outputChannelList = std::make_unique<ChannelSelectorListBox> (setup, ChannelSelectorListBox::outputChannels,
                                                                              "(no audio output channels found)");
                addAndMakeVisible (*outputChannelList);
                outputChannelsLabel = makeLabel ("Output channels:");
            }
            outputChannelList->refreshItems();
        }
        else
        {
            outputChannelList.reset();
            outputChannelsLabel.reset();
        }

        if (setup.maxInputs > 0 && setup.minInputs < device->getInputChannelNames().size())
        {
            if (inputChannelList == nullptr)
            {
                inputChannelList = std::make_unique<ChannelSelectorListBox> (setup, ChannelSelectorListBox::inputChannels,
                                                                             "(no audio input channels found)");
                addAndMakeVisible (*inputChannelList);
                inputChannelsLabel = makeLabel ("Input channels:");
            }
            inputChannelList->refreshItems();
        }
        else
        {
            inputChannelList.reset();
            inputChannelsLabel.reset();
        }

        updateSampleRateComboBox (device);
        updateBufferSizeComboBox (device);
    }
    else
    {
        // Without an open device there are no channels, rates or buffer sizes to offer. The device
        // boxes stay, set to the "no device" entry, so that a device can still be chosen.
        inputChannelsLabel.reset();
        outputChannelsLabel.reset();
        sampleRateLabel.reset();
        bufferSizeLabel.reset();
        inputChannelList.reset();
        outputChannelList.reset();
        sampleRateBox.reset();
        bufferSizeBox.reset();
        if (outputBox != nullptr)
            outputBox->setSelectedId (-1, juce::dontSendNotification);
        if (inputBox != nullptr)
            inputBox->setSelectedId (-1, juce::dontSendNotification);
    }

    sendLookAndFeelChange();
    resized();

    // The height follows from the lowest child, so resized has to place the children first. The
    // rows depend on the top edge and the width, not on the height, so the new size does not move
    // them.
    int bottom = 0;
    for (auto* child : getChildren())
        bottom = juce::jmax (bottom, child->getBottom());
    setSize (getWidth(), bottom + 4);
}

void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    // A type without separate inputs and outputs has one device for both, and this box chooses it
    // under the label "Device:". It is then needed even when no outputs are wanted, though the
    // test button is not.
    if (setup.maxOutputs > 0 || ! type.hasSeparateInputsAndOutputs())
    {
        if (outputBox == nullptr)
        {
            outputBox = std::make_unique<juce::ComboBox>();
            outputBox->onChange = [this] { applyDeviceSetup (true, false, false, false); };
            addAndMakeVisible (*outputBox);
            outputLabel = makeLabel (type.hasSeparateInputsAndOutputs() ? "Output:" : "Device:");

            if (setup.maxOutputs > 0)
            {
                testButton = std::make_unique<juce::TextButton> ("Test", "Plays a test tone");
                addAndMakeVisible (*testButton);
                testButton->onClick = [this] { setup.manager->playTestSound(); };
            }
        }
        fillDeviceBox (*outputBox, false);
    }
    selectCurrentDevice (outputBox.get(), false);
}

void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    // A type with joint devices gets no input box; applyDeviceSetup copies the output name to the
    // input instead.
    if (setup.maxInputs > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputBox == nullptr)
        {
            inputBox = std::make_unique<juce::ComboBox>();
            inputBox->onChange = [this] { applyDeviceSetup (false, true, false, false); };
            addAndMakeVisible (*inputBox);
            inputLabel = makeLabel ("Input:");
            levelMeter = std::make_unique<SimpleDeviceManagerInputLevelMeter> (*setup.manager);
            addAndMakeVisible (*levelMeter);
        }
        fillDeviceBox (*inputBox, true);
    }
    selectCurrentDevice (inputBox.get(), true);
}

// Ids run from 1 because a combo box uses 0 for "nothing selected"; -1 is the "no device" entry.
// Notifications are held back, as onChange would otherwise apply a device while the box is merely
// being filled.
void AudioDeviceSettingsPanel::fillDeviceBox (juce::ComboBox& box, bool isInput)
{
    box.clear (juce::dontSendNotification);
    int id = 1;
    for (const auto& name : type.getDeviceNames (isInput))
        box.addItem (name, id++);
    box.addItem (KXDeviceSelector::noDeviceText(), -1);
    box.setSelectedId (-1, juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::selectCurrentDevice (juce::ComboBox* box, bool isInput)
{
    if (box == nullptr)
        return;
    // Turns the index into the id given by fillDeviceBox: index 0 is id 1, while -1 stays -1 and
    // so picks the "no device" entry.
    const int index = type.getIndexOfDevice (setup.manager->getCurrentAudioDevice(), isInput);
    box->setSelectedId (index >= 0 ? index + 1 : index, juce::dontSendNotification);
    if (! isInput && testButton != nullptr)
        testButton->setEnabled (index >= 0);
}

void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    // Dropped and built anew each time, since applyDeviceSetup calls this after a change of device
    // and the next one may have no control panel.
    controlPanelButton.reset();
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
    {
        controlPanelButton = std::make_unique<juce::TextButton> ("Control Panel", "Opens the device's own control panel");
        addAndMakeVisible (*controlPanelButton);
        controlPanelButton->onClick = [this] { openControlPanel(); };
    }
    resized();
}

void AudioDeviceSettingsPanel::updateResetButton()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
    {
        // Unlike the control panel button, an existing reset button is kept as long as the device
        // has a control panel.
        if (resetButton == nullptr)
        {
            resetButton = std::make_unique<juce::TextButton> (
                "Reset Device",
                "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel");
            addAndMakeVisible (*resetButton);
            resetButton->onClick = [this] { restartDevice(); };
            resized();
        }
        return;
    }
    resetButton.reset();
}

void AudioDeviceSettingsPanel::updateSampleRateComboBox (juce::AudioIODevice* device)
{
    if (sampleRateBox != nullptr)
    {
        sampleRateBox->clear (juce::sendNotificationAsync);
        sampleRateBox->onChange = nullptr;
    }
    else
    {
        sampleRateBox = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (*sampleRateBox);
        sampleRateLabel = makeLabel ("Sample rate:");
    }

    for (const auto rate : device->getAvailableSampleRates())
    {
        // The rounded rate serves as the item's id, so applyDeviceSetup can read the rate straight
        // from the selection: 44100.0 becomes id 44100.
        const int r = juce::roundToInt (rate);
        sampleRateBox->addItem (juce::String (r) + " Hz", r);
    }
    // Text equal to an item's selects that item. A rate that is not on offer is still shown, but
    // without an id, and applyDeviceSetup ignores it.
    sampleRateBox->setText (juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz", juce::dontSendNotification);
    sampleRateBox->onChange = [this] { applyDeviceSetup (false, false, true, false); };
}

void AudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice* device)
{
    if (bufferSizeBox != nullptr)
    {
        bufferSizeBox->clear (juce::sendNotificationAsync);
        bufferSizeBox->onChange = nullptr;
    }
    else
    {
        bufferSizeBox = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (*bufferSizeBox);
        bufferSizeLabel = makeLabel ("Audio buffer size:");
    }

    // A device may report no rate, and the milliseconds below divide by it, so 48000 stands in. At
    // that rate 512 samples read as "512 samples (10.7 ms)".
    auto rate = device->getCurrentSampleRate();
    if (rate == 0.0)
        rate = 48000.0;
    for (const auto size : device->getAvailableBufferSizes())
        bufferSizeBox->addItem (juce::String (size) + " samples (" + juce::String (size * 1000.0 / rate, 1) + " ms)", size);

    bufferSizeBox->setSelectedId (device->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeBox->onChange = [this] { applyDeviceSetup (false, false, false, true); };
}

// Each onChange handler sets one flag to say what was chosen. Starting from the manager's present
// set-up keeps the values that the user did not touch.
void AudioDeviceSettingsPanel::applyDeviceSetup (bool outputChanged, bool inputChanged, bool rateChanged, bool bufferChanged)
{
    auto config = setup.manager->getAudioDeviceSetup();
    juce::String error;

    if (outputChanged || inputChanged)
    {
        // Both device boxes are read, whichever one changed. A negative id is the "no device"
        // entry, whose caption must not be taken for a device name, so the name is left empty.
        if (outputBox != nullptr)
            config.outputDeviceName = outputBox->getSelectedId() < 0 ? juce::String() : outputBox->getText();
        if (inputBox != nullptr)
            config.inputDeviceName = inputBox->getSelectedId() < 0 ? juce::String() : inputBox->getText();
        if (! type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // A new input device keeps the chosen input channels; a new output device
        // starts with its own default outputs.
        if (inputChanged)
            config.useDefaultInputChannels = false;
        if (outputChanged)
            config.useDefaultOutputChannels = true;

        error = setup.manager->setAudioDeviceSetup (config, true);
        // The boxes are set again from the device that is really open, so after a failed attempt
        // they do not go on showing the wish.
        selectCurrentDevice (inputBox.get(), true);
        selectCurrentDevice (outputBox.get(), false);
        updateControlPanelButton();
        resized();
    }
    else if (rateChanged)
    {
        // An id of 0 means that no listed rate is selected, and then the set-up is left alone. The
        // buffer size below is guarded in the same way.
        if (sampleRateBox != nullptr && sampleRateBox->getSelectedId() > 0)
        {
            config.sampleRate = sampleRateBox->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }
    else if (bufferChanged)
    {
        if (bufferSizeBox != nullptr && bufferSizeBox->getSelectedId() > 0)
        {
            config.bufferSize = bufferSizeBox->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }

    // The manager returns an empty string on success, and error also stays empty when nothing was
    // applied.
    if (error.isNotEmpty())
        kx::showWarning ("Error when trying to open audio device!", error);
}

void AudioDeviceSettingsPanel::openControlPanel()
{
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device == nullptr)
        return;

    // An empty modal window keeps input from the rest of the program while the driver's panel is
    // open. It lives on the stack, so it goes away when this method returns.
    juce::Component modalWindow;
    modalWindow.setOpaque (true);
    modalWindow.addToDesktop (0);
    modalWindow.enterModalState();
    // True means that the device must be reopened for its new settings to count. The driver's
    // panel may have left other windows in front, so the top window is raised afterwards.
    if (device->showControlPanel())
    {
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();
        if (auto* top = getTopLevelComponent())
            top->toFront (true);
    }
}

void AudioDeviceSettingsPanel::restartDevice()
{
    // The order matters: the manager reopens the device it had before the close, and does so only
    // when none is open.
    setup.manager->closeAudioDevice();
    setup.manager->restartLastAudioDevice();
}

void AudioDeviceSettingsPanel::resized()
{
    auto* selector = findParentComponentOfClass<KXDeviceSelector>();
    // Outside a selector there are no sizes to lay out with, so the children keep their places.
    if (selector == nullptr)
        return;

    const float IH = selector->itemHeight, LH = selector->labelHeight, LW = selector->labelWidth, CX = selector->controlsX,
                LX = selector->labelX, SP = selector->rowSpacing;
    const auto r = localFloatBounds;
    const float y0 = r.getY(), W = r.getWidth();
    // Tops of seven fixed rows; the two channel lists, rows 2 and 3, are three items high. With y0
    // = 0, IH = 20 and SP = 4 they are 0, 24, 48, 112, 176, 200 and 230. A missing control leaves
    // its row empty, and nothing moves up.
    const float rowTop[] = { y0, y0 + IH + SP, y0 + 2 * IH + 2 * SP, y0 + 5 * IH + 3 * SP, y0 + 8 * IH + 4 * SP,
                             y0 + 9 * IH + 5 * SP, y0 + 10 * IH + 7.5f * SP };

    const auto placeLabel = [&] (juce::Label* label, int row) {
        if (label == nullptr)
            return;
        label->setFont ((*fonts)[2].withHeight (LH));
        // Centres the label on the first item height of its row: with IH = 20 and LH = 12 it sits
        // 4 lower than its control. For a channel list that puts it beside the first line.
        label->setBounds (truncated (LX, rowTop[row] + 0.5f * (IH - LH), LW, LH));
    };
    const auto placeBox = [&] (juce::Component* box, int row) {
        if (box != nullptr)
            box->setBounds (truncated (CX, rowTop[row], 0.5f * W, IH));
    };
    const auto placeList = [&] (ChannelSelectorListBox* list, int row) {
        if (list == nullptr)
            return;
        // Before the selector has its sizes, IH may be 0; a row height of at least 1 keeps the
        // list valid.
        list->setRowHeight (juce::jmax (1, (int) IH));
        list->setOutlineThickness ((int) (0.01f * 0.7f * 0.5f * W));
        // Channel lists take unrounded bounds, as their paint uses the float rectangle; the plain
        // JUCE controls get whole pixels.
        list->setFloatBounds (CX, rowTop[row], 0.5f * W, 3 * IH);
    };

    placeBox (inputBox.get(), 0);
    placeLabel (inputLabel.get(), 0);
    placeBox (outputBox.get(), 1);
    placeLabel (outputLabel.get(), 1);
    placeList (inputChannelList.get(), 2);
    placeLabel (inputChannelsLabel.get(), 2);
    placeList (outputChannelList.get(), 3);
    placeLabel (outputChannelsLabel.get(), 3);
    placeBox (sampleRateBox.get(), 4);
    placeLabel (sampleRateLabel.get(), 4);
    placeBox (bufferSizeBox.get(), 5);
    placeLabel (bufferSizeLabel.get(), 5);

    const float bw = 3.4f * 1.7f * LH, bh = 1.7f * LH;
    if (testButton != nullptr)
        testButton->setBounds (truncated (CX, rowTop[6], bw, bh));
    // The meter is 1.5 LH high beside a button of 1.7 LH, so an offset of 0.1 LH centres it. With
    // LH = 10 that is 15 against 17, one pixel free above and below.
    if (levelMeter != nullptr)
        levelMeter->setBounds (truncated (CX + bw + 2.0f * (IH - LH), rowTop[6] + 0.85f * LH - 0.75f * LH, bw, 1.5f * LH));
}

//==============================================================================
KXDeviceSelector::MidiInputSelectorComponentListBox::MidiInputSelectorComponentListBox (juce::AudioDeviceManager& m,
                                                                                        const juce::String& noItems)
    : juce::ListBox ({}, nullptr), manager (m), noItemsText (noItems)
{
    refreshItems();
    setModel (this);
    setOutlineThickness (1);
}

// Only reloads the devices; the caller has to update and repaint the list, as
// KXDeviceSelector::updateAllControls does.
void KXDeviceSelector::MidiInputSelectorComponentListBox::refreshItems()
{
    items = juce::MidiInput::getAvailableDevices();
}

void KXDeviceSelector::MidiInputSelectorComponentListBox::paint (juce::Graphics& g)
{
    juce::ListBox::paint (g);
    if (items.isEmpty())
    {
        g.setColour (juce::Colours::grey);
        g.setFont (0.5f * (float) getRowHeight());
        g.drawText (noItemsText, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

void KXDeviceSelector::MidiInputSelectorComponentListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                                            bool selected)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    if (selected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

    const auto& item = items.getReference (row);
    // The manager is asked at each paint, so the tick shows its present state. A disabled input is
    // also drawn at 60% opacity.
    const bool enabled = manager.isMidiInputDeviceEnabled (item.identifier);
    const int tickColumn = getRowHeight();
    const float t = 0.75f * (float) height;
    getLookAndFeel().drawTickBox (g, *this, (float) tickColumn - t, 0.5f * ((float) height - t), t, t, enabled, true, true, false);

    juce::AttributedString text;
    text.append (item.name, juce::Font (0.5f * (float) height),
                 findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (enabled ? 1.0f : 0.6f));
    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::none);
    juce::TextLayout layout;
    layout.createLayout (text, (float) (width - tickColumn - 5), (float) height);
    layout.draw (g, juce::Rectangle<float> ((float) (tickColumn + 5), 0.0f, (float) (width - tickColumn - 5), (float) height));
}

void KXDeviceSelector::MidiInputSelectorComponentListBox::toggle (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;
    // The device's identifier is the key, not the row, so the setting stays with the device when
    // the order of the list changes.
    const auto id = items.getReference (row).identifier;
    manager.setMidiInputDeviceEnabled (id, ! manager.isMidiInputDeviceEnabled (id));
}

void KXDeviceSelector::MidiInputSelectorComponentListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);
    // As in the channel lists, only the square at the left toggles on a single click.
    if (e.x < getRowHeight())
        toggle (row);
}

void KXDeviceSelector::MidiInputSelectorComponentListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    toggle (row);
}

void KXDeviceSelector::MidiInputSelectorComponentListBox::returnKeyPressed (int row)
{
    toggle (row);
}

//==============================================================================
KXDeviceSelector::KXDeviceSelector (juce::AudioDeviceManager& m, int minInputChannels, int maxInputChannels,
                                    int minOutputChannels, int maxOutputChannels, bool showMidiInputs, bool showMidiOutput,
                                    bool stereoPairsIn, bool hideAdvancedIn)
    : FloatPrecisionComponent ("DeviceSelector"),
      manager (m),
      fonts (KXFonts::getInstance()),
      minInputs (minInputChannels),
      maxInputs (maxInputChannels),
      minOutputs (minOutputChannels),
      maxOutputs (maxOutputChannels),
      stereoPairs (stereoPairsIn),
      hideAdvanced (hideAdvancedIn)
{
    const auto& types = manager.getAvailableDeviceTypes();
    // With a single type there is nothing to choose and no box; updateAllControls then takes the
    // first type. Ids are the index plus 1, as 0 means no selection.
    if (types.size() > 1)
    {
        deviceTypeBox = std::make_unique<juce::ComboBox>();
        for (int i = 0; i < types.size(); ++i)
            deviceTypeBox->addItem (types.getUnchecked (i)->getTypeName(), i + 1);
        addAndMakeVisible (*deviceTypeBox);
        deviceTypeBox->onChange = [this] { applyDeviceTypeChoice(); };

        deviceTypeLabel = std::make_unique<juce::Label> (juce::String(), "Audio device type:");
        deviceTypeLabel->setJustificationType (juce::Justification::right);
        addAndMakeVisible (*deviceTypeLabel);
    }

    if (showMidiInputs)
    {
        midiInputList = std::make_unique<MidiInputSelectorComponentListBox> (manager, "(" + juce::String ("No MIDI inputs available") + ")");
        addAndMakeVisible (*midiInputList);
        midiInputLabel = std::make_unique<juce::Label> (juce::String(), "Active MIDI inputs:");
        midiInputLabel->setJustificationType (juce::Justification::topRight);
        // An attached label follows its list by itself, so it needs no placing of its own.
        midiInputLabel->attachToComponent (midiInputList.get(), true);

        if (juce::BluetoothMidiDevicePairingDialogue::isAvailable())
        {
            bluetoothButton = std::make_unique<juce::TextButton> ("Bluetooth MIDI", "Scan for bluetooth MIDI devices");
            addAndMakeVisible (*bluetoothButton);
            bluetoothButton->onClick = [this] { openBluetoothPairing(); };
        }
    }

    if (showMidiOutput)
    {
        midiOutputBox = std::make_unique<juce::ComboBox> (juce::String());
        addAndMakeVisible (*midiOutputBox);
        midiOutputBox->onChange = [this] { applyMidiOutputChoice(); };
        midiOutputLabel = std::make_unique<juce::Label> ("lm", "MIDI Output:");
        midiOutputLabel->attachToComponent (midiOutputBox.get(), true);
    }

    // The controls chosen by the arguments exist by now, so updateAllControls can fill them; it
    // passes over those that were not made.
    manager.addChangeListener (this);
    updateAllControls();
    startTimer (1000);
}

KXDeviceSelector::~KXDeviceSelector()
{
    manager.removeChangeListener (this);
}

void KXDeviceSelector::updateAllControls()
{
    // Setting the text also selects the matching item, and the index further down is read from
    // that selection, so this has to come first.
    if (deviceTypeBox != nullptr)
        deviceTypeBox->setText (manager.getCurrentAudioDeviceType(), juce::dontSendNotification);

    // The panel is rebuilt only when it is missing or the type has changed. Otherwise it stays,
    // since it listens to the manager on its own.
    if (settingsPanel == nullptr || settingsPanelType != manager.getCurrentAudioDeviceType())
    {
        settingsPanelType = manager.getCurrentAudioDeviceType();
        settingsPanel.reset();

        // The second type has id 2 and so index 1. With nothing selected the index is -1, for
        // which the array returns null, and no panel is made.
        const int index = deviceTypeBox != nullptr ? deviceTypeBox->getSelectedId() - 1 : 0;
        if (auto* type = manager.getAvailableDeviceTypes()[index])
        {
            AudioDeviceSetupDetails details;
            details.manager = &manager;
            details.minInputs = minInputs;
            details.maxInputs = maxInputs;
            details.minOutputs = minOutputs;
            details.maxOutputs = maxOutputs;
            details.stereoPairs = stereoPairs;

            settingsPanel = std::make_unique<AudioDeviceSettingsPanel> (*type, details, hideAdvanced);
            // The panel must be a child before it is updated, because its layout looks for the
            // selector among its parents.
            addAndMakeVisible (*settingsPanel);
            settingsPanel->updateAllControls();
        }
    }

    if (midiInputList != nullptr)
    {
        midiInputList->refreshItems();
        midiInputList->updateContent();
        midiInputList->repaint();
    }

    if (midiOutputBox != nullptr)
    {
        midiOutputBox->clear (juce::sendNotificationAsync);
        // Kept alongside the box, because item id i + 1 points to entry i here and
        // applyMidiOutputChoice turns the id back into a device. The two must be filled together.
        midiOutputs = juce::MidiOutput::getAvailableDevices();
        midiOutputBox->addItem (noDeviceText(), -1);
        midiOutputBox->addSeparator();
        const auto defaultOutput = manager.getDefaultMidiOutputIdentifier();
        for (int i = 0; i < midiOutputs.size(); ++i)
        {
            midiOutputBox->addItem (midiOutputs.getReference (i).name, i + 1);
            if (defaultOutput.isNotEmpty() && defaultOutput == midiOutputs.getReference (i).identifier)
                midiOutputBox->setSelectedId (i + 1, juce::sendNotificationAsync);
        }
    }

    resized();
}

void KXDeviceSelector::resized()
{
    const auto r = localFloatBounds;
    float top = r.getY();
    float height = r.getHeight();

    if (deviceTypeBox != nullptr)
    {
        deviceTypeBox->setBounds (truncated (controlsX, r.getY(), 0.515f * 0.6f * r.getWidth(), itemHeight));
        if (deviceTypeLabel != nullptr)
        {
            deviceTypeLabel->setFont ((*fonts)[1].withHeight (labelHeight));
            deviceTypeLabel->setBounds (truncated (labelX, r.getY() + 0.5f * (itemHeight - labelHeight), labelWidth, labelHeight));
        }
        // The panel starts below the type row and gets the height that remains; without a type box
        // it fills the whole area.
        top = typeRowGap + itemHeight;
        height = r.getHeight() - top;
    }

    if (settingsPanel != nullptr)
        settingsPanel->setFloatBounds (r.getX(), top, r.getWidth(), height);
}

void KXDeviceSelector::applyDeviceTypeChoice()
{
    if (deviceTypeBox == nullptr)
        return;
    auto* type = manager.getAvailableDeviceTypes()[deviceTypeBox->getSelectedId() - 1];
    if (type == nullptr)
        return;

    // The old panel refers to the old type and listens to the manager, so it is removed before the
    // switch.
    settingsPanel.reset();
    manager.setCurrentAudioDeviceType (type->getTypeName(), true);
    updateAllControls(); // also when the type stayed the same: the panel is gone
}

void KXDeviceSelector::applyMidiOutputChoice()
{
    if (midiOutputBox == nullptr)
        return;
    const int id = midiOutputBox->getSelectedId();
    juce::String identifier;
    // Id 1 is the first output. For the "no device" entry, or with nothing selected, the
    // identifier stays empty and the manager gets no output.
    if (id != -1 && juce::isPositiveAndBelow (id - 1, midiOutputs.size()))
        identifier = midiOutputs.getReference (id - 1).identifier;
    manager.setDefaultMidiOutputDevice (identifier);
}

void KXDeviceSelector::openBluetoothPairing()
{
    if (! juce::RuntimePermissions::isGranted (juce::RuntimePermissions::bluetoothMidi))
        juce::RuntimePermissions::request (juce::RuntimePermissions::bluetoothMidi, [] (bool) {});
    // Checked again because the request may be answered later, and its callback does nothing. The
    // dialogue opens in this call only if permission is there by now; otherwise a later click
    // opens it.
    if (juce::RuntimePermissions::isGranted (juce::RuntimePermissions::bluetoothMidi))
        juce::BluetoothMidiDevicePairingDialogue::open();
}
