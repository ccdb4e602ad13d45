#pragma once

#include "modules/KX_core/practice/RecorderEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

// Editor side of the recorder: knows the temporary recording and stores a finished
// take in the recordings folder, as a byte-for-byte copy of the WAV file or
// converted to Ogg Vorbis, under a name that does not collide with an existing file.
// The caller passes the recordings folder and the format (the "rec-folder-dir" and
// "rec-ogg-format" settings).
class RecordingFileManager
{
public:
    static constexpr size_t copyBufferBytes = 65536;

    RecordingFileManager();

    // $XDG_CONFIG_HOME/Kastol Digital/QRT Mor_Vane 100/TmpRec.wav
    static juce::File getDefaultTempFile();
    // <documents>/Kastol Digital/_Riff ideas
    static juce::File getDefaultRecordingsFolder();
    // The stored "rec-folder-dir" path when it is absolute, else the default folder.
    static juce::File recordingsFolderFor (const juce::String& storedPath);

    const juce::File& getTempFile() const noexcept     { return tempFile; }
    void setTempFile (const juce::File& file)           { tempFile = file; }

    // Starts the recorder into the temporary file.
    juce::Result startRecording();

    // Saves the last finished take as folder / name + (".ogg" or ".wav"), adding
    // "_1", "_2" ... before the extension while the name is taken.  An empty folder
    // means the default recordings folder, which is created when missing.  On success
    // savedFile (when given) receives the file written.  Nothing is ever overwritten,
    // and every failure is reported (a partly written file is removed, and the take
    // stays).  Once saved, the temporary file is deleted.
    juce::Result saveRecording (juce::StringRef name, const juce::String& folderPath, bool oggFormat,
                                juce::File* savedFile = nullptr);

    // At start: a take that an earlier run left unsaved in the temporary file (the
    // program ended while it recorded, or before the take was saved or discarded)
    // is taken up by the recorder; true when there is one to offer.  A link at the
    // temporary file's place (symbolic, or a hard link: a file with other names)
    // is no take: the file it leads to is left as it is, and the link is renamed
    // with ".link" appended and logged.
    bool recoverLeftOverTake();

    // Throws the finished take away: deletes the temporary file and nothing else.
    // Refused while the recorder still writes it.
    juce::Result discardRecording();

    // Writes the temporary recording to target as Ogg Vorbis (mono, its own rate,
    // the lowest quality option).  A partly written target is removed.
    juce::Result convertToOgg (const juce::File& target);

    // folder / name + extension, or the first free name + "_" + n + extension.
    static juce::File findFreeTarget (const juce::File& folder, const juce::String& name, const juce::String& extension);

    RecorderEngine* recorder = nullptr;     // the processor's engine, standalone only

private:
    // Renames a link at the temporary file's place (see recoverLeftOverTake); true
    // when there was one.
    bool setAsideLinkedTempFile();

    // A byte-for-byte copy of the temporary file whose every write is checked.
    juce::Result copyTake (const juce::File& target);

    juce::AudioFormatManager formatManager;
    juce::File tempFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingFileManager)
};
