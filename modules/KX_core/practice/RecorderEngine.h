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
//
// The file's header is rewritten on the recording thread every few seconds, so
// that a take cut off by a crash reads as what was written up to then; a take
// left behind that way is offered back at the next start (adoptLeftOverTake).
// A write that fails (a full disk) is noticed (hasWriteFailed): the take then
// keeps what reached the disk.
class RecorderEngine
{
public:
    static constexpr double fifoSeconds = 8.0;
    static constexpr double headerRefreshSeconds = 2.0;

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
    // Fails when the finished file does not read back as a WAV file, or when a
    // write failed on the way (the take then holds what reached the disk, and
    // the message says how much).  Harmless when nothing runs.
    juce::Result stopRecording();

    // Any thread: a write of the running (or last) recording failed.
    bool hasWriteFailed() const noexcept        { return writeFailed.load(); }

    // Message thread, not while recording: takes up a take that an earlier run
    // left in the file (it ended without a stop).  Its header is made to match
    // the samples the file holds; true when it holds at least one, and the take
    // may then be saved like a finished one.
    bool adoptLeftOverTake (const juce::File& file);

    // Makes the header of a WAV file written by this recorder match the samples
    // that reached the disk: the data chunk (the last one) ends at the last whole
    // frame of the file.  Rewrites only header bytes in place, so it works on a
    // full disk.  Returns the number of frames, or -1 when the file is no such
    // WAV file, or not the recorder's own: a link, or a file with other names.
    static juce::int64 repairTakeHeader (const juce::File& file);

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
    std::atomic<bool> writeFailed { false };

    juce::File takeFile;
    bool finishedTake = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecorderEngine)
};
