// The practice tools' windows over the bare editor: the metronome popup (playing,
// and with its volume slider), the speed trainer, the tuner (in tune, and off the
// note against another reference pitch), the recording dialogs and the header
// while a recording runs.

#include "BareEditor.h"

using editorshots::BareEditor;
using editorshots::makeEditor;

namespace
{
/** Accents on beats 1 and 3 of four, the metronome playing, the second beat lit. */
void playMetronome (BareEditor& e)
{
    auto& engine = *e.metronomeManager.engine;
    e.metronomeButton.onClick();
    e.metronomePopupWindow.accentDotClicked (2);
    e.metronomeButton.onRightClick();
    e.metronomeManager.onMetronomeClick (1);
    engine.stop(); // the picture keeps what it shows; nothing keeps playing afterwards
}
} // namespace

EDITOR_SHOT (practice_metronome, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        playMetronome (e);
        e.metronomePopupWindow.tapTempoButton.setState (juce::Button::buttonOver);
    });
}

EDITOR_SHOT (practice_metronome_volume, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        e.metronomeButton.onClick();
        auto& popup = e.metronomePopupWindow;
        for (int i = 0; i < 3; ++i)
            popup.beatsPlusButton.onClick();
        popup.noteButton.onClick();
        popup.noteButton.onClick();
        popup.soundButton.onClick();
        popup.volumeButton.onClick();
        popup.volumeSlider.setValue (-6.0, juce::sendNotificationSync);
        popup.tempoSlider.setValue (96.0, juce::sendNotificationSync);
        popup.volumeButton.setState (juce::Button::buttonOver);
    });
}

EDITOR_SHOT (practice_speed_trainer, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        playMetronome (e);
        e.metronomePopupWindow.trainerButton.onClick();
        e.metronomeTrainerPopupWindow.tickBox.setToggleState (true, juce::sendNotificationSync);
        e.metronomeTrainerPopupWindow.jumpControl.setValue (5.0, juce::sendNotificationSync);
        e.metronomeTrainerPopupWindow.intervalControl.setValue (2.0, juce::sendNotificationSync);
    });
}

EDITOR_SHOT (practice_tuner, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        e.tunerButton.onClick();
        e.tunerPopupWindow.getTunerComponent().showPitch (2.0f * 440.0f); // the detector reports an octave up
    });
}

EDITOR_SHOT (practice_tuner_off_note, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        e.tunerButton.onClick();
        auto& tuner = e.tunerPopupWindow.getTunerComponent();
        tuner.fineTuneSlider.setValue (432.0, juce::sendNotificationSync);
        tuner.muteButton.setToggleState (true, juce::sendNotificationSync);
        tuner.showPitch (2.0f * 440.0f * std::pow (2.0f, 1.0f / 12.0f)); // A sharp, 0.32 semitone sharp of 432
    });
}

EDITOR_SHOT (practice_save_recording, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        e.startRecordingButton.onClick();
        e.stopRecordingButton.onClick();
    });
}

EDITOR_SHOT (practice_save_recording_empty_name, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        e.startRecordingButton.onClick();
        e.stopRecordingButton.onClick();
        e.recordingPopupWindow.fileNameEditor.setText ({}, true);
    });
}

// A take that a full disk ended, and a save onto a full disk: the note and the
// whole reason, over as many lines as it takes.
EDITOR_SHOT (practice_save_recording_disk_full, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        e.startRecordingButton.onClick();
        e.stopRecordingButton.onClick();
        auto& dialog = e.recordingPopupWindow;
        dialog.setTakeNote ("The disk is full: the recording stopped after 10.4 s. That much can be saved.");
        dialog.fileNameEditor.setText ("riff_2024_05_17_03-45PM_", true);
        dialog.showSaveProblem ("Cannot write /media/player/USB STICK/Kastol Digital/_Riff ideas/riff_2024_05_17_03-45PM_.wav: "
                                "No space left on device");
    });
}

EDITOR_SHOT (practice_confirm_delete, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        e.startRecordingButton.onClick();
        e.stopRecordingButton.onClick();
        e.recordingPopupWindow.dontSaveButton.onClick();
    });
}

EDITOR_SHOT (practice_recording, 2560, 1824)
{
    return makeEditor (shot, [] (BareEditor& e) {
        e.startRecordingButton.onClick();
        e.recordingIndicator.dotVisible = true; // the blink's lit half
        kx::showTooltip (&e.tooltipBar, TooltipId::recordButton);
    });
}
