/*
 * Renders metronome clicks into audio blocks at exact sample positions, and derives the tempo from
 * taps or from a trainer that changes it after a number of bars. The constructor decodes the
 * embedded sounds and resamples them to the device rate. Control methods store requests in
 * atomics; renderBlock picks them up as a block begins, and within it startClick restarts a voice
 * that renderVoices mixes in. Tap tempo and trainer feed back through requestedBpm and recompute.
 * setSampleRate replaces, without a lock, the buffers that rendering reads, so the two must not
 * overlap.
 */
#include "modules/KX_core/practice/MetronomeEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "MetronomeSounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// beatLengthFactor multiplies the tempo, and clicksPerBeat sets how many clicks make up one beat.
// Triplets at 120 BPM therefore click 360 times a minute, with one main click in three.
struct NoteValue
{
    int beatLengthFactor;
    int clicksPerBeat;
};

// quarter notes, eighth notes, sixteenth notes, triplets
constexpr NoteValue noteValueTable[MetronomeEngine::numNoteValues] { { 1, 1 }, { 2, 2 }, { 4, 4 }, { 3, 3 } };

struct EmbeddedSound
{
    const char* data;
    int size;
};

EmbeddedSound embeddedSound (int set, bool accent)
{
    using namespace MetronomeSounds;
    switch (set)
    {
        case 0:  return accent ? EmbeddedSound { Metronome1_accent_wav, Metronome1_accent_wavSize }
                               : EmbeddedSound { Metronome1_click_wav, Metronome1_click_wavSize };
        case 1:  return accent ? EmbeddedSound { Metronome2_accent_wav, Metronome2_accent_wavSize }
                               : EmbeddedSound { Metronome2_click_wav, Metronome2_click_wavSize };
        default: return accent ? EmbeddedSound { Metronome3_accent_wav, Metronome3_accent_wavSize }
                               : EmbeddedSound { Metronome3_click_wav, Metronome3_click_wavSize };
    }
}
} // namespace

MetronomeEngine::MetronomeEngine()
{
    for (auto& a : accents)
        a.store (false);
    accents[0].store (true);
    for (auto& slot : tapSlots)
        slot.store (0);

    decodeAllSounds();
    resampleAllSounds();
}

MetronomeEngine::~MetronomeEngine()
{
    playing.store (false);
    beatIndex.store (0);
    barCounter.store (0);
    clickCounter.store (0);
}

//==============================================================================
void MetronomeEngine::decodeAllSounds()
{
    for (int set = 0; set < numSoundSets; ++set)
    {
        for (int which = 0; which < 2; ++which)
        {
            const auto sound = embeddedSound (set, which == 1);
            auto& target = sounds[(size_t) set];

            // A sound that does not decode stays empty: its clicks are silent rather than garbage.
            decodeSound (sound.data, (size_t) sound.size, target.decoded[which], target.fileRate[which]);
        }
    }
}

bool MetronomeEngine::decodeSound (const void* data, size_t size, juce::AudioBuffer<float>& decoded, double& fileRate)
{
    // Emptied first, so that each failing return leaves no samples; resampleSound then leaves the
    // playback buffer empty too, and renderVoices ends such a voice at once.
    decoded.setSize (0, 0);

    if (data == nullptr || size == 0)
        return false;

    // The reader owns the stream, and deletes it itself when the data is no WAV file.
    juce::WavAudioFormat wavFormat;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wavFormat.createReaderFor (new juce::MemoryInputStream (data, size, false), true));

    if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
        return false;

    decoded.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&decoded, 0, (int) reader->lengthInSamples, 0, true, true);
    fileRate = reader->sampleRate;
    return true;
}

void MetronomeEngine::resampleAllSounds()
{
    for (auto& set : sounds)
        for (int which = 0; which < 2; ++which)
            resampleSound (set.playback[which], set.decoded[which], set.fileRate[which] / deviceRate);
}

// ratio is the number of file samples per device sample: a 48 kHz file on a 96 kHz device gives
// 0.5, and 4800 samples become 9600. The source is the decoded sound each time, so repeated rate
// changes do not add up losses.
void MetronomeEngine::resampleSound (juce::AudioBuffer<float>& playback,
                                     const juce::AudioBuffer<float>& decoded,
                                     double ratio)
{
    if (! (ratio > 0.0) || decoded.getNumSamples() == 0 || decoded.getNumChannels() == 0)
    {
        playback.setSize (0, 0);
        return;
    }

    const auto length = (int) (decoded.getNumSamples() / ratio);
    playback.setSize (decoded.getNumChannels(), length, false, false, false);
    playback.clear();

    juce::LagrangeInterpolator interpolator;

    for (int ch = 0; ch < decoded.getNumChannels(); ++ch)
    {
        // Clears the interpolator's history, which would otherwise carry the end of one channel
        // into the start of the next.
        interpolator.reset();
        interpolator.process (ratio, decoded.getReadPointer (ch), playback.getWritePointer (ch),
                              length, decoded.getNumSamples(), 0);
    }
}

const juce::AudioBuffer<float>& MetronomeEngine::getPlaybackSound (int set, bool accent) const noexcept
{
    return sounds[(size_t) juce::jlimit (0, numSoundSets - 1, set)].playback[accent ? 1 : 0];
}

const juce::AudioBuffer<float>& MetronomeEngine::getDecodedSound (int set, bool accent) const noexcept
{
    return sounds[(size_t) juce::jlimit (0, numSoundSets - 1, set)].decoded[accent ? 1 : 0];
}

//==============================================================================
void MetronomeEngine::setSampleRate (double newRate)
{
    if (! (newRate > 0.0) || ! std::isfinite (newRate))
        return;

    deviceRate = newRate;
    resampleAllSounds();
    // The old positions count samples at the old rate, so both voices are dropped; recompute makes
    // renderBlock derive the beat length anew although the tempo is unchanged.
    voices[0] = {};
    voices[1] = {};
    recompute.store (true);
}

void MetronomeEngine::setSampleRate (int, double newRate)
{
    setSampleRate (newRate);
}

// Splits the click distance into whole samples and a fraction. 130 BPM in quarter notes at 44100
// Hz is 20353.85 samples: beatLength 20353, beatFraction about 0.85. The minimum of 1 keeps the
// click loop in renderBlock moving forward.
void MetronomeEngine::computeBeatLength() noexcept
{
    const auto& note = noteValueTable[appliedNoteValue];
    const auto bpm = juce::jlimit (minBpm, maxBpm, appliedBpm);
    const double exact = 60.0 / (double) ((float) bpm * (float) note.beatLengthFactor) * deviceRate;

    beatLength = std::max (1, (int) exact);
    beatFraction = (float) (exact - (double) (int) exact);
    fractionAccumulator = 0.0f;
}

void MetronomeEngine::scheduleNextClick() noexcept
{
    // The exact click distance is beatLength + beatFraction: the fractions add up and
    // make one click a sample later whenever their sum passes 1.
    fractionAccumulator += beatFraction;
    int extra = 0;

    // A sum of exactly 1 does not count yet: with a fraction of 0.5 the extra samples run 0, 0, 1,
    // 0, 1.
    if (fractionAccumulator > 1.0f)
    {
        extra = 1;
        fractionAccumulator -= 1.0f;
    }

    nextClickDistance = beatLength + extra;
}

float MetronomeEngine::dbToGain (float dB) noexcept
{
    return dB <= silenceDb ? 0.0f : std::pow (10.0f, 0.05f * dB);
}

//==============================================================================
void MetronomeEngine::renderBlock (juce::AudioBuffer<float>& scratch) noexcept
{
    // The clicks are added to what scratch already holds, and the volume ramp at the end scales
    // that content as well.
    const int n = scratch.getNumSamples();
    if (n <= 0)
        return;

    // 1. tempo and note value
    const int bpm = requestedBpm.load();
    const int noteValue = juce::jlimit (0, numNoteValues - 1, requestedNoteValue.load());
    const bool forced = recompute.exchange (false);

    if (bpm != appliedBpm || noteValue != appliedNoteValue || forced)
    {
        // Starting over makes the first click in the new note value a main click.
        if (noteValue != appliedNoteValue)
            subdivisionCounters.fill (0);

        appliedNoteValue = noteValue;
        appliedBpm = bpm;
        computeBeatLength();
        scheduleNextClick();
    }

    // 2. to 4. bar length, sound set, volume
    appliedBeatsPerBar = juce::jlimit (minBeatsPerBar, maxBeatsPerBar, requestedBeatsPerBar.load());

    const int set = juce::jlimit (0, numSoundSets - 1, requestedSoundSet.load());
    if (set != appliedSoundSet)
    {
        // The sets are preloaded: a change only cuts what is sounding.
        appliedSoundSet = set;
        voices[0] = {};
        voices[1] = {};
    }

    const float gainDb = requestedGainDb.load();
    currentGainDb.store (gainDb);

    // 5. to 9. clicks and the sounds already playing
    int untilClick;

    if (restart.exchange (false))
    {
        // The first click after start falls on the last sample of the first block.
        subdivisionCounters.fill (0);
        // Gives the same state as a freshly computed tempo after its one scheduling call, so each
        // start at a given tempo produces the same click spacing.
        fractionAccumulator = beatFraction;
        renderedSamples = 0;
        clickCount.store (0);
        untilClick = n - 1;
    }
    else
    {
        // A faster tempo can leave the click overdue: 30000 samples after the last click, a new
        // distance of 24000 gives -6000, raised to 0, and the click falls on the first sample of
        // this block.
        untilClick = std::max (0, nextClickDistance - samplesSinceClick);
    }

    int cursor = 0;

    while (untilClick < n)
    {
        // What is sounding must be mixed up to the click first, because startClick sets a voice
        // back to its beginning.
        renderVoices (scratch, cursor, untilClick);
        lastClickSample.store (renderedSamples + untilClick);
        clickCount.fetch_add (1);
        startClick();
        cursor = untilClick;
        scheduleNextClick();
        // Negative because the click lies ahead of the block's start; adding n after the loop
        // gives the samples passed since. With n = 480 and a click at 479 that is 1, so for a
        // distance of 24000 the next block has 23999 to go.
        samplesSinceClick = -untilClick;
        untilClick += nextClickDistance;
    }

    renderVoices (scratch, cursor, n);
    samplesSinceClick = std::min (samplesSinceClick + n, nextClickDistance);
    renderedSamples += n;

    // 10. volume ramp over the whole block
    const float startGain = dbToGain (previousGainDb);
    const float endGain = dbToGain (gainDb);

    if (startGain != 1.0f || endGain != 1.0f)
        scratch.applyGainRamp (0, n, startGain, endGain);

    previousGainDb = gainDb;
}

// Counts clicks into bars and bars into tempo jumps, and must run before startClick moves
// beatIndex on. In 4/4 quarter notes the first downbeat leaves 0, the next three clicks count 1 to
// 3, and the second downbeat reaches 4 and completes the bar.
void MetronomeEngine::advanceTrainer (int clicksPerBeat) noexcept
{
    if (! trainerEnabled.load())
        return;

    // The first downbeat after start or after a tempo jump is not counted.
    int clicks = clickCounter.load() + 1;
    if (beatIndex.load() == 0 && clicks < appliedBeatsPerBar)
        clicks = 0;

    if (clicks >= clicksPerBeat * appliedBeatsPerBar)
    {
        barCounter.fetch_add (1);
        clicks = 0;
    }

    clickCounter.store (clicks);

    if (barCounter.load() >= std::max (1, trainerInterval.load()))
    {
        barCounter.store (0);
        // A negative jump slows down. The new tempo is only requested here, so clicks left in this
        // block keep the old distance.
        const int jumped = juce::jlimit (minBpm, maxBpm, appliedBpm + trainerJump.load());
        requestedBpm.store (jumped);
        bpmChanged.store (true);
        recompute.store (true);
    }
}

void MetronomeEngine::startClick() noexcept
{
    const int beat = juce::jlimit (0, maxBeatsPerBar - 1, beatIndex.load());
    const bool beatAccented = accents[(size_t) beat].load();
    const int clicksPerBeat = noteValueTable[appliedNoteValue].clicksPerBeat;

    advanceTrainer (clicksPerBeat);

    bool mainClick = true;

    if (appliedNoteValue != 0)
    {
        // Triplets run 0, 1, 2 and wrap before the fourth click; only 0 is a main click. Quarter
        // notes need no counter, since each click is one.
        int& counter = subdivisionCounters[(size_t) appliedNoteValue - 1];
        if (counter >= clicksPerBeat)
            counter = 0;

        mainClick = (counter == 0);
        ++counter;
    }

    lastBeat.store (beat);
    const bool accented = mainClick && beatAccented;

    // A main click moves beatIndex on to the coming beat, so the clicks in between find it already
    // advanced. The second branch handles a bar shortened meanwhile: index 6 in a bar cut to 4
    // returns to 0.
    if (mainClick)
        beatIndex.store (beat + 1 >= appliedBeatsPerBar ? 0 : beat + 1);
    else if (beat >= appliedBeatsPerBar)
        beatIndex.store (0);

    // A new click of a sound restarts that sound; the other one keeps sounding.
    auto& voice = voices[accented ? 1 : 0];
    voice.position = 0;
    voice.active = true;

    if (mainClick)
    {
        clickEvent.store (! accented);
        accentEvent.store (accented);
    }
}

void MetronomeEngine::renderVoices (juce::AudioBuffer<float>& scratch, int from, int to) noexcept
{
    const int count = to - from;
    const int channels = scratch.getNumChannels();
    if (count <= 0 || channels <= 0)
        return;

    for (int which = 0; which < 2; ++which)
    {
        auto& voice = voices[which];
        if (! voice.active)
            continue;

        const auto& sound = sounds[(size_t) appliedSoundSet].playback[which];
        const int remaining = sound.getNumSamples() - voice.position;
        const int length = std::min (remaining, count);

        if (length > 0 && sound.getNumChannels() > 0)
        {
            // A mono sound goes to every output channel, and outputs beyond the sound's last
            // channel repeat that channel.
            for (int ch = 0; ch < channels; ++ch)
                scratch.addFrom (ch, from, sound, std::min (ch, sound.getNumChannels() - 1),
                                 voice.position, length);
        }

        voice.position += std::max (0, length);
        if (voice.position >= sound.getNumSamples())
            voice.active = false;
    }
}

//==============================================================================
void MetronomeEngine::processTapTempo (const juce::AudioBuffer<float>& block) noexcept
{
    if (! tapMode.load())
        return;

    // The block serves only as a clock: its length is used, not its samples, so tap intervals are
    // measured in whole blocks.
    const int n = block.getNumSamples();

    if (tapEvent.exchange (false))
    {
        for (int i = tapSlotCount - 1; i > 0; --i)
            tapSlots[(size_t) i].store (tapSlots[(size_t) i - 1].load());

        tapSlots[0].store (samplesSinceLastTap.load());
        tapCounting.store (true);
        samplesSinceLastTap.store (0);

        // The first tap after a reset records an interval of 0, since counting had not begun, and
        // so gives no tempo.
        if (tapCount.load() >= minimumTaps && tapSlots[0].load() > 0)
        {
            // Averages the newest k intervals, and k grows by one with each accepted tap up to
            // tapSlotCount. At 48 kHz, intervals of 24000 and 26000 average 25000, which is 115.2
            // and is floored to 115 BPM.
            const int k = juce::jlimit (1, tapSlotCount, validIntervalCount.load());
            double sum = 0.0;
            for (int i = 0; i < k; ++i)
                sum += (double) tapSlots[(size_t) i].load();

            const double mean = sum / (double) k;

            // An interval of 0 (two taps inside one block) carries no tempo.
            if (mean > 0.0 && deviceRate > 0.0)
            {
                validIntervalCount.store (std::min (k + 1, tapSlotCount));
                const double exactBpm = deviceRate * 60.0 / mean;
                const int bpm = (int) juce::jlimit ((double) minBpm, (double) maxBpm, std::floor (exactBpm));
                requestedBpm.store (bpm);
                bpmChanged.store (true);
                recompute.store (true);
            }
        }
    }

    if (tapCounting.load())
    {
        // A pause counts as two seconds at most, which corresponds to 30 BPM, and the counter
        // cannot overflow however long it runs.
        const int cap = (int) (2.0 * deviceRate);
        samplesSinceLastTap.store (std::min (samplesSinceLastTap.load() + std::max (0, n), cap));
    }
}

//==============================================================================
void MetronomeEngine::start() noexcept
{
    beatIndex.store (0);
    barCounter.store (0);
    clickCounter.store (0);
    // Set before playing, so a thread that sees playing turned on also finds the restart request.
    restart.store (true);
    playing.store (true);
}

void MetronomeEngine::stop() noexcept
{
    playing.store (false);
    beatIndex.store (0);
    barCounter.store (0);
    clickCounter.store (0);
}

void MetronomeEngine::registerTap() noexcept
{
    tapMode.store (true);
    if (tapCount.load() < tapSlotCount)
        tapCount.fetch_add (1);
    tapEvent.store (true);
}

void MetronomeEngine::resetTapTempo() noexcept
{
    tapCount.store (0);
    for (auto& slot : tapSlots)
        slot.store (0);
    validIntervalCount.store (1);
    samplesSinceLastTap.store (0);
    tapEvent.store (false);
    tapMode.store (false);
    tapCounting.store (false);
}

bool MetronomeEngine::setBpm (int bpm) noexcept
{
    // Zero and negative values are refused; others are clamped and accepted. No recompute flag is
    // needed, as renderBlock notices the different number.
    if (bpm <= 0)
        return false;

    const int clamped = juce::jlimit (minBpm, maxBpm, bpm);
    if (clamped != requestedBpm.load())
        requestedBpm.store (clamped);
    return true;
}

void MetronomeEngine::setBeatsPerBar (int beats) noexcept
{
    if (beats != requestedBeatsPerBar.load())
        requestedBeatsPerBar.store (juce::jlimit (minBeatsPerBar, maxBeatsPerBar, beats));
}

void MetronomeEngine::nextNoteValue() noexcept
{
    const int next = requestedNoteValue.load() + 1;
    requestedNoteValue.store (next > numNoteValues - 1 ? 0 : next);
}

void MetronomeEngine::nextSound() noexcept
{
    const int next = requestedSoundSet.load() + 1;
    requestedSoundSet.store (next > numSoundSets - 1 ? 0 : next);
}

void MetronomeEngine::toggleAccent (int beat) noexcept
{
    if (beat < 0 || beat >= maxBeatsPerBar)
        return;
    auto& flag = accents[(size_t) beat];
    flag.store (! flag.load());
}

bool MetronomeEngine::isAccented (int beat) const noexcept
{
    return beat >= 0 && beat < maxBeatsPerBar && accents[(size_t) beat].load();
}

void MetronomeEngine::setTrainerEnabled (bool on) noexcept
{
    // Counting starts afresh on every call, also when the state stays the same, and the tempo
    // already reached is kept.
    barCounter.store (0);
    clickCounter.store (0);
    trainerEnabled.store (on);
}

void MetronomeEngine::setTrainerJump (int bpm) noexcept
{
    trainerJump.store (bpm);
}

void MetronomeEngine::setTrainerInterval (int bars) noexcept
{
    trainerInterval.store (std::max (1, bars));
}
