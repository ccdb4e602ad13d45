/*
 * Renders the metronome engine offline, block by block, and checks where clicks land, which sound
 * they carry and how tempo, accents and gain affect them. MetronomeRun is the shared harness: it
 * joins the rendered blocks into one output stream and notes click positions in the same
 * numbering, so tests can compare absolute samples. The tap tests pass blocks to processTapTempo()
 * instead, where the number of samples stands for elapsed time. The manager tests call
 * timerCallback() by hand, so each tick happens at a known point.
 */
#include "modules/KX_core/practice/MetronomeEngine.h"
#include "modules/KX_core/practice/MetronomeManager.h"

#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Renders blocks of a fixed size and records where every click starts, counted
// from the first sample of the first block.
struct MetronomeRun
{
    // The parameter hides the member of the same name, so both blockSize and scratch are set from
    // the argument.
    MetronomeRun (double rate, int blockSize) : blockSize (blockSize), scratch (2, blockSize)
    {
        engine.setSampleRate (rate);
    }

    // Renders one block; returns the number of clicks that started in it.
    int renderBlock()
    {
        scratch.clear();
        const int before = engine.getClickCount();
        engine.renderBlock (scratch);
        const int started = engine.getClickCount() - before;
        // The engine reports just its latest click position, so a block with two or more clicks
        // adds nothing to the list. Tests that rely on clickSamples need blocks shorter than the
        // distance between clicks.
        if (started == 1)
            clickSamples.push_back (engine.getLastClickSample());
        // Index n of output is sample n of the run, matching clickSamples, as long as each block
        // goes through this method. A test that calls the engine directly has to append the
        // samples itself if it goes on to read output.
        for (int i = 0; i < blockSize; ++i)
            output.push_back (scratch.getSample (0, i));
        return started;
    }

    // Returns at the end of the block in which the wanted click began, so the rest of its sound is
    // not in output yet. The engine must be started, since without clicks the loop does not end.
    void renderUntilClicks (int count)
    {
        while ((int) clickSamples.size() < count)
            renderBlock();
    }

    MetronomeEngine engine;
    int blockSize;
    juce::AudioBuffer<float> scratch;
    std::vector<juce::int64> clickSamples;
    std::vector<float> output;
};

// Copies channel 0 into a vector, so that two sounds can be compared with == and the copy does not
// depend on the engine's buffer.
std::vector<float> soundSamples (const MetronomeEngine& engine, int set, bool accent)
{
    const auto& buffer = engine.getPlaybackSound (set, accent);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}
} // namespace

// The beat length is kept as whole samples plus a fraction: 60 / 130 * 44100 = 20353.846, so 20353
// and 0.846. For triplets at 100 BPM the quarter of 28800 samples is divided by three, which gives
// 9600.
TEST (MetronomeEngine, BeatLengthFromTempoNoteValueAndRate)
{
    struct Case
    {
        const char* name;
        int bpm;
        int noteValueSteps;
        double rate;
        int beatLength;
        double fraction;
    };

    const Case cases[] {
        { "120 quarters 48k", 120, 0, 48000.0, 24000, 0.0 },
        { "130 quarters 44.1k", 130, 0, 44100.0, 20353, 0.846153846 },
        { "120 eighths 48k", 120, 1, 48000.0, 12000, 0.0 },
        { "120 sixteenths 48k", 120, 2, 48000.0, 6000, 0.0 },
        { "100 triplets 48k", 100, 3, 48000.0, 9600, 0.0 },
        { "60 quarters 44.1k", 60, 0, 44100.0, 44100, 0.0 },
    };

    for (const auto& c : cases)
    {
        MetronomeEngine engine;
        engine.setSampleRate (c.rate);
        engine.setBpm (c.bpm);
        // The note value is reached by stepping from the default: 0 steps are quarters, 1 eighths,
        // 2 sixteenths and 3 triplets.
        for (int i = 0; i < c.noteValueSteps; ++i)
            engine.nextNoteValue();
        engine.start();

        juce::AudioBuffer<float> scratch (2, 256);
        scratch.clear();
        engine.renderBlock (scratch);

        EXPECT_EQ (engine.getBeatLength(), c.beatLength) << c.name;
        EXPECT_NEAR (engine.getBeatFraction(), c.fraction, 1e-4) << c.name;
    }
}

// 60 / 120 * 48000 = 24000 is a whole number, so there is no fraction to carry and the distances
// must all be equal. With 512-sample blocks the first click is at 511 and the second at 24511.
TEST (MetronomeEngine, ClicksAt120BpmAre24000SamplesApartAt48k)
{
    MetronomeRun run (48000.0, 512);
    run.engine.setBpm (120);
    run.engine.start();
    run.renderUntilClicks (20);

    EXPECT_EQ (run.clickSamples.front(), 511) << "first click on the last sample of the first block";
    for (size_t i = 1; i < run.clickSamples.size(); ++i)
        EXPECT_EQ (run.clickSamples[i] - run.clickSamples[i - 1], 24000) << "click " << i;

    // stopped mid-bar and started again: beat 0 on the last sample of the first block
    run.engine.renderBlock (run.scratch);
    // Twenty clicks have been played by now. A count of 1 and a position of 511 after the restart
    // show that both are counted from zero again.
    run.engine.stop();
    run.engine.start();
    run.scratch.clear();
    run.engine.renderBlock (run.scratch);
    EXPECT_EQ (run.engine.getClickCount(), 1);
    EXPECT_EQ (run.engine.getLastClickSample(), 511);
    EXPECT_EQ (run.engine.getLastBeat(), 0);
    EXPECT_TRUE (run.engine.takeAccentEvent());
}

TEST (MetronomeEngine, ClicksAt130BpmAlternateWholeSampleDistancesWithTheExactMean)
{
    MetronomeRun run (44100.0, 441);
    run.engine.setBpm (130);
    run.engine.start();
    // 131 clicks enclose 130 distances, which at 130 BPM make exactly one minute, or 2646000
    // samples.
    run.renderUntilClicks (131);

    int longer = 0;
    for (size_t i = 1; i < run.clickSamples.size(); ++i)
    {
        const auto distance = run.clickSamples[i] - run.clickSamples[i - 1];
        ASSERT_TRUE (distance == 20353 || distance == 20354) << "click " << i << " distance " << distance;
        longer += distance == 20354 ? 1 : 0;
    }

    const double exact = 60.0 / 130.0 * 44100.0;
    const double mean = (double) (run.clickSamples.back() - run.clickSamples.front()) / 130.0;
    // The whole span may be off by one sample, which is 1 / 130 in the mean. A rounding error that
    // added up from click to click would go past this.
    EXPECT_NEAR (mean, exact, 1.0 / 130.0);
    // A fraction of 0.846 over 130 distances makes about 110 long ones.
    EXPECT_GT (longer, 100);
}

TEST (MetronomeEngine, FirstClickWritesTheSoundFromTheLastSampleOfTheFirstBlock)
{
    MetronomeRun run (48000.0, 256);
    run.engine.toggleAccent (0); // plain click sound on beat 0
    run.engine.start();
    run.renderBlock();
    run.renderBlock();

    const auto sound = soundSamples (run.engine, 0, false);
    // Two blocks hold 512 samples: 255 silent ones, then one sound sample at the end of the first
    // block and 256 in the second. The 257 compared below therefore run across the block boundary.
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ (run.output[(size_t) i], 0.0f) << "sample " << i;
    for (int i = 0; i < 257; ++i)
        ASSERT_EQ (run.output[(size_t) (255 + i)], sound[(size_t) i]) << "sound sample " << i;
}

// The stream must not depend on how the host slices it into blocks; in particular
// blocks longer than a beat must still carry every click.
TEST (MetronomeEngine, RegressionBlocksLongerThanABeatLoseNoClicks)
{
    // At 300 BPM a beat is 60 / 300 * 48000 = 9600 samples, so blocks of 30000 and 100000 hold
    // several clicks each.
    const int blockSizes[] { 64, 480, 4096, 30000, 100000 };
    const int total = 300000;
    std::vector<std::vector<float>> streams;

    for (auto blockSize : blockSizes)
    {
        MetronomeRun run (48000.0, blockSize);
        run.engine.setBpm (300);
        run.engine.setBeatsPerBar (3);
        run.engine.start();

        int clicks = 0;
        // The part compared later begins at index blockSize - 1 and is total samples long, so
        // rendering total + blockSize samples is enough for any block size.
        while ((int) run.output.size() < total + blockSize)
            clicks += run.renderBlock();

        // 300 BPM at 48 kHz: a click every 9600 samples after the first one.
        const int expected = 1 + ((int) run.output.size() - blockSize) / 9600;
        // With blocks of 30000 the loop ends at 330000 samples, which gives 1 + 300000 / 9600 = 32
        // clicks. The count comes from renderBlock()'s return value because clickSamples skips
        // blocks with several clicks.
        EXPECT_EQ (clicks, expected) << "block size " << blockSize;

        // The first click falls on the last sample of the first block, so its position depends on
        // the block size. Cutting each stream at its own first click lines them up.
        streams.emplace_back (run.output.begin() + (blockSize - 1), run.output.begin() + (blockSize - 1) + total);
    }

    for (size_t s = 1; s < streams.size(); ++s)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (streams[s][(size_t) i], streams[0][(size_t) i])
                << "block size " << blockSizes[s] << " differs at sample " << i;
}

TEST (MetronomeEngine, EighthNotesAlternateMainAndSubdivisionClicks)
{
    MetronomeRun run (48000.0, 480);
    run.engine.setBpm (120);
    run.engine.nextNoteValue();    // eighths
    run.engine.toggleAccent (2);   // accents on beats 0 and 2
    run.engine.start();

    const auto click = soundSamples (run.engine, 0, false);
    const auto accent = soundSamples (run.engine, 0, true);

    // One row for each click in playing order. Beats 0 and 2 raise the accent event and beats 1
    // and 3 the click event, while a subdivision click raises neither and plays the plain sound.
    // The ninth row is beat 0 of the next bar.
    struct Expected
    {
        int lastBeat;
        bool clickEvent;
        bool accentEvent;
        bool accentSound;
    };

    // lastBeat -1: a subdivision click, whose beat number nobody reads
    const Expected expected[] {
        { 0, false, true, true }, { -1, false, false, false },
        { 1, true, false, false }, { -1, false, false, false },
        { 2, false, true, true }, { -1, false, false, false },
        { 3, true, false, false }, { -1, false, false, false },
        { 0, false, true, true }, { -1, false, false, false },
    };

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        // Clicks are 12000 samples or 25 blocks apart, so a block never starts two and each row
        // uses up exactly one click.
        while (run.renderBlock() == 0) {}

        const auto& e = expected[i];
        if (e.lastBeat >= 0)
        {
            EXPECT_EQ (run.engine.getLastBeat(), e.lastBeat) << "click " << i;
        }
        // Taking an event clears it, so the false values on a subdivision also show that the main
        // click before it left nothing behind.
        EXPECT_EQ (run.engine.takeClickEvent(), e.clickEvent) << "click " << i;
        EXPECT_EQ (run.engine.takeAccentEvent(), e.accentEvent) << "click " << i;

        // the sound starts at the click: 12000 samples apart, longer than either sound
        run.renderBlock();
        const auto start = (size_t) run.clickSamples.back();
        const auto& sound = e.accentSound ? accent : click;
        // The clicks fall on the last sample of their block (479, 12479 and so on). One more block
        // therefore gives 481 samples of sound, enough for the 400 compared.
        for (size_t k = 0; k < 400; ++k)
            ASSERT_EQ (run.output[start + k], sound[k]) << "click " << i << " sample " << k;
    }
}

// The bar is shortened after beat 3 has sounded, when the next index is already 4. Beat 4 is still
// played, and after it the count goes back to 0 and follows the new length of 2.
TEST (MetronomeEngine, LoweringBeatsPerBarBelowTheCurrentBeatPlaysItThenRestarts)
{
    MetronomeRun run (48000.0, 480);
    run.engine.setBpm (240);
    run.engine.setBeatsPerBar (6);
    run.engine.start();

    std::vector<int> beats;
    for (int i = 0; i < 5; ++i)
    {
        while (run.renderBlock() == 0) {}
        beats.push_back (run.engine.getLastBeat());
        if (i == 3)
            run.engine.setBeatsPerBar (2); // beat index is now 4
    }

    while (run.renderBlock() == 0) {}
    beats.push_back (run.engine.getLastBeat());
    while (run.renderBlock() == 0) {}
    beats.push_back (run.engine.getLastBeat());

    EXPECT_EQ (beats, (std::vector<int> { 0, 1, 2, 3, 4, 0, 1 }));
}

// With a jump of 10 and an interval of one bar, the first downbeat keeps the start tempo and each
// later one adds 10. From 285 this gives 295, then 305 cut to 300, where it stays.
TEST (MetronomeEngine, SpeedTrainerRaisesTheTempoAtEachDownbeatAndStopsAt300)
{
    struct Case
    {
        const char* name;
        int startBpm;
        std::vector<int> bpmAtDownbeats;
    };

    const Case cases[] {
        { "from 100", 100, { 100, 110, 120, 130 } },
        { "capped", 285, { 285, 295, 300, 300 } },
    };

    for (const auto& c : cases)
    {
        MetronomeRun run (48000.0, 480);
        run.engine.setBpm (c.startBpm);
        run.engine.setTrainerJump (10);
        run.engine.setTrainerInterval (1);
        run.engine.setTrainerEnabled (true);
        run.engine.start();

        std::vector<int> atDownbeats;
        bool changed = false;
        while (atDownbeats.size() < c.bpmAtDownbeats.size())
        {
            // Asking for a started click first counts just the block in which beat 0 begins, not
            // the blocks after it in which the last beat may still read 0.
            if (run.renderBlock() == 1 && run.engine.getLastBeat() == 0)
                atDownbeats.push_back (run.engine.getBpm());
            // Standing left of the ||, the call is made on each pass; on the right it would be
            // skipped once changed is true.
            changed = run.engine.takeBpmChanged() || changed;
        }

        EXPECT_EQ (atDownbeats, c.bpmAtDownbeats) << c.name;
        EXPECT_TRUE (changed) << c.name;
    }
}

// 50 blocks of 480 are 24000 samples or 0.5 s, so 120 BPM. Ten blocks would give 600 BPM, cut to
// 300. 250 blocks count as 2 s, which is 30 BPM, raised to 40.
TEST (MetronomeEngine, TapTempoTurnsIntervalsIntoATempo)
{
    struct Case
    {
        const char* name;
        int blocksBetweenTaps;     // 480-sample blocks at 48 kHz
        int expectedBpm;
    };

    const Case cases[] {
        { "0.5 s", 50, 120 },
        { "0.1 s clamps at 300", 10, 300 },
        { "2.5 s counts at most 2 s and clamps at 40", 250, 40 },
    };

    for (const auto& c : cases)
    {
        MetronomeEngine engine;
        engine.setSampleRate (48000.0);
        juce::AudioBuffer<float> block (2, 480);

        engine.registerTap();
        engine.processTapTempo (block);
        EXPECT_FALSE (engine.takeBpmChanged()) << c.name << ": the first tap only starts the count";
        // 60 is the tempo a new engine starts with.
        EXPECT_EQ (engine.getBpm(), 60) << c.name;

        for (int tap = 0; tap < 3; ++tap)
        {
            // Starts at 1 because the block processed right after registerTap() completes the
            // interval: 49 + 1 = 50.
            for (int i = 1; i < c.blocksBetweenTaps; ++i)
                engine.processTapTempo (block);
            engine.registerTap();
            engine.processTapTempo (block);

            EXPECT_TRUE (engine.takeBpmChanged()) << c.name << " tap " << tap + 2;
            EXPECT_EQ (engine.getBpm(), c.expectedBpm) << c.name << " tap " << tap + 2;
        }
    }
}

TEST (MetronomeEngine, RegressionTapIntervalOfZeroIsRejected)
{
    MetronomeEngine engine;
    engine.setSampleRate (48000.0);
    juce::AudioBuffer<float> block (2, 480);

    // Two taps before the audio thread sees either: one event with no interval.
    engine.registerTap();
    engine.registerTap();
    engine.processTapTempo (block);
    EXPECT_FALSE (engine.takeBpmChanged());
    EXPECT_EQ (engine.getBpm(), 60);

    // The two early taps acted as one first tap. These 49 blocks and the one that carries the new
    // tap make 0.5 s, hence 120 BPM.
    for (int i = 1; i < 50; ++i)
        engine.processTapTempo (block);
    engine.registerTap();
    engine.processTapTempo (block);
    EXPECT_EQ (engine.getBpm(), 120) << "the rejected interval does not enter the mean";
}

// setBpm() returns whether it took the request, not whether it stored it unchanged: 10 and 1000
// return true although 40 and 300 are stored. A refused request leaves the default of 60.
TEST (MetronomeEngine, RegressionBpmAtOrBelowZeroIsRejectedAndOthersClamped)
{
    struct Case
    {
        int request;
        bool accepted;
        int stored;
    };

    const Case cases[] { { 0, false, 60 }, { -20, false, 60 }, { 10, true, 40 }, { 1000, true, 300 }, { 97, true, 97 } };

    for (const auto& c : cases)
    {
        MetronomeEngine engine;
        engine.setSampleRate (48000.0);
        EXPECT_EQ (engine.setBpm (c.request), c.accepted) << c.request;
        EXPECT_EQ (engine.getBpm(), c.stored) << c.request;

        engine.start();
        juce::AudioBuffer<float> scratch (2, 512);
        scratch.clear();
        engine.renderBlock (scratch);
        // The beat length is a division by the tempo, so a tempo of zero would have no finite
        // result. The samples are checked for finite values for the same reason.
        EXPECT_GT (engine.getBeatLength(), 0) << c.request;
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (scratch.getSample (0, i))) << c.request;
    }
}

TEST (MetronomeEngine, GainRampsLinearlyOverOneBlockAndIsSilentAtMinus100Db)
{
    // Two engines in lock step: one at 0 dB as the reference.
    MetronomeRun reference (48000.0, 480);
    MetronomeRun gained (48000.0, 480);
    reference.engine.setBpm (300);
    gained.engine.setBpm (300);
    reference.engine.start();
    gained.engine.start();

    // At 300 BPM a beat is 20 blocks, so the second click starts on the last sample of block 21.
    // The next block, in which the gain ramps, is then full of its sound.
    for (int i = 0; i < 21; ++i)
    {
        reference.renderBlock();
        gained.renderBlock();
    }

    gained.engine.setGainDb (-6.0f);
    reference.renderBlock();
    gained.renderBlock();

    // -6 dB is a factor of 10^(-6 / 20), about 0.501.
    const float end = std::pow (10.0f, -0.3f);
    const size_t blockStart = reference.output.size() - 480;
    bool anySound = false;
    float g = 1.0f;
    for (size_t i = 0; i < 480; ++i)
    {
        // The gain is used before it is stepped, so sample 0 has the old gain and sample 479 is
        // one step short of the new one. The tolerance scales with the value, so a silent sample
        // must match exactly.
        const float want = reference.output[blockStart + i] * g;
        g += (end - 1.0f) / 480.0f;
        ASSERT_NEAR (gained.output[blockStart + i], want, 1e-6f * std::abs (want)) << "sample " << i;
        anySound = anySound || reference.output[blockStart + i] != 0.0f;
    }
    EXPECT_TRUE (anySound) << "the ramp block carries a click tail";
    EXPECT_FLOAT_EQ (gained.engine.getGainDb(), -6.0f);

    gained.engine.setGainDb (-100.0f);
    // This block still ramps down from about 0.5, so it is left unchecked; exact zeros are due
    // from the next one.
    gained.renderBlock();
    for (int i = 0; i < 200; ++i)
    {
        gained.renderBlock();
        for (int k = 0; k < 480; ++k)
            ASSERT_EQ (gained.scratch.getSample (0, k), 0.0f);
    }
    // 223 blocks have been rendered, or 107040 samples, which makes 1 + 106560 / 9600 = 12 clicks.
    EXPECT_GE (gained.engine.getClickCount(), 10) << "clicks went on while silent";
}

TEST (MetronomeEngine, AllSoundSetsArePreloadedAtTheDeviceRate)
{
    // Before setSampleRate() is called, the playback sounds are as long as the decoded ones.
    MetronomeEngine engine;
    for (int set = 0; set < MetronomeEngine::numSoundSets; ++set)
        for (bool accent : { false, true })
        {
            EXPECT_EQ (engine.getDecodedSound (set, accent).getNumSamples(), 9974) << set << accent;
            EXPECT_EQ (engine.getDecodedSound (set, accent).getNumChannels(), 1) << set << accent;
            EXPECT_EQ (engine.getPlaybackSound (set, accent).getNumSamples(), 9974) << set << accent;
        }

    // (int) (9974 / (44100 / 48000)) = (int) 10856.05
    engine.setSampleRate (48000.0);
    for (int set = 0; set < MetronomeEngine::numSoundSets; ++set)
        for (bool accent : { false, true })
            EXPECT_EQ (engine.getPlaybackSound (set, accent).getNumSamples(), 10856) << set << accent;

    // the sets differ from each other and click differs from accent
    EXPECT_NE (soundSamples (engine, 0, false), soundSamples (engine, 1, false));
    EXPECT_NE (soundSamples (engine, 1, false), soundSamples (engine, 2, false));
    EXPECT_NE (soundSamples (engine, 2, false), soundSamples (engine, 2, true));
}

TEST (MetronomeEngine, RegressionChangingTheSoundSetDoesNotAllocateOnTheAudioThread)
{
    MetronomeRun run (48000.0, 480);
    run.engine.toggleAccent (0);
    run.engine.setBpm (120);
    run.engine.start();
    run.renderBlock();
    run.renderBlock();

    // The change is requested while the first click is still sounding, 481 samples in.
    run.engine.nextSound();

    {
        // The inner scope ends the probe before the test's own vectors grow. The engine is called
        // directly because run.renderBlock() appends to output and could allocate.
        kxtest::AllocationProbe allocations;
        run.scratch.clear();
        run.engine.renderBlock (run.scratch);
        EXPECT_EQ (allocations.allocations(), 0);
    }

    // the change cut the sounding click
    for (int i = 0; i < 480; ++i)
    {
        ASSERT_EQ (run.scratch.getSample (0, i), 0.0f);
        // The probed block did not go through run.renderBlock(), so its 480 samples are added
        // here. Without them output would lag behind the click positions and the comparison below
        // would read the wrong place.
        run.output.push_back (0.0f);
    }

    // the next click plays the new set
    run.renderUntilClicks (2);
    run.renderBlock();
    const auto set1 = soundSamples (run.engine, 1, false);
    const auto start = (size_t) run.clickSamples.back();
    // 479 + 24000: changing the sound does not move the beat.
    ASSERT_EQ (start, 24479u);
    for (size_t k = 0; k < 400; ++k)
        ASSERT_EQ (run.output[start + k], set1[k]) << k;
}

TEST (MetronomeEngine, RegressionSoundThatIsNoWavFileIsRejectedWithoutFreeingItsStreamTwice)
{
    const char notWav[] = "RIFX this is no WAV file, just some bytes of text that the reader refuses";
    // The 16 samples and the rate of 44100 are there to show what a refused file does: the buffer
    // is emptied and the rate stays as it was.
    juce::AudioBuffer<float> decoded (1, 16);
    double fileRate = 44100.0;

    EXPECT_FALSE (MetronomeEngine::decodeSound (notWav, sizeof (notWav), decoded, fileRate));
    EXPECT_EQ (decoded.getNumSamples(), 0);
    EXPECT_EQ (fileRate, 44100.0);

    // an empty playback sound then plays silence
    juce::AudioBuffer<float> playback;
    MetronomeEngine::resampleSound (playback, decoded, 44100.0 / 48000.0);
    EXPECT_EQ (playback.getNumSamples(), 0);
}

TEST (MetronomeEngine, EditorSideSettersWrapAndClamp)
{
    MetronomeEngine engine;
    EXPECT_TRUE (engine.isAccented (0));
    EXPECT_FALSE (engine.isAccented (1));
    // Beat indexes run from 0 to 12, which matches the longest bar of 13 beats, so 13 is the first
    // one outside.
    engine.toggleAccent (12);
    EXPECT_TRUE (engine.isAccented (12));
    engine.toggleAccent (13); // ignored
    EXPECT_FALSE (engine.isAccented (13));

    // There are four note values and three sounds, so four and three steps lead back to index 0.
    for (int i = 0; i < 4; ++i)
        engine.nextNoteValue();
    EXPECT_EQ (engine.getNoteValue(), 0);
    for (int i = 0; i < 3; ++i)
        engine.nextSound();
    EXPECT_EQ (engine.getSoundIndex(), 0);

    engine.setBeatsPerBar (1);
    EXPECT_EQ (engine.getBeatsPerBar(), 2);
    engine.setBeatsPerBar (20);
    EXPECT_EQ (engine.getBeatsPerBar(), 13);
}

//==============================================================================
class MetronomeManagerTest : public ::testing::Test
{
protected:
    // Runs JUCE's message manager for the length of each test, which JUCE timers need. As a
    // fixture member it outlives the engine and manager that a test creates as locals.
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (MetronomeManagerTest, TurnsClickEventsIntoCallbacksWithTheBeat)
{
    MetronomeEngine engine;
    engine.setSampleRate (48000.0);
    MetronomeManager manager;
    manager.engine = &engine;

    std::vector<std::pair<char, int>> calls;
    manager.onMetronomeClick = [&] (int beat) { calls.emplace_back ('c', beat); };
    manager.onMetronomeClickAccent = [&] (int beat) { calls.emplace_back ('a', beat); };

    engine.setBpm (120);
    engine.start();
    juce::AudioBuffer<float> scratch (2, 480);
    int clicks = 0;
    while (clicks < 3)
    {
        scratch.clear();
        const int before = engine.getClickCount();
        engine.renderBlock (scratch);
        if (engine.getClickCount() != before)
        {
            ++clicks;
            // One tick follows each click directly, so no event is still waiting when the next
            // click arrives.
            manager.timerCallback();
        }
    }

    manager.timerCallback(); // nothing new
    // Beat 0 is accented by default and is reported through the accent callback alone. The extra
    // tick above adds no entry, since the events were already taken.
    EXPECT_EQ (calls, (std::vector<std::pair<char, int>> { { 'a', 0 }, { 'c', 1 }, { 'c', 2 } }));
}

TEST_F (MetronomeManagerTest, EndsTapModeAfter120TicksAndReportsTapTempo)
{
    MetronomeEngine engine;
    engine.setSampleRate (48000.0);
    MetronomeManager manager;
    manager.engine = &engine;

    std::vector<int> updates;
    manager.onBpmUpdate = [&] (int bpm) { updates.push_back (bpm); };

    juce::AudioBuffer<float> block (2, 480);
    auto blocks = [&] (int count) { for (int i = 0; i < count; ++i) engine.processTapTempo (block); };

    manager.registerTap();
    // The first of these 50 blocks picks up the first tap, and the single block after the second
    // tap picks up that one. They are 50 blocks or 0.5 s apart, hence 120 BPM.
    blocks (50);
    manager.registerTap();
    blocks (1);
    manager.timerCallback();
    EXPECT_EQ (updates, std::vector<int> { 120 });

    // The tick before the update check was the first after the latest tap, and these 118 make 119.
    for (int tick = 1; tick < 119; ++tick)
        manager.timerCallback();
    EXPECT_TRUE (engine.isTapTempoActive()) << "119 ticks after the latest tap";
    manager.timerCallback();
    EXPECT_FALSE (engine.isTapTempoActive()) << "the 120th tick ends tap mode";

    // a new sequence: its first tap changes nothing
    blocks (100);
    // Had tap mode still been active, this tap would have closed another interval and moved the
    // tempo away from 120.
    manager.registerTap();
    blocks (1);
    manager.timerCallback();
    EXPECT_EQ (engine.getBpm(), 120);
    EXPECT_EQ (updates.size(), 1u);
}
