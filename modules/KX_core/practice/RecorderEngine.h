#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

// Audio side of the recorder.  While a recording runs the processor hands every
// finished output block to writeBlock; the first channel goes through a FIFO of
// several seconds to the "Recording Thread", which writes the temporary WAV file
// (mono, 16 bit, device rate).  The audio thread never waits for the disk: when the
// FIFO is full, or the writer is being swapped at that very moment, the block is
// dropped and counted.
class RecorderEngine
{
public:
    static constexpr double fifoSeconds = 8.0;
    static constexpr int fileBufferBytes = 32768;

    RecorderEngine();
    ~RecorderEngine();

    // prepareToPlay; a recording that is running keeps the rate it started with.
    void setSampleRate (double rate) noexcept   { sampleRate.store (rate); }
    double getSampleRate() const noexcept       { return sampleRate.load(); }

    // Message thread.  Ends any running recording and starts a new one into the
    // file (replacing it).  Fails, and records nothing, when no device rate is known
    // or the file cannot be created and written.
    juce::Result startRecording (const juce::File& tempFile);

    // Message thread.  Ends the running recording; the file is complete on return.
    // Fails when the finished file does not read back as a WAV file.  Harmless when
    // nothing runs.
    juce::Result stopRecording();

    bool isRecording() const noexcept           { return activeWriter.load() != nullptr; }

    // Audio thread: hands channel 0 of the block to the writer.
    void writeBlock (const float* const* channels, int numSamples) noexcept;

    // Samples lost since the recording started (FIFO full, or a writer swap).
    juce::int64 getDroppedSampleCount() const noexcept { return droppedSamples.load(); }

    // Message thread: true when the last recording ended normally, so its file holds
    // a complete take that may be saved.  A new start clears it.
    bool hasFinishedTake() const noexcept       { return finishedTake; }
    const juce::Thread& getRecordingThread() const noexcept { return recordingThread; }
    juce::File getTakeFile() const              { return takeFile; }

private:
    using Writer = juce::AudioFormatWriter::ThreadedWriter;

    void endRecording();

    std::atomic<double> sampleRate { 0.0 };
    juce::TimeSliceThread recordingThread { "Recording Thread" };
    std::unique_ptr<Writer> threadedWriter;
    juce::SpinLock writerLock;
    std::atomic<Writer*> activeWriter { nullptr };
    std::atomic<juce::int64> droppedSamples { 0 };

    juce::File takeFile;
    bool finishedTake = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecorderEngine)
};
