/*
 * Convolves audio with a mono mix of two cabinets' impulse responses and remakes that mix when
 * parameters, loaded files or the spec change. The audio thread only compares parameter values and
 * raises a request count; runBuildPass notes the count, rebuilds the stock, final and mixed
 * responses in that order, and puts the result with its engine into a mailbox. CabConvolution
 * takes it from there and crossfades from the old engine. Each mix carries a serial and the
 * request it answers, so hasIRsFor can tell whether a change has reached the audio.
 * prepareWithSpec has to run first, as it fixes the rate everything is built for.
 */
#include "dsp/cabinet/CabProcessor.h"

#include "dsp/cabinet/IRResampling.h"
#include "modules/KX_core/log/KXNotices.h"

#include <cerrno>
#include <cmath>

#if JUCE_LINUX
 #include <pthread.h>
 #include <sched.h>
 #include <semaphore.h>
 #include <time.h>
#endif

namespace
{
// The order within a row must match the fields array in the CabProcessor constructor, which pairs
// the two by index. Entry 0 of the first row also supplies the number of microphone choices.
const char* const cabinetParameterIDs[2][7] {
    { "Speaker-Left-Microphone", "Speaker-Left-Enable", "Speaker-Left-Mic-X-Position", "Speaker-Left-Mic-Distance",
      "Speaker-Left-Mic-Angle", "Speaker-Left-Polarity", "Speaker-Left-External-IR" },
    { "Speaker-Right-Microphone", "Speaker-Right-Enable", "Speaker-Right-Mic-X-Position", "Speaker-Right-Mic-Distance",
      "Speaker-Right-Mic-Angle", "Speaker-Right-Polarity", "Speaker-Right-External-IR" },
};

float load (const std::atomic<float>* parameter) noexcept
{
    // Relaxed order is enough because each parameter is read for its own value alone; no other
    // data is published through it.
    return parameter != nullptr ? parameter->load (std::memory_order_relaxed) : 0.0f;
}

/** Energy normalisation of the mix: each IR to an energy of 1/64 (-18.06 dB). */
float normalisationFactor (const juce::AudioBuffer<float>& ir) noexcept
{
    double largest = 0.0;
    for (int ch = 0; ch < ir.getNumChannels(); ++ch)
    {
        double energy = 0.0;
        const auto* x = ir.getReadPointer (ch);
        for (int n = 0; n < ir.getNumSamples(); ++n)
            energy += (double) x[n] * (double) x[n];
        // The channel with the most energy sets one factor for the whole IR, so the balance
        // between channels is kept.
        largest = juce::jmax (largest, energy);
    }

    // The negated comparison also holds for a NaN, and near-silence is left as it is instead of
    // being raised by a huge factor.
    if (ir.getNumSamples() == 0 || ! (largest >= 1.0e-8))
        return 1.0f;
    // The factor applies to amplitude, hence the root. An energy of 4 gives 0.125 / 2 = 0.0625,
    // and 4 * 0.0625 * 0.0625 is 1/64.
    return (float) (0.125 / std::sqrt (largest));
}
} // namespace

//==============================================================================
CabConvolution::Engine::Engine (const juce::AudioBuffer<float>& sourceToUse, double sourceRateToUse, double rate, int maxBlockSize)
    : source (sourceToUse), sourceRate (sourceRateToUse), sampleRate (rate), maxBlock (juce::jmax (1, maxBlockSize))
{
    // An IR without samples is a unit impulse; one recorded at another rate
    // is converted to this one and scaled by the ratio of the rates.
    juce::AudioBuffer<float> ir (1, juce::jmax (1, source.getNumSamples()));
    // A new AudioBuffer holds undefined samples, and the impulse case below writes only the first
    // one.
    ir.clear();
    if (source.getNumSamples() == 0 || source.getNumChannels() == 0)
        ir.setSample (0, 0, 1.0f);
    else
        ir.copyFrom (0, 0, source, 0, 0, source.getNumSamples());

    if (sourceRate != sampleRate && sourceRate > 0.0 && sampleRate > 0.0)
    {
        // From 48000 to 96000 the ratio is 0.5: 1000 samples become 2000, and the gain of 0.5
        // makes up for there being twice as many to sum, so the level of the convolution stays
        // about the same.
        const auto factorReading = sourceRate / sampleRate;
        const auto finalSize = juce::roundToInt (juce::jmax (1.0, ir.getNumSamples() / factorReading));
        // The source refers to ir without copying it, so ir may be replaced only after
        // getNextAudioBlock has read it.
        juce::MemoryAudioSource memorySource (ir, false);
        juce::ResamplingAudioSource resamplingSource (&memorySource, false, 1);
        resamplingSource.setResamplingRatio (factorReading);
        resamplingSource.prepareToPlay (finalSize, sourceRate);
        juce::AudioBuffer<float> resampled (1, finalSize);
        resamplingSource.getNextAudioBlock ({ &resampled, 0, finalSize });
        resampled.applyGain ((float) factorReading);
        ir = std::move (resampled);
    }

    irSize = ir.getNumSamples();
    convolution = std::make_unique<PartitionedConvolution> (ir.getReadPointer (0), irSize, maxBlock, 2);
}

void CabConvolution::Engine::process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept
{
    // The engine keeps the state of two channels, so at most two are convolved.
    const auto numChannels = juce::jmin ((size_t) 2, input.getNumChannels(), output.getNumChannels());
    const auto numSamples = (int) juce::jmin (input.getNumSamples(), output.getNumSamples());
    for (size_t ch = 0; ch < numChannels; ++ch)
        convolution->process ((int) ch, input.getChannelPointer (ch), output.getChannelPointer (ch), numSamples);
    // The remaining outputs, such as the second one of a mono input, receive the convolved first
    // channel.
    for (auto ch = numChannels; ch < output.getNumChannels(); ++ch)
        output.getSingleChannelBlock (ch).copyFrom (output.getSingleChannelBlock (0));
}

std::unique_ptr<CabConvolution::Engine> CabConvolution::makeEngineFor (const juce::AudioBuffer<float>& samples, double rate) const
{
    // A positive block size also means the rate is set, since prepareWithSpec stores the rate
    // before it.
    const auto maxBlock = engineMaxBlock.load();
    if (maxBlock <= 0)
        return nullptr; // not prepared yet: prepare builds it
    return std::make_unique<Engine> (samples, rate, engineRate.load(), maxBlock);
}

// The engine is chosen in order of freshness: a mix waiting in the mailbox, then the engine in
// use, then a unit impulse that lets the signal through until a mix exists.
void CabConvolution::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto maxBlock = (int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize);
    std::unique_ptr<Engine> next;
    if (auto* mix = mailbox.take())
    {
        next = std::move (mix->engine);
        // The mix may come without an engine or with one for another spec. Building it here from
        // the samples is allowed because prepare may allocate.
        if (next == nullptr || ! next->fits (spec.sampleRate, maxBlock))
            next = std::make_unique<Engine> (mix->samples, mix->sampleRate, spec.sampleRate, maxBlock);
        engineHasBothCabinets.store (true);
        answered = mix->answers;
        installed = mix->serial;
    }
    else if (current != nullptr)
    {
        // The rebuild starts from the engine's source at its own rate, not from its converted IR,
        // so repeated changes of rate do not add up conversion errors.
        next = current->fits (spec.sampleRate, maxBlock) ? std::move (current)
                                                          : std::make_unique<Engine> (current->source, current->sourceRate, spec.sampleRate, maxBlock);
    }
    else
    {
        next = std::make_unique<Engine> (juce::AudioBuffer<float>(), spec.sampleRate, spec.sampleRate, maxBlock);
    }

    // There is nothing to fade from after a prepare: the old outgoing engine goes, and the one in
    // use starts without past audio.
    previous.reset();
    current = std::move (next);
    current->convolution->reset();

    // The crossfade lasts 50 ms, which is 2400 samples at 48 kHz.
    fade.reset (spec.sampleRate, 0.05);
    fade.setCurrentAndTargetValue (1.0f);
    fading = false;
    // The size of this buffer also serves as the prepared block size: install checks engines
    // against it and process cuts its input by it.
    fadeGains.setSize (1, maxBlock);
    previousOutput.setSize ((int) juce::jmax ((juce::uint32) 2, spec.numChannels), maxBlock);

    outputGainDb = outputGainDbFor (spec.sampleRate);
    // This also opens process, which passes audio unchanged until it is true, so it is set after
    // everything process uses.
    applyOutputGain = true;
}

void CabConvolution::reset() noexcept
{
    // A fade under way ends at once on the newer engine; the outgoing one is held until the next
    // install moves it out.
    fade.setCurrentAndTargetValue (1.0f);
    fading = false;
    if (current != nullptr)
        current->convolution->reset();
}

void CabConvolution::install (MixedIR& mix) noexcept
{
    if (mix.engine == nullptr || ! mix.engine->fits (specSampleRate, fadeGains.getNumSamples()))
        return; // built for an earlier spec: the mix built for this one follows

    // The engine cross-faded out last time returns with the mailbox's slot,
    // to be freed by the building thread.
    auto next = std::move (mix.engine);
    // The three engines move round in one step: the waiting one comes into use, the one in use
    // starts to fade out, and the one that faded out before goes to the slot. Nothing is freed on
    // the audio thread.
    mix.engine = std::move (previous);
    previous = std::move (current);
    current = std::move (next);
    engineHasBothCabinets.store (true);
    answered = mix.answers;
    installed = mix.serial;

    // The ramp is the gain of the outgoing engine, so it starts at 1 and heads for 0.
    fade.setCurrentAndTargetValue (1.0f);
    fade.setTargetValue (0.0f);
    fading = true;
}

void CabConvolution::jumpToLatest() noexcept
{
    // install starts a crossfade, which the lines below end at once: at 0 the outgoing engine is
    // silent. With no new mix waiting, they still end a fade already running.
    if (auto* mix = mailbox.take())
        install (*mix);
    fade.setCurrentAndTargetValue (0.0f);
    fading = false;
}

void CabConvolution::convolve (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (current == nullptr)
        return;

    if (! fading)
    {
        current->process (block, block);
        return;
    }

    // The outgoing engine's output falls from 1 to 0 while the new one's rises.
    const auto numSamples = (int) block.getNumSamples();
    auto* gains = fadeGains.getWritePointer (0);
    // The gains are computed once per block and shared by all channels, because every getNextValue
    // moves the ramp on by a sample.
    for (int i = 0; i < numSamples; ++i)
        gains[i] = fade.getNextValue();

    auto outgoing = juce::dsp::AudioBlock<float> (previousOutput).getSubsetChannelBlock (0, block.getNumChannels()).getSubBlock (0, (size_t) numSamples);
    // The outgoing engine has to read the block first, since the new one overwrites it in place
    // below. Without an outgoing engine the unprocessed input is what fades out.
    if (previous != nullptr)
        previous->process (block, outgoing);
    else
        outgoing.copyFrom (block);

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (outgoing.getChannelPointer (ch), gains, numSamples);
    // Turns each gain g into 1 - g, so 0.75 becomes 0.25 and the two weights add up to 1 at every
    // sample.
    juce::FloatVectorOperations::multiply (gains, -1.0f, numSamples);
    juce::FloatVectorOperations::add (gains, 1.0f, numSamples);

    current->process (block, block);
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        juce::FloatVectorOperations::multiply (block.getChannelPointer (ch), gains, numSamples);
        juce::FloatVectorOperations::add (block.getChannelPointer (ch), outgoing.getChannelPointer (ch), numSamples);
    }

    // Clearing the flag lets process take the next mix from the mailbox.
    if (! fade.isSmoothing())
        fading = false;
}

void CabConvolution::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    // The engine exists once prepareWithSpec has run; before that the block passes unchanged.
    if (! applyOutputGain)
        return;

    // A mix that arrives during a fade stays in the mailbox until the fade is over, because only
    // one outgoing engine can be held.
    if (! fading)
        if (auto* mix = mailbox.take())
            install (*mix);

    auto& block = context.getOutputBlock();
    // A block may be longer than the prepared maximum while the scratch buffers are not, so it is
    // worked through in pieces. prepare makes the size at least 1, so the loop advances.
    const auto chunk = (size_t) fadeGains.getNumSamples();
    for (size_t start = 0; start < block.getNumSamples(); start += chunk)
    {
        auto part = block.getSubBlock (start, juce::jmin (chunk, block.getNumSamples() - start));
        convolve (part);
    }

    if (applyOutputGain && block.getNumChannels() > 0)
        block.multiplyBy (ParameterConnectedProcessor::trimToGain (outputGainDb));
}

float CabConvolution::outputGainDbFor (double sampleRate) noexcept
{
    // The root halves the decibels, so the correction is 3 dB for each doubling of the rate. At
    // 96000 d is 0 and the gain is 5 dB; at 48000 d is about -3 and the gain about 8 dB.
    const auto x = std::sqrt ((float) sampleRate / 96000.0f);
    const auto d = x > 0.0f ? juce::jmax (20.0f * std::log10 (x), -100.0f) : -100.0f;
    return 5.0f - d;
}

//==============================================================================
// The building thread.  It sleeps up to 10 ms between passes; wake() ends the
// sleep from any thread.  On Linux that is a semaphore, whose post takes no
// lock, so the audio thread may wake it too; elsewhere the audio thread
// leaves it to the next 10 ms.
class CabProcessor::Builder : public juce::Thread
{
public:
    explicit Builder (CabProcessor& ownerToUse) : juce::Thread ("Cabinet IR builder"), owner (ownerToUse)
    {
       #if JUCE_LINUX
        sem_init (&semaphore, 0, 0);
       #endif
    }

    ~Builder() override
    {
        // Waits without a time limit, since the semaphore may only be destroyed once the thread no
        // longer sleeps on it.
        stopThread (-1);
       #if JUCE_LINUX
        sem_destroy (&semaphore);
       #endif
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            owner.runBuildPass();
            sleep (10);
        }
    }

    /** Any thread but the audio thread. */
    void wake() noexcept
    {
       #if JUCE_LINUX
        sem_post (&semaphore);
       #else
        notify();
       #endif
    }

    /** The audio thread: no lock, no allocation. */
    void wakeFromTheAudioThread() noexcept
    {
       #if JUCE_LINUX
        sem_post (&semaphore);
       #endif
    }

    void stop()
    {
        // The exit flag is set before the wake, so the thread finds it as soon as its sleep ends
        // and starts no further pass.
        signalThreadShouldExit();
        wake();
        stopThread (-1);
    }

private:
    void sleep (int milliseconds)
    {
       #if JUCE_LINUX
        // The deadline is an absolute time with its nanoseconds carried over: 995000000 plus 10 ms
        // gives 1005000000, which becomes one more second and 5000000 nanoseconds.
        timespec until {};
        clock_gettime (CLOCK_MONOTONIC, &until);
        until.tv_nsec += milliseconds * 1000000L;
        until.tv_sec += until.tv_nsec / 1000000000L;
        until.tv_nsec %= 1000000000L;
        // A signal that interrupts the wait only restarts it, and the absolute deadline keeps it
        // from growing longer. A timeout sets another error and ends the loop.
        while (sem_clockwait (&semaphore, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR)
        {
        }
        // Wakes that piled up meanwhile are served by the one pass that follows.
        while (sem_trywait (&semaphore) == 0)
        {
        }
       #else
        wait (milliseconds);
       #endif
    }

    CabProcessor& owner;
   #if JUCE_LINUX
    sem_t semaphore {};
   #endif
};

//==============================================================================
CabProcessor::CabProcessor (juce::AudioProcessorValueTreeState& parameters, BuildThread buildThread,
                            CabIRManager::GridSource gridSource)
    : ParameterConnectedProcessor (parameters),
      irManager (parameters, std::move (gridSource))
{
    for (int c = 0; c < 2; ++c)
    {
        auto& p = params[(size_t) c];
        std::atomic<float>** fields[7] { &p.microphone, &p.enable, &p.xPosition, &p.distance, &p.angle, &p.polarity, &p.externalIR };
        for (int i = 0; i < 7; ++i)
        {
            *fields[i] = parameters.getRawParameterValue (cabinetParameterIDs[c][i]);
            jassert (*fields[i] != nullptr);
        }
    }
    mixParameter = parameters.getRawParameterValue ("Speaker-Mix");
    jassert (mixParameter != nullptr);

    // The count is taken from the left cabinet's parameter and used for both cabinets, so their
    // choice lists must have the same length.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (cabinetParameterIDs[0][0])))
        microphoneChoiceCount = (float) choice->choices.size();

    // Called on the building thread when a cabinet's grids are new.
    irManager.updateStockIR = [this] (int cabinet) {
        if (cabinet == 0)
            juce::Logger::writeToLog ("CabProcessor: Setting stock IR needs update");
        // Only a flag is set, because the grid is not marked ready until the callback returns. The
        // cabinet loop later in the same pass does the rebuild.
        reloadForced[cabinet == 0 ? 0 : 1] = true;
    };

    if (buildThread == BuildThread::background)
    {
        // The thread starts last in the constructor, since its first pass may run at once and uses
        // the parameters and the callback set above.
        builder = std::make_unique<Builder> (*this);
        builder->startThread();
    }
}

CabProcessor::~CabProcessor()
{
    // The thread has to end before the members go, because a running pass uses them.
    if (builder != nullptr)
        builder->stop();
}

// External is the last choice, so with 11 choices its index is 10.
float CabProcessor::externalChoiceIndex() const noexcept { return microphoneChoiceCount - 1.0f; }

//==============================================================================
void CabProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    checkParameters();
    convolution.process (context);
}

void CabProcessor::reset()
{
    convolution.reset();
}

float CabProcessor::mixWeightFor (bool leftOn, bool rightOn, float mixPercent) noexcept
{
    // A cabinet that is on alone gets the whole weight whatever the mix says. With both on, or
    // both off, the mix decides.
    if (leftOn != rightOn)
        return leftOn ? 0.0f : 1.0f;
    const auto w = mixPercent * 0.01f;
    // The result is the weight of the right cabinet: 25 percent gives 0.25 right and 0.75 left. A
    // mix that is not finite counts as even.
    return std::isfinite (w) ? juce::jlimit (0.0f, 1.0f, w) : 0.5f;
}

void CabProcessor::checkParameters() noexcept
{
    if (! audioThreadPolicyNoted)
        noteTheAudioThreadsPolicy();

    bool changed = false;
    const auto update = [&changed] (auto& seen, auto value)
    {
        // The comparison is with what the audio thread saw last, not with what was built, so each
        // change is counted once, when it is first seen.
        if (seen != value)
        {
            seen = value;
            changed = true;
        }
    };
    for (int c = 0; c < 2; ++c)
    {
        const auto& p = params[(size_t) c];
        auto& seen = cached[(size_t) c];
        update (seen.x, load (p.xPosition));
        update (seen.distance, load (p.distance));
        update (seen.angle, load (p.angle));
        update (seen.microphone, load (p.microphone));
        update (seen.polarity, load (p.polarity) != 0.0f);
        update (seen.externalIR, load (p.externalIR) != 0.0f);
        update (cachedEnable[(size_t) c], load (p.enable) > 0.5f);
    }
    update (cachedMix, load (mixParameter));

    // The building thread compares the parameters with what it built from
    // itself; the request lets the audio thread tell when that has arrived.
    if (changed)
    {
        // One request covers all values that moved in this call. Without the Linux semaphore the
        // wake does nothing, and the pass comes with the next 10 ms tick.
        requests.fetch_add (1);
        if (builder != nullptr)
            builder->wakeFromTheAudioThread();
    }
}

void CabProcessor::stateChanged() noexcept
{
    if (builder != nullptr)
        builder->wake();
}

bool CabProcessor::hasIRsFor (juce::uint32 request) const noexcept
{
    // The signed difference keeps the order right when the count wraps: with 2 answered and
    // 0xFFFFFFFF asked for, it is 3, so the request counts as answered.
    if ((juce::int32) (convolution.answered - request) >= 0)
        return true;
    const auto confirmation = confirmed.load();
    // A confirmation holds the serial of a mix in its upper half and a request in its lower one.
    // It counts only when that very mix is installed; otherwise the matching mix may still be
    // waiting in the mailbox.
    return (juce::uint32) (confirmation >> 32) == convolution.installed && (juce::int32) ((juce::uint32) confirmation - request) >= 0;
}

void CabProcessor::syncCachedParameters() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const auto& p = params[(size_t) c];
        // The values are assigned by position, and the order differs from that in
        // Settings::Cabinet: here polarity comes before the microphone.
        cached[(size_t) c] = { load (p.xPosition), load (p.distance), load (p.angle), load (p.polarity) != 0.0f, load (p.microphone),
                               load (p.externalIR) != 0.0f };
    }
    cachedEnable = { load (params[0].enable) > 0.5f, load (params[1].enable) > 0.5f };
    cachedMix = load (mixParameter);
}

CabProcessor::Settings CabProcessor::readSettings() const noexcept
{
    // The parameters are read one by one, so a set may hold old and new values while they are
    // changing. The next pass compares again and catches up.
    Settings settings;
    for (int c = 0; c < 2; ++c)
    {
        const auto& p = params[(size_t) c];
        settings.cabinets[(size_t) c] = { load (p.microphone), load (p.xPosition), load (p.distance), load (p.angle),
                                          load (p.polarity), load (p.externalIR), load (p.enable) > 0.5f };
    }
    settings.mix = load (mixParameter);
    return settings;
}

// The building thread runs with a real-time policy, at the lowest priority,
// exactly while the audio thread runs with one: below every real-time thread
// then, and never above an audio thread that has none.  The audio thread
// looks at its own policy once after each prepare (one system call).
void CabProcessor::noteTheAudioThreadsPolicy() noexcept
{
    audioThreadPolicyNoted = true;
   #if JUCE_LINUX
    const auto policy = sched_getscheduler (0);
    sched_param parameter {};
    // The priority must be above the lowest one, since the builder itself takes the lowest and has
    // to stay below the audio thread.
    const bool realtime = (policy == SCHED_FIFO || policy == SCHED_RR) && sched_getparam (0, &parameter) == 0
                          && parameter.sched_priority > sched_get_priority_min (SCHED_RR);
    if (realtime != audioThreadIsRealtime.load())
    {
        audioThreadIsRealtime.store (realtime);
        if (builder != nullptr)
            builder->wakeFromTheAudioThread();
    }
   #endif
}

void CabProcessor::followTheAudioThreadsPolicy()
{
   #if JUCE_LINUX
    const bool wanted = audioThreadIsRealtime.load();
    if (builder == nullptr || wanted == runsRealtime)
        return;
    sched_param parameter {};
    // The normal policy accepts only priority 0, while the real-time one starts at its own
    // minimum.
    parameter.sched_priority = wanted ? sched_get_priority_min (SCHED_RR) : 0;
    if (pthread_setschedparam (pthread_self(), wanted ? SCHED_RR : SCHED_OTHER, &parameter) == 0)
        juce::Logger::writeToLog (wanted ? "CabProcessor: the IR builder runs with the real-time policy, as the audio thread does"
                                         : "CabProcessor: the IR builder runs with the normal policy, as the audio thread does");
    else if (wanted)
        juce::Logger::writeToLog ("CabProcessor: the IR builder may not run with the real-time policy; it runs with the normal one");
    // Refused, it is not tried again until the audio thread changes.
    runsRealtime = wanted;
   #endif
}

//==============================================================================
void CabProcessor::prepareWithSpec (const juce::dsp::ProcessSpec& spec)
{
    juce::Logger::writeToLog ("CabProcessor: Prepare with spec");

    // The values of this moment are taken as seen, so the first block does not count them as a
    // change and ask for IRs that the pass below builds anyway.
    syncCachedParameters();
    audioThreadPolicyNoted = false;
    gridsWanted.store (true);
    // The mix built for this spec arrives with its engine.
    convolution.engineRate.store (spec.sampleRate);
    convolution.engineMaxBlock.store ((int) juce::jmax ((juce::uint32) 1, spec.maximumBlockSize));

    {
        const std::lock_guard<std::mutex> lock (requestLock);
        prepareRequested = true;
        requestedRate = sampleRate.load();
    }

    if (builder != nullptr)
    {
        prepared.reset();
        builder->wake();
        // The request is taken by the next pass; a pass already running finishes first.
        while (! prepared.wait (100))
            builder->wake();
    }
    else
    {
        // Without a builder the pass runs on the calling thread, so the mix is ready when it
        // returns.
        runBuildPass();
    }

    convolution.irIsStereo = spec.numChannels >= 2;
    convolution.specSampleRate = spec.sampleRate;
    // This comes after the pass so that it finds the new mix in the mailbox and starts with it
    // directly, without a fade.
    convolution.prepare (spec);
}

bool CabProcessor::loadExternalIR (int cabinet, const juce::AudioBuffer<float>& samples, double fileSampleRate)
{
    if (! juce::isPositiveAndBelow (cabinet, 2) || samples.getNumSamples() < 1 || samples.getNumChannels() < 1)
        return false;

    if (cabinet == 0)
        juce::Logger::writeToLog ("CabProcessor: Loading external IR");

    // Written as a negation so that a NaN rate is refused like one out of range.
    if (! (std::isfinite (fileSampleRate) && fileSampleRate >= minUserIRRate && fileSampleRate <= maxUserIRRate))
    {
        kx::notice ("CabProcessor: external IR refused, its sample rate is unusable: " + juce::String (fileSampleRate));
        return false;
    }

    // Only the first channel is used, and a longer file is cut at maxUserIRSamples.
    const auto length = juce::jmin (samples.getNumSamples(), maxUserIRSamples);
    juce::AudioBuffer<float> copy (1, length);
    if (samples.hasBeenCleared())
        copy.clear();
    else
        copy.copyFrom (0, 0, samples, 0, 0, length);

    const auto* x = copy.getReadPointer (0);
    // A single NaN or infinity would spread through the mix into the output, so one such sample
    // refuses the whole file.
    for (int n = 0; n < length; ++n)
    {
        if (! std::isfinite (x[n]))
        {
            kx::notice ("CabProcessor: external IR refused, it holds samples that are not numbers");
            return false;
        }
    }

    {
        const std::lock_guard<std::mutex> lock (requestLock);
        // A file that arrives before the last one was taken replaces it. Copying and checking are
        // done by now, so the lock covers only a move.
        auto& pending = pendingUserIRs[(size_t) cabinet];
        pending.samples = std::move (copy);
        pending.rate = fileSampleRate;
        pending.waiting = true;
    }

    if (builder != nullptr)
        builder->wake();
    return true;
}

//==============================================================================
// The building thread.

void CabProcessor::runBuildPass()
{
    followTheAudioThreadsPolicy();

    // Every request up to this one was made after its parameters had changed.
    const auto answering = requests.load();

    // The exchange puts -1 back, so each late load is reported once, and the text is built on this
    // thread.
    if (const auto waited = lateIRsWaitedMs.exchange (-1); waited >= 0)
        kx::notice ("CabProcessor: a state load was faded in with the previous impulse responses after waiting " + juce::String (waited)
                    + " ms for its own; they follow with a crossfade");

    std::array<PendingUserIR, 2> newUserIRs;
    bool prepareNow = false;
    double rate = 0.0;
    {
        // Swapping takes the work and clears the request in one step. The slow parts, such as
        // resampling, run after the lock is released and hold up no caller.
        const std::lock_guard<std::mutex> lock (requestLock);
        for (int c = 0; c < 2; ++c)
            if (pendingUserIRs[(size_t) c].waiting)
                std::swap (newUserIRs[(size_t) c], pendingUserIRs[(size_t) c]);
        std::swap (prepareNow, prepareRequested);
        rate = requestedRate;
    }

    // The grids are decoded when the stage is first prepared (or built by its
    // owner), so a stage that is constructed and never run costs nothing.
    if (! gridsLoaded && gridsWanted.load())
    {
        irManager.updateCabIRs (0);
        irManager.updateCabIRs (1);
        gridsLoaded = true;
    }
    // A microphone that changed since the last pass is loaded here, before the settings are read,
    // so that the cabinet loop works on its grids.
    if (gridsLoaded)
        irManager.checkForUpdate();

    if (prepareNow)
    {
        buildRate = rate > 0.0 && std::isfinite (rate) ? rate : 44100.0;
        // Everything built depends on the rate, so a prepare forces both cabinets and the mix even
        // when no parameter moved.
        reloadForced = { true, true };
        finalForced = { true, true }; // also for a cabinet without grids
        mixChanged = true;
    }

    for (int c = 0; c < 2; ++c)
    {
        // On a prepare, user files loaded earlier are converted again for the new rate, even while
        // a stock microphone is chosen, so that a later switch to them finds them ready.
        if (newUserIRs[(size_t) c].waiting || (prepareNow && userIRSources[(size_t) c].samples.getNumSamples() > 0))
        {
            if (newUserIRs[(size_t) c].waiting)
                userIRSources[(size_t) c] = std::move (newUserIRs[(size_t) c]);
            resampleUserIR (c);
            finalForced[(size_t) c] = true;
        }
    }

    // What the parameters are now, against what the IRs were built from
    // (read after the grids: they are as new as the microphones they hold).
    const auto now = readSettings();
    bool pending = false;
    for (int c = 0; c < 2; ++c)
    {
        const auto& is = now.cabinets[(size_t) c];
        auto& was = builtFor.cabinets[(size_t) c];
        const bool moved = is.microphone != was.microphone || is.x != was.x || is.distance != was.distance || is.angle != was.angle
                           || is.polarity != was.polarity;
        bool rebuilt = false;
        if (moved || reloadForced[(size_t) c])
        {
            // Without grids the reload stays forced, and the next pass tries again.
            rebuilt = reloadCab (c, is);
            reloadForced[(size_t) c] = ! rebuilt;
            pending = pending || ! rebuilt;
        }
        // reloadCab has already made the final buffer when it succeeds. This covers the other
        // cases: a new user file, the external switch, or a cabinet still without grids.
        if (! rebuilt && (moved || finalForced[(size_t) c] || is.externalIR != was.externalIR))
        {
            reloadFinalBuffer (c, is);
            rebuilt = true;
        }
        if (rebuilt)
        {
            finalForced[(size_t) c] = false;
            // The old enabled value is kept on purpose. It moves on only when a mix is published,
            // so a changed enable is still noticed below, and again on later passes until then.
            was = { is.microphone, is.x, is.distance, is.angle, is.polarity, is.externalIR, was.enabled };
        }
    }

    if (now.mix != builtFor.mix || now.cabinets[0].enabled != builtFor.cabinets[0].enabled
        || now.cabinets[1].enabled != builtFor.cabinets[1].enabled)
        mixChanged = true;

    // A mix answers the requests seen when nothing of them waits (a cabinet
    // without grids yet).  Requests that need nothing new (their values went
    // back before this pass saw them, or a pass built them already, as one
    // that a state load woke does before the audio thread finds the load)
    // are answered by the latest mix as it is.
    const bool answered = ! pending;
    // The first mix waits until both cabinets have a final buffer. Until then mixChanged stays
    // true, so the wish is not lost.
    if (cabLoaded[0] && cabLoaded[1] && mixChanged)
    {
        // When a cabinet still waits for grids, the mix goes out under the older request number,
        // so that the audio thread keeps waiting for the complete one.
        publishMix (answered ? answering : published, now.mixWeight());
        builtFor.mix = now.mix;
        for (int c = 0; c < 2; ++c)
            builtFor.cabinets[(size_t) c].enabled = now.cabinets[(size_t) c].enabled;
        mixChanged = false;
    }
    else if (answered && published != answering && latestSerial != 0)
    {
        // Serial and request travel in one 64-bit value so that a reader never sees one without
        // the other. Mix 3 answering request 7 is stored as 3 in the upper half and 7 in the
        // lower.
        confirmed.store (((juce::uint64) latestSerial << 32) | answering);
        published = answering;
    }
    else if (builder != nullptr && gridsLoaded && answered)
    {
        // With nothing else to do, the grids of one more microphone are
        // indexed ahead, so that choosing it later costs only its IRs.
        irManager.indexAnotherMicrophone();
    }

    // Signalled after the mix is published, since the waiting prepare looks into the mailbox next.
    if (prepareNow)
        prepared.signal();

    completedPasses.fetch_add (1);
}

void CabProcessor::buildPendingIRs()
{
    jassert (builder == nullptr);
    gridsWanted.store (true);
    if (builder == nullptr)
        runBuildPass();
}

bool CabProcessor::waitForPendingBuilds (int timeoutMs)
{
    if (builder == nullptr)
    {
        buildPendingIRs();
        return true;
    }

    // Two passes that end after this call: the second one started after it.
    const auto target = completedPasses.load() + 2;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    while (completedPasses.load() < target)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        // Waking on every round saves the passes their 10 ms sleep.
        builder->wake();
        juce::Thread::sleep (1);
    }
    return true;
}

CabProcessor::GridPoint CabProcessor::gridPointFor (float xPosition, float distance, float angleDegrees) noexcept
{
    // The upper limit keeps the position below 8, so the index is at most 7 and the neighbour at
    // index + 1 is still on the grid.
    const auto clampPosition = [] (float v) { return std::isfinite (v) ? juce::jlimit (0.0f, 0.999999f, v) : 0.0f; };
    const auto x = (float) (CabIRManager::gridColumns - 1) * clampPosition (xPosition);
    const auto d = (float) (CabIRManager::gridRows - 1) * clampPosition (distance);
    // A position of 0.3 gives 2.4, which is column 2 with 0.4 of the way to column 3. An angle of
    // 22.5 degrees gives an off-axis weight of 0.5.
    const auto xi = (int) x, di = (int) d;
    const auto angleWeight = std::isfinite (angleDegrees) ? juce::jlimit (0.0f, 1.0f, angleDegrees / 45.0f) : 0.0f;
    return { xi, di, x - (float) xi, d - (float) di, angleWeight };
}

bool CabProcessor::reloadCab (int cabinet, const Settings::Cabinet& settings)
{
    // Returning false keeps the reload forced in runBuildPass, so the cabinet is tried again on
    // the next pass.
    if (! irManager.isGridReady (cabinet))
        return false;

    if (cabinet == 0)
        juce::Logger::writeToLog ("CabProcessor: Reloading cab");

    const auto point = gridPointFor (settings.x, settings.distance, settings.angle);

    const auto corners = [&] (bool onAxis) {
        // Each call may decode an IR on first use. Places below the last row kept give a null
        // pointer, which interpolateIRGrid reads as an IR without samples.
        const auto ir = [&] (int row, int column) { return irManager.getIR (cabinet, onAxis, row, column); };
        return std::array<const juce::AudioBuffer<float>*, 4> { ir (point.row, point.column), ir (point.row, point.column + 1),
                                                                 ir (point.row + 1, point.column), ir (point.row + 1, point.column + 1) };
    };

    juce::AudioBuffer<float> result;
    interpolateIRGrid (result, corners (true), corners (false), point.fx, point.fd, point.angleWeight);

    auto& stock = stockIRBuffers[(size_t) cabinet];
    // The ratio is source rate over target rate, so 48000 to 96000 is 0.5. The stock IR is stored
    // at the build rate.
    const auto ratio = CabIRManager::gridSampleRate / buildRate;
    if (ratio != 1.0)
        resampleBuffer (result, stock, ratio);
    else
        stock = std::move (result);

    reloadFinalBuffer (cabinet, settings);
    return true;
}

void CabProcessor::interpolateIRGrid (juce::AudioBuffer<float>& result,
                                      const std::array<const juce::AudioBuffer<float>*, 4>& onAxis,
                                      const std::array<const juce::AudioBuffer<float>*, 4>& offAxis,
                                      float fx, float fd, float angleWeight)
{
    // The order matches the corners: this row and the next column, then the same for the next row.
    // With fx 0.25 and fd 0.5 the weights are 0.375, 0.125, 0.375 and 0.125, which add up to 1.
    const float weights[4] { (1.0f - fx) * (1.0f - fd), fx * (1.0f - fd), (1.0f - fx) * fd, fx * fd };

    // The shortest of the eight IRs sets the length, so no corner is read past its end. One
    // missing corner makes it 0, and the return below then keeps a null pointer from being used.
    int n = std::numeric_limits<int>::max();
    for (const auto* corners : { &onAxis, &offAxis })
        for (const auto* corner : *corners)
            n = juce::jmin (n, corner != nullptr && corner->getNumChannels() > 0 ? corner->getNumSamples() : 0);

    result.setSize (1, n);
    result.clear();
    if (n == 0)
        return;

    const auto addAxis = [&] (const std::array<const juce::AudioBuffer<float>*, 4>& corners, float axisWeight) {
        for (int i = 0; i < 4; ++i)
            if (! corners[(size_t) i]->hasBeenCleared())
                result.addFrom (0, 0, *corners[(size_t) i], 0, 0, n, weights[i] * axisWeight);
    };
    addAxis (onAxis, 1.0f - angleWeight);
    addAxis (offAxis, angleWeight);
}

void CabProcessor::reloadFinalBuffer (int cabinet, const Settings::Cabinet& settings)
{
    const bool switchOn = settings.externalIR != 0.0f;
    const bool externalChosen = settings.microphone == externalChoiceIndex();
    const bool negate = settings.polarity > 0.5f;

    if (cabinet == 0)
        juce::Logger::writeToLog (juce::String ("CabProcessor: Reload final buffer. External: ") + (switchOn ? "true" : "false")
                                  + " External index: " + (externalChosen ? "true" : "false"));

    // An external choice without a loaded file passes an empty buffer on, which leaves the
    // cabinet's last IR in place.
    if (externalChosen && switchOn)
    {
        applyPolarityToFinalBuffer (cabinet, externalIRBuffers[(size_t) cabinet], false, negate);
    }
    else if (externalChosen)
    {
        // With the external choice but its switch off, the cabinet gets a real IR of zeros. An
        // empty one would be ignored, and the cabinet would go on sounding as before.
        juce::AudioBuffer<float> silence (1, silentIRLength);
        silence.clear();
        applyPolarityToFinalBuffer (cabinet, silence, true, negate);
    }
    else
    {
        applyPolarityToFinalBuffer (cabinet, stockIRBuffers[(size_t) cabinet], false, negate);
    }
}

void CabProcessor::applyPolarityToFinalBuffer (int cabinet, const juce::AudioBuffer<float>& source, bool sourceIsSilence, bool negate)
{
    // An IR without samples changes nothing: the cabinet keeps its last one.
    if (source.getNumSamples() == 0 || source.getNumChannels() == 0)
        return;

    auto& final = finalIRBuffers[(size_t) cabinet];
    final.setSize (1, source.getNumSamples(), false, false, true);
    final.clear();

    if (! sourceIsSilence && ! source.hasBeenCleared())
    {
        final.copyFrom (0, 0, source, 0, 0, source.getNumSamples());
        // Polarity is part of the final buffer, so changing it means rebuilding this buffer and
        // the mix, but the stock and user buffers keep their sign.
        if (negate)
            final.applyGain (-1.0f);
    }

    // Never cleared again in this file's passes: once a cabinet has an IR, a later failure keeps
    // the old one and mixing goes on.
    cabLoaded[(size_t) cabinet] = true;
    mixChanged = true;
    juce::Logger::writeToLog ("CabProcessor: Loading final buffer into convolution for cab nr: " + juce::String (cabinet));
}

void CabProcessor::resampleUserIR (int cabinet)
{
    const auto& source = userIRSources[(size_t) cabinet];
    auto& target = externalIRBuffers[(size_t) cabinet];
    // The conversion starts from the file's own samples each time, so changing the rate back and
    // forth loses nothing.
    const auto ratio = source.rate / buildRate;
    if (ratio != 1.0)
        resampleBuffer (source.samples, target, ratio);
    else
        target = source.samples;
}

juce::AudioBuffer<float> CabProcessor::mixImpulseResponses (const juce::AudioBuffer<float>& left,
                                                            const juce::AudioBuffer<float>& right,
                                                            bool normalise, float w)
{
    const auto leftWeight = 1.0f - w;
    const auto usable = [] (const juce::AudioBuffer<float>& ir) { return ir.getNumChannels() > 0 ? ir.getNumSamples() : 0; };
    // Only a cabinet with weight counts towards the length, so a long IR that is fully turned down
    // does not make the convolution longer. At a weight of 0 the mix is as long as the left IR.
    auto length = juce::jmax (leftWeight != 0.0f ? usable (left) : 0, w != 0.0f ? usable (right) : 0);
    // When the weighted side has no samples, the other one lends its length, which gives silence
    // of that length instead of an empty mix that the engine would treat as a unit impulse.
    if (length == 0)
        length = juce::jmax (usable (left), usable (right));

    juce::AudioBuffer<float> mix (1, length);
    mix.clear();

    const auto add = [&] (const juce::AudioBuffer<float>& ir, float weight) {
        const auto n = juce::jmin (usable (ir), length);
        // Each IR is normalised before weighting, so the mix control balances cabinets of equal
        // energy, whatever level their files have.
        if (n > 0 && ! ir.hasBeenCleared())
            mix.addFrom (0, 0, ir, 0, 0, n, weight * (normalise ? normalisationFactor (ir) : 1.0f));
    };
    add (left, leftWeight);
    add (right, w);
    return mix;
}

void CabProcessor::publishMix (juce::uint32 answers, float weight)
{
    latestMix = mixImpulseResponses (finalIRBuffers[0], finalIRBuffers[1], true, weight);
    if (++latestSerial == 0) // 0 stands for no mix
        latestSerial = 1;

    auto& slot = convolution.mailbox.back();
    slot.samples = latestMix;
    slot.sampleRate = buildRate;
    // Assigning here frees the engine the slot held, on this thread. Before the first prepare the
    // new one is null, and prepare then builds it from the samples.
    slot.engine = convolution.makeEngineFor (latestMix, buildRate);
    slot.answers = answers;
    slot.serial = latestSerial;
    // All fields must be written before this, because afterwards the audio thread may take the
    // slot.
    convolution.mailbox.publish();
    published = answers;
    juce::Logger::writeToLog ("Convolution: setNewMixedImpulseResponseBuffer at " + juce::String (juce::Time::getMillisecondCounter()));
}

// These return copies without taking a lock, so the caller has to make sure that no pass is
// rebuilding the buffer meanwhile.
juce::AudioBuffer<float> CabProcessor::getStockIR (int cabinet) const { return stockIRBuffers[(size_t) cabinet]; }
juce::AudioBuffer<float> CabProcessor::getFinalIR (int cabinet) const { return finalIRBuffers[(size_t) cabinet]; }
juce::AudioBuffer<float> CabProcessor::getLatestMix() const { return latestMix; }
