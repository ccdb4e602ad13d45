/*
 * Records takes from generated blocks through the recorder engine and the file manager, then reads
 * the files back from disk to check them. The fixture gives each test a folder of its own and
 * points the home and XDG variables into it, so default paths resolve there. The usual order is to
 * set the rate, start through the file manager, write blocks, stop, and then parse or save the
 * temporary WAV. Later tests change the surroundings of that file: a copy taken in mid-take, a
 * disk that fills up, or a link in its place.
 */
#include "modules/KX_core/practice/RecorderEngine.h"
#include "modules/KX_core/practice/RecordingFileManager.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedTmpfs.h"

#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace
{
// A WAV file read by its RIFF chunks, not by a fixed header size.
struct WavChunks
{
    // Set last, once the sizes agree and both the format and data chunks were found. A file
    // refused half way can leave other fields filled while this stays false.
    bool valid = false;
    int formatTag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::vector<juce::int16> samples;
    std::map<std::string, juce::uint32> chunkSizes;
};

/** Reads `file` by its chunks. A take cut off while it runs holds bytes past what
    its header counts (written after the header's last refresh): `asLeftByACrash`
    reads such a file up to the header's count, as a WAV reader would. */
WavChunks readWavChunks (const juce::File& file, bool asLeftByACrash = false)
{
    WavChunks wav;
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() < 12)
        return wav;
    if (asLeftByACrash)
    {
        // Bytes 4 to 7 hold the RIFF size, which leaves out the first 8 bytes of the file, hence
        // the + 8. A file shorter than its count is not cut here and fails the size check below.
        const auto counted = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const juce::uint8*> (data.getData()) + 4) + 8;
        if (counted < data.getSize())
            data.setSize (counted);
    }

    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    auto u32 = [&] (size_t at) { return (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + at); };
    auto u16 = [&] (size_t at) { return (int) juce::ByteOrder::littleEndianShort (bytes + at); };

    if (std::string ((const char*) bytes, 4) != "RIFF" || std::string ((const char*) bytes + 8, 4) != "WAVE")
        return wav;
    // The file must be exactly as long as its header says, so extra bytes at the end are refused
    // as well as missing ones.
    if (u32 (4) + 8 != data.getSize())
        return wav;

    bool haveFormat = false, haveData = false;
    // The first 12 bytes are RIFF, the size and WAVE. Each chunk then needs 8 bytes for its id and
    // size, so a shorter remainder ends the loop.
    for (size_t pos = 12; pos + 8 <= data.getSize();)
    {
        const std::string id ((const char*) bytes + pos, 4);
        const auto size = u32 (pos + 4);
        const size_t body = pos + 8;
        if (body + size > data.getSize())
            return wav;

        wav.chunkSizes[id] = size;
        if (id == "fmt ")
        {
            wav.formatTag = u16 (body);
            wav.channels = u16 (body + 2);
            wav.sampleRate = (int) u32 (body + 4);
            wav.bitsPerSample = u16 (body + 14);
            haveFormat = true;
        }
        else if (id == "data")
        {
            for (size_t i = 0; i + 1 < size; i += 2)
                wav.samples.push_back ((juce::int16) u16 (body + i));
            haveData = true;
        }
        // Chunks start on even offsets, and the pad byte is not part of the stated size: a chunk
        // of 5 bytes takes up 6.
        pos = body + size + (size & 1);
    }

    wav.valid = haveFormat && haveData;
    return wav;
}

using ScopedEnv = kxtest::ScopedEnvironment;

class RecorderTest : public ::testing::Test
{
protected:
    // The initialisers run in member order: root first, then the environment variables, then
    // recorder and files. The default temp path asked for in the body therefore already lies
    // inside root. The process id and a random number keep runs at the same time apart.
    RecorderTest()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("kx-recorder-test-" + juce::String (getpid()) + "-"
                                   + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))),
          home ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8()),
          config ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8()),
          documents ("XDG_DOCUMENTS_DIR", root.getChildFile ("documents").getFullPathName().toRawUTF8())
    {
        root.createDirectory();
        files.recorder = &recorder;
        files.setTempFile (RecordingFileManager::getDefaultTempFile());
    }

    ~RecorderTest() override { root.deleteRecursively(); }

    // Writes stereo blocks: channel 0 a ramp pattern, channel 1 a constant.
    std::vector<float> record (int numSamples, int blockSize = 480)
    {
        std::vector<float> channel0;
        juce::AudioBuffer<float> block (2, blockSize);
        for (int done = 0; done < numSamples; done += blockSize)
        {
            // The last block may be shorter: 12345 samples in blocks of 256 end with one of 57.
            const int n = std::min (blockSize, numSamples - done);
            for (int i = 0; i < n; ++i)
            {
                // The ramp runs from -0.833 to 0.8325 and repeats every 2000 samples, so it stays
                // below full scale and nothing is clipped. It starts anew with each call.
                const float v = (float) ((done + i) % 2000 - 1000) / 1200.0f;
                block.setSample (0, i, v);
                // A constant far from most of the ramp, so that samples taken or mixed in from
                // channel 1 would show in the comparison.
                block.setSample (1, i, 0.9f);
                channel0.push_back (v);
            }
            recorder.writeBlock (block.getArrayOfReadPointers(), n);
        }
        return channel0;
    }

    juce::File root;
    ScopedEnv home, config, documents;
    // Declared before files, which keeps a pointer to it, so that it is destroyed after files.
    RecorderEngine recorder;
    RecordingFileManager files;
};
} // namespace

TEST_F (RecorderTest, DefaultPlacesFollowTheXdgFolders)
{
    EXPECT_EQ (RecordingFileManager::getDefaultTempFile(),
               root.getChildFile ("config/Kastol Digital/QRT Mor_Vane 100/TmpRec.wav"));
    EXPECT_EQ (RecordingFileManager::getDefaultRecordingsFolder(),
               root.getChildFile ("documents/Kastol Digital/_Riff ideas"));
}

TEST_F (RecorderTest, StopRightAfterStartLeavesAValidEmptyWav)
{
    recorder.setSampleRate (48000.0);
    ASSERT_TRUE (files.startRecording().wasOk());
    EXPECT_TRUE (recorder.isRecording());
    EXPECT_EQ (recorder.getRecordingThread().getThreadName(), "Recording Thread");
    EXPECT_TRUE (recorder.getRecordingThread().isThreadRunning());
    EXPECT_TRUE (recorder.stopRecording().wasOk());
    EXPECT_FALSE (recorder.isRecording());

    const auto wav = readWavChunks (files.getTempFile());
    ASSERT_TRUE (wav.valid);
    EXPECT_EQ (wav.formatTag, 1);
    EXPECT_EQ (wav.channels, 1);
    EXPECT_EQ (wav.bitsPerSample, 16);
    EXPECT_EQ (wav.sampleRate, 48000);
    EXPECT_EQ (wav.chunkSizes.at ("data"), 0u);
    // A take without a single block counts as finished too; a clean stop is what matters, not the
    // length.
    EXPECT_TRUE (recorder.hasFinishedTake());
}

TEST_F (RecorderTest, RecordsOnlyChannelZeroAtTheRateItStartedWith)
{
    recorder.setSampleRate (48000.0);
    ASSERT_TRUE (files.startRecording().wasOk());

    const auto first = record (24000);
    recorder.setSampleRate (44100.0);     // a device change during the take
    // The block size changes as well, so the take must not depend on blocks of equal length.
    const auto second = record (12345, 256);
    ASSERT_TRUE (recorder.stopRecording().wasOk());

    std::vector<float> expected (first);
    expected.insert (expected.end(), second.begin(), second.end());

    const auto wav = readWavChunks (files.getTempFile());
    ASSERT_TRUE (wav.valid);
    EXPECT_EQ (wav.sampleRate, 48000);
    EXPECT_EQ (wav.channels, 1);
    ASSERT_EQ (wav.samples.size(), expected.size());
    EXPECT_EQ (recorder.getDroppedSampleCount(), 0);
    // Two 16-bit steps are allowed, which leaves room for the writer to round or scale a little
    // differently from the 32767 used here.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (wav.samples[i] / 32767.0, expected[i], 2.0 / 32767.0) << "sample " << i;

    // the next take uses the new rate
    ASSERT_TRUE (files.startRecording().wasOk());
    recorder.stopRecording();
    EXPECT_EQ (readWavChunks (files.getTempFile()).sampleRate, 44100);
}

TEST_F (RecorderTest, WritingABlockNeverAllocatesAndLostSamplesAreCounted)
{
    recorder.setSampleRate (48000.0);
    ASSERT_TRUE (files.startRecording().wasOk());

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    for (int i = 0; i < 512; ++i)
        block.setSample (0, i, 0.25f);

    // 30 s pushed as fast as possible: whatever the FIFO cannot take is counted
    const int blocks = 48000 * 30 / 512;
    {
        // The probe covers the writeBlock() calls alone; stopping the take and reading the file
        // may allocate.
        kxtest::AllocationProbe allocations;
        for (int b = 0; b < blocks; ++b)
            recorder.writeBlock (block.getArrayOfReadPointers(), 512);
        EXPECT_EQ (allocations.allocations(), 0);
    }
    recorder.stopRecording();

    const auto wav = readWavChunks (files.getTempFile());
    ASSERT_TRUE (wav.valid);
    // Each sample is either in the file or counted as dropped. 1440000 / 512 gives 2812 whole
    // blocks, so the two together must make 1439744.
    EXPECT_EQ ((juce::int64) wav.samples.size() + recorder.getDroppedSampleCount(), (juce::int64) blocks * 512);
    // What fits into the FIFO must reach the file even if the recording thread did not run during
    // the burst. One block is allowed for at the edge.
    EXPECT_GE (wav.samples.size(), (size_t) (48000 * RecorderEngine::fifoSeconds) - 512) << "the FIFO holds several seconds";
}

TEST_F (RecorderTest, StartingAgainReplacesTheRunningTake)
{
    recorder.setSampleRate (48000.0);
    ASSERT_TRUE (files.startRecording().wasOk());
    record (1000);
    // This start ends the running take and begins with an empty file, so the 1000 samples before
    // it are gone and not joined to the next 500.
    ASSERT_TRUE (files.startRecording().wasOk());
    record (500);
    recorder.stopRecording();

    EXPECT_EQ (readWavChunks (files.getTempFile()).samples.size(), 500u);
}

TEST_F (RecorderTest, RegressionRecordingThatCannotStartIsReportedAndNeverSaved)
{
    // an older take is still in place
    recorder.setSampleRate (48000.0);
    ASSERT_TRUE (files.startRecording().wasOk());
    record (4800);
    recorder.stopRecording();
    const auto olderTake = files.getTempFile().loadFileAsString();

    struct Case
    {
        const char* name;
        double rate;
        juce::File tempFile;
    };

    // A plain file in the place of a folder makes creating the folder fail for any user, whereas
    // missing permissions would not stop root.
    const auto blocker = root.getChildFile ("not-a-folder");
    blocker.replaceWithText ("x");

    const Case cases[] {
        { "no sample rate", 0.0, files.getTempFile() },
        { "folder cannot be created", 48000.0, blocker.getChildFile ("TmpRec.wav") },
    };

    for (const auto& c : cases)
    {
        // The first case uses the path of the older take. A file is there, but this engine
        // finished no take, so saving must fail and not pass the old one off as new.
        RecorderEngine engine;
        RecordingFileManager manager;
        manager.recorder = &engine;
        manager.setTempFile (c.tempFile);
        engine.setSampleRate (c.rate);

        EXPECT_TRUE (manager.startRecording().failed()) << c.name;
        EXPECT_FALSE (engine.isRecording()) << c.name;
        // Stopping an engine that did not start must not turn the failed start into a finished
        // take.
        engine.stopRecording();

        // An empty folder name stands for the default recordings folder, which is where the check
        // below looks.
        const auto saved = manager.saveRecording ("take", {}, false);
        EXPECT_TRUE (saved.failed()) << c.name;
        EXPECT_FALSE (RecordingFileManager::getDefaultRecordingsFolder().getChildFile ("take.wav").exists()) << c.name;
    }

    EXPECT_EQ (files.getTempFile().loadFileAsString(), olderTake) << "the older take is not lost";
}

TEST_F (RecorderTest, SavedNamesNeverOverwriteAndWavIsAByteCopy)
{
    recorder.setSampleRate (48000.0);

    const auto folder = root.getChildFile ("riffs");
    folder.createDirectory();
    folder.getChildFile ("take.wav").replaceWithText ("older");
    folder.getChildFile ("take_1.wav").replaceWithText ("older");
    folder.getChildFile ("solo.ogg").replaceWithText ("other format");

    struct Case
    {
        const char* name;
        const char* expectedFile;
    };

    // Files saved by earlier rows stay in the folder: take and take_1 exist, so the first row gets
    // take_2 and the second take_3. The extension is part of the compared name, so solo.ogg does
    // not block solo.wav. The suffix is added to the name as given, which is why riff_ becomes
    // riff__1.
    const Case cases[] { { "take", "take_2.wav" }, { "take", "take_3.wav" }, { "solo", "solo.wav" }, { "riff_", "riff_.wav" }, { "riff_", "riff__1.wav" } };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (files.startRecording().wasOk());
        record (4800);
        recorder.stopRecording();
        juce::MemoryBlock take;
        // The take is read before it is saved, because a successful save removes the temporary
        // file.
        ASSERT_TRUE (files.getTempFile().loadFileAsData (take));

        juce::File saved;
        ASSERT_TRUE (files.saveRecording (c.name, folder.getFullPathName(), false, &saved).wasOk()) << c.name;
        EXPECT_EQ (saved, folder.getChildFile (c.expectedFile)) << c.name;
        juce::MemoryBlock copy;
        ASSERT_TRUE (saved.loadFileAsData (copy));
        EXPECT_EQ (copy, take) << c.name;

        // Saved: the temporary take is gone, and cannot be saved a second time.
        EXPECT_FALSE (files.getTempFile().exists()) << c.name;
        EXPECT_TRUE (files.saveRecording (c.name, folder.getFullPathName(), false).failed()) << c.name;
    }

    EXPECT_EQ (folder.getChildFile ("take.wav").loadFileAsString(), "older");
}

TEST_F (RecorderTest, OggIsSavedAtTheDeviceRate)
{
    recorder.setSampleRate (48000.0);
    ASSERT_TRUE (files.startRecording().wasOk());
    record (48000);
    recorder.stopRecording();

    juce::File saved;
    ASSERT_TRUE (files.saveRecording ("take", {}, true, &saved).wasOk());
    EXPECT_EQ (saved, RecordingFileManager::getDefaultRecordingsFolder().getChildFile ("take.ogg"));

    juce::OggVorbisAudioFormat ogg;
    // The reader takes over the stream, hence the release(). The true makes JUCE delete the stream
    // if no reader can be created.
    std::unique_ptr<juce::AudioFormatReader> reader (ogg.createReaderFor (saved.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 1u);
    // One second was recorded; the length may differ by up to 2048 samples, about 43 ms.
    EXPECT_NEAR ((double) reader->lengthInSamples, 48000.0, 2048.0);
}

TEST_F (RecorderTest, RegressionFailedSaveIsReportedAndNamesStayInsideTheFolder)
{
    recorder.setSampleRate (48000.0);
    ASSERT_TRUE (files.startRecording().wasOk());
    record (4800);
    recorder.stopRecording();

    // A folder below a plain file cannot be created, so both formats must fail. The failing saves
    // come first because a successful one would use up the take.
    const auto blocker = root.getChildFile ("blocker");
    blocker.replaceWithText ("x");
    EXPECT_TRUE (files.saveRecording ("take", blocker.getChildFile ("sub").getFullPathName(), false).failed());
    EXPECT_TRUE (files.saveRecording ("take", blocker.getChildFile ("sub").getFullPathName(), true).failed());
    // A name made of spaces alone is refused, although the default folder could be used.
    EXPECT_TRUE (files.saveRecording ("   ", {}, false).failed());
    EXPECT_TRUE (files.getTempFile().existsAsFile()) << "an unsaved take stays";

    // This folder does not exist yet, so the save has to create it.
    const auto folder = root.getChildFile ("riffs");
    juce::File saved;
    ASSERT_TRUE (files.saveRecording ("../escape", folder.getFullPathName(), false, &saved).wasOk());
    // The file name itself is left open; what counts is that the file lies directly in the chosen
    // folder and not one level up.
    EXPECT_EQ (saved.getParentDirectory(), folder);
    EXPECT_FALSE (root.getChildFile ("escape.wav").exists());
}

TEST_F (RecorderTest, DiscardRemovesOnlyTheTemporaryTake)
{
    recorder.setSampleRate (48000.0);
    ASSERT_TRUE (files.startRecording().wasOk());
    record (4800);

    // Not while the recorder still writes it.
    EXPECT_TRUE (files.discardRecording().failed());
    EXPECT_TRUE (files.getTempFile().existsAsFile());

    recorder.stopRecording();
    // create() also makes the missing parent folders, so the default recordings folder need not
    // exist before.
    const auto keeper = RecordingFileManager::getDefaultRecordingsFolder().getChildFile ("keeper.wav");
    ASSERT_TRUE (keeper.create().wasOk());

    EXPECT_TRUE (files.discardRecording().wasOk());
    EXPECT_FALSE (files.getTempFile().exists());
    EXPECT_TRUE (keeper.existsAsFile()) << "saved recordings stay";
    EXPECT_TRUE (files.discardRecording().wasOk()) << "nothing left to discard is no failure";

    // A discarded take cannot be saved afterwards.
    EXPECT_TRUE (files.saveRecording ("late", {}, false).failed());
    EXPECT_FALSE (RecordingFileManager::getDefaultRecordingsFolder().getChildFile ("late.wav").exists());
}

TEST_F (RecorderTest, StartAndStopWhileTheAudioThreadWritesLeaveACompleteTake)
{
    recorder.setSampleRate (48000.0);
    std::atomic<bool> running { true };

    // Stands in for the audio callback. It asks isRecording() and then writes as two separate
    // steps, so a stop or a new start can fall between them, and writeBlock() has to cope with
    // that.
    std::thread audio ([this, &running]
    {
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        while (running.load())
            if (recorder.isRecording())
                recorder.writeBlock (block.getArrayOfReadPointers(), 256);
    });

    // Twenty takes of about 2 ms give starts and stops many chances to meet a block being written.
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE (files.startRecording().wasOk()) << i;
        juce::Thread::sleep (2);
        ASSERT_TRUE (recorder.stopRecording().wasOk()) << i;
        EXPECT_TRUE (readWavChunks (files.getTempFile()).valid) << i;
    }

    // The thread uses running and recorder by reference, so it has to end before the test returns
    // and they are destroyed.
    running.store (false);
    audio.join();
}

namespace
{
/** Writes about `seconds` of a ramp in blocks of 480, giving the recording
    thread time to keep up; stops early when stop() says so. */
template <typename Stop>
void feed (RecorderEngine& recorder, double seconds, Stop stop)
{
    juce::AudioBuffer<float> block (1, 480);
    for (int i = 0; i < 480; ++i)
        block.setSample (0, i, (float) (i - 240) / 300.0f);
    // The length is cut to whole seconds. stop() is asked before each second of audio, so up to
    // 100 more blocks can follow after its condition has become true.
    for (int second = 0; second < (int) seconds && ! stop(); ++second)
    {
        for (int b = 0; b < 100; ++b)
            recorder.writeBlock (block.getArrayOfReadPointers(), 480);
        // 100 blocks of 480 are 48000 samples, one second at 48 kHz, written in one burst. The
        // pause lets the recording thread empty the FIFO before the next burst.
        juce::Thread::sleep (20);
    }
}
} // namespace

TEST_F (RecorderTest, ATakeCutOffByACrashReadsBackAndIsOfferedAtTheNextStart)
{
    // What a kill -9 leaves on disk is the file as it is at that moment: a copy
    // taken while the take runs.
    recorder.setSampleRate (48000.0);
    ASSERT_TRUE (files.startRecording().wasOk());
    feed (recorder, 5.0, [] { return false; });

    const auto leftOver = root.getChildFile ("config/left-over.wav");
    WavChunks snapshot;
    constexpr juce::uint32 twoSeconds = 2 * 48000 * 2; // bytes of 16-bit mono
    // The recording thread writes in its own time, so the file is copied again every 10 ms, up to
    // 500 times, until a copy is readable and counts at least 192000 bytes of samples. An
    // unreadable copy is just tried again.
    for (int i = 0; i < 500 && ! (snapshot.valid && snapshot.chunkSizes["data"] >= twoSeconds); ++i)
    {
        juce::Thread::sleep (10);
        ASSERT_TRUE (files.getTempFile().copyFileTo (leftOver));
        snapshot = readWavChunks (leftOver, true);
    }
    recorder.stopRecording();

    // The header counts what was written up to its last refresh (every 2 s of
    // audio); what came after it lies past the count until the next refresh.
    ASSERT_TRUE (snapshot.valid);
    EXPECT_GE (snapshot.chunkSizes["data"], twoSeconds) << "the header follows the take as it grows";

    // The next start: a new recorder finds the take and offers it; saving it gives
    // a readable file of every sample that reached the disk, and the take goes.
    RecorderEngine nextRun;
    RecordingFileManager nextFiles;
    nextFiles.recorder = &nextRun;
    nextFiles.setTempFile (leftOver);
    // Taken before the recovery, which corrects the header in place and leaves the length alone,
    // so the saved file must have the same size.
    const auto bytesOnDisk = leftOver.getSize();
    ASSERT_TRUE (nextFiles.recoverLeftOverTake());

    juce::File saved;
    ASSERT_TRUE (nextFiles.saveRecording ("rescued", {}, false, &saved).wasOk());
    const auto wav = readWavChunks (saved);
    ASSERT_TRUE (wav.valid) << "its header counts every byte on disk";
    EXPECT_GE (wav.samples.size(), (size_t) 2 * 48000);
    EXPECT_EQ (saved.getSize(), bytesOnDisk);
    EXPECT_FALSE (leftOver.exists());

    // Nothing left: nothing offered.
    EXPECT_FALSE (nextFiles.recoverLeftOverTake());
}

TEST_F (RecorderTest, ADiskThatFillsUpWhileRecordingEndsTheTakeReadableAndSaysSo)
{
    kxtest::ScopedTmpfs disk (root.getChildFile ("small-disk"), 1024);
    if (! disk.isMounted())
        GTEST_SKIP() << "needs root to mount a 1 MB tmpfs";

    files.setTempFile (disk.folder.getChildFile ("TmpRec.wav"));
    recorder.setSampleRate (48000.0);
    ASSERT_TRUE (files.startRecording().wasOk());
    feed (recorder, 20.0, [this] { return recorder.hasWriteFailed(); }); // 1.9 MB of samples for 1 MB

    // The failure is noticed on the recording thread and may show after feed() has returned, so up
    // to 5 s more are allowed.
    for (int i = 0; i < 500 && ! recorder.hasWriteFailed(); ++i)
        juce::Thread::sleep (10);
    EXPECT_TRUE (recorder.hasWriteFailed());

    const auto stopped = recorder.stopRecording();
    EXPECT_TRUE (stopped.failed());
    const juce::String prefix ("The disk is full: the recording stopped after ");
    EXPECT_TRUE (stopped.getErrorMessage().startsWith (prefix)) << stopped.getErrorMessage();

    // What reached the disk reads back whole: the header matches the file.
    const auto wav = readWavChunks (files.getTempFile());
    ASSERT_TRUE (wav.valid);
    // One second is 96000 bytes, so 1 MB holds about 10.9 s, and more than 10 s of it must be
    // kept.
    EXPECT_GT (wav.samples.size(), (size_t) 48000 * 10);
    // The number after the prefix is the length in seconds; getDoubleValue() reads it and ignores
    // the text behind it. It must agree with the samples in the file to within 0.06 s.
    EXPECT_NEAR (stopped.getErrorMessage().fromFirstOccurrenceOf (prefix, false, false).getDoubleValue(),
                 (double) wav.samples.size() / 48000.0, 0.06);

    // ... and can be saved elsewhere.
    juce::File saved;
    ASSERT_TRUE (files.saveRecording ("kept", root.getChildFile ("riffs").getFullPathName(), false, &saved).wasOk());
    EXPECT_EQ (readWavChunks (saved).samples.size(), wav.samples.size());
}

TEST_F (RecorderTest, ARecordingsFolderWithoutRoomSavesNothingAndSaysSo)
{
    kxtest::ScopedTmpfs disk (root.getChildFile ("full-disk"), 1024);
    if (! disk.isMounted())
        GTEST_SKIP() << "needs root to mount a 1 MB tmpfs";

    recorder.setSampleRate (48000.0);
    // The second pass starts a new take over the one that the first pass could not save.
    for (const bool ogg : { false, true })
    {
        ASSERT_TRUE (files.startRecording().wasOk());
        feed (recorder, 4.0, [] { return false; }); // 384 KB as WAV, about 30 KB as Ogg Vorbis
        ASSERT_TRUE (recorder.stopRecording().wasOk());
        const auto take = files.getTempFile().getSize();
        // The room left is smaller than the file to come in either format: 100 against 384 for
        // WAV, 8 against about 30 for Ogg.
        ASSERT_TRUE (disk.fillLeaving (ogg ? 8 : 100));

        const auto saved = files.saveRecording ("take", disk.folder.getFullPathName(), ogg);
        EXPECT_TRUE (saved.failed()) << ogg;
        // The compared path stops before the extension, so that it fits both formats.
        EXPECT_TRUE (saved.getErrorMessage().startsWith ("Cannot write " + disk.folder.getChildFile ("take").getFullPathName()))
            << saved.getErrorMessage();
        EXPECT_FALSE (disk.folder.getChildFile (ogg ? "take.ogg" : "take.wav").exists()) << "no truncated file is kept";
        EXPECT_EQ (files.getTempFile().getSize(), take) << "the take stays";
        // The next pass fills the disk again to a different level, so the old filler has to go
        // first.
        disk.folder.getChildFile ("filler").deleteFile();
    }
}

namespace
{
/** A player's WAV file as another program writes it: 9600 bytes of audio, then
    a 26-byte LIST chunk after them (9670 bytes in all). Read as a take cut off
    by a crash, its data chunk would be stretched over the LIST chunk. */
juce::MemoryBlock playersWavWithTrailingList()
{
    juce::MemoryOutputStream out;
    const auto chunk = [&out] (const char* id, juce::uint32 size) { out.write (id, 4); out.writeInt ((int) size); };
    constexpr juce::uint32 dataBytes = 9600, listBytes = 18;
    // The RIFF size leaves out its own 8 bytes: 4 + 24 + 9608 + 26 = 9662, which makes a file of
    // 9670 bytes.
    chunk ("RIFF", 4 + (8 + 16) + (8 + dataBytes) + (8 + listBytes));
    out.write ("WAVE", 4);
    chunk ("fmt ", 16);
    out.writeShort (1);          // PCM
    out.writeShort (1);          // mono
    out.writeInt (48000);
    out.writeInt (48000 * 2);    // bytes per second
    out.writeShort (2);          // block align
    out.writeShort (16);         // bits
    chunk ("data", dataBytes);
    for (juce::uint32 i = 0; i < dataBytes / 2; ++i)
        out.writeShort ((short) (i * 7));
    chunk ("LIST", listBytes);
    // INFO, the id ISFT, a four-byte size of 6 and six characters: 4 + 4 + 4 + 6 = 18. The length
    // is passed explicitly because the text contains zero bytes.
    out.write ("INFOISFT\x06\0\0\0kx-e2e", listBytes);
    return out.getMemoryBlock();
}
} // namespace

// A TmpRec.wav that is a link (symbolic or hard) to a file of the player's is
// no take: the file stays byte for byte as it was, nothing is offered, and the
// link is set aside so that the next start finds nothing there. The same
// bytes in a file of the recorder's own are a take cut off by a crash.
TEST_F (RecorderTest, RegressionATempFileThatIsALinkIsNeverWrittenThrough)
{
    const auto players = root.getChildFile ("documents/my riff.wav");
    const auto original = playersWavWithTrailingList();
    ASSERT_EQ (original.getSize(), (size_t) 9670);
    const auto temp = files.getTempFile();

    const struct
    {
        const char* name;
        // Makes the link and returns whether that worked. Both kinds are tried because a hard link
        // does not show as a symbolic one: it looks like an ordinary file that has a second name.
        std::function<bool()> link;
    } cases[] = {
        { "a symbolic link", [&] { return players.createSymbolicLink (temp, true); } },
        { "a hard link", [&] { return ::link (players.getFullPathName().toRawUTF8(), temp.getFullPathName().toRawUTF8()) == 0; } },
    };

    for (const auto& c : cases)
    {
        players.getParentDirectory().createDirectory();
        temp.getParentDirectory().createDirectory();
        // link() fails if the new name already exists, so the place must be empty.
        temp.deleteFile();
        // The player's file is written afresh for each case, so that a change made in one cannot
        // affect the next.
        ASSERT_TRUE (players.replaceWithData (original.getData(), original.getSize()));
        ASSERT_TRUE (c.link()) << c.name;

        // -1 means that the header was not repaired. The function is called directly first, so its
        // refusal is tested apart from the check in recoverLeftOverTake().
        EXPECT_EQ (RecorderEngine::repairTakeHeader (temp), -1) << c.name;
        EXPECT_FALSE (files.recoverLeftOverTake()) << c.name;

        juce::MemoryBlock after;
        ASSERT_TRUE (players.loadFileAsData (after)) << c.name;
        EXPECT_TRUE (after == original) << c.name << ": the player's file changed (data chunk now "
                                        << readWavChunks (players).chunkSizes["data"] << " bytes)";
        const auto setAside = temp.getSiblingFile ("TmpRec.wav.link");
        // exists() follows a symbolic link and is false when the target is missing, so the link
        // itself is asked for too.
        EXPECT_FALSE (temp.exists() || temp.isSymbolicLink()) << c.name;
        EXPECT_TRUE (setAside.exists()) << c.name;
        EXPECT_FALSE (files.recoverLeftOverTake()) << c.name << ": nothing left to offer";

        // Removed so that the next case finds the set-aside name free.
        setAside.deleteFile();
    }

    // The recorder's own file with those bytes is repaired and offered.
    ASSERT_TRUE (temp.replaceWithData (original.getData(), original.getSize()));
    EXPECT_TRUE (files.recoverLeftOverTake());
    // The audio starts at byte 12 + 24 + 8 = 44, and the repair counts everything after it as
    // samples: 9670 - 44 = 9626, the 9600 bytes of audio and the 26 of the LIST chunk.
    EXPECT_EQ (readWavChunks (temp).chunkSizes["data"], 9626u);
}
