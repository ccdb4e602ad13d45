#include "modules/KX_core/editor/popups/SettingRows.h"

KXBaseSettingsComponent::KXBaseSettingsComponent (const juce::String& title)
    : titleLabel (title, juce::Justification::centredRight), fonts (KXFonts::getInstance())
{
    titleLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (titleLabel);
    setTitle (title);
}

//==============================================================================
KXToggleSettingComponent::KXToggleSettingComponent (const juce::String& title, const juce::String& key, int radioGroupId)
    : KXBaseSettingsComponent (title), settingsKey (key)
{
    for (auto* child : std::initializer_list<juce::Component*> { &firstOptionLabel, &secondOptionLabel, &firstTick, &secondTick })
        addAndMakeVisible (child);

    firstTick.setRadioGroupId (radioGroupId);
    secondTick.setRadioGroupId (radioGroupId);
    firstTick.setClickingTogglesState (true);
    secondTick.setClickingTogglesState (true);

    firstTick.onClick = [this] {
        const bool state = firstTick.getToggleState();
        if (! state)
            secondTick.setToggleState (true, juce::dontSendNotification);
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
    const auto font = (*fonts)[2];
    titleLabel.setBoundsAndFontHeight (font, r.getX(), r.getY() + 0.5f * (h - text), titleWidth, text);

    const float tickTop = r.getY() + 0.5f * (h - tick);
    firstTick.setBounds (juce::Rectangle<float> (r.getX() + titleWidth + 0.015f * w, tickTop, tick, tick).toNearestInt());
    firstOptionLabel.setBoundsAndFontHeight (font, (float) firstTick.getRight() + 0.015f * w, r.getY() + 0.5f * (h - text),
                                             optionWidth, text);
    secondTick.setBounds (juce::Rectangle<float> ((float) firstOptionLabel.getRight() + 0.03f * w, tickTop, tick, tick).toNearestInt());
    secondOptionLabel.setBoundsAndFontHeight (font, (float) secondTick.getRight() + 0.015f * w, r.getY() + 0.5f * (h - text),
                                              font.withHeight (text).getStringWidthFloat (secondOptionLabel.getText()) + 5.0f, text);
}

//==============================================================================
KXComboSettingComponent::KXComboSettingComponent (const juce::String& key, const juce::String& title,
                                                  const juce::String& accessibleTitle, const juce::String& items)
    : KXBaseSettingsComponent (title), settingsKey (key)
{
    comboBox.setTitle (accessibleTitle);
    int id = 1;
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
            comboBox.setSelectedId (s != nullptr ? s->getIntValue (settingsKey) : 0, juce::sendNotificationAsync);
        });
        settings->refreshListener (this);
    }
    addAndMakeVisible (comboBox);
}

KXComboSettingComponent::~KXComboSettingComponent()
{
    if (auto* settings = SettingsManager::getInstanceWithoutCreating())
        settings->removeListener (this);
}

void KXComboSettingComponent::resized()
{
    const auto r = localFloatBounds;
    const float w = r.getWidth(), h = r.getHeight(), text = 0.03f * w;
    titleLabel.setBoundsAndFontHeight ((*fonts)[2], r.getX(), r.getY() + 0.5f * (h - text), titleWidth, text);
    comboBox.setBounds ((int) (0.0145f * w + titleWidth), (int) (((float) getHeight() - 0.8f * h) / 2.0f), (int) (0.278f * w),
                        (int) (0.8f * h));
}
