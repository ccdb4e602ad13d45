/*
 * Implements the settings rows and links their controls to the settings manager. A toggle row
 * writes its setting when the first tick reports a click, but does not read it back here, so its
 * owner has to set the initial state. A combo row works both ways: choosing an item writes the
 * setting, and a listener on the key selects the matching item. Positions come from the row's size
 * plus titleWidth and optionWidth, which must be set before resized() runs.
 */
#include "modules/KX_core/editor/popups/SettingRows.h"

KXBaseSettingsComponent::KXBaseSettingsComponent (const juce::String& title)
    : titleLabel (title, juce::Justification::centredRight), fonts (KXFonts::getInstance())
{
    // A scale of 1 forbids squeezing the letters, so a title that is too long is cut short
    // instead.
    titleLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (titleLabel);
    setTitle (title);
}

//==============================================================================
KXSettingsTickToggleButton::KXSettingsTickToggleButton() : colours (KXColors::getInstance()) {}

void KXSettingsTickToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto r = localFloatBounds;
    const float corner = 0.05f * r.getHeight();
    g.setColour ((*colours)[9]);
    if (getToggleState())
    {
        g.fillRoundedRectangle (r, corner);
        return;
    }
    const float t = 0.07f * r.getHeight();
    // The outline is inset by half its thickness so that the stroke stays within the bounds: at
    // height 20 it is 1.4 thick and inset by 0.7.
    g.drawRoundedRectangle (r.reduced (0.5f * t), corner, t);
}

//==============================================================================
KXToggleSettingComponent::KXToggleSettingComponent (const juce::String& title, const juce::String& key, int radioGroupId)
    : KXBaseSettingsComponent (title), settingsKey (key)
{
    for (auto* child : std::initializer_list<juce::Component*> { &firstOptionLabel, &secondOptionLabel, &firstTick, &secondTick })
        addAndMakeVisible (child);

    // JUCE applies a radio group among the children of one parent, so the id links just this row's
    // two ticks.
    firstTick.setRadioGroupId (radioGroupId);
    secondTick.setRadioGroupId (radioGroupId);
    firstTick.setClickingTogglesState (true);
    secondTick.setClickingTogglesState (true);

    // Handling the first tick covers both: when the second is clicked, the radio group switches
    // the first off, which sends its click with state false.
    firstTick.onClick = [this] {
        const bool state = firstTick.getToggleState();
        if (! state)
            secondTick.setToggleState (true, juce::dontSendNotification);
        // Runs before the setting is written, so a callback that reads the key still finds the
        // earlier value.
        if (onChange != nullptr)
            onChange (state);
        if (settingsKey.isNotEmpty())
            if (auto* settings = SettingsManager::getInstance())
                settings->setBoolValue (settingsKey, state != invertSetting);
    };
}

void KXToggleSettingComponent::setOptionTexts (const juce::String& first, const juce::String& second)
{
    firstOptionLabel.setText (first, juce::dontSendNotification);
    secondOptionLabel.setText (second, juce::dontSendNotification);
}

void KXToggleSettingComponent::resized()
{
    const auto r = localFloatBounds;
    const float w = r.getWidth(), h = r.getHeight(), text = 0.03f * w, tick = 0.85f * text;
    const float centreY = r.getY() + 0.5f * h;
    const auto& font = (*fonts)[2];
    placeSettingsRowLabel (titleLabel, font, r.getX(), centreY, titleWidth, text);

    const float tickTop = centreY - 0.5f * tick;
    firstTick.setFloatBounds (r.getX() + titleWidth + 0.015f * w, tickTop, tick, tick);
    placeSettingsRowLabel (firstOptionLabel, font, (float) firstTick.getRight() + 0.015f * w, centreY, optionWidth, text);
    secondTick.setFloatBounds ((float) firstOptionLabel.getRight() + 0.03f * w, tickTop, tick, tick);
    // Measured at the full row height although the text is drawn at 0.03 of the width, which
    // leaves spare room after the text in rows taller than that.
    placeSettingsRowLabel (secondOptionLabel, font, (float) secondTick.getRight() + 0.015f * w, centreY,
                           font.withHeight (h).getStringWidthFloat (secondOptionLabel.getText()), text);
}

//==============================================================================
KXComboSettingComponent::KXComboSettingComponent (const juce::String& key, const juce::String& title,
                                                  const juce::String& accessibleTitle, const juce::String& items)
    : KXBaseSettingsComponent (title), settingsKey (key)
{
    comboBox.setTitle (accessibleTitle);
    int id = 1;
    // Ids follow the order of the items, so "A|B|C" gives 1, 2 and 3. Inserting or reordering
    // items changes what an already stored number selects.
    for (const auto& item : juce::StringArray::fromTokens (items, "|", ""))
        comboBox.addItem (item, id++);

    comboBox.onChange = [this] {
        if (auto* settings = SettingsManager::getInstance())
            settings->setIntValue (settingsKey, comboBox.getSelectedId());
    };

    if (auto* settings = SettingsManager::getInstance())
    {
        settings->addListener (this, settingsKey, [this] {
            auto* s = SettingsManager::getInstance();
            // The asynchronous notification makes onChange write the number back. Selecting the id
            // already shown sends no change, so box and setting do not keep triggering each other.
            comboBox.setSelectedId (s != nullptr ? s->getIntValue (settingsKey) : 0, juce::sendNotificationAsync);
        });
        // Nothing else in this constructor selects an item, so the listener has to be registered
        // before this call.
        settings->refreshListener (this);
    }
    addAndMakeVisible (comboBox);
}

KXComboSettingComponent::~KXComboSettingComponent()
{
    // The callback captures this row and must not outlive it. getInstanceWithoutCreating avoids
    // building a new settings manager during shutdown.
    if (auto* settings = SettingsManager::getInstanceWithoutCreating())
        settings->removeListener (this);
}

void KXComboSettingComponent::resized()
{
    const auto r = localFloatBounds;
    const float w = r.getWidth(), h = r.getHeight(), text = 0.03f * w;
    placeSettingsRowLabel (titleLabel, (*fonts)[2], r.getX(), r.getY() + 0.5f * h, titleWidth, text);
    // ComboBox takes whole pixels. In a row 30 high the box is 24 high and starts at 3.
    comboBox.setBounds ((int) (0.0145f * w + titleWidth), (int) (((float) getHeight() - 0.8f * h) / 2.0f), (int) (0.278f * w),
                        (int) (0.8f * h));
}
