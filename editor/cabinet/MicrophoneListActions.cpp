/*
 * Ties a combo box to a parameter in both directions, and makes the choice of a custom IR file an
 * undoable step that works through callbacks set by its owner.
 */
#include "editor/cabinet/MicrophoneListActions.h"

FixedSizeComboBoxParameterAttachment::FixedSizeComboBoxParameterAttachment (juce::RangedAudioParameter& param, juce::ComboBox& box,
                                                                            juce::UndoManager* undoManager, int count)
    : comboBox (box),
      parameter (param),
      attachment (param, [this] (float v) { setValue (v); }, undoManager),
      itemCount (count)
{
    // The box takes the parameter's value before listening starts, so this first selection is not
    // taken for a user's choice.
    sendInitialUpdate();
    comboBox.addListener (this);
}

FixedSizeComboBoxParameterAttachment::~FixedSizeComboBoxParameterAttachment()
{
    comboBox.removeListener (this);
}

void FixedSizeComboBoxParameterAttachment::setValue (float parameterValue)
{
    const auto index = juce::roundToInt ((float) (itemCount - 1) * parameter.convertTo0to1 (parameterValue));
    if (index == comboBox.getSelectedItemIndex())
        return;

    // The synchronous notification reaches comboBoxChanged inside this call; without the flag the
    // selection would be written back to the parameter.
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void FixedSizeComboBoxParameterAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;

    const auto index = comboBox.getSelectedItemIndex();
    if (index < 0 || index >= itemCount)
        return;

    // With 5 items, index 2 gives 0.5; a single item gives 0 instead of a division by zero.
    const auto normalised = itemCount < 2 ? 0.0f : (float) index / (float) (itemCount - 1);
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (normalised));
}

//==============================================================================
LoadNewExternalIRAction::LoadNewExternalIRAction (std::weak_ptr<Target> t) : target (std::move (t)) {}

bool LoadNewExternalIRAction::isArmed() const
{
    const auto t = target.lock();
    return t != nullptr && t->armed;
}

bool LoadNewExternalIRAction::perform()
{
    if (! isArmed())
        return true;
    return loadNewCustomIRFileNumber (newIndex, true);
}

bool LoadNewExternalIRAction::undo()
{
    if (! isArmed())
        return true;
    if (previousIndex == -1)
    {
        // Skipped when the slot was empty or already held the chosen file.
        if (previousFileIndex >= 0 && previousFileIndex != newIndex)
            loadNewCustomIRFileNumber (previousFileIndex, false);
        goBackToStockIR();
    }
    else
    {
        loadNewCustomIRFileNumber (previousIndex, true);
    }
    return true;
}
