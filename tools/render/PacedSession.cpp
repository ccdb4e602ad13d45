/*
 * Plays a processor at the pace of a sound card while timed actions run on the calling thread, and
 * measures how long a change keeps the level down. playPaced feeds the input from a thread of its
 * own; the two threads share atomics while it plays, and the block times are read after the join.
 * heardAgainMs compares such an output with a reference in short windows, and renderAlone makes a
 * reference by rendering one preset over a stretch of the input without pacing.
 */
#include "tools/render/PacedSession.h"

#include "tools/render/Loudness.h"
#include "tools/render/Performance.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace kxrender
{
namespace
{
    using Clock = std::chrono::steady_clock;

    // As a JACK server runs its clients' process threads; below any priority
    // a system gives its own real-time threads.
    constexpr int audioThreadPriority = 20;

    // Gives false when the system refuses SCHED_FIFO, for example for lack of permission;
    // playPaced then goes on at the thread's existing priority and reports it in
    // realtimeAudioThread.
    bool makeThisThreadRealtime()
    {
        sched_param parameter {};
        parameter.sched_priority = audioThreadPriority;
        return pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameter) == 0;
    }

    /** Busy loops on `count` threads while it lives. */
    class Spinners
    {
    public:
        explicit Spinners (int count)
        {
            for (int i = 0; i < count; ++i)
                threads.emplace_back ([this]
                                      {
                                          // volatile keeps the compiler from dropping the
                                          // counting, so the loop takes real processor time.
                                          volatile unsigned counter = 0;
                                          while (spinning.load (std::memory_order_relaxed))
                                              counter = counter + 1;
                                      });
        }
        ~Spinners()
        {
            // Must come before the joins, which would otherwise wait forever.
            spinning = false;
            for (auto& t : threads)
                t.join();
        }

    private:
        std::atomic<bool> spinning { true };
        std::vector<std::thread> threads;
    };

    // On the message thread the wait also delivers queued JUCE messages, so work posted there
    // proceeds during a session; elsewhere it only sleeps.
    void dispatchMessagesFor (int milliseconds)
    {
        if (auto* messages = juce::MessageManager::getInstanceWithoutCreating(); messages != nullptr && messages->isThisTheMessageThread())
            messages->runDispatchLoopUntil (milliseconds);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
    }
} // namespace

std::unique_ptr<MorvaneAudioProcessor> makeStandaloneProcessor (bool* channelsSetUp)
{
    // JUCE's base constructor picks up this type, so it is set before the processor is made and
    // put back afterwards, or later processors would count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<MorvaneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    const bool setUp = setUpChannels (*processor, false);
    if (channelsSetUp != nullptr)
        *channelsSetUp = setUp;
    return processor;
}

// One period at 200 Hz lasts 5 ms, the window length of heardAgainMs, so the plain tone measures
// the same level wherever a window starts.
juce::AudioBuffer<float> steadyTone (double seconds, double sampleRate)
{
    juce::AudioBuffer<float> buffer (1, (int) std::lround (seconds * sampleRate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.05f * (float) std::sin (juce::MathConstants<double>::twoPi * 200.0 * i / sampleRate));
    return buffer;
}

PacedRun playPaced (MorvaneAudioProcessor& processor, const juce::AudioBuffer<float>& input, const std::vector<PacedStep>& steps,
                    const PacedSettings& settings)
{
    const double rate = processor.getSampleRate();
    const int n = settings.block;
    const int length = input.getNumSamples();
    const int inputs = std::min (2, input.getNumChannels());
    // Rounded up so a partial last block is played too: 1000 samples in blocks of 256 give 4
    // blocks, the last with 232 samples of input and then silence.
    const int numBlocks = (length + n - 1) / n;

    PacedRun run;
    run.output.setSize (2, length);
    run.output.clear();
    run.timings.resize (steps.size());

    std::vector<Clock::time_point> blockStarts ((size_t) numBlocks);
    std::atomic<int> blocksStarted { 0 };
    std::atomic<bool> finished { false };
    std::atomic<bool> realtime { false };
    std::atomic<int> late { 0 };

    const Spinners spinners (settings.spinningThreads);

    std::thread audio ([&]
                       {
                           realtime = makeThisThreadRealtime();
                           juce::ScopedNoDenormals noDenormals;
                           juce::AudioBuffer<float> block (2, n);
                           juce::MidiBuffer midi;
                           const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (n / rate));
                           auto due = Clock::now();
                           for (int j = 0; j < numBlocks; ++j)
                           {
                               if (j > 0)
                               {
                                   // A block that comes late moves the later ones with it.
                                   due += period;
                                   const auto now = Clock::now();
                                   // Counts only from a whole period behind: with 256 samples at
                                   // 48 kHz, a block due at 100 ms is late from about 105.3 ms.
                                   if (now >= due + period)
                                       ++late;
                                   due = std::max (due, now);
                               }
                               std::this_thread::sleep_until (due);
                               blockStarts[(size_t) j] = Clock::now();
                               blocksStarted.store (j + 1);

                               const int pos = j * n, available = std::min (n, length - pos);
                               block.clear();
                               for (int ch = 0; ch < inputs; ++ch)
                                   block.copyFrom (ch, 0, input, ch, pos, available);
                               processor.processBlock (block, midi);
                               for (int ch = 0; ch < 2; ++ch)
                                   run.output.copyFrom (ch, pos, block, ch, 0, available);
                           }
                           finished = true;
                       });

    std::vector<Clock::time_point> began (steps.size()), ended (steps.size());
    for (size_t k = 0; k < steps.size(); ++k)
    {
        const auto at = (long long) std::llround (steps[k].seconds * rate);
        // Waits until the block holding the step's sample has started: sample 48000 with blocks of
        // 256 needs 188 started blocks, the last covering 47872 to 48127. Without the finished
        // test, a step past the end of the input would wait forever; as it is, its action runs
        // after the audio.
        while ((long long) blocksStarted.load() * n <= at && ! finished.load())
            dispatchMessagesFor (1);
        began[k] = Clock::now();
        steps[k].action();
        ended[k] = Clock::now();
    }
    while (! finished.load())
        dispatchMessagesFor (5);
    audio.join();

    const auto firstBlockAfter = [&] (Clock::time_point moment)
    {
        // The start times ascend, so a binary search finds the first block begun at or after the
        // moment. An action that begins between the starts of blocks 187 and 188 gives 188 * 256 =
        // 48128; -1 means no block followed.
        const auto found = std::lower_bound (blockStarts.begin(), blockStarts.end(), moment);
        return found == blockStarts.end() ? -1 : (int) (found - blockStarts.begin()) * n;
    };
    for (size_t k = 0; k < steps.size(); ++k)
    {
        auto& timing = run.timings[k];
        timing.changeSample = firstBlockAfter (began[k]);
        timing.loadEndSample = firstBlockAfter (ended[k]);
        timing.actionMs = std::chrono::duration<double, std::milli> (ended[k] - began[k]).count();
    }
    run.realtimeAudioThread = realtime.load();
    run.lateBlocks = late.load();
    return run;
}

// aloneStart is the position in change of the first sample of alone. Returns -1 when there is too
// little to judge, and infinity when the level is not back by the end of the span.
double heardAgainMs (const juce::AudioBuffer<float>& change, const juce::AudioBuffer<float>& alone, int aloneStart, int from,
                     double sampleRate, double spanSeconds)
{
    const int window = (int) std::lround (0.005 * sampleRate), hop = (int) std::lround (0.001 * sampleRate);
    const int end = std::min ({ from + (int) std::lround (spanSeconds * sampleRate), change.getNumSamples(),
                                aloneStart + alone.getNumSamples() });
    if (from < aloneStart || end - from < window)
        return -1.0;

    struct Window
    {
        int start;
        double changeDb, aloneDb;
    };
    std::vector<Window> windows;
    double loudest = -300.0;
    for (int w = from; w + window <= end; w += hop)
    {
        windows.push_back ({ w, levelDb (change, w, window), levelDb (alone, w - aloneStart, window) });
        loudest = std::max (loudest, windows.back().aloneDb);
    }

    // Windows over 30 dB below the reference's loudest are left out, so its pauses do not decide
    // the result.
    const auto judged = [&] (const Window& w) { return w.aloneDb >= loudest - 30.0; };
    const auto firstJudged = std::find_if (windows.begin(), windows.end(), judged);
    if (firstJudged == windows.end() || firstJudged->start - from > (int) std::lround (0.1 * sampleRate))
        return -1.0;

    // The last judged window that is not back; the change is heard from the next one.
    int heardFrom = from;
    // A later drop overrides an earlier recovery, because the last window more than 3 dB under the
    // reference counts.
    for (const auto& w : windows)
        if (judged (w) && w.changeDb < w.aloneDb - 3.0)
            heardFrom = w.start + hop;
    if (heardFrom + window > end)
        return std::numeric_limits<double>::infinity();
    // Measured to the end of the first good window, so the least result is 5 ms. At 48 kHz, a last
    // bad window 4800 samples after from gives (4848 + 240) / 48 = 106 ms.
    return 1000.0 * (heardFrom + window - from) / sampleRate;
}

juce::AudioBuffer<float> renderAlone (MorvaneAudioProcessor& processor, const std::string& preset, const std::string& quality, int block,
                                      const juce::AudioBuffer<float>& input, int from, int to, int preRoll)
{
    // The pre-roll is cut to whole blocks, 1000 samples becoming 768 with blocks of 256, and stops
    // at the start of the input.
    const int first = std::max (0, from - preRoll / block * block);
    const auto partOf = [&] (int start, int end)
    {
        juce::AudioBuffer<float> part (input.getNumChannels(), end - start);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            part.copyFrom (ch, 0, input, ch, start, end - start);
        return part;
    };

    loadPresetByName (processor, preset);
    prepareForRender (processor, quality, processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0, block);
    RenderSettings settings;
    settings.block = block;
    settings.keepLatency = true;
    // This output is dropped; the pass only brings the processor into a running state before the
    // stretch that is returned.
    renderPerformance (processor, partOf (first, from), settings, nullptr);
    // A change starts the delay and the reverb without tails.
    processor.getDelay().getModel().reset();
    processor.getReverb().clearTails();
    return renderPerformance (processor, partOf (from, to), settings, nullptr);
}

} // namespace kxrender
