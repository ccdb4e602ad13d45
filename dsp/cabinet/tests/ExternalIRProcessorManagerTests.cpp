#include <gtest/gtest.h>

#include "dsp/cabinet/ExternalIRProcessorManager.h"
#include "dsp/cabinet/tests/HostileWavFiles.h"

#include <sys/fsuid.h>
#include <vector>

namespace
{
juce::File fixture (const char* name)
{
    return juce::File (KX_CAB_FIXTURES).getChildFile (name);
}

/** A manager over two slot buffers that records its callbacks. */
struct Slots
{
    Slots()
    {
        manager.setBuffer (0, &buffers[0]);
        manager.setBuffer (1, &buffers[1]);
        manager.updateProcessorAfterIRChange = [this] (int slot) { updates.push_back (slot); };
        manager.setExternalIRParameter = [this] (int slot) { switches.push_back (slot); };
    }

    ExternalIRProcessorManager manager { 2 };
    std::array<QuorelBuffer, 2> buffers;
    std::vector<int> updates, switches;
};
} // namespace

TEST (ExternalIRProcessorManager, SlotsStartWithoutNameOrFolderAt44100)
{
    ExternalIRProcessorManager manager (2);
    EXPECT_EQ (manager.slotNames, (juce::StringArray { "", "" }));
    EXPECT_EQ (manager.slotFolders, (juce::StringArray { "", "" }));
    EXPECT_EQ (manager.getSampleRate (0), 44100.0);
    EXPECT_EQ (manager.getSampleRate (1), 44100.0);
}

TEST (ExternalIRProcessorManager, StoresEachSlotUnderItsOwnIndex)
{
    ExternalIRProcessorManager manager (2);

    // Regression: a slot stored before the ones below it must not land under them.
    manager.storeIRInfo (3, "Far", "/irs/far", 96000.0);
    EXPECT_EQ (manager.slotNames[3], "Far");
    EXPECT_EQ (manager.getSampleRate (3), 96000.0);
    EXPECT_EQ (manager.getSampleRate (2), 0.0);
    EXPECT_TRUE (manager.slotNames[2].isEmpty());

    manager.storeIRInfo (1, "Right", "/irs/b", 48000.0);
    manager.storeIRInfo (0, "Left", "/irs/a", 44100.0);
    EXPECT_EQ (manager.slotNames[0], "Left");
    EXPECT_EQ (manager.slotFolders[1], "/irs/b");
    EXPECT_EQ (manager.getSampleRate (1), 48000.0);
}

TEST (ExternalIRProcessorManager, NegativeSlotsAndUnknownBuffersAreIgnored)
{
    ExternalIRProcessorManager manager (2);
    manager.storeIRInfo (-1, "x", "y", 1.0);
    EXPECT_EQ (manager.slotSampleRates.size(), 2);

    juce::AudioBuffer<float> buffer;
    manager.setBuffer (0, &buffer);
    manager.setBuffer (2, &buffer);
    EXPECT_EQ (manager.getBuffer (0), &buffer);
    EXPECT_EQ (manager.getBuffer (1), nullptr);
    EXPECT_EQ (manager.getBuffer (2), nullptr);
}

TEST (ExternalIRProcessorManager, ReadableFilesKeepTheirRateChannelsAndCappedLength)
{
    struct Case
    {
        const char* file;
        double rate;
        int channels;
        int samples;
    };
    const Case cases[] {
        { "ir_16bit_mono_44100.wav", 44100.0, 1, 4096 },       // 10,000 samples at 44.1 kHz: the first 4096
        { "ir_24bit_stereo_48000.wav", 48000.0, 2, 4096 },     // 48 kHz is still capped at 4096; stereo kept
        { "ir_float_mono_96000.wav", 96000.0, 1, 8192 },       // above 48 kHz: the first 8192
        { "ir_24bit_stereo_88200.wav", 88200.0, 2, 8192 },
        { "ir_16bit_mono_short_22050.wav", 22050.0, 1, 3000 }, // shorter than the cap: whole
        { "ir_float_stereo_short_48000.wav", 48000.0, 2, 3000 },
        { "odd_truncated_data.wav", 44100.0, 1, 1000 },        // declared 1000 frames, holds 100: the rest reads silent
    };

    for (const auto& c : cases)
    {
        Slots slots;
        const auto result = slots.manager.loadNewIRFile (1, fixture (c.file), true);
        ASSERT_TRUE (result.wasOk()) << c.file << ": " << result.getErrorMessage();

        const auto& buffer = slots.buffers[1];
        EXPECT_EQ (buffer.getNumChannels(), c.channels) << c.file;
        EXPECT_EQ (buffer.getNumSamples(), c.samples) << c.file;
        EXPECT_EQ (slots.manager.getSampleRate (1), c.rate) << c.file;
        EXPECT_EQ (slots.manager.slotNames[1], fixture (c.file).getFileNameWithoutExtension()) << c.file;
        EXPECT_EQ (slots.manager.slotFolders[1], juce::File (KX_CAB_FIXTURES).getFullPathName()) << c.file;
        EXPECT_EQ (slots.switches, std::vector<int> { 1 }) << c.file;
        EXPECT_EQ (slots.updates, std::vector<int> { 1 }) << c.file;
        EXPECT_EQ (slots.buffers[0].getNumSamples(), 0) << c.file;
    }
}

TEST (ExternalIRProcessorManager, TheSamplesAreTheFilesOwn)
{
    // The 24-bit fixture's first frame is 0.9 cos (0.2) and 0.9 cos (1.2), quantised to 24 bits.
    Slots slots;
    ASSERT_TRUE (slots.manager.loadNewIRFile (0, fixture ("ir_24bit_stereo_48000.wav"), true).wasOk());
    EXPECT_NEAR (slots.buffers[0].getSample (0, 0), 0.9 * std::cos (0.2), 1.0e-6);
    EXPECT_NEAR (slots.buffers[0].getSample (1, 0), 0.9 * std::cos (1.2), 1.0e-6);
}

TEST (ExternalIRProcessorManager, StepingWithoutSetParameterLeavesTheSwitchAlone)
{
    Slots slots;
    ASSERT_TRUE (slots.manager.loadNewIRFile (0, fixture ("ir_16bit_mono_44100.wav"), false).wasOk());
    EXPECT_TRUE (slots.switches.empty());
    EXPECT_EQ (slots.updates, std::vector<int> { 0 });
}

TEST (ExternalIRProcessorManager, FilesThatCannotBeUsedChangeNothingAndSayWhy)
{
    struct Case
    {
        const char* file;
        const char* reason;
    };
    const Case cases[] {
        { "bad_not_audio.wav", "not an audio file" },
        { "bad_truncated_header.wav", "is damaged" },
        { "bad_zero_rate.wav", "unusable sample rate (0 Hz)" },
        { "bad_rate_4000.wav", "unusable sample rate" },
        { "bad_empty_data.wav", "holds no samples" },
        { "bad_silent.wav", "is silent" },
        { "bad_nan_samples.wav", "not numbers" },
        { "missing.wav", "cannot be read: the file does not exist" },
    };

    for (const auto& c : cases)
    {
        Slots slots;
        ASSERT_TRUE (slots.manager.loadNewIRFile (0, fixture ("ir_16bit_mono_short_22050.wav"), true).wasOk());
        slots.updates.clear();
        slots.switches.clear();

        const auto result = slots.manager.loadNewIRFile (0, fixture (c.file), true);
        EXPECT_TRUE (result.failed()) << c.file;
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.file << ": " << result.getErrorMessage();
        EXPECT_EQ (slots.buffers[0].getNumSamples(), 3000) << c.file;
        EXPECT_EQ (slots.manager.slotNames[0], "ir_16bit_mono_short_22050") << c.file;
        EXPECT_EQ (slots.manager.getSampleRate (0), 22050.0) << c.file;
        EXPECT_TRUE (slots.updates.empty()) << c.file;
        EXPECT_TRUE (slots.switches.empty()) << c.file;
    }
}

TEST (ExternalIRProcessorManager, AFileLongerThanTenSecondsIsNoImpulseResponse)
{
    // 11 s of sound at 8 kHz, written here rather than kept as a fixture.
    auto file = juce::File::createTempFile (".wav");
    {
        juce::AudioBuffer<float> song (1, 88000);
        for (int n = 0; n < song.getNumSamples(); ++n)
            song.setSample (0, n, 0.5f * std::sin (0.05f * (float) n));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 8000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (song, 0, song.getNumSamples());
    }

    Slots slots;
    const auto result = slots.manager.loadNewIRFile (0, file, true);
    EXPECT_TRUE (result.getErrorMessage().contains ("too long")) << result.getErrorMessage();
    EXPECT_EQ (slots.buffers[0].getNumSamples(), 0);
    file.deleteFile();
}

TEST (ExternalIRProcessorManager, ReadingForATargetRateConvertsTheRate)
{
    QuorelBuffer ir;
    double fileRate = 0.0;
    // 3000 samples at 22.05 kHz become trunc (3000 / (22050 / 44100)) = 6000 at 44.1 kHz.
    ASSERT_TRUE (ExternalIRProcessorManager::loadImpulseResponseFile (fixture ("ir_16bit_mono_short_22050.wav"), ir, true, 44100.0, &fileRate)
                     .wasOk());
    EXPECT_EQ (fileRate, 22050.0);
    EXPECT_EQ (ir.getNumSamples(), 6000);
}

namespace
{
/** A folder of its own in the temporary folder (world-traversable, so that a
    test may look at it as another user). */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder()
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }
    juce::File file (const char* name) const { return folder.getChildFile (name); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kx-irs-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
};

/** Opens files as nobody on this thread while it lives: root reads any file
    whatever its permissions (a changed file-system uid drops that right). */
struct AsAnotherUser
{
    AsAnotherUser() : root (::geteuid() == 0)
    {
        if (root)
            ::setfsuid (65534);
    }
    ~AsAnotherUser()
    {
        if (root)
            ::setfsuid (0);
    }
    const bool root;
};
} // namespace

TEST (ExternalIRProcessorManager, HostileFilesAreRefusedBeforeTheFrameworkReadsThem)
{
    using namespace hostilewav;
    ScratchFolder dir;
    struct Case
    {
        const char* file;
        juce::MemoryBlock bytes;
        const char* reason;
    };
    const juce::MemoryBlock flac ("fLaC\0\0\0\x22\x10\0\x10\0\0\0\0\0\0\0\x0a\xc4\x40\xf0\0\0\0\0", 26);
    const Case cases[] {
        { "wide.wav", manyChannels (32001), "declares 32001 channels" },   // the framework's reader loops for ever
        { "wider.wav", manyChannels (65534), "declares 65534 channels" },
        { "one.wav", riff ({ fmt (1, 1, 44100, 16), chunk ("data", pcm16 (1)) }), "too short" }, // never applied
        { "flac.wav", flac, "not an audio file" },
        { "rf64.wav", [] { auto b = riff ({ fmt (1, 1, 44100, 16), chunk ("data", pcm16 (8)) }); memcpy (b.getData(), "RF64", 4); return b; }(),
          "not an audio file" },
        { "adpcm.wav", riff ({ fmt (2, 1, 44100, 4), chunk ("data", pcm16 (8)) }), "compressed" },
        { "bits12.wav", riff ({ fmt (1, 1, 44100, 12), chunk ("data", pcm16 (8)) }), "12-bit" },
        { "listbomb.wav", riff ({ fmt (1, 1, 44100, 16), chunk ("LIST", juce::MemoryBlock ("INFO", 4), 0x7ffffff0), chunk ("data", pcm16 (8)) }),
          "claims 2147483632 bytes" },
        { "nodata.wav", riff ({ fmt (1, 1, 44100, 16) }), "no format or data" },
        { "datafirst.wav", riff ({ chunk ("data", pcm16 (8)), fmt (1, 1, 44100, 16) }), "before their format" },
    };
    for (const auto& c : cases)
        ASSERT_TRUE (write (dir.file (c.file), c.bytes)) << c.file;
    ASSERT_TRUE (makeFifo (dir.file ("fifo.wav")));
    ASSERT_TRUE (dir.file ("folder.wav").createDirectory().wasOk());

    const auto check = [&] (const char* file, const char* reason) {
        Slots slots;
        ASSERT_TRUE (slots.manager.loadNewIRFile (0, fixture ("ir_16bit_mono_short_22050.wav"), true).wasOk());
        slots.updates.clear();
        const auto result = slots.manager.loadNewIRFile (0, dir.file (file), true);
        EXPECT_TRUE (result.failed()) << file;
        EXPECT_TRUE (result.getErrorMessage().startsWith ("\"" + juce::String (file) + "\"")) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (reason)) << file << ": " << result.getErrorMessage();
        EXPECT_EQ (slots.buffers[0].getNumSamples(), 3000) << file;
        EXPECT_TRUE (slots.updates.empty()) << file;
    };
    for (const auto& c : cases)
        check (c.file, c.reason);
    check ("fifo.wav", "not a regular file"); // opening it for reading would wait for a writer for ever
    check ("folder.wav", "not a regular file");
}

TEST (ExternalIRProcessorManager, MetadataChunksNeverReachTheFrameworksReader)
{
    // The cue chunk claims 268 M points (the framework's reader allocates and
    // walks them): only the format and the samples are read, and they are good.
    ScratchFolder dir;
    const auto file = dir.file ("cue.wav");
    ASSERT_TRUE (hostilewav::write (file, hostilewav::cueBomb()));
    ASSERT_EQ (file.getSize(), 168);

    Slots slots;
    const auto result = slots.manager.loadNewIRFile (1, file, true);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (slots.buffers[1].getNumSamples(), 44);
    EXPECT_NEAR (slots.buffers[1].getSample (0, 0), 20000.0f / 32768.0f, 1.0e-6);
    EXPECT_EQ (slots.updates, std::vector<int> { 1 });
}

TEST (ExternalIRProcessorManager, AFileThatMayNotBeReadIsReportedAsUnreadable)
{
    ScratchFolder dir;
    const auto file = dir.file ("locked.wav");
    ASSERT_TRUE (fixture ("ir_16bit_mono_44100.wav").copyFileTo (file));
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    Slots slots;
    juce::Result result = juce::Result::ok();
    {
        AsAnotherUser nobody;
        result = slots.manager.loadNewIRFile (0, file, true);
    }
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "\"locked.wav\" cannot be read: permission denied.");
    EXPECT_EQ (slots.buffers[0].getNumSamples(), 0);
}
