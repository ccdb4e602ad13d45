// Process entry of the desktop program.

#include "app/KastolStandaloneFilterApp.h"
#include "editor/MorvaneAudioProcessorEditor.h"
#include "modules/KX_core/gui/PictureTaskPool.h"

#include <csignal>

static juce::JUCEApplicationBase* createApplication()
{
    auto* app = new juce::KastolStandaloneFilterApp();
    // The closing editor leaves the picture tasks that run to end by themselves.
    app->finishBackgroundWork = [] { kx::PictureTaskPool::shared().finishRunningAndStop(); };
    return app;
}

int main (int argc, char* argv[])
{
    // A write to a pipe or socket whose reader is gone (a second start's request
    // to a copy that has just quit, a connection the store-version download
    // lost) fails with EPIPE where it is made; it must not end the program.
    std::signal (SIGPIPE, SIG_IGN);

    MorvaneAudioProcessorEditor::installAsProductEditor();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
