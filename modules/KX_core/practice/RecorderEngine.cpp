#include "modules/KX_core/practice/RecorderEngine.h"

#include "modules/KX_core/practice/CheckedFileOutputStream.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RecorderEngine::RecorderEngine()
{
    recordingThread.startThread();
}

RecorderEngine::~RecorderEngine()
{
    {
        const juce::SpinLock::ScopedLockType lock (writerLock);
        activeWriter.store (nullptr);
    }

    threadedWriter.reset();
    recordingThread.stopThread (4000);
}

void RecorderEngine::endRecording()
{
    {
        const juce::SpinLock::ScopedLockType lock (writerLock);
        activeWriter.store (nullptr);
    }

    // Outside the lock: flushing the FIFO and finishing the file takes time.
    threadedWriter.reset();
}

juce::Result RecorderEngine::startRecording (const juce::File& tempFile)
{
    endRecording();
    finishedTake = false;
    takeFile = tempFile;

    const double rate = sampleRate.load();
    if (! (rate > 0.0))
        return juce::Result::fail ("Recording needs a running audio device.");

    if (tempFile == juce::File())
        return juce::Result::fail ("No file to record into.");

    const auto folder = tempFile.getParentDirectory();
    if (const auto created = folder.createDirectory(); created.failed())
        return juce::Result::fail ("Cannot create the folder " + folder.getFullPathName() + ": " + created.getErrorMessage());

    // File output streams append: the previous take must go first.
    if (tempFile.exists() && ! tempFile.deleteFile())
        return juce::Result::fail ("Cannot replace " + tempFile.getFullPathName());

    writeFailed.store (false);
    auto stream = std::make_unique<CheckedFileOutputStream> (tempFile, writeFailed);
    if (stream->failedToOpen())
        return juce::Result::fail ("Cannot write " + tempFile.getFullPathName() + ": " + stream->getErrorMessage());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("Cannot create a WAV writer for " + tempFile.getFullPathName());

    stream.release(); // the writer owns it now

    const int fifoSamples = std::max (32768, (int) (rate * fifoSeconds));
    threadedWriter = std::make_unique<Writer> (writer.release(), recordingThread, fifoSamples);
    // The recording thread rewrites the header this often: a take cut off by a
    // crash keeps what was written.
    threadedWriter->setFlushInterval ((int) (rate * headerRefreshSeconds));
    droppedSamples.store (0);

    {
        const juce::SpinLock::ScopedLockType lock (writerLock);
        activeWriter.store (threadedWriter.get());
    }

    return juce::Result::ok();
}

juce::Result RecorderEngine::stopRecording()
{
    const bool wasRecording = threadedWriter != nullptr;
    endRecording();

    if (! wasRecording)
        return juce::Result::ok();

    // A failed write leaves the header counting samples that never reached the
    // disk: it is made to match the file, so the take reads back as far as it got.
    const auto frames = repairTakeHeader (takeFile);

    // The take counts only when the finished file reads back as a WAV file.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (auto in = takeFile.createInputStream())
        reader.reset (wav.createReaderFor (in.release(), true));

    finishedTake = reader != nullptr;
    if (! finishedTake)
        return juce::Result::fail ("The recording in " + takeFile.getFullPathName() + " could not be completed.");

    if (writeFailed.load())
        return juce::Result::fail ("The disk is full: the recording stopped after "
                                   + juce::String ((double) juce::jmax ((juce::int64) 0, frames) / reader->sampleRate, 1)
                                   + " s. That much can be saved.");
    return juce::Result::ok();
}

bool RecorderEngine::adoptLeftOverTake (const juce::File& file)
{
    if (threadedWriter != nullptr || ! file.existsAsFile())
        return false;

    if (repairTakeHeader (file) < 1)
        return false;

    takeFile = file;
    finishedTake = true;
    writeFailed.store (false);
    return true;
}

juce::int64 RecorderEngine::repairTakeHeader (const juce::File& file)
{
    // Only a file of the recorder's own is rewritten: never what a link there
    // leads to, nor a file that has other names (a hard link).
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;

    struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };

    struct stat status = {};
    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode) || status.st_nlink != 1)
        return -1;

    const auto size = (juce::int64) ::lseek (fd, 0, SEEK_END);
    unsigned char header[512] = {};
    const auto got = ::pread (fd, header, sizeof (header), 0);
    if (got < 12 || memcmp (header, "RIFF", 4) != 0 || memcmp (header + 8, "WAVE", 4) != 0)
        return -1;

    // The writer puts "fmt " and "data" (and perhaps a "JUNK" chunk) into the first bytes.
    int blockAlign = 0;
    for (juce::int64 pos = 12; pos + 8 <= got;)
    {
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (header + pos + 4);

        if (memcmp (header + pos, "fmt ", 4) == 0 && pos + 8 + 16 <= got)
            blockAlign = (int) juce::ByteOrder::littleEndianShort (header + pos + 8 + 12);

        if (memcmp (header + pos, "data", 4) == 0)
        {
            if (blockAlign <= 0)
                return -1;
            const auto dataStart = pos + 8;
            const auto frames = juce::jmax ((juce::int64) 0, size - dataStart) / blockAlign;
            const auto dataBytes = frames * blockAlign;
            if (dataStart + dataBytes > (juce::int64) 0xfffffff0)
                return -1;

            const auto putInt = [fd] (juce::int64 at, juce::uint32 value) {
                const unsigned char bytes[4] = { (unsigned char) value, (unsigned char) (value >> 8),
                                                 (unsigned char) (value >> 16), (unsigned char) (value >> 24) };
                return ::pwrite (fd, bytes, 4, (off_t) at) == 4;
            };
            if ((juce::int64) length != dataBytes && ! putInt (pos + 4, (juce::uint32) dataBytes))
                return -1;
            const auto riffSize = (juce::uint32) (dataStart + dataBytes - 8);
            if (juce::ByteOrder::littleEndianInt (header + 4) != riffSize && ! putInt (4, riffSize))
                return -1;
            return frames;
        }

        pos += 8 + length + (length & 1);
    }
    return -1;
}

void RecorderEngine::writeBlock (const float* const* channels, int numSamples) noexcept
{
    if (numSamples <= 0 || channels == nullptr || channels[0] == nullptr)
        return;

    const juce::SpinLock::ScopedTryLockType lock (writerLock);

    if (! lock.isLocked())
    {
        droppedSamples.fetch_add (numSamples);
        return;
    }

    if (auto* writer = activeWriter.load())
        if (! writer->write (channels, numSamples))
            droppedSamples.fetch_add (numSamples);
}
