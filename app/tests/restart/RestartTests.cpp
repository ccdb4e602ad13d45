// The program started again on the state its last session wrote: the holder,
// the product processor and its editor built as the program builds them, the
// state restored on the way, and the message loop left to run.

#include "app/KastolStandaloneFilterWindow.h"
#include "app/KastolStateKeeper.h"
#include "editor/MorvaneAudioProcessorEditor.h"
#include "processor/MorvaneAudioProcessor.h"
#include "processor/presets/PluginStateAndPresetManager.h"
#include "tests/support/signals/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace
{
constexpr double renderRate = 48000.0;
constexpr int renderBlock = 256;
constexpr int renderWindow = 480; // 10 ms

/** Runs the message loop for at least `milliseconds`, and until everything
    posted before the call has been delivered. */
void pump (int milliseconds)
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    auto* messages = juce::MessageManager::getInstance();
    messages->runDispatchLoopUntil (milliseconds);
    for (int i = 0; i < 1000 && ! *delivered; ++i)
        messages->runDispatchLoopUntil (10);
}

/** The program as KastolStandaloneFilterApp::initialise starts it: the window
    (its holder creates the processor, opens the devices, restores
    "filterState", and its content asks for the editor), the native title bar,
    the window shown, and the keeper that writes the state while it runs. */
struct RunningProgram
{
    explicit RunningProgram (juce::PropertiesFile& propertiesToUse) : properties (propertiesToUse)
    {
        window = std::make_unique<juce::KastolStandaloneFilterWindow> (
            "QRT Mor_Vane 100", juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            &properties, false, juce::String(), nullptr, juce::Array<juce::KastolStandaloneFilterWindow::PluginInOuts>(), false);

        // No device: the test hands the processor its blocks itself.
        window->getPluginHolder()->deviceManager.setAudioDeviceSetup ({}, true);

        auto* content = window->getMainContent();
        auto* ownEditor = content != nullptr ? content->getEditor() : nullptr;
        const auto editorSize = ownEditor != nullptr ? ownEditor->getBounds() : juce::Rectangle<int>();
        window->setUsingNativeTitleBar (true);
        if (ownEditor != nullptr)
            ownEditor->setSize (editorSize.getWidth(), editorSize.getHeight());
        window->setVisible (true);

        keeper = std::make_unique<juce::KastolStateKeeper> (properties, [this] {
            window->saveWindowPosition();
            window->getPluginHolder()->savePluginState();
        });
    }

    /** A quit request: the state is written, then everything is taken down. */
    void quit()
    {
        window->getPluginHolder()->savePluginState();
        keeper = nullptr;
        window = nullptr;
        properties.saveIfNeeded();
    }

    ~RunningProgram()
    {
        if (window != nullptr)
            quit();
    }

    MorvaneAudioProcessor& processor() { return *dynamic_cast<MorvaneAudioProcessor*> (window->getAudioProcessor()); }
    MorvaneAudioProcessorEditor& editor()
    {
        return *dynamic_cast<MorvaneAudioProcessorEditor*> (window->getMainContent()->getEditor());
    }
    PresetManagerComponent& bar() { return *editor().presetManagerComponent; }
    StateAndPresetManager& manager() { return *processor().stateManager; }
    juce::UndoManager& history() { return processor().undoManager; }

    juce::PropertiesFile& properties;
    std::unique_ptr<juce::KastolStandaloneFilterWindow> window;
    std::unique_ptr<juce::KastolStateKeeper> keeper;
};

/** A knob turned by the player, as the editor's knobs turn one: a step of its
    own in the undo history, one gesture. */
void turnKnob (MorvaneAudioProcessor& processor, const juce::String& id, float plainValue)
{
    // What is still on its way to the tree stays with the step before (as the editor's sections do it).
    juce::ignoreUnused (processor.parameters.copyState());
    processor.undoManager.beginNewTransaction();
    auto* parameter = processor.parameters.getParameter (id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}

std::map<juce::String, float> parameterValues (MorvaneAudioProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

/** The parameters that differ, as "id: got (expected)". */
juce::String differences (const std::map<juce::String, float>& got, const std::map<juce::String, float>& expected)
{
    juce::StringArray lines;
    for (const auto& [id, value] : expected)
        if (std::abs (got.at (id) - value) > 1.0e-4f * std::max (1.0f, std::abs (value)))
            lines.add (id + ": " + juce::String (got.at (id)) + " (" + juce::String (value) + ")");
    return lines.joinIntoString ("; ");
}

/** A folder of two cabinet IRs (decaying noise, 2048 samples at 48 kHz);
    returns the one the player loads, which is the second in the folder's list. */
juce::File writeUserIRs (const juce::File& folder)
{
    folder.createDirectory();
    juce::Random random (11);
    juce::File chosen;
    for (const auto* name : { "Alnico 1x12", "Studio 2x12" })
    {
        juce::AudioBuffer<float> ir (1, 2048);
        for (int i = 0; i < ir.getNumSamples(); ++i)
            ir.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-0.003f * (float) i));

        chosen = folder.getChildFile (juce::String (name) + ".wav");
        auto out = std::unique_ptr<juce::OutputStream> (chosen.createOutputStream());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), renderRate, 1, 24, {}, 0));
        if (writer != nullptr)
        {
            out.release();
            writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
        }
    }
    return chosen;
}

/** Two seconds of guitar through the processor as the program runs it (mono
    input widened to stereo, 48 kHz, blocks of 256), from a fresh preparation. */
juce::AudioBuffer<float> render (MorvaneAudioProcessor& processor)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (renderRate, renderBlock);
    processor.prepareToPlay (renderRate, renderBlock);

    const auto guitar = kxtest::guitarDI ((int) renderRate * 2, renderRate);
    juce::AudioBuffer<float> output (2, (int) guitar.size());
    juce::AudioBuffer<float> block (2, renderBlock);
    juce::MidiBuffer midi;
    for (int start = 0; start + renderBlock <= output.getNumSamples(); start += renderBlock)
    {
        block.clear();
        for (int i = 0; i < renderBlock; ++i)
            block.setSample (0, i, (float) guitar[(size_t) (start + i)]);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, renderBlock);
    }
    processor.releaseResources();
    return output;
}

/** How many 10 ms windows of `got` have the level of `expected` within 0.1 dB
    (both silent counts as the same), out of how many. */
std::pair<int, int> matchingWindows (const juce::AudioBuffer<float>& got, const juce::AudioBuffer<float>& expected)
{
    int matching = 0, windows = 0;
    for (int start = 0; start + renderWindow <= expected.getNumSamples(); start += renderWindow, ++windows)
    {
        bool same = true;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto a = juce::Decibels::gainToDecibels (got.getRMSLevel (ch, start, renderWindow), -120.0f);
            const auto b = juce::Decibels::gainToDecibels (expected.getRMSLevel (ch, start, renderWindow), -120.0f);
            same = same && std::abs (a - b) <= 0.1f;
        }
        matching += same ? 1 : 0;
    }
    return { matching, windows };
}

class Restart : public ::testing::Test
{
protected:
    Restart()
    {
        // Never the JACK server of anything else running on the machine.
        setenv ("JACK_NO_START_SERVER", "1", 1);
        setenv ("JACK_DEFAULT_SERVER", "kx-restart-tests-none", 1);
        MorvaneAudioProcessorEditor::installAsProductEditor();

        juce::PropertiesFile::Options options;
        options.applicationName = "QRT Mor_Vane 100";
        options.filenameSuffix = ".settings";
        options.folderName = folder.getFile().getFullPathName();
        folder.getFile().createDirectory();
        properties = std::make_unique<juce::PropertiesFile> (options);
    }

    ~Restart() override
    {
        properties = nullptr;
        folder.getFile().deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile folder;
    std::unique_ptr<juce::PropertiesFile> properties;
};
} // namespace

/** A player's session before the restart. */
struct Session
{
    const char* name;
    std::function<void (RunningProgram&, const juce::File& userIR)> play;
    /** The user IRs' folder is gone by the next start: their samples come from the state alone. */
    bool removeUserIRs;
};

void pickClean (RunningProgram& program, const juce::File& userIR)
{
    program.bar().stepPreset (true);
    program.bar().stepPreset (true);
    pump (300);
    ASSERT_EQ (program.manager().getPresetDisplayName(), "Clean Breakup");
    turnKnob (program.processor(), "Output-Volume", -4.0f);
    pump (300);
    program.editor().externalIREditorManager.onIRFileChosen (0, userIR);
    pump (600);
    ASSERT_EQ (program.manager().getPresetDisplayName(), "Clean Breakup*");
}

void playOnSnapshotB (RunningProgram& program, const juce::File& userIR)
{
    program.bar().snapshotB.triggerClick();
    pump (300);
    ASSERT_FALSE (program.manager().currentSnapshotIsA);
    program.bar().stepPreset (true);
    pump (300);
    turnKnob (program.processor(), "Channel-2-Gain", 9.0f);
    pump (300);
    for (int slot = 0; slot < 2; ++slot)
        program.editor().externalIREditorManager.onIRFileChosen (slot, userIR);
    program.editor().toggleSectionSwitch (4);
    pump (600);
}

const Session sessions[] = {
    { "a factory preset picked, a knob turned, a user IR loaded", pickClean, false },
    { "snapshot B with a preset, a knob, two user IRs whose folder is then removed, a section off", playOnSnapshotB, true },
};

// A session is what the next start plays and shows, and the start leaves
// nothing to undo: Undo and Redo stay unlit and do nothing until the player
// changes something, and the player's first change undoes back to the session.
TEST_F (Restart, RegressionTheRestoredSessionStartsWithAnEmptyUndoHistory)
{
    for (const auto& session : sessions)
    {
        SCOPED_TRACE (session.name);
        const auto irFolder = folder.getFile().getChildFile ("My IRs");
        const auto userIR = writeUserIRs (irFolder);
        properties->clear();

        std::map<juce::String, float> saved;
        juce::String savedName;
        juce::StringArray savedIRs;
        {
            RunningProgram first (*properties);
            pump (300);
            session.play (first, userIR);
            if (HasFatalFailure())
                return;
            saved = parameterValues (first.processor());
            savedName = first.manager().getPresetDisplayName();
            savedIRs = first.processor().externalIRManager.slotNames;
            ASSERT_TRUE (savedIRs.contains ("Studio 2x12"));
            first.quit();
        }
        if (session.removeUserIRs)
            irFolder.deleteRecursively();

        juce::MemoryBlock savedState;
        ASSERT_TRUE (savedState.fromBase64Encoding (properties->getValue ("filterState")));

        // What the saved state plays, restored into a processor without an editor.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto reference = std::make_unique<MorvaneAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        reference->setStateInformation (savedState.getData(), (int) savedState.getSize());
        const auto expectedSound = render (*reference);

        RunningProgram second (*properties);
        // Everything the start posts, the tree's flushes and the keeper's first looks.
        pump (2500);

        auto& history = second.history();
        EXPECT_FALSE (history.canUndo()) << "undo step: \"" << history.getUndoDescription() << "\"";
        EXPECT_FALSE (history.canRedo());
        EXPECT_FALSE (second.bar().undoButton.isEnabled());
        EXPECT_FALSE (second.bar().redoButton.isEnabled());
        EXPECT_EQ (second.bar().presetList.getText(), savedName);
        EXPECT_EQ (second.manager().getPresetDisplayName(), savedName);
        EXPECT_EQ (differences (parameterValues (second.processor()), saved), "");
        EXPECT_EQ (second.processor().externalIRManager.slotNames, savedIRs);

        // Undo pressed now changes nothing: what plays is still the session.
        second.bar().undoStep (false);
        pump (300);
        EXPECT_EQ (differences (parameterValues (second.processor()), saved), "");
        EXPECT_EQ (second.bar().presetList.getText(), savedName);
        const auto [matching, windows] = matchingWindows (render (second.processor()), expectedSound);
        EXPECT_EQ (matching, windows) << "10 ms windows at the level the saved state plays";

        // The player's first change is the first step, and undoing it returns to the session.
        turnKnob (second.processor(), "Output-Volume", 2.0f);
        pump (300);
        ASSERT_TRUE (history.canUndo());
        EXPECT_TRUE (second.bar().undoButton.isEnabled());
        second.bar().undoStep (false);
        pump (300);
        EXPECT_EQ (differences (parameterValues (second.processor()), saved), "");
        EXPECT_FALSE (history.canUndo()) << "undo step: \"" << history.getUndoDescription() << "\"";
        EXPECT_EQ (second.processor().externalIRManager.slotNames, savedIRs);
    }
}
