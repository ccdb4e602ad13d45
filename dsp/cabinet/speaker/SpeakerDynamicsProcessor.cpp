/*
 * Turns one amount setting into an input gain, an input trim and a mix level, and sends them to
 * two loudspeaker models that each process one channel in place. Call prepare before process: it
 * readies the models, then pushes every value. After that, each block first picks up parameter
 * changes, then either leaves the audio alone or runs the models. The values last sent are kept in
 * applied, which spares the models repeated setter calls.
 */
#include "dsp/cabinet/speaker/SpeakerDynamicsProcessor.h"

#include "modules/KX_core/log/KXNotices.h"

#include <cfloat>
#include <cmath>

namespace kx::speaker
{
namespace
{
    const juce::String amountID { "ZOLT-Amount" };
    const juce::String leftEnableID { "Speaker-Left-Enable" };
    const juce::String rightEnableID { "Speaker-Right-Enable" };

    // Amount to drive: -24 dB at 0 up to +6.75 dB at the top of the range.
    const juce::NormalisableRange<float> inputGainRange { -24.0f, 6.75f, 0.1f, 0.671f, false };
    // Amount to mix: linear up to the knee, then along this range.
    constexpr float mixKneeAmount = 40.0f;
    // Equal to the start of mixRange, so both parts of the curve meet at the knee; changing one
    // alone would make the mix jump there.
    constexpr float mixAtKnee = 0.25f;
    const juce::NormalisableRange<float> mixRange { 0.25f, 0.61f, 0.01f, 1.1f, false };

    bool approximatelyEqual (float a, float b) noexcept
    {
        // The tolerance grows with the larger value, about 0.000012 around 100, with FLT_MIN as
        // its floor near zero.
        return std::abs (a - b) <= std::max (FLT_MIN, std::max (std::abs (a), std::abs (b)) * FLT_EPSILON);
    }

    bool switchIsOn (const ConnectedParameter& p) noexcept { return p.cachedValue >= 0.5f; }
} // namespace

SpeakerDynamicsProcessor::SpeakerDynamicsProcessor (juce::AudioProcessorValueTreeState& state, SpeakerModelFiles files)
    : ParameterConnectedProcessor (state)
{
    for (auto& model : models)
        model = std::make_unique<SpeakerDynamicsModel> (files);
    connectParameters();
}

SpeakerDynamicsProcessor::~SpeakerDynamicsProcessor() = default;

void SpeakerDynamicsProcessor::connectParameters()
{
    connect (amount, amountID);
    connect (leftEnable, leftEnableID);
    connect (rightEnable, rightEnableID);
}

float SpeakerDynamicsProcessor::amountRangeEnd() const noexcept
{
    if (amount.rangedParameter != nullptr)
        return amount.rangedParameter->getNormalisableRange().end;
    // Must not be zero, since modelInputsFor divides by it.
    return 150.0f;
}

SpeakerModelInputs SpeakerDynamicsProcessor::modelInputsFor (float a, float amountEnd) noexcept
{
    SpeakerModelInputs inputs;
    // The skew bends the curve: with an end of 150, an amount of 75 gives 0.5, which the exponent
    // 1 / 0.671 turns into about 0.356, so the gain is about -13.1 dB instead of a linear -8.6.
    inputs.inputGainDb = inputGainRange.convertFrom0to1 (a / amountEnd);
    // Falls from 0 dB to -1 dB at 100, where both branches agree, then climbs to -0.45 dB at an
    // end of 150. The floor of 1 keeps the divisor positive for shorter ranges.
    inputs.inputTrimDb = a > 100.0f ? 0.55f * (a - 100.0f) / std::max (amountEnd - 100.0f, 1.0f) - 1.0f
                                    : -a / 100.0f;
    inputs.mixAmount = a < mixKneeAmount ? mixAtKnee * a / mixKneeAmount
                                         : mixRange.convertFrom0to1 ((a - mixKneeAmount) / std::max (amountEnd - mixKneeAmount, 1.0f));
    return inputs;
}

// Without force, a value equal to the one in applied is skipped, so the first push needs force:
// applied then holds defaults the models were never sent.
void SpeakerDynamicsProcessor::applyInputs (const SpeakerModelInputs& inputs, bool force) noexcept
{
    if (force || applied.inputGainDb != inputs.inputGainDb)
    {
        applied.inputGainDb = inputs.inputGainDb;
        for (auto& model : models)
            model->setInputGainDb (inputs.inputGainDb);
    }
    if (force || applied.inputTrimDb != inputs.inputTrimDb)
    {
        applied.inputTrimDb = inputs.inputTrimDb;
        for (auto& model : models)
            model->setInputTrimDb (inputs.inputTrimDb);
    }
    if (force || applied.mixAmount != inputs.mixAmount)
    {
        applied.mixAmount = inputs.mixAmount;
        for (auto& model : models)
            model->setAmount (inputs.mixAmount);
    }
}

void SpeakerDynamicsProcessor::applyNetworkChoice() noexcept
{
    // Keeps the very value acted on, so that a later write to highQuality still shows up as a
    // difference in the next block.
    appliedHighQuality = highQuality.load (std::memory_order_relaxed);
    for (auto& model : models)
        model->setUseTwelveUnitModel (! appliedHighQuality);
}

void SpeakerDynamicsProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    juce::StringArray errors;
    for (auto& model : models)
    {
        const auto result = model->prepare ((int) spec.maximumBlockSize, spec.sampleRate);
        if (result.failed())
            errors.addIfNotAlreadyThere (result.getErrorMessage());
    }
    // Empty when both models succeed, which also lifts a bypass left by an earlier failed prepare.
    modelError = errors.joinIntoString ("; ");
    if (modelError.isNotEmpty())
        kx::notice ("SpeakerDynamicsProcessor: cannot load the speaker models (" + modelError
                    + "); the stage is bypassed");

    amountGlide.prepare (spec.sampleRate);
    pieceLength = ControlGlide::pieceSamples (spec.sampleRate);
    pushAllParameters();
}

void SpeakerDynamicsProcessor::pushAllParameters()
{
    const auto a = amount.cachedValue;
    amountGlide.jumpTo (a);
    applyInputs (modelInputsFor (a, amountRangeEnd()), true);
    applyNetworkChoice();

    // A state loaded with both cabinets off leaves the models idle from the start.
    refreshIfChanged (leftEnable);
    refreshIfChanged (rightEnable);
    bypassed = ! switchIsOn (leftEnable) && ! switchIsOn (rightEnable);
}

void SpeakerDynamicsProcessor::updateChangedParameters()
{
    // A new amount starts a glide (process hands it on piece by piece); before
    // the first prepare it is taken at once.
    if (refreshIfChanged (amount))
    {
        if (! approximatelyEqual (amount.cachedValue, amountGlide.getTarget()))
            amountGlide.setTarget (amount.cachedValue);
        // Covers a value taken at once as well as a change too small to start a glide.
        if (! amountGlide.isGliding())
            applyInputs (modelInputsFor (amountGlide.getCurrent(), amountRangeEnd()), false);
    }

    if (highQuality.load (std::memory_order_relaxed) != appliedHighQuality)
        applyNetworkChoice();

    // One cabinet switch per block.
    if (refreshIfChanged (leftEnable) || refreshIfChanged (rightEnable))
        bypassed = ! switchIsOn (leftEnable) && ! switchIsOn (rightEnable);
}

void SpeakerDynamicsProcessor::advanceAmount (int numSamples) noexcept
{
    applyInputs (modelInputsFor (amountGlide.advance (numSamples), amountRangeEnd()), false);
}

void SpeakerDynamicsProcessor::runModels (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    models[0]->process (block.getChannelPointer (0), numSamples);
    // A stereo setup can still be handed a block with one channel, which has no second pointer to
    // fetch.
    if (isStereo && block.getNumChannels() > 1)
        models[1]->process (block.getChannelPointer (1), numSamples);
}

void SpeakerDynamicsProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    // Comes before the bypass test so that a cabinet switched on is heard in this same block.
    updateChangedParameters();
    const auto block = context.getOutputBlock();
    if (isBypassed())
    {
        // The glide goes on unheard, so that the models resume where it is.
        if (amountGlide.isGliding())
            advanceAmount ((int) block.getNumSamples());
        return;
    }

    // While the amount glides the block runs in pieces, each with the amount of its time.
    if (! amountGlide.isGliding())
    {
        runModels (block);
        return;
    }
    ControlGlide::forEachPiece (block, pieceLength, [this] (juce::dsp::AudioBlock<float> piece) {
        // The glide can end partway through the block; the remaining pieces then run with the last
        // inputs applied.
        if (amountGlide.isGliding())
            advanceAmount ((int) piece.getNumSamples());
        runModels (piece);
    });
}
} // namespace kx::speaker
