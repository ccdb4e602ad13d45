// The practice tools' windows in the editor: the tuner reading a tone that runs
// through the whole processor, and the recording dialogs saving, refusing and
// discarding a take.

#include "EditorTestSupport.h"

#include "modules/KX_core/settings/SettingsManager.h"
#include "processor/MorvaneAudioProcessor.h"
#include "tests/support/ScopedTmpfs.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
        settings.setBoolValue (SettingsKeys::recOggFormat.toString(), false); // the settings outlive each test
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

    /** The editor in a window of its own, where components take the keyboard focus. */
    void putOnScreen()
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    /** A key as the window hands it on: to the component with the focus, then
        up through its parents. */
    void press (juce::juce_wchar key) { editor->getPeer()->handleKeyPress (juce::KeyPress ((int) key, 0, key)); }

    /** Makes the take file what a run killed while recording leaves: half a second
        of samples under a header that counts none. */
    static void leaveATakeBehind()
    {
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
    }
};

/** Paints into an image and keeps each glyph drawn: which one, and where its
    baseline starts in the painted component. */
struct GlyphRecorder : juce::LowLevelGraphicsSoftwareRenderer
{
    struct Glyph
    {
        int number;
        juce::Rectangle<float> box; // baseline start, up by the ascent, down by the descent
    };

    explicit GlyphRecorder (const juce::Image& canvas) : juce::LowLevelGraphicsSoftwareRenderer (canvas) {}

    void drawGlyph (int number, const juce::AffineTransform& t) override
    {
        const auto font = getFont();
        glyphs.push_back ({ number, { t.getTranslationX(), t.getTranslationY() - font.getAscent(), 0.0f, font.getHeight() } });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (number, t);
    }

    std::vector<Glyph> glyphs;
};

/** Checks that the dialog's message line shows `text` whole: every glyph of it
    drawn in order (no ellipsis, nothing left out), each inside the line's box,
    which lies inside the dialog. */
void expectWholeMessageShown (RecordingPopupWindow& dialog, const juce::String& text)
{
    auto& label = dialog.messageLabel;
    ASSERT_EQ (label.getText(), text);
    EXPECT_TRUE (dialog.getLocalBounds().contains (label.getBounds())) << "the message stays in the dialog";

    juce::Image canvas (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
    GlyphRecorder recorder (canvas);
    {
        juce::Graphics g (recorder);
        label.paintEntireComponent (g, false);
    }

    juce::Array<int> expected;
    juce::Array<float> offsets;
    label.getFont().getGlyphPositions (text.removeCharacters (" \n"), expected, offsets);
    std::vector<int> drawn;
    for (const auto& glyph : recorder.glyphs)
    {
        drawn.push_back (glyph.number);
        EXPECT_TRUE (label.getLocalBounds().toFloat().expanded (0.5f).contains (glyph.box)) << glyph.box.toString();
    }
    EXPECT_EQ (drawn, std::vector<int> (expected.begin(), expected.end())) << "every character of: " << text;
}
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
    editor.reset();
    leaveATakeBehind();
    const auto left = RecordingFileManager::getDefaultTempFile();

    editor = std::make_unique<TestEditor> (*processor, processor->parameters);
    editor->build();
    auto& dialog = editor->recordingPopupWindow;
    ASSERT_TRUE (dialog.isVisible()) << "the take is offered at start";
    pump(); // the name field's change notification arrives through the message loop
    EXPECT_EQ (dialog.messageLabel.getText(), "This take from an earlier session was not saved.");
    EXPECT_TRUE (dialog.saveButton.isEnabled());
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

// A dialog that the program opened by itself (here for a take left over from
// an earlier session; also for a take that a full disk ended) keeps the keys
// out of its name until the player clicks into it: an "r" meant for the
// recorder is typed nowhere. Stopped by the player, the dialog is ready for
// the name at once.
TEST_F (RecordingDialogTest, RegressionKeysGoIntoTheNameOnlyWhenThePlayerStoppedTheTakeOrClickedIntoIt)
{
    editor.reset();
    leaveATakeBehind();
    editor = std::make_unique<TestEditor> (*processor, processor->parameters);
    putOnScreen();
    editor->build();
    auto& dialog = editor->recordingPopupWindow;
    ASSERT_TRUE (dialog.isVisible());
    pump();
    const auto proposed = dialog.fileNameEditor.getText();
    press ('r');
    EXPECT_EQ (dialog.fileNameEditor.getText(), proposed) << "offered by the program";

    dialog.fileNameEditor.grabKeyboardFocus(); // what a click into the field does
    dialog.fileNameEditor.moveCaretToEnd();
    press ('x');
    EXPECT_EQ (dialog.fileNameEditor.getText(), proposed + "x") << "clicked into";
    dialog.saveButton.onClick();
    ASSERT_FALSE (dialog.isVisible());

    recordATake();
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &dialog.fileNameEditor) << "stopped by the player";
}

// The dialog's line about the take stays when the name field's text, set as the
// dialog opens, is announced through the message loop; and every message is
// shown whole, however long: a save that fails says why below the note, until
// the name is changed.
TEST_F (RecordingDialogTest, RegressionANoteAboutTheTakeStaysAndALongSaveProblemIsShownWhole)
{
    editor.reset();
    leaveATakeBehind();
    editor = std::make_unique<TestEditor> (*processor, processor->parameters);
    editor->build();
    auto& dialog = editor->recordingPopupWindow;
    ASSERT_TRUE (dialog.isVisible());
    pump();
    const juce::String note ("This take from an earlier session was not saved.");
    expectWholeMessageShown (dialog, note);

    // A recordings folder that cannot be made, deep enough that the reason runs
    // over several lines.
    const auto inTheWay = folder.getChildFile ("a file in the way");
    ASSERT_TRUE (inTheWay.replaceWithText ("x"));
    auto blocked = inTheWay;
    for (int i = 0; i < 6; ++i)
        blocked = blocked.getChildFile ("recordings of the rehearsals of the band, sorted by year and month " + juce::String (i));
    settings.setStringValue (SettingsKeys::recFolderDir.toString(), blocked.getFullPathName());

    dialog.fileNameEditor.setText ("evening take", true);
    pump();
    dialog.saveButton.onClick();
    ASSERT_TRUE (dialog.isVisible()) << "nothing saved: the dialog stays";
    pump();
    const auto text = dialog.messageLabel.getText();
    EXPECT_TRUE (text.startsWith (note + "\nCannot create the folder " + blocked.getFullPathName())) << text;
    expectWholeMessageShown (dialog, text);

    // Another name: the problem was about the old one; the note stays.
    dialog.fileNameEditor.setText ("evening take 2", true);
    pump();
    EXPECT_EQ (dialog.messageLabel.getText(), note);
}

// A disk that fills up ends the take: the dialog that then opens says so, also
// once the message loop has run, and a save onto a full disk says why in full.
TEST_F (RecordingDialogTest, RegressionADiskThatFilledUpIsNamedInTheDialogAfterTheMessageLoopRan)
{
    kxtest::ScopedTmpfs takeDisk (folder.getChildFile ("take-disk"), 128);
    kxtest::ScopedTmpfs fullDisk (folder.getChildFile ("full-disk"), 64);
    if (! takeDisk.isMounted() || ! fullDisk.isMounted())
        GTEST_SKIP() << "needs root to mount small tmpfs disks";
    ASSERT_TRUE (fullDisk.fillLeaving (0));

    auto& e = *editor;
    e.recordingFileManager.setTempFile (takeDisk.folder.getChildFile ("TmpRec.wav"));
    ASSERT_TRUE (e.keyPressed (juce::KeyPress ('r')));
    ASSERT_TRUE (processor->recorder.isRecording());
    juce::AudioBuffer<float> block (1, 480);
    for (int i = 0; i < 480; ++i)
        block.setSample (0, i, (float) (i - 240) / 300.0f);
    // 128 KB hold 1.4 s; the recording thread finds the disk full on its own time.
    for (int i = 0; i < 3000 && ! processor->recorder.hasWriteFailed(); ++i)
    {
        for (int b = 0; b < 10; ++b)
            processor->recorder.writeBlock (block.getArrayOfReadPointers(), 480);
        juce::Thread::sleep (5);
    }
    ASSERT_TRUE (processor->recorder.hasWriteFailed());

    putOnScreen();
    e.recordingIndicator.onBlink(); // the header's blink notices the failed write
    auto& dialog = e.recordingPopupWindow;
    ASSERT_TRUE (dialog.isVisible());
    pump();
    // The player, who does not know yet, presses R to stop the take: nothing
    // is typed into the name.
    const auto proposed = dialog.fileNameEditor.getText();
    press ('r');
    EXPECT_EQ (dialog.fileNameEditor.getText(), proposed);
    const auto note = dialog.messageLabel.getText();
    EXPECT_TRUE (note.startsWith ("The disk is full: the recording stopped after ")) << note;
    expectWholeMessageShown (dialog, note);

    settings.setStringValue (SettingsKeys::recFolderDir.toString(), fullDisk.folder.getFullPathName());
    dialog.fileNameEditor.setText ("what fitted", true);
    pump();
    dialog.saveButton.onClick();
    pump();
    const auto text = dialog.messageLabel.getText();
    EXPECT_TRUE (text.startsWith (note + "\nCannot write ")) << text;
    EXPECT_TRUE (text.endsWith ("No space left on device")) << text;
    expectWholeMessageShown (dialog, text);
}
