/*
 * Subscribes to a value tree for its own lifetime and looks up each changed property in a handler
 * map held by reference, which therefore has to outlive it.
 */
#include "modules/KX_core/editor/GuiStateListener.h"

GuiStateListener::GuiStateListener (juce::ValueTree guiState, const GuiStateUpdateFunctions& functions)
    : tree (std::move (guiState)), updateFunctions (functions)
{
    tree.addListener (this);
}

GuiStateListener::~GuiStateListener()
{
    tree.removeListener (this);
}

void GuiStateListener::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    const auto entry = updateFunctions.find (property);
    if (entry == updateFunctions.end() || entry->second == nullptr)
        return;

    entry->second (tree.getProperty (property));
}
