// Process entry of the desktop program.

#include "app/KastolStandaloneFilterApp.h"
#include "editor/MorvaneAudioProcessorEditor.h"

static juce::JUCEApplicationBase* createApplication()
{
    return new juce::KastolStandaloneFilterApp();
}

int main (int argc, char* argv[])
{
    MorvaneAudioProcessorEditor::installAsProductEditor();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
