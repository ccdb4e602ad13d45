/*
 * Distorts up to two channels in place, each through its own pedal model, with both models given
 * the same settings. Every block first aims the glides of the knobs that moved; while one glides,
 * the block is cut into pieces and the new values go to the models before each piece. After the
 * models come a fixed make-up gain and a trim that follows the drive knob. prepare readies the
 * models and glides before it pushes the knobs, and settles the models last.
 */
#include "dsp/stages/overdrive/DO808Processor.h"

using kx::pedals::MaxonDO808X;

DO808Processor::DO808Processor (juce::AudioProcessorValueTreeState& state) : ParameterConnectedProcessor (state)
{
    connectParameters();
}

void DO808Processor::connectParameters()
{
    connect (drive, "OVD1-Drive");
    connect (tone, "OVD1-Tone");
    connect (level, "OVD1-Level");
}

void DO808Processor::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto rate = static_cast<float> (spec.sampleRate);
    left.prepareToPlay (rate);
    right.prepareToPlay (rate);
    left.reset();
    right.reset();
    // The models work in double while the block is float. The scratch buffers are sized here so
    // that process need not allocate.
    leftScratch.assign (spec.maximumBlockSize, 0.0);
    rightScratch.assign (spec.maximumBlockSize, 0.0);
    setFixedModelParameters();
    pieceLength = ControlGlide::pieceSamples (spec.sampleRate);
    // The glides need the rate before pushAllParameters jumps them to the live knobs.
    for (auto* glide : { &driveGlide, &toneGlide, &levelGlide })
        glide->prepare (spec.sampleRate);
    pushAllParameters();
    // The models were built with Tone and Balance at 0.5: without this they
    // would glide from there, a swell of up to +14 dB over the first 15 ms.
    left.settleControls();
    right.settleControls();
}

void DO808Processor::setFixedModelParameters()
{
    sendToModels (MaxonDO808X::direct, 0.15f);
    sendToModels (MaxonDO808X::directEq, 0.39f);
    sendToModels (MaxonDO808X::modLows, 0.7123f);
    sendToModels (MaxonDO808X::modHighs, 0.3973f);
    sendToModels (MaxonDO808X::modTone, 0.363f);
    sendToModels (MaxonDO808X::modDiodes, 0.3973f);
}

void DO808Processor::pushAllParameters()
{
    jumpToLive (drive, driveGlide);
    jumpToLive (tone, toneGlide);
    jumpToLive (level, levelGlide);
    // The jump only moves the glides; this step sends their values on to the models and the trim.
    for (auto* p : { &drive, &tone, &level })
        applyGlide (*p, glideOf (*p));
}

// A knob that does not glide (before the first prepare) goes out at once.
void DO808Processor::updateChangedParameters()
{
    for (auto* p : { &drive, &tone, &level })
    {
        auto& glide = glideOf (*p);
        if (retargetIfChanged (*p, glide) && ! glide.isGliding())
            applyGlide (*p, glide);
    }
}

ControlGlide& DO808Processor::glideOf (const ConnectedParameter& parameter) noexcept
{
    // The knob is recognised by its address, so the reference must be to one of the three members
    // and not to a copy. Whatever is neither drive nor tone counts as level.
    return &parameter == &drive ? driveGlide : (&parameter == &tone ? toneGlide : levelGlide);
}

void DO808Processor::applyGlide (ConnectedParameter& parameter, ControlGlide& glide)
{
    // The glide runs in the knob's own units; the models are given the normalised value.
    const float n = normalisedOf (parameter, glide.getCurrent());
    if (&parameter == &drive)
        applyDrive (n);
    else if (&parameter == &tone)
        sendToModels (MaxonDO808X::tone, n);
    else
        sendToModels (MaxonDO808X::balance, levelToBalance (n));
}

void DO808Processor::applyDrive (float normalised)
{
    sendToModels (MaxonDO808X::overdrive, normalised);
    // A normalised drive of 0.5 gives 1.25 dB. This only sets the target; processPiece ramps the
    // gain towards it.
    outputTrimDb = 2.5f * normalised;
}

void DO808Processor::sendToModels (int index, float value)
{
    left.setParameter (index, value);
    right.setParameter (index, value);
}

void DO808Processor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    // This comes before the test for gliding, so a knob moved since the last block starts its
    // glide in this one.
    updateChangedParameters();

    const auto block = context.getOutputBlock();
    if (! (driveGlide.isGliding() || toneGlide.isGliding() || levelGlide.isGliding()))
    {
        processPiece (block);
        return;
    }
    ControlGlide::forEachPiece (block, pieceLength, [this] (juce::dsp::AudioBlock<float> piece) {
        // All gliding knobs advance before the piece is processed, so both channels hear the same
        // settings.
        for (auto* p : { &drive, &tone, &level })
        {
            auto& glide = glideOf (*p);
            if (glide.isGliding())
            {
                glide.advance ((int) piece.getNumSamples());
                applyGlide (*p, glide);
            }
        }
        processPiece (piece);
    });
}

void DO808Processor::processPiece (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
    if (block.getNumChannels() > 0)
        runModel (left, leftScratch, block.getChannelPointer (0), numSamples);
    if (isStereo && block.getNumChannels() > 1)
        runModel (right, rightScratch, block.getChannelPointer (1), numSamples);

    block.multiplyBy (makeUpGain);
    // Ramping from the previous trim keeps a drive move from making a step in the level.
    applyOutputGainRamp (block, previousTrimDb, outputTrimDb);
}

void DO808Processor::runModel (MaxonDO808X& model, std::vector<double>& scratch, float* samples, int numSamples) noexcept
{
    // A block longer than prepared runs in pieces of the scratch size.
    const int capacity = static_cast<int> (scratch.size());
    // With a scratch of 512, a block of 1200 samples runs as 512, 512 and 176. Before prepare the
    // scratch may be empty; the test on capacity then ends the loop, which would otherwise never
    // advance.
    for (int start = 0; start < numSamples && capacity > 0; start += capacity)
    {
        const int n = std::min (capacity, numSamples - start);
        for (int i = 0; i < n; ++i)
            scratch[static_cast<size_t> (i)] = static_cast<double> (samples[start + i]);
        // The model reads and writes the same buffer, so its input is gone afterwards.
        model.process (scratch.data(), scratch.data(), n);
        for (int i = 0; i < n; ++i)
            samples[start + i] = static_cast<float> (scratch[static_cast<size_t> (i)]);
    }
}
