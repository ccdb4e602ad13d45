#include "dsp/cabinet/CabProcessor.h"

#include "dsp/cabinet/IRResampling.h"

#include <cmath>

namespace
{
const char* const cabinetParameterIDs[2][7] {
    { "Speaker-Left-Microphone", "Speaker-Left-Enable", "Speaker-Left-Mic-X-Position", "Speaker-Left-Mic-Distance",
      "Speaker-Left-Mic-Angle", "Speaker-Left-Polarity", "Speaker-Left-External-IR" },
    { "Speaker-Right-Microphone", "Speaker-Right-Enable", "Speaker-Right-Mic-X-Position", "Speaker-Right-Mic-Distance",
      "Speaker-Right-Mic-Angle", "Speaker-Right-Polarity", "Speaker-Right-External-IR" },
};

float load (const std::atomic<float>* parameter) noexcept
{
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
        largest = juce::jmax (largest, energy);
    }

    if (ir.getNumSamples() == 0 || ! (largest >= 1.0e-8))
        return 1.0f;
    return (float) (0.125 / std::sqrt (largest));
}
} // namespace

//==============================================================================
void CabConvolution::loadIntoEngine (MixedIR& mix) noexcept
{
    // The samples move into the engine's command (no allocation here); the
    // engine builds on its own background thread and cross-fades to the new IR.
    convolution.loadImpulseResponse (std::move (mix.samples), mix.sampleRate,
                                     irIsStereo ? juce::dsp::Convolution::Stereo::yes : juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    engineHasBothCabinets.store (true);
}

void CabConvolution::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    // The engine exists once prepareWithSpec has run; before that the block passes unchanged.
    if (! applyOutputGain)
        return;

    if (auto* mix = mailbox.take())
        loadIntoEngine (*mix);

    convolution.process (context);

    auto& block = context.getOutputBlock();
    if (applyOutputGain && block.getNumChannels() > 0)
        block.multiplyBy (ParameterConnectedProcessor::trimToGain (outputGainDb));
}

float CabConvolution::outputGainDbFor (double sampleRate) noexcept
{
    const auto x = std::sqrt ((float) sampleRate / 96000.0f);
    const auto d = x > 0.0f ? juce::jmax (20.0f * std::log10 (x), -100.0f) : -100.0f;
    return 5.0f - d;
}

//==============================================================================
class CabProcessor::Builder : public juce::Thread
{
public:
    explicit Builder (CabProcessor& ownerToUse) : juce::Thread ("Cabinet IR builder"), owner (ownerToUse) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            owner.runBuildPass();
            wait (10);
        }
    }

private:
    CabProcessor& owner;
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

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (cabinetParameterIDs[0][0])))
        microphoneChoiceCount = (float) choice->choices.size();

    irManager.updateStockIR = [this] (int cabinet) {
        if (cabinet == 0)
            juce::Logger::writeToLog ("CabProcessor: Setting stock IR needs update");
        reloadRequested[cabinet == 0 ? 0 : 1].store (true);
    };

    if (buildThread == BuildThread::background)
    {
        builder = std::make_unique<Builder> (*this);
        builder->startThread();
    }
}

CabProcessor::~CabProcessor()
{
    if (builder != nullptr)
    {
        builder->signalThreadShouldExit();
        builder->notify();
        builder->stopThread (-1);
    }
}

float CabProcessor::externalChoiceIndex() const noexcept { return microphoneChoiceCount - 1.0f; }

//==============================================================================
void CabProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    checkParameters();
    convolution.process (context);
}

void CabProcessor::reset()
{
    convolution.convolution.reset();
}

float CabProcessor::mixWeightFor (bool leftOn, bool rightOn, float mixPercent) noexcept
{
    if (leftOn != rightOn)
        return leftOn ? 0.0f : 1.0f;
    const auto w = mixPercent * 0.01f;
    return std::isfinite (w) ? juce::jlimit (0.0f, 1.0f, w) : 0.5f;
}

void CabProcessor::checkParameters() noexcept
{
    // Positions (and, below, polarity) need the cabinet's IR rebuilt.
    for (int c = 0; c < 2; ++c)
    {
        const auto& p = params[(size_t) c];
        auto& seen = cached[(size_t) c];
        const auto x = load (p.xPosition), d = load (p.distance), a = load (p.angle);
        if (x != seen.x || d != seen.distance || a != seen.angle)
        {
            seen.x = x;
            seen.distance = d;
            seen.angle = a;
            reloadRequested[(size_t) c].store (true);
        }
    }

    // Power switches and the mix only change the weights of the mix.
    const bool leftOn = load (params[0].enable) > 0.5f;
    const bool rightOn = load (params[1].enable) > 0.5f;
    if (leftOn != cachedEnable[0] || rightOn != cachedEnable[1])
    {
        cachedEnable = { leftOn, rightOn };
        mixWeight.store (mixWeightFor (leftOn, rightOn, cachedMix));
        remixRequested.store (true);
    }

    if (const auto mix = load (mixParameter); mix != cachedMix)
    {
        cachedMix = mix;
        mixWeight.store (mixWeightFor (cachedEnable[0], cachedEnable[1], cachedMix));
        remixRequested.store (true);
    }

    for (int c = 0; c < 2; ++c)
    {
        const auto polarity = load (params[(size_t) c].polarity);
        if (polarity != (cached[(size_t) c].polarity ? 1.0f : 0.0f))
        {
            cached[(size_t) c].polarity = polarity != 0.0f;
            reloadRequested[(size_t) c].store (true);
        }
    }

    // The External-IR switch picks the cabinet's source.
    for (int c = 0; c < 2; ++c)
    {
        const auto on = load (params[(size_t) c].externalIR);
        if (on != (externalIROn[(size_t) c].load() ? 1.0f : 0.0f))
        {
            externalIROn[(size_t) c].store (on != 0.0f);
            finalRebuildRequested[(size_t) c].store (true);
        }
    }
}

void CabProcessor::syncCachedParameters() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const auto& p = params[(size_t) c];
        cached[(size_t) c] = { load (p.xPosition), load (p.distance), load (p.angle), load (p.polarity) != 0.0f };
        externalIROn[(size_t) c].store (load (p.externalIR) != 0.0f);
    }
    cachedEnable = { load (params[0].enable) > 0.5f, load (params[1].enable) > 0.5f };
    cachedMix = load (mixParameter);
    mixWeight.store (mixWeightFor (cachedEnable[0], cachedEnable[1], cachedMix));
}

//==============================================================================
void CabProcessor::prepareWithSpec (const juce::dsp::ProcessSpec& spec)
{
    juce::Logger::writeToLog ("CabProcessor: Prepare with spec");

    syncCachedParameters();
    gridsWanted.store (true);

    {
        const std::lock_guard<std::mutex> lock (requestLock);
        prepareRequested = true;
        requestedRate = sampleRate.load();
    }

    if (builder != nullptr)
    {
        prepared.reset();
        builder->notify();
        // The request is taken by the next pass; a pass already running finishes first.
        while (! prepared.wait (100))
            builder->notify();
    }
    else
    {
        runBuildPass();
    }

    auto& engine = convolution;
    engine.irIsStereo = spec.numChannels >= 2;
    engine.specSampleRate = spec.sampleRate;
    engine.convolution.reset();

    // The mix built for this rate is loaded before the engine is prepared, so
    // the engine holds it when prepare returns (prepare runs queued loads first).
    if (auto* mix = engine.mailbox.take())
        engine.loadIntoEngine (*mix);

    engine.convolution.prepare (spec);
    engine.outputGainDb = CabConvolution::outputGainDbFor (spec.sampleRate);
    engine.applyOutputGain = true;
}

bool CabProcessor::loadExternalIR (int cabinet, const juce::AudioBuffer<float>& samples, double fileSampleRate)
{
    if (! juce::isPositiveAndBelow (cabinet, 2) || samples.getNumSamples() < 1 || samples.getNumChannels() < 1)
        return false;

    if (cabinet == 0)
        juce::Logger::writeToLog ("CabProcessor: Loading external IR");

    if (! (std::isfinite (fileSampleRate) && fileSampleRate >= minUserIRRate && fileSampleRate <= maxUserIRRate))
    {
        juce::Logger::writeToLog ("CabProcessor: external IR refused, its sample rate is unusable: " + juce::String (fileSampleRate));
        return false;
    }

    const auto length = juce::jmin (samples.getNumSamples(), maxUserIRSamples);
    juce::AudioBuffer<float> copy (1, length);
    if (samples.hasBeenCleared())
        copy.clear();
    else
        copy.copyFrom (0, 0, samples, 0, 0, length);

    const auto* x = copy.getReadPointer (0);
    for (int n = 0; n < length; ++n)
    {
        if (! std::isfinite (x[n]))
        {
            juce::Logger::writeToLog ("CabProcessor: external IR refused, it holds samples that are not numbers");
            return false;
        }
    }

    {
        const std::lock_guard<std::mutex> lock (requestLock);
        auto& pending = pendingUserIRs[(size_t) cabinet];
        pending.samples = std::move (copy);
        pending.rate = fileSampleRate;
        pending.waiting = true;
    }

    if (builder != nullptr)
        builder->notify();
    return true;
}

//==============================================================================
// The building thread.

void CabProcessor::runBuildPass()
{
    std::array<PendingUserIR, 2> newUserIRs;
    bool prepareNow = false;
    double rate = 0.0;
    {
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
    if (gridsLoaded)
        irManager.checkForUpdate();

    if (prepareNow)
    {
        buildRate = rate > 0.0 && std::isfinite (rate) ? rate : 44100.0;
        for (int c = 0; c < 2; ++c)
        {
            reloadRequested[(size_t) c].store (true);
            finalRebuildRequested[(size_t) c].store (true); // also for a cabinet without grids
        }
        mixChanged = true;
    }

    for (int c = 0; c < 2; ++c)
    {
        if (newUserIRs[(size_t) c].waiting || (prepareNow && userIRSources[(size_t) c].samples.getNumSamples() > 0))
        {
            if (newUserIRs[(size_t) c].waiting)
                userIRSources[(size_t) c] = std::move (newUserIRs[(size_t) c]);
            resampleUserIR (c);
            finalRebuildRequested[(size_t) c].store (true);
        }
    }

    for (int c = 0; c < 2; ++c)
    {
        if (reloadRequested[(size_t) c].exchange (false))
        {
            // Without grids the request stays, and the next pass tries again.
            if (! reloadCab (c))
                reloadRequested[(size_t) c].store (true);
        }
    }

    for (int c = 0; c < 2; ++c)
        if (finalRebuildRequested[(size_t) c].exchange (false))
            reloadFinalBuffer (c);

    if (remixRequested.exchange (false))
        mixChanged = true;

    if (mixChanged && cabLoaded[0] && cabLoaded[1])
    {
        publishMix();
        mixChanged = false;
    }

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
        builder->notify();
        juce::Thread::sleep (1);
    }
    return true;
}

CabProcessor::GridPoint CabProcessor::gridPointFor (float xPosition, float distance, float angleDegrees) noexcept
{
    const auto clampPosition = [] (float v) { return std::isfinite (v) ? juce::jlimit (0.0f, 0.999999f, v) : 0.0f; };
    const auto x = (float) (CabIRManager::gridColumns - 1) * clampPosition (xPosition);
    const auto d = (float) (CabIRManager::gridRows - 1) * clampPosition (distance);
    const auto xi = (int) x, di = (int) d;
    const auto angleWeight = std::isfinite (angleDegrees) ? juce::jlimit (0.0f, 1.0f, angleDegrees / 45.0f) : 0.0f;
    return { xi, di, x - (float) xi, d - (float) di, angleWeight };
}

bool CabProcessor::reloadCab (int cabinet)
{
    if (! irManager.isGridReady (cabinet))
        return false;

    if (cabinet == 0)
        juce::Logger::writeToLog ("CabProcessor: Reloading cab");

    const auto& p = params[(size_t) cabinet];
    const auto point = gridPointFor (load (p.xPosition), load (p.distance), load (p.angle));

    const auto corners = [&] (bool onAxis) {
        const auto& grid = irManager.getGrid (cabinet, onAxis);
        return std::array<const juce::AudioBuffer<float>*, 4> {
            CabIRManager::at (grid, point.row, point.column), CabIRManager::at (grid, point.row, point.column + 1),
            CabIRManager::at (grid, point.row + 1, point.column), CabIRManager::at (grid, point.row + 1, point.column + 1)
        };
    };

    juce::AudioBuffer<float> result;
    interpolateIRGrid (result, corners (true), corners (false), point.fx, point.fd, point.angleWeight);

    auto& stock = stockIRBuffers[(size_t) cabinet];
    const auto ratio = CabIRManager::gridSampleRate / buildRate;
    if (ratio != 1.0)
        resampleBuffer (result, stock, ratio);
    else
        stock = std::move (result);

    reloadFinalBuffer (cabinet);
    return true;
}

void CabProcessor::interpolateIRGrid (juce::AudioBuffer<float>& result,
                                      const std::array<const juce::AudioBuffer<float>*, 4>& onAxis,
                                      const std::array<const juce::AudioBuffer<float>*, 4>& offAxis,
                                      float fx, float fd, float angleWeight)
{
    const float weights[4] { (1.0f - fx) * (1.0f - fd), fx * (1.0f - fd), (1.0f - fx) * fd, fx * fd };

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

void CabProcessor::reloadFinalBuffer (int cabinet)
{
    const auto& p = params[(size_t) cabinet];
    const bool switchOn = load (p.externalIR) != 0.0f;
    const bool externalChosen = load (p.microphone) == externalChoiceIndex();

    if (cabinet == 0)
        juce::Logger::writeToLog (juce::String ("CabProcessor: Reload final buffer. External: ") + (switchOn ? "true" : "false")
                                  + " External index: " + (externalChosen ? "true" : "false"));

    if (externalChosen && switchOn)
    {
        applyPolarityToFinalBuffer (cabinet, externalIRBuffers[(size_t) cabinet], false);
    }
    else if (externalChosen)
    {
        juce::AudioBuffer<float> silence (1, silentIRLength);
        silence.clear();
        applyPolarityToFinalBuffer (cabinet, silence, true);
    }
    else
    {
        applyPolarityToFinalBuffer (cabinet, stockIRBuffers[(size_t) cabinet], false);
    }
}

void CabProcessor::applyPolarityToFinalBuffer (int cabinet, const juce::AudioBuffer<float>& source, bool sourceIsSilence)
{
    // An IR without samples changes nothing: the cabinet keeps its last one.
    if (source.getNumSamples() == 0 || source.getNumChannels() == 0)
        return;

    auto& final = finalIRBuffers[(size_t) cabinet];
    final.setSize (1, source.getNumSamples(), false, false, true);
    final.clear();

    if (! sourceIsSilence && ! source.hasBeenCleared())
    {
        const bool negate = load (params[(size_t) cabinet].polarity) > 0.5f;
        final.copyFrom (0, 0, source, 0, 0, source.getNumSamples());
        if (negate)
            final.applyGain (-1.0f);
    }

    cabLoaded[(size_t) cabinet] = true;
    mixChanged = true;
    juce::Logger::writeToLog ("CabProcessor: Loading final buffer into convolution for cab nr: " + juce::String (cabinet));
}

void CabProcessor::resampleUserIR (int cabinet)
{
    const auto& source = userIRSources[(size_t) cabinet];
    auto& target = externalIRBuffers[(size_t) cabinet];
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
    auto length = juce::jmax (leftWeight != 0.0f ? usable (left) : 0, w != 0.0f ? usable (right) : 0);
    if (length == 0)
        length = juce::jmax (usable (left), usable (right));

    juce::AudioBuffer<float> mix (1, length);
    mix.clear();

    const auto add = [&] (const juce::AudioBuffer<float>& ir, float weight) {
        const auto n = juce::jmin (usable (ir), length);
        if (n > 0 && ! ir.hasBeenCleared())
            mix.addFrom (0, 0, ir, 0, 0, n, weight * (normalise ? normalisationFactor (ir) : 1.0f));
    };
    add (left, leftWeight);
    add (right, w);
    return mix;
}

void CabProcessor::publishMix()
{
    latestMix = mixImpulseResponses (finalIRBuffers[0], finalIRBuffers[1], true, mixWeight.load());

    auto& slot = convolution.mailbox.back();
    slot.samples = latestMix;
    slot.sampleRate = buildRate;
    convolution.mailbox.publish();
    juce::Logger::writeToLog ("Convolution: setNewMixedImpulseResponseBuffer at " + juce::String (juce::Time::getMillisecondCounter()));
}

juce::AudioBuffer<float> CabProcessor::getStockIR (int cabinet) const { return stockIRBuffers[(size_t) cabinet]; }
juce::AudioBuffer<float> CabProcessor::getFinalIR (int cabinet) const { return finalIRBuffers[(size_t) cabinet]; }
juce::AudioBuffer<float> CabProcessor::getLatestMix() const { return latestMix; }
