#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

// Audio side of the standalone metronome.  The processor calls the audio-side
// operations from its block; the editor writes requested values that the next
// block takes over, and reads back event flags.  Every value that crosses the
// two threads is an atomic.
//
// All three sound sets are decoded once at construction and resampled to the
// device rate in setSampleRate, so switching sets on the audio thread is only an
// index change: rendering never decodes, resamples or allocates.
class MetronomeEngine
{
public:
    static constexpr int numSoundSets = 3;
    static constexpr int minBeatsPerBar = 2;
    static constexpr int maxBeatsPerBar = 13;
    static constexpr int minBpm = 40;
    static constexpr int maxBpm = 300;
    static constexpr int numNoteValues = 4;
    static constexpr int tapSlotCount = 5;
    static constexpr int minimumTaps = 2;
    static constexpr float silenceDb = -100.0f;

    MetronomeEngine();
    ~MetronomeEngine();

    //==============================================================================
    // Audio side (prepareToPlay and processBlock)

    // Resamples every sound set to the device rate and forces the beat length to be
    // recomputed.  Rates <= 0 are ignored.
    void setSampleRate (double deviceRate);
    void setSampleRate (int maximumBlockSize, double deviceRate);

    // Turns registered taps into a tempo; uses only the block's sample count.
    void processTapTempo (const juce::AudioBuffer<float>& block) noexcept;

    // Adds this block's clicks into the (cleared) scratch buffer and applies the
    // volume ramp.  Any number of clicks may start inside one block.
    void renderBlock (juce::AudioBuffer<float>& scratch) noexcept;

    bool isPlaying() const noexcept             { return playing.load(); }
    int getBpm() const noexcept                 { return requestedBpm.load(); }
    bool isTapTempoActive() const noexcept      { return tapMode.load(); }

    // Reads a whole WAV file held in memory into decoded and stores its rate.  Data
    // that is no WAV file leaves decoded empty and returns false.
    static bool decodeSound (const void* data, size_t size, juce::AudioBuffer<float>& decoded, double& fileRate);

    // Resamples decoded into playback (Lagrange interpolation, speed ratio =
    // file rate / device rate); the result holds (int) (decoded length / ratio) samples.
    static void resampleSound (juce::AudioBuffer<float>& playback,
                               const juce::AudioBuffer<float>& decoded,
                               double ratio);

    //==============================================================================
    // Editor side (message thread)

    void start() noexcept;
    void stop() noexcept;
    void registerTap() noexcept;
    void resetTapTempo() noexcept;

    // Rejects bpm <= 0 (returns false); any other value is clamped to 40..300.
    bool setBpm (int bpm) noexcept;
    void setBeatsPerBar (int beats) noexcept;
    void nextNoteValue() noexcept;
    void nextSound() noexcept;
    void setGainDb (float dB) noexcept          { requestedGainDb.store (dB); }
    void toggleAccent (int beat) noexcept;
    void setTrainerEnabled (bool on) noexcept;
    void setTrainerJump (int bpm) noexcept;
    void setTrainerInterval (int bars) noexcept;

    bool isAccented (int beat) const noexcept;
    int getNoteValue() const noexcept           { return requestedNoteValue.load(); }
    int getSoundIndex() const noexcept          { return requestedSoundSet.load(); }
    int getBeatsPerBar() const noexcept         { return requestedBeatsPerBar.load(); }
    float getGainDb() const noexcept            { return currentGainDb.load(); }
    bool isTrainerEnabled() const noexcept      { return trainerEnabled.load(); }
    int getTrainerJump() const noexcept         { return trainerJump.load(); }
    int getTrainerInterval() const noexcept     { return trainerInterval.load(); }
    int getLastBeat() const noexcept            { return lastBeat.load(); }

    // Event flags, exchanged with false by the metronome manager.
    bool takeClickEvent() noexcept              { return clickEvent.exchange (false); }
    bool takeAccentEvent() noexcept             { return accentEvent.exchange (false); }
    bool takeBpmChanged() noexcept              { return bpmChanged.exchange (false); }

    //==============================================================================
    // Introspection for tests and diagnostics
    int getBeatLength() const noexcept          { return beatLength; }
    float getBeatFraction() const noexcept      { return beatFraction; }
    double getSampleRate() const noexcept       { return deviceRate; }
    // Clicks started since start(), and the sample (counted from the first rendered
    // block after start) at which the latest one began.
    int getClickCount() const noexcept              { return clickCount.load(); }
    juce::int64 getLastClickSample() const noexcept { return lastClickSample.load(); }
    const juce::AudioBuffer<float>& getPlaybackSound (int set, bool accent) const noexcept;
    const juce::AudioBuffer<float>& getDecodedSound (int set, bool accent) const noexcept;

private:
    struct SoundSet
    {
        juce::AudioBuffer<float> decoded[2];    // [0] click, [1] accent, at the file's rate
        juce::AudioBuffer<float> playback[2];   // the same at the device rate
        double fileRate[2] { 44100.0, 44100.0 };
    };

    struct Voice
    {
        int position = 0;
        bool active = false;
    };

    void decodeAllSounds();
    void resampleAllSounds();
    void computeBeatLength() noexcept;
    void scheduleNextClick() noexcept;
    void startClick() noexcept;
    void renderVoices (juce::AudioBuffer<float>& scratch, int from, int to) noexcept;
    void advanceTrainer (int clicksPerBeat) noexcept;
    static float dbToGain (float dB) noexcept;

    std::array<SoundSet, numSoundSets> sounds;
    double deviceRate = 44100.0;

    // requested values (editor -> audio)
    std::atomic<int> requestedBpm { 60 };
    std::atomic<int> requestedNoteValue { 0 };
    std::atomic<int> requestedBeatsPerBar { 4 };
    std::atomic<int> requestedSoundSet { 0 };
    std::atomic<float> requestedGainDb { 0.0f };
    std::atomic<bool> playing { false };
    std::atomic<bool> restart { false };
    std::atomic<bool> recompute { false };
    std::array<std::atomic<bool>, maxBeatsPerBar> accents {};

    // shared counters and events
    std::atomic<int> beatIndex { 0 };
    std::atomic<int> lastBeat { 0 };
    std::atomic<bool> clickEvent { false };
    std::atomic<bool> accentEvent { false };
    std::atomic<bool> bpmChanged { false };
    std::atomic<float> currentGainDb { 0.0f };
    std::atomic<int> clickCount { 0 };
    std::atomic<juce::int64> lastClickSample { 0 };

    std::atomic<bool> trainerEnabled { false };
    std::atomic<int> trainerJump { 10 };
    std::atomic<int> trainerInterval { 1 };
    std::atomic<int> barCounter { 0 };
    std::atomic<int> clickCounter { 0 };

    // tap tempo (reset by the message thread while the audio thread uses it)
    std::array<std::atomic<int>, tapSlotCount> tapSlots {};
    std::atomic<int> validIntervalCount { 1 };
    std::atomic<int> samplesSinceLastTap { 0 };
    std::atomic<int> tapCount { 0 };
    std::atomic<bool> tapMode { false };
    std::atomic<bool> tapEvent { false };
    std::atomic<bool> tapCounting { false };

    // audio-thread state
    int appliedBpm = 60;
    int appliedNoteValue = 0;
    int appliedBeatsPerBar = 4;
    int appliedSoundSet = 0;
    float previousGainDb = 0.0f;
    int beatLength = 0;
    float beatFraction = 0.0f;
    float fractionAccumulator = 0.0f;
    int samplesSinceClick = 0;      // from the latest click to the start of the next block
    int nextClickDistance = 0;      // samples from the latest click to the next one
    std::array<int, 3> subdivisionCounters {};
    Voice voices[2];                // [0] click, [1] accent
    juce::int64 renderedSamples = 0;    // since start()

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeEngine)
};
