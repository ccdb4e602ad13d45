#include "modules/KX_core/practice/RecorderEngine.h"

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

    auto stream = std::make_unique<juce::FileOutputStream> (tempFile, fileBufferBytes);
    if (stream->failedToOpen())
        return juce::Result::fail ("Cannot write " + tempFile.getFullPathName() + ": " + stream->getStatus().getErrorMessage());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("Cannot create a WAV writer for " + tempFile.getFullPathName());

    stream.release(); // the writer owns it now

    const int fifoSamples = std::max (32768, (int) (rate * fifoSeconds));
    threadedWriter = std::make_unique<Writer> (writer.release(), recordingThread, fifoSamples);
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

    // The take counts only when the finished file reads back as a WAV file.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (auto in = takeFile.createInputStream())
        reader.reset (wav.createReaderFor (in.release(), true));

    finishedTake = reader != nullptr;
    return finishedTake ? juce::Result::ok()
                        : juce::Result::fail ("The recording in " + takeFile.getFullPathName() + " could not be completed.");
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
