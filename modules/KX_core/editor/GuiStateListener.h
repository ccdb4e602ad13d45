#pragma once

// Routes changes of the processor's "GuiState" tree to the editor's handlers.

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>

using GuiStateUpdateFunctions = std::map<juce::Identifier, std::function<void (const juce::var&)>>;

/** Listens to the "GuiState" tree from construction to destruction and calls the
    handler of a changed property with its new value; properties without a handler
    are ignored. The tree calls it on the thread that changed the property. */
class GuiStateListener : public juce::ValueTree::Listener
{
public:
    GuiStateListener (juce::ValueTree guiState, const GuiStateUpdateFunctions& updateFunctions);
    ~GuiStateListener() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;

private:
    juce::ValueTree tree;
    const GuiStateUpdateFunctions& updateFunctions;

    JUCE_DECLARE_NON_COPYABLE (GuiStateListener)
};
