#pragma once

// The microphone list's parameter attachment and its undoable custom-IR choice.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** The framework's combo-box attachment with a fixed item count: items 0 to
    itemCount - 1 map onto the parameter's normalised range (index / (itemCount
    - 1)); an item at or beyond itemCount sets nothing. A parameter value
    selects item round ((itemCount - 1) x normalised). */
class FixedSizeComboBoxParameterAttachment : private juce::ComboBox::Listener
{
public:
    FixedSizeComboBoxParameterAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& box,
                                          juce::UndoManager* undoManager, int itemCount);
    ~FixedSizeComboBoxParameterAttachment() override;

    void sendInitialUpdate() { attachment.sendInitialUpdate(); }

private:
    void setValue (float parameterValue);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;
    const int itemCount;
};

/** The choice of a custom IR file from a cabinet's list, as one step of the
    processor's undo history. perform loads file newIndex of the cabinet's
    folder and switches the cabinet to it; undo loads file previousIndex, or,
    when the custom IR was not in use before (previousIndex -1), puts the
    slot's earlier file (previousFileIndex) back into the slot and goes back to
    the stock microphone, so that a later undo to that file plays it again.

    The history outlives the editor: the callbacks must stop reaching into a
    cabinet panel that is gone. The panel disarms its actions when it is
    destroyed (see Target); a disarmed action does nothing and reports success,
    so the rest of the history stays usable. */
class LoadNewExternalIRAction : public juce::UndoableAction
{
public:
    /** Shared between a panel and its actions; the panel clears `armed` when it goes. */
    struct Target
    {
        bool armed = true;
    };

    explicit LoadNewExternalIRAction (std::weak_ptr<Target> target);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }

    /** Loads file n of the folder (switching the cabinet to it or not); false when nothing was loaded. */
    std::function<bool (int, bool switchToExternal)> loadNewCustomIRFileNumber = [] (int, bool) { return true; };
    std::function<void()> goBackToStockIR = [] {};
    int newIndex = 0;
    int previousIndex = -1;
    /** The slot's file before the choice (-1 for none), whether in use or not. */
    int previousFileIndex = -1;

private:
    bool isArmed() const;
    std::weak_ptr<Target> target;
};
