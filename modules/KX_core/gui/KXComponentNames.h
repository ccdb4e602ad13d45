/*
 * Holds the accessibility texts of the shared controls as constant members of one class, nearly
 * all of them a name, a description and a help text together. A control's owner gets the instance
 * from getInstance, picks an entry and calls applyTo, which sets the three texts on the component.
 * The table knows nothing of a control's state: some controls have a pair of entries, one for each
 * state, and the caller has to apply the other one when the state changes.
 */
#pragma once

// Accessibility texts of the maker's shared controls. Misspellings are part of
// the texts and kept as they are.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The members are const and initialised in place, so the texts are fixed once an instance is
// built, and one instance cannot be assigned to another.
class KXComponentNames
{
public:
    // An aggregate: the braces below fill name, description and helpText in this order. All three
    // have the same type, so swapped texts still compile, and a text left out becomes an empty
    // string.
    struct Entry
    {
        juce::String name, description, helpText;

        /** setName, setDescription and setHelpText on the component. */
        void applyTo (juce::Component& component) const;
    };

    // Keep the returned pointer for as long as an entry is used by reference: the instance goes
    // with its last holder. Texts already set by applyTo stay, as the component holds its own
    // strings.
    static std::shared_ptr<KXComponentNames> getInstance();

    // Applied to a button, this gives the name "Close", the description "Close Window" and the
    // last sentence as help text.
    const Entry close { "Close", "Close Window", "Press to close the current window." };
    const Entry website { "Kastol Digital website", "Open the Kastol Digital website", "The website shows the latest releases from Kastol Digital." };
    const Entry monoMode { "Mono", "Mono mode", "Output audio as a mono signal." };
    const Entry stereoMode { "Stereo", "Stereo mode", "Output audio as a stereo signal. Useful when input is two different DI signals in stereo." };
    const Entry highQuality { "High", "High Quality", "Use highest quality audio processing" };
    const Entry normalQuality { "Normal (low CPU)", "Normal Quality", "Use normal quality for processing and lower the CPU use" };
    // The on and off entries replace each other completely: applyTo sets all three texts, so
    // nothing of the former state is left on the component.
    const Entry tooltipsOn { "Tooltips on", "Enable tooltips", "Enable tooltips for all controls" };
    const Entry tooltipsOff { "Tooltips off", "Disable tooltips", "Disable tooltips for all controls" };
    // A plain string, not an Entry: there is no description, no help text and no applyTo, so the
    // caller sets it where it is needed.
    const juce::String tooltipTranslations { "Tooltip Translations" };
    const Entry valuePopupsOn { "Value Popups on", "Enable Value Popups", "Enable Value Popups for all controls" };
    const Entry valuePopupsOff { "Value Popups off", "Disable Value Popups", "Disable Value Popups for all controls" };
    const Entry oggFormat { "ogg", "Save as ogg", "Save recordings in ogg format" };
    const Entry wavFormat { "wav", "Save as wav", "Save recordings in wav format" };
    const Entry recordingFolder { "Recording folder", "Pick recording folder", "Choose where to save recordings" };
    // "Gate On" and "Gate off" differ in their capitals. Code that looks for a component by name
    // has to match the exact spelling.
    const Entry gateOn { "Gate On", "Enable gate", "Switches the input gate on" };
    const Entry gateOff { "Gate off", "Disable gate", "Switches the input gate off" };
    const Entry gateThreshold { "Gate Threshold", "Gate Threshold value", "Set at which point the gate is activated. Left is more relaxed, right is more aggressive." };
    const Entry gateReset { "Gate Reset", "Reset gate to default", "Resets the gate threshold to factory setting." };
    const Entry muteOutput { "Mute", "Mute output", "Mutes output to prevent feedback loop if I/O is not set up properly." };
    const Entry inputOutput { "Input / Output", "Adjust input, output settings", "Adjust input and output settings, sampling rate, and buffer size" };
    const Entry settings { "Settings", "Adjust general settings", "Adjust general audio settings" };
    const Entry gateSettings { "Gate Settings", "Adjust gate settings", "Set up input gate threshold" };
    const Entry products { "See our products", "Check the latest releases from Kastol Digital", "Opens the Kastol Digital website in a new browser window." };
    const Entry userManual { "User Manual", "Open user manual", "Open the user manual in the default pdf reader." };
    const Entry about { "About", "About window", "Genereal plugin information" };
    // The help text speaks of one button pressed twice, while the texts for the second press are
    // in stopRecording. A button that serves both has to change entries with the recording state,
    // or it goes on announcing the start.
    const Entry startRecording { "Start recording", "Start recording audio", "Press the 'rec' button to start recording the plugin audio. Press again to turn recording." };
    const Entry stopRecording { "Stop recording", "Stop recording audio", "Stop recording the audio signal and save it to file or delete it." };
    const Entry openRecordingsFolder { "Open folder with recordings", "Open folder with recorded ideas", "Open recordings folder in file browser." };
    const Entry saveRecording { "Save recording", "Save the recorded audio", "Save the recorded audio to a local file. The default path can be changed in application preferences." };
    const Entry discardRecording { "Don't save recording", "Dob't save the recorded idea", "Discard the recorded idea and delete forever." };
    const Entry cancelDelete { "Cancel", "Cancel delete", "Cancel deleting recorded audio." };
    const Entry confirmDelete { "Confirm", "Confirm deletion of the recording", "Do not save this idea and delete the recorded audio forever." };
    const Entry fileName { "File name", "Input file name", "Choose a file name for the recording." };
    const Entry metronome { "Metronome", "Open metronome", "Open the metronome window." };
    const Entry metronomeBpm { "BPM", "Metronome BPM value", "Metronome beats per minut (BPM) value. This sets the metronome tempo." };
    const Entry metronomeAccent { "Accent", "Toggle accent beat", "Toggle between accented and normal beat" };
    const Entry increaseBpm { "Increase BPM", "Increase metronome BPM", "Increase metronome BPM value." };
    const Entry decreaseBpm { "Decrease BPM", "Decrease metronome BPM", "Decrease metronome BPM value." };
    const Entry tapTempo { "Tap tempo", "Metronome tap tempo", "Tap the tempo by clicking repeatedly." };
    const Entry metronomeStart { "Start", "Start metronome", "Start metronome playback." };
    const Entry metronomeStop { "Stop", "Stop metronome", "Stop metronome playback." };
    const Entry increaseBeats { "Increase beats", "Increase the number of beats", "Add extra beats to construct a different rhythm pattern." };
    const Entry decreaseBeats { "Decrease beats", "Decrease the number of beats", "Remove beats to construct a different rhythm pattern" };
    const Entry metronomeVolume { "Metronome volume", "Change the metronome volume", "Adjust the metronome playback volume relative to the plugin sound." };
    const Entry metronomeNote { "Note", "Metronome note value", "Select the note value for the metronome. This will determine how many clicks per beat you hear." };
    const Entry speedTrainer { "Speed Trainer", "Metronome Speed Trainer", "Show the Speed Trainer window." };
    const Entry metronomeTone { "Metronome tone", "Change the metronome tone", "Choose between three different metronome sounds." };
    // Has the same name as metronomeVolume; only the description and the help text tell the two
    // apart.
    const Entry metronomeVolumeButton { "Metronome volume", "Show the metronome volume slider", "Show the metronome volume slider to adjust how loud it plays back." };
    const Entry speedTrainerIncrease { "Speed Trainer BPM increase value", "Number of additional BPM to add with each increase", "Set the value of BPM increase every time the Speed Trainer speeds up." };
    // Word for word the texts of speedTrainerIncrease, just as speedTrainerIntervalSecond repeats
    // speedTrainerInterval. A change of wording has to be made in both members, or the two read
    // differently.
    const Entry speedTrainerIncreaseSecond { "Speed Trainer BPM increase value", "Number of additional BPM to add with each increase", "Set the value of BPM increase every time the Speed Trainer speeds up." };
    const Entry speedTrainerInterval { "Speed Trainer Interval", "The number of bars to play before speeding up", "Set the number of bars that the metronome should play before the BPM gets increased." };
    const Entry speedTrainerIntervalSecond { "Speed Trainer Interval", "The number of bars to play before speeding up", "Set the number of bars that the metronome should play before the BPM gets increased." };
    const Entry speedTrainerEnabled { "Speed Trainer Enabled", "Enable or disabled the Speed Trainer", "Enable or disabled the Speed Trainer." };
};
