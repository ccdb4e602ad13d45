// Process entry of the desktop program.

#include "app/KastolStandaloneFilterApp.h"

static juce::JUCEApplicationBase* createApplication()
{
    return new juce::KastolStandaloneFilterApp();
}

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
