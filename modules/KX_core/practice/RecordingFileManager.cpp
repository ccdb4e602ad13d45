/*
 * Takes a recording from the temporary file to its final place: the recorder fills tempFile, and
 * saving copies it as WAV or encodes it as Ogg Vorbis under a free name. The temporary file is
 * deleted only after a successful save or on discard, so a failed save can be tried again. A take
 * left by an earlier run is handed to the recorder first, after which it passes the same checks as
 * a fresh one. Without a recorder, starting, saving and recovering are refused.
 */
#include "modules/KX_core/practice/RecordingFileManager.h"

#include "modules/KX_core/ids/KXFiles.h"
#include "modules/KX_core/ids/KXFolders.h"
#include "modules/KX_core/log/KXNotices.h"
#include "modules/KX_core/practice/CheckedFileOutputStream.h"

#include <atomic>

#include <sys/stat.h>

RecordingFileManager::RecordingFileManager()
    : tempFile (getDefaultTempFile())
{
    // convertToOgg depends on this registration to find a reader for the WAV take.
    formatManager.registerBasicFormats();
}

juce::File RecordingFileManager::getDefaultTempFile()
{
    return kx::folders::productConfig().getChildFile ("TmpRec.wav");
}

juce::File RecordingFileManager::getDefaultRecordingsFolder()
{
    return kx::folders::makerDocuments().getChildFile ("_Riff ideas");
}

juce::File RecordingFileManager::recordingsFolderFor (const juce::String& storedPath)
{
    // An empty or relative path falls back to the default folder instead of being resolved against
    // the working directory.
    return storedPath.isNotEmpty() && juce::File::isAbsolutePath (storedPath) ? juce::File (storedPath)
                                                                             : getDefaultRecordingsFolder();
}

juce::Result RecordingFileManager::startRecording()
{
    if (recorder == nullptr)
        return juce::Result::fail ("Recording is only available in the standalone application.");

    return recorder->startRecording (tempFile);
}

juce::File RecordingFileManager::findFreeTarget (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    auto target = folder.getChildFile (name + extension);

    // If "idea.wav" and "idea_1.wav" exist, the result is "idea_2.wav"; existing files and folders
    // both count as taken.
    for (int n = 1; target.exists(); ++n)
        target = folder.getChildFile (name + "_" + juce::String (n) + extension);

    return target;
}

juce::Result RecordingFileManager::saveRecording (juce::StringRef nameRef, const juce::String& folderPath,
                                                  bool oggFormat, juce::File* savedFile)
{
    // Only the take that the recorder finished last may be saved: a failed start
    // leaves an older file in place, which must not appear under the new name.
    if (recorder == nullptr || ! recorder->hasFinishedTake() || recorder->getTakeFile() != tempFile
        || ! tempFile.existsAsFile())
        return juce::Result::fail ("There is no finished recording to save.");

    // The typed name names a file inside the folder, never a path.
    const auto name = juce::File::createLegalFileName (juce::String (nameRef).trim());
    // Trimming and the removal of illegal characters can leave nothing, or only dots, which would
    // make no usable name.
    if (name.isEmpty() || name.containsOnly ("."))
        return juce::Result::fail ("Please enter a file name.");

    const auto folder = recordingsFolderFor (folderPath);

    if (const auto created = folder.createDirectory(); created.failed())
        return juce::Result::fail ("Cannot create the folder " + folder.getFullPathName() + ": " + created.getErrorMessage());

    // The target did not exist when it was chosen, which is why the clean-up after a failure may
    // delete it without losing an older recording.
    const auto target = findFreeTarget (folder, name, oggFormat ? ".ogg" : ".wav");

    const auto result = oggFormat ? convertToOgg (target) : copyTake (target);

    if (result.failed())
    {
        if (target.existsAsFile())
            target.deleteFile();
        return result;
    }

    // Saved: the temporary file has done its work (it stays only while a take is unsaved).
    tempFile.deleteFile();

    if (savedFile != nullptr)
        *savedFile = target;
    return result;
}

bool RecordingFileManager::recoverLeftOverTake()
{
    // The order matters: the temporary file may be renamed by the last test, so that test must not
    // be reached while a recording is writing to it. When a link was found there is no take to
    // adopt.
    if (recorder == nullptr || recorder->isRecording() || setAsideLinkedTempFile())
        return false;

    return recorder->adoptLeftOverTake (tempFile);
}

bool RecordingFileManager::setAsideLinkedTempFile()
{
    const auto path = tempFile.getFullPathName();
    struct stat status = {};
    // lstat looks at the entry itself, where stat would follow a symbolic link and hide it.
    // Failure, usually because nothing is there, counts as no link.
    if (::lstat (path.toRawUTF8(), &status) != 0)
        return false;

    const bool symbolic = S_ISLNK (status.st_mode);
    // A regular file with a link count of 1 is left for adoption; a count of 2 or more means the
    // same data is also reachable under another name.
    if (! symbolic && ! (S_ISREG (status.st_mode) && status.st_nlink > 1))
        return false;

    // The recorder makes the file anew for every take: a link there leads to a
    // file of the player's, which is neither rewritten nor offered as a take.
    const auto what = symbolic ? " is a link to " + kx::files::replacementTarget (tempFile).getFullPathName()
                               : " is another name of a file with " + juce::String ((int) status.st_nlink) + " names";
    const auto setAside = kx::files::freeSiblingName (tempFile, ".link");
    // The description above is built before this rename, while tempFile still names the link.
    const auto moved = kx::files::renameEntry (tempFile, setAside);
    kx::notice (path + what
                + ", not a take of the recorder's: it is left unchanged and not offered"
                + (moved ? "; the link was renamed to " + setAside.getFullPathName()
                         : juce::String ("; the link could not be renamed")));
    // True even when the rename failed, so that the caller does not adopt the linked file in
    // either case.
    return true;
}

juce::Result RecordingFileManager::copyTake (const juce::File& target)
{
    // The framework's copy reports success when the last buffered bytes do not
    // fit on the disk: every write is checked here, and the size at the end.
    const auto failure = [&target] (const juce::String& why) {
        return juce::Result::fail ("Cannot write " + target.getFullPathName() + (why.isNotEmpty() ? ": " + why : juce::String()));
    };

    juce::FileInputStream in (tempFile);
    if (in.failedToOpen())
        return juce::Result::fail ("Cannot read the recording " + tempFile.getFullPathName());

    // Declared outside the inner scope because the stream refers to it and it is read again once
    // the stream is gone.
    std::atomic<bool> failed { false };
    {
        CheckedFileOutputStream out (target, failed);
        if (out.failedToOpen())
            return failure (out.getErrorMessage());

        juce::HeapBlock<char> buffer (copyBufferBytes);
        for (;;)
        {
            const auto got = in.read (buffer, (int) copyBufferBytes);
            // A read of 0 or less ends the loop both at the end of the file and on a read error;
            // the isExhausted test below tells them apart.
            if (got <= 0 || ! out.write (buffer, (size_t) got))
                break;
        }
        if (failed.load())
            return failure (out.getErrorMessage());
    }

    // The stream is closed by now, so a failure while its last bytes were written out shows up
    // here, and the sizes are compared on finished files.
    if (failed.load() || ! in.isExhausted() || target.getSize() != tempFile.getSize())
        return failure ("the disk may be full");
    return juce::Result::ok();
}

juce::Result RecordingFileManager::discardRecording()
{
    if (recorder != nullptr && recorder->isRecording())
        return juce::Result::fail ("The recording is still running.");

    // A missing temporary file is no error: there is simply nothing to discard.
    if (tempFile.existsAsFile() && ! tempFile.deleteFile())
        return juce::Result::fail ("Cannot delete " + tempFile.getFullPathName());

    return juce::Result::ok();
}

juce::Result RecordingFileManager::convertToOgg (const juce::File& target)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (tempFile));
    if (reader == nullptr)
        return juce::Result::fail ("Cannot read the recording " + tempFile.getFullPathName());

    std::atomic<bool> failed { false };
    auto stream = std::make_unique<CheckedFileOutputStream> (target, failed);
    if (stream->failedToOpen())
        return juce::Result::fail ("Cannot write " + target.getFullPathName() + ": " + stream->getErrorMessage());

    juce::OggVorbisAudioFormat ogg;
    // The writer gets a plain pointer while the unique_ptr keeps ownership, so a failed creation
    // leaves the stream to be destroyed here and a successful one needs the release below.
    std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (stream.get(), reader->sampleRate, 1, 16, {}, 0));

    if (writer == nullptr)
    {
        // The stream is closed first so that the file is no longer open when it is deleted.
        stream.reset();
        target.deleteFile();
        return juce::Result::fail ("Cannot create an Ogg Vorbis writer for " + target.getFullPathName());
    }

    stream.release(); // the writer owns it now

    // A length of -1 means everything from sample 0 to the end of the take.
    const bool written = writer->writeFromAudioReader (*reader, 0, -1);
    writer.reset();     // finishes and closes the file

    // The result of writing alone is not enough: the encoder may put out its last data only when
    // the writer is destroyed, so the failure flag and the file size are checked after that.
    if (! written || failed.load() || ! target.existsAsFile() || target.getSize() == 0)
    {
        target.deleteFile();
        return juce::Result::fail ("Cannot write " + target.getFullPathName());
    }

    return juce::Result::ok();
}
