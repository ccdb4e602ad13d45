// The practice tools' windows in the editor: the tuner reading a tone that runs
// through the whole processor, and the recording dialogs saving, refusing and
// discarding a take.

#include "EditorTestSupport.h"

#include "modules/KX_core/settings/SettingsManager.h"
#include "processor/MorvaneAudioProcessor.h"

#include <algorithm>
#include <cmath>

using namespace edtest;

namespace
{
std::unique_ptr<MorvaneAudioProcessor> makeStandaloneProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<MorvaneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}
} // namespace

TEST (PracticeWindows, TunerShowsTheNoteOfATonePlayedThroughTheProcessor)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto processor = makeStandaloneProcessor();
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    processor->prepareToPlay (rate, blockSize);

    TestEditor e (*processor, processor->parameters);
    e.build();
    e.tunerButton.onClick();
    ASSERT_TRUE (processor->tunerCollector.isEnabled());
    auto& tuner = e.tunerPopupWindow.getTunerComponent();

    struct Case
    {
        double hz;
        const char* note;
    };
    for (const auto& c : { Case { 82.41, "E" }, Case { 110.0, "A" }, Case { 440.0, "A" } })
    {
        SCOPED_TRACE (c.hz);
        juce::AudioBuffer<float> block (processor->getTotalNumInputChannels(), blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        // A second of the tone: the first windows may still hold the previous one.
        for (int b = 0; b < (int) rate / blockSize; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float v = 0.3f * (float) std::sin (phase);
                phase += juce::MathConstants<double>::twoPi * c.hz / rate;
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    block.setSample (ch, i, v);
            }
            if (block.getNumChannels() < processor->getTotalNumOutputChannels())
                block.setSize (processor->getTotalNumOutputChannels(), blockSize, true, false, true);
            processor->processBlock (block, midi);
            e.updateTunerDisplay();
        }

        EXPECT_EQ (tuner.display.noteText, c.note);
        EXPECT_FALSE (tuner.display.noNoteShown);
        // Within the detector's accuracy: a few cents at most, the centre LED lit.
        EXPECT_LT (std::abs (100.0f * tuner.display.deviation), 5.0f);
        EXPECT_EQ (tuner.display.ledIndex, 0);
        const auto leds = tuner.display.leds();
        EXPECT_EQ (std::max_element (leds.begin(), leds.end()) - leds.begin(), tuner::numLeds / 2) << "the centre LED";
        const auto text = tuner.getDeviationText();
        EXPECT_TRUE (text.endsWith (" cents")) << text;
        EXPECT_LT (std::abs (text.getIntValue()), 5) << text;
        EXPECT_TRUE (tuner.display.arrowShown());
    }
}

//==============================================================================
namespace
{
struct RecordingDialogTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<TestProcessor> processor = TestProcessor::make (true);
    std::unique_ptr<TestEditor> editor;
    SettingsManager& settings = *SettingsManager::getInstance();
    // Below the process's private home: test processes run side by side.
    juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("practice_takes");

    void SetUp() override
    {
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        settings.setStringValue (SettingsKeys::recFolderDir.toString(), folder.getFullPathName());
        processor->recorder.setSampleRate (48000.0);
        editor = std::make_unique<TestEditor> (*processor, processor->parameters);
        editor->build();
    }

    void TearDown() override
    {
        editor.reset();
        folder.deleteRecursively();
    }

    /** "R", half a second of a tone, "R": the save dialog is open over the take. */
    void recordATake()
    {
        auto& e = *editor;
        ASSERT_TRUE (e.keyPressed (juce::KeyPress ('r')));
        ASSERT_TRUE (processor->recorder.isRecording());
        juce::AudioBuffer<float> block (2, 480);
        for (int b = 0; b < 50; ++b)
        {
            for (int i = 0; i < 480; ++i)
                block.setSample (0, i, 0.5f * (float) std::sin (0.05 * (b * 480 + i)));
            block.copyFrom (1, 0, block, 0, 0, 480);
            processor->recorder.writeBlock (block.getArrayOfReadPointers(), 480);
        }
        ASSERT_TRUE (e.keyPressed (juce::KeyPress ('r')));
        ASSERT_TRUE (e.recordingPopupWindow.isVisible());
    }

    juce::File takeFile() const { return editor->recordingFileManager.getTempFile(); }
};
} // namespace

TEST_F (RecordingDialogTest, SavesUnderTheTypedNameAsWavOrOggVorbis)
{
    for (const bool ogg : { false, true })
    {
        SCOPED_TRACE (ogg);
        settings.setBoolValue (SettingsKeys::recOggFormat.toString(), ogg);
        recordATake();
        auto& dialog = editor->recordingPopupWindow;
        dialog.fileNameEditor.setText (ogg ? "second take" : "first take", true);
        pump();
        dialog.saveButton.onClick();
        EXPECT_FALSE (dialog.isVisible());
        EXPECT_TRUE (editor->startRecordingButton.isEnabled());

        const auto saved = folder.getChildFile (ogg ? "second take.ogg" : "first take.wav");
        ASSERT_TRUE (saved.existsAsFile());
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (saved));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), ogg ? "Ogg-Vorbis file" : "WAV file");
        EXPECT_NEAR ((double) reader->lengthInSamples / reader->sampleRate, 0.5, 0.02);
    }
}

TEST_F (RecordingDialogTest, AnEmptyNameIsRefusedWithAMessageAndDiscardRemovesOnlyTheTake)
{
    recordATake();
    auto& dialog = editor->recordingPopupWindow;
    const auto take = takeFile();
    ASSERT_TRUE (take.existsAsFile());

    dialog.fileNameEditor.setText ({}, true);
    pump();
    EXPECT_FALSE (dialog.saveButton.isEnabled());
    EXPECT_EQ (dialog.messageLabel.getText(), RecordingPopupWindow::emptyNameMessage);
    dialog.fileNameEditor.onReturnKey();
    EXPECT_TRUE (dialog.isVisible()) << "the dialog stays open";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);

    // A name that names no file (only dots, or blanks) is refused too, and the
    // dialog says why.
    for (const auto* typed : { "...", "   " })
    {
        dialog.fileNameEditor.setText (typed, true);
        pump();
        EXPECT_TRUE (dialog.saveButton.isEnabled()) << typed;
        dialog.saveButton.onClick();
        EXPECT_TRUE (dialog.isVisible()) << typed;
        EXPECT_EQ (dialog.messageLabel.getText(), "Please enter a file name.") << typed;
    }
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);

    // "Don't save", confirmed: the take goes, an earlier recording in the folder stays.
    const auto keeper = folder.getChildFile ("keeper.wav");
    ASSERT_TRUE (keeper.replaceWithText ("x"));
    dialog.dontSaveButton.onClick();
    editor->confirmDeleteRecordingPopupWindow.confirmClicked();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (takeFile().exists());
    EXPECT_TRUE (keeper.existsAsFile());
}

// "Don't save", then CANCEL in the question: the dialog stays with the typed
// name and the take; saving it then makes the folder button blink: the hover
// picture for four periods with gaps between, then the normal picture.
TEST_F (RecordingDialogTest, CancelKeepsTheTypedNameAndASaveBlinksTheFolderButton)
{
    recordATake();
    auto& dialog = editor->recordingPopupWindow;
    auto& question = editor->confirmDeleteRecordingPopupWindow;
    dialog.fileNameEditor.setText ("kept name", true);
    pump();

    dialog.dontSaveButton.onClick();
    ASSERT_TRUE (question.isVisible());
    question.cancelButton.onClick();
    EXPECT_FALSE (question.isVisible());
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_FALSE (dialog.veil.isVisible());
    EXPECT_EQ (dialog.fileNameEditor.getText(), "kept name");
    EXPECT_TRUE (takeFile().existsAsFile());

    auto& folderButton = editor->recordingFolderButton;
    EXPECT_FALSE (folderButton.blinkOn);
    dialog.saveButton.onClick();
    ASSERT_TRUE (folder.getChildFile ("kept name.wav").existsAsFile());
    std::vector<bool> shown { folderButton.blinkOn };
    for (int tick = 0; tick < RecordingFolderButton::blinkHz * 7 / 4; ++tick)
    {
        folderButton.timerCallback();
        shown.push_back (folderButton.blinkOn);
    }
    EXPECT_EQ (shown, (std::vector<bool> { true, false, true, false, true, false, true, false }));
    EXPECT_EQ (folderButton.blinkCount, 0);
}

TEST_F (RecordingDialogTest, ARecordingThatCannotStartTellsThePlayerWhy)
{
    juce::StringArray told;
    editor->showRecorderProblem = [&told] (const juce::String& title, const juce::String& message) {
        told.add (title + ": " + message);
    };
    processor->recorder.setSampleRate (0.0); // no device running

    ASSERT_TRUE (editor->keyPressed (juce::KeyPress ('r')));
    EXPECT_FALSE (processor->recorder.isRecording());
    EXPECT_EQ (told, juce::StringArray { "Recording not started: Recording needs a running audio device." });
    EXPECT_TRUE (editor->startRecordingButton.isVisible());
    EXPECT_TRUE (editor->startRecordingButton.isEnabled());
}

TEST_F (RecordingDialogTest, ATakeLeftBehindByAnEarlierRunIsOfferedAndSaved)
{
    // A run killed while recording: samples on disk, a header that counts none.
    settings.setBoolValue (SettingsKeys::recOggFormat.toString(), false);
    editor.reset();
    juce::MemoryOutputStream bytes;
    bytes.write ("RIFF", 4);
    bytes.writeInt (36);
    bytes.write ("WAVEfmt ", 8);
    bytes.writeInt (16);
    bytes.writeShort (1);
    bytes.writeShort (1);
    bytes.writeInt (48000);
    bytes.writeInt (96000);
    bytes.writeShort (2);
    bytes.writeShort (16);
    bytes.write ("data", 4);
    bytes.writeInt (0);
    for (int i = 0; i < 24000; ++i)
        bytes.writeShort ((short) (8000.0 * std::sin (0.05 * i)));
    const auto left = RecordingFileManager::getDefaultTempFile();
    ASSERT_TRUE (left.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (left.replaceWithData (bytes.getData(), bytes.getDataSize()));

    editor = std::make_unique<TestEditor> (*processor, processor->parameters);
    editor->build();
    auto& dialog = editor->recordingPopupWindow;
    ASSERT_TRUE (dialog.isVisible()) << "the take is offered at start";
    EXPECT_EQ (dialog.messageLabel.getText(), "This take from an earlier session was not saved.");
    EXPECT_FALSE (editor->startRecordingButton.isEnabled());

    dialog.fileNameEditor.setText ("rescued", true);
    dialog.saveButton.onClick();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (editor->startRecordingButton.isEnabled());
    EXPECT_FALSE (left.exists()) << "saved: the temporary take goes";

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.getChildFile ("rescued.wav")));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 24000);

    // The next start has nothing to offer.
    editor = std::make_unique<TestEditor> (*processor, processor->parameters);
    editor->build();
    EXPECT_FALSE (editor->recordingPopupWindow.isVisible());
}
