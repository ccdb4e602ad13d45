#pragma once

// Shared pieces of the editor-base tests: a small processor on the maker's base,
// an editor on the editor base that records its hooks and sits on a display of
// the test's choosing, and a stand-in for the standalone shell.

#include "modules/KX_core/editor/ExternalOpener.h"
#include "modules/KX_core/editor/KastolEditorBase.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/state/StateAndPresetManager.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

namespace edtest
{
inline void pump (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The maker's processor base with a parameter tree of its own. */
class TestProcessor : public KastolProcessorBase
{
public:
    /** Build it standalone (recorder, metronome) or as a plug-in. */
    static std::unique_ptr<TestProcessor> make (bool standalone, int inputChannels = 2)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_VST3);
        auto p = std::make_unique<TestProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        // A fresh start: no take that an earlier test left unsaved is offered.
        RecordingFileManager::getDefaultTempFile().deleteFile();
        p->setInputChannels (inputChannels);
        return p;
    }

    TestProcessor() : KastolProcessorBase (&parameters) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "Gate-Enable", 1 }, "Gate", true));
        return l;
    }

    void setInputChannels (int n)
    {
        BusesLayout l;
        l.inputBuses.add (n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        l.outputBuses.add (juce::AudioChannelSet::stereo());
        setBusesLayout (l);
    }

    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    juce::AudioProcessorValueTreeState parameters { *this, &undoManager, "PARAMETERS", layout() };
};

/** An editor on the base that counts its hooks and stands on a chosen display. */
class TestEditor : public KastolEditorBase
{
public:
    explicit TestEditor (KastolProcessorBase& p, juce::AudioProcessorValueTreeState& state, bool gate = false)
        : KastolEditorBase (p, state, gate, false)
    {
    }

    ~TestEditor() override { shutDownEditor(); }

    /** initEditor and a first size (width x width * aspectRatio). */
    void build (int width = 1280)
    {
        initEditor();
        setSize (width, (int) (aspectRatio * (float) width + 1.0e-3f));
    }

    DisplayInfo getCurrentDisplay() const override { return display; }

    void prepareEditor() override { calls.push_back ("prepareEditor"); }
    void beforeSettingsSetup() override { calls.push_back ("beforeSettingsSetup"); }
    void setLambdas() override { calls.push_back ("setLambdas"); }
    void beforeSectionComponents() override { calls.push_back ("beforeSectionComponents"); }
    void addSectionComponents() override { calls.push_back ("addSectionComponents"); }
    void loadPersistentImages() override { calls.push_back ("loadPersistentImages"); }
    void addExtraPopupWindows() override { calls.push_back ("addExtraPopupWindows"); }
    void wireExtraPopupWindows() override { calls.push_back ("wireExtraPopupWindows"); }
    void updateSectionStates() override { ++sectionStateUpdates; }
    void backgroundVeilVisibilityChanged (bool visible) override { veilChanges.push_back (visible); }
    void setNotificationDotsVisible (bool visible) override { dotsVisible = visible; }

    DisplayInfo display { 1.0, { 0, 0, 4000, 4000 } };
    std::vector<std::string> calls;
    std::vector<bool> veilChanges;
    int sectionStateUpdates = 0;
    bool dotsVisible = false;
};

/** Collects what would have been started instead of starting it. */
struct RecordingLauncher
{
    RecordingLauncher()
        : scope ([this] (const juce::StringArray& command) {
              commands.push_back (command);
              return true;
          })
    {
    }

    std::vector<juce::StringArray> commands;
    kx::ScopedProcessLauncher scope;
};

/** A top-level window that answers as the standalone application's main window. */
class FakeStandaloneShell : public juce::Component,
                            public kx::StandaloneWindowAccess,
                            public kx::StandaloneHolderAccess
{
public:
    FakeStandaloneShell()
    {
        setSize (100, 100);
        addToDesktop (0);
    }
    ~FakeStandaloneShell() override { removeFromDesktop(); }

    kx::StandaloneHolderAccess* getStandaloneHolder() override { return this; }
    bool isSizeHeldByWindowManager() const override { return false; }
    juce::AudioDeviceManager& getStandaloneDeviceManager() override { return deviceManager; }
    std::optional<std::pair<int, int>> getFirstChannelConfiguration() const override { return firstConfiguration; }
    juce::Value& getShouldMuteInputValue() override { return shouldMuteInput; }
    std::function<void()>& audioSettingsRequest() override { return settingsRequest; }

    juce::AudioDeviceManager deviceManager;
    std::optional<std::pair<int, int>> firstConfiguration;
    juce::Value shouldMuteInput { juce::var (true) };
    std::function<void()> settingsRequest;
};

/** Every child of the editor, in z-order, by pointer. */
inline int childIndex (juce::Component& parent, juce::Component& child)
{
    return parent.getIndexOfChildComponent (&child);
}
} // namespace edtest
