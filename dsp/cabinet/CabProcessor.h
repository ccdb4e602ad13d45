#pragma once

#include "dsp/cabinet/CabIRManager.h"
#include "dsp/cabinet/LatestValueMailbox.h"
#include "dsp/cabinet/PartitionedConvolution.h"
#include "dsp/stages/base/ParameterConnectedProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

/** The convolution of the cabinet stage: the mixed IR convolves every channel
    of the block without latency (PartitionedConvolution), then a fixed
    output gain that depends on the sample rate applies.

    A new IR arrives built: the IR-building thread transforms it into an
    Engine and publishes it with the mix; the audio thread swaps it in and
    cross-fades from the engine it replaces over 50 ms (a new IR that
    arrives during a cross-fade waits for its end).  A replaced engine goes
    back through the mailbox and is freed on the building thread.  Used on
    the audio thread, and by prepareWithSpec while the audio thread is not
    running. */
class CabConvolution
{
public:
    /** Audio thread: takes a newly built IR if one is waiting, convolves and
        applies the output gain.  Allocates nothing and takes no lock. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** The gain in dB applied after the convolution at this rate:
        5 - 20 log10 (sqrt (rate / 96000)) in single precision, 8.378 dB at
        44.1 kHz, 8.010 dB at 48 kHz, 5 dB at 96 kHz. */
    static float outputGainDbFor (double sampleRate) noexcept;

    float getOutputGainDb() const noexcept { return outputGainDb; }
    bool isStereo() const noexcept { return irIsStereo; }
    /** The length of the IR convolving now (audio thread, or while it is stopped). */
    int getCurrentIRSize() const noexcept { return current != nullptr ? current->irSize : 0; }

private:
    friend class CabProcessor;

    /** An IR ready to convolve two channels at one rate and block size. */
    struct Engine
    {
        Engine (const juce::AudioBuffer<float>& source, double sourceRate, double rate, int maxBlockSize);

        bool fits (double rate, int maxBlockSize) const noexcept { return rate == sampleRate && maxBlockSize <= maxBlock; }
        /** Convolves the first two channels of the block; further channels get the first one's result. */
        void process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept;

        juce::AudioBuffer<float> source; // the IR as mixed, at sourceRate
        double sourceRate, sampleRate;
        int maxBlock, irSize;
        std::unique_ptr<PartitionedConvolution> convolution;
    };

    /** The IR the stage has mixed most recently, the rate it was made for,
        its engine (when the stage was prepared before the mix was built), and
        the last of the stage's requests it answers (CabProcessor::requestedIRs). */
    struct MixedIR
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
        std::unique_ptr<Engine> engine;
        juce::uint32 answers = 0;
        juce::uint32 serial = 0; // counts the mixes the stage publishes, from 1
    };

    /** The building thread: an engine for the mix, for the sample rate and block size of the last prepare. */
    std::unique_ptr<Engine> makeEngineFor (const juce::AudioBuffer<float>& samples, double rate) const;
    /** prepareWithSpec, after the mix for the new ProcessSpec is built: installs it (or rebuilds the current IR for it). */
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void install (MixedIR& mix) noexcept;
    /** Takes a waiting IR without a crossfade, and ends a crossfade under way on the new IR. */
    void jumpToLatest() noexcept;
    void convolve (juce::dsp::AudioBlock<float>& block) noexcept;

    LatestValueMailbox<MixedIR> mailbox; // the IR-building thread publishes, the audio thread takes
    std::unique_ptr<Engine> current, previous;
    juce::LinearSmoothedValue<float> fade;
    bool fading = false;
    juce::AudioBuffer<float> fadeGains, previousOutput;
    std::atomic<double> engineRate { 0.0 };
    std::atomic<int> engineMaxBlock { 0 };
    bool applyOutputGain = false;
    float outputGainDb = 1.0f;
    bool irIsStereo = false;
    double specSampleRate = 44100.0;
    std::atomic<bool> engineHasBothCabinets { false };
    juce::uint32 answered = 0;  // MixedIR::answers of the IR convolving now (audio thread)
    juce::uint32 installed = 0; // MixedIR::serial of the IR convolving now (audio thread)
};

/** The cabinet stage: two cabinets (0 left, 1 right), each picked up by one
    microphone, whose impulse responses are mixed into one mono IR that
    convolves every channel of the block.

    Each cabinet's IR is the stock IR interpolated from its microphone's grids
    by X position, distance and angle, the player's own IR when the
    microphone is "External IR" and its External-IR switch is on, or 8192
    samples of silence when the switch is off.  The IR is negated when the
    polarity switch is on, energy-normalised and weighted by "Speaker-Mix"
    and the two power switches.

    Threads:
    - the audio thread runs process (checkParameters, then the convolution):
      it compares the parameters with the values it saw last, counts a
      request for each change and wakes the building thread (a semaphore's
      post), and takes a finished IR from a lock-free mailbox; it never
      builds, allocates or locks;
    - one IR-building thread owned by the stage compares the parameters with
      those its IRs were built from, decodes grids, interpolates, resamples,
      applies polarity, mixes and publishes the mix to the mailbox; nothing
      else touches the IR buffers.  It wakes every 10 ms, when the audio
      thread finds a change, and when a new state has been loaded; while the
      audio thread runs with a real-time policy it runs with one too, at the
      lowest priority, so that a load's IR is never kept waiting by the
      program's other work;
    - loadExternalIR (any thread but the audio thread) hands a copy of the
      samples to that thread; prepareWithSpec has it rebuild everything at the
      new rate and waits for the result.

    With BuildThread::caller no thread is started: the owner (a test, a
    benchmark, an offline render) calls buildPendingIRs itself, from one
    thread at a time, and prepareWithSpec builds on the calling thread. */
class CabProcessor : public ParameterConnectedProcessor
{
public:
    enum class BuildThread
    {
        background,
        caller
    };

    explicit CabProcessor (juce::AudioProcessorValueTreeState& parameters,
                           BuildThread buildThread = BuildThread::background,
                           CabIRManager::GridSource gridSource = {});
    ~CabProcessor() override;

    /** The stage is prepared through prepareWithSpec. */
    void prepare (const juce::dsp::ProcessSpec&) override {}

    /** checkParameters, then the convolution. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;

    /** Resets the convolution engine's state (audio thread, or while stopped). */
    void reset() override;

    /** Rebuilds both cabinets' IRs at sampleRate (the caller stores the
        device rate there first), loads their mix into a convolution prepared
        for the ProcessSpec and sets the output gain.  Runs while the audio thread is
        stopped; blocks until the IRs are built (the first call after
        construction also decodes the grids). */
    void prepareWithSpec (const juce::dsp::ProcessSpec& spec);

    /** Audio thread: compares the cabinet parameters with the values seen
        last (the microphones too); a change is a request for a new IR, and
        wakes the building thread. */
    void checkParameters() noexcept;

    /** Any thread but the audio thread: the parameters have just taken the
        values of a new state (a preset, an A/B switch).  The building thread
        starts on the IRs they need at once, before any block runs. */
    void stateChanged() noexcept;

    /** Audio thread: the number of the stage's latest request for a new IR
        (each checkParameters that finds a change makes one).  With
        hasIRsFor it tells when the IR of a state has reached the
        convolution: a state load waits for it under silence. */
    juce::uint32 requestedIRs() const noexcept { return requests.load(); }

    /** Audio thread: true once the convolution has the IR that answers the
        request (and every one before it). */
    bool hasIRsFor (juce::uint32 request) const noexcept;

    /** Audio thread, while the output is silent: the newest built IR takes
        over at once instead of crossfading over 50 ms. */
    void takeNewIRAtOnce() noexcept { convolution.jumpToLatest(); }

    /** Audio thread: a load was heard before its IR had arrived, after
        waitedMs; the building thread says so in the log. */
    void reportLateIRs (int waitedMs) noexcept { lateIRsWaitedMs.store (waitedMs); }

    /** Makes a copy of the first channel of samples (recorded at
        fileSampleRate) the cabinet's own IR.  Refuses, with a log line and
        false, a cabinet other than 0 or 1, an empty buffer, samples that are
        not finite and a rate outside minUserIRRate .. maxUserIRRate; at most
        maxUserIRSamples are taken.  Not on the audio thread. */
    bool loadExternalIR (int cabinet, const juce::AudioBuffer<float>& samples, double fileSampleRate);

    /** True once a mix holding both cabinets' IRs has reached the convolution;
        stays true. */
    bool isReady() const noexcept { return convolution.engineHasBothCabinets.load(); }

    /** BuildThread::caller: does every pending rebuild now (grid loads,
        position changes, user IRs, remixes) and publishes the new mix. */
    void buildPendingIRs();

    /** BuildThread::background: waits (up to timeoutMs) until the building
        thread has finished every request made before the call.  For tests,
        benchmarks and offline renders; never on the audio thread. */
    bool waitForPendingBuilds (int timeoutMs);

    /** The processing rate; the audio processor writes it before prepareWithSpec. */
    std::atomic<double> sampleRate { 44100.0 };

    CabConvolution convolution;

    static constexpr double minUserIRRate = 8000.0;
    static constexpr double maxUserIRRate = 768000.0;
    static constexpr int maxUserIRSamples = 8192;
    static constexpr int silentIRLength = 8192;

    //==============================================================================
    // The rules of the stage, for tests.

    /** Energy-normalises left and right separately (each to an energy of
        1/64, unless it is silent), weights them by 1 - w and w and adds them.
        The mix is as long as the longer of the IRs that have weight (so a
        short left IR never cuts the right cabinet's tail). */
    static juce::AudioBuffer<float> mixImpulseResponses (const juce::AudioBuffer<float>& left,
                                                         const juce::AudioBuffer<float>& right,
                                                         bool normalise, float w);

    /** Bilinear interpolation between the four grid corners of each axis,
        then between the axes by angleWeight (0 on axis, 1 off axis).  Corners
        are [row][column], [row][column + 1], [row + 1][column],
        [row + 1][column + 1]; a missing corner is nullptr.  The result is as
        long as the shortest corner (empty when one is missing). */
    static void interpolateIRGrid (juce::AudioBuffer<float>& result,
                                   const std::array<const juce::AudioBuffer<float>*, 4>& onAxis,
                                   const std::array<const juce::AudioBuffer<float>*, 4>& offAxis,
                                   float fx, float fd, float angleWeight);

    /** Grid cell and fractions of a position: x and distance 0 .. 1 (clamped
        to 0 .. 0.999999), angle in degrees (0 .. 45). */
    struct GridPoint
    {
        int column, row;
        float fx, fd, angleWeight;
    };
    static GridPoint gridPointFor (float xPosition, float distance, float angleDegrees) noexcept;

    /** The right cabinet's weight in the mix: "Speaker-Mix" / 100 when both
        cabinets are on or both off, 0 with only the left on, 1 with only the right on. */
    static float mixWeightFor (bool leftOn, bool rightOn, float mixPercent) noexcept;

    /** Copies of what the building thread holds; call only while it is idle
        (BuildThread::caller, or after waitForPendingBuilds). */
    juce::AudioBuffer<float> getStockIR (int cabinet) const;
    juce::AudioBuffer<float> getFinalIR (int cabinet) const;
    juce::AudioBuffer<float> getLatestMix() const;
    const CabIRManager& getIRManager() const noexcept { return irManager; }

private:
    class Builder;

    struct Params
    {
        std::atomic<float>* microphone = nullptr;
        std::atomic<float>* enable = nullptr;
        std::atomic<float>* xPosition = nullptr;
        std::atomic<float>* distance = nullptr;
        std::atomic<float>* angle = nullptr;
        std::atomic<float>* polarity = nullptr;
        std::atomic<float>* externalIR = nullptr;
    };

    struct PendingUserIR
    {
        juce::AudioBuffer<float> samples;
        double rate = 0.0;
        bool waiting = false;
    };

    /** The parameters a cabinet's IR and the mix are built from. */
    struct Settings
    {
        struct Cabinet
        {
            float microphone = -1.0f, x = -1.0f, distance = -1.0f, angle = -1.0f, polarity = -1.0f, externalIR = -1.0f;
            bool enabled = false;
        };
        std::array<Cabinet, 2> cabinets;
        float mix = -1.0f;

        float mixWeight() const noexcept { return mixWeightFor (cabinets[0].enabled, cabinets[1].enabled, mix); }
    };
    Settings readSettings() const noexcept;

    // --- the building thread's work (only ever on one thread at a time) ---
    void runBuildPass();
    bool reloadCab (int cabinet, const Settings::Cabinet& settings);
    void reloadFinalBuffer (int cabinet, const Settings::Cabinet& settings);
    void applyPolarityToFinalBuffer (int cabinet, const juce::AudioBuffer<float>& source, bool sourceIsSilence, bool negate);
    void resampleUserIR (int cabinet);
    void publishMix (juce::uint32 answers, float weight);
    void followTheAudioThreadsPolicy();

    // --- the audio thread's view ---
    void syncCachedParameters() noexcept;
    float externalChoiceIndex() const noexcept;
    void noteTheAudioThreadsPolicy() noexcept;

    std::array<Params, 2> params;
    std::atomic<float>* mixParameter = nullptr;
    float microphoneChoiceCount = 11.0f;

    // Audio thread (and prepareWithSpec while it is stopped).
    struct Cached
    {
        float x = 0.5f, distance = 0.5f, angle = 0.5f;
        bool polarity = false;
        float microphone = 0.0f;
        bool externalIR = false;
    };
    std::array<Cached, 2> cached;
    float cachedMix = 0.0f;
    std::array<bool, 2> cachedEnable { true, false };
    bool audioThreadPolicyNoted = false;

    // From the audio thread to the building thread.
    std::atomic<juce::uint32> requests { 0 }; // raised once the parameters of each request have changed
    std::atomic<int> lateIRsWaitedMs { -1 };
    std::atomic<bool> audioThreadIsRealtime { false };
    // From the building thread: the mix of serial S also answers every
    // request up to R (S in the high 32 bits, R in the low), when a pass found
    // nothing to rebuild for them.
    std::atomic<juce::uint64> confirmed { 0 };
    static_assert (std::atomic<juce::uint64>::is_always_lock_free);

    // Requests from other threads, under requestLock (never taken by the audio thread).
    std::mutex requestLock;
    std::array<PendingUserIR, 2> pendingUserIRs;
    bool prepareRequested = false;
    double requestedRate = 0.0;
    juce::WaitableEvent prepared;

    // The building thread's own state.
    CabIRManager irManager;
    std::atomic<bool> gridsWanted { false };
    bool gridsLoaded = false;
    double buildRate = 44100.0;
    Settings builtFor;                               // what the IRs and the latest mix were built from
    std::array<bool, 2> reloadForced { false, false }; // new grids, a new rate
    std::array<bool, 2> finalForced { false, false };  // a new user IR, a new rate
    std::array<PendingUserIR, 2> userIRSources; // as loaded, at their own rate
    std::array<juce::AudioBuffer<float>, 2> externalIRBuffers, stockIRBuffers, finalIRBuffers;
    std::array<bool, 2> cabLoaded { false, false };
    bool mixChanged = false;
    bool runsRealtime = false;
    juce::AudioBuffer<float> latestMix;
    juce::uint32 published = 0;     // the last request the latest mix answers
    juce::uint32 latestSerial = 0;  // of the latest mix published

    std::atomic<juce::uint32> completedPasses { 0 };
    std::unique_ptr<Builder> builder;

    JUCE_DECLARE_NON_COPYABLE (CabProcessor)
};
