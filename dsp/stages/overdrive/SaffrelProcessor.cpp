/*
 * Runs the left and right channels through separate models under four host controls. Each block
 * first polls the controls; a changed one retargets its glide, and the glide's current value is
 * normalised, mapped by that control's law and sent to both models. While something glides, the
 * block is cut into short pieces so the models follow in small steps. Drive also sets an output
 * trim, applied after a fixed make-up gain. Preparing must come before gliding, since it gives the
 * glides and the piece length their sample rate.
 */
#include "dsp/stages/overdrive/SaffrelProcessor.h"

#include <vector>

SaffrelProcessor::SaffrelProcessor (juce::AudioProcessorValueTreeState& state) : ParameterConnectedProcessor (state)
{
    connectParameters();
}

void SaffrelProcessor::connectParameters()
{
    connect (level, "Saffrel-Sky-Level");
    connect (drive, "Saffrel-Sky-Drive");
    connect (blue, "Saffrel-Sky-Blue");
    connect (white, "Saffrel-Sky-White");
}

void SaffrelProcessor::pushAllParameters()
{
    for (auto* p : { &drive, &blue, &white, &level })
    {
        // Jumping first makes the glide's current value the live one, which is what the next call
        // reads and sends.
        jumpToLive (*p, glideOf (*p));
        applyGlide (*p, glideOf (*p));
    }
}

// A knob that does not glide (before the first prepare) goes out at once.
void SaffrelProcessor::updateChangedParameters()
{
    for (auto* p : { &level, &drive, &blue, &white })
        if (retargetIfChanged (*p, glideOf (*p)) && ! glideOf (*p).isGliding())
            applyGlide (*p, glideOf (*p));
}

// Matches by address, so pass the member itself, not a copy: anything unrecognised falls through
// to the White glide.
ControlGlide& SaffrelProcessor::glideOf (const ConnectedParameter& p) noexcept
{
    return &p == &level ? levelGlide : (&p == &drive ? driveGlide : (&p == &blue ? blueGlide : whiteGlide));
}

void SaffrelProcessor::applyGlide (ConnectedParameter& p, ControlGlide& glide)
{
    const float n = normalisedOf (p, glide.getCurrent());
    if (&p == &level)
        applyLevel (n);
    else if (&p == &drive)
        applyDrive (n);
    else if (&p == &blue)
        applyBlue (n);
    else
        applyWhite (n);
}

void SaffrelProcessor::applyDrive (float n)
{
    left.setDrive (driveLaw (n));
    right.setDrive (driveLaw (n));
    // More drive lowers the output: n = 0.5 gives -3 dB. The value is only stored here;
    // processPiece applies it.
    outputTrimDb = -6.0f * n;
}

void SaffrelProcessor::applyBlue (float n)
{
    left.setBlue (blueLaw (n));
    right.setBlue (blueLaw (n));
}

void SaffrelProcessor::applyWhite (float n)
{
    left.setWhite (whiteLaw (n));
    right.setWhite (whiteLaw (n));
}

void SaffrelProcessor::applyLevel (float n)
{
    left.setLevel (levelLaw (n));
    right.setLevel (levelLaw (n));
}

// 0.35 s of samples, e.g. 16800 at 48 kHz. A zero, negative, NaN or int-overflowing result gives
// 0, which skips the warm-up.
int SaffrelProcessor::warmUpSamples (double sampleRate) noexcept
{
    const double samples = 0.35 * sampleRate;
    return samples > 0.0 && samples < 2147483647.0 ? static_cast<int> (samples) : 0;
}

void SaffrelProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto blockSize = static_cast<int> (spec.maximumBlockSize);
    left.prepareToPlay (blockSize, spec.sampleRate);
    right.prepareToPlay (blockSize, spec.sampleRate);
    pieceLength = ControlGlide::pieceSamples (spec.sampleRate);
    for (auto* glide : { &levelGlide, &driveGlide, &blueGlide, &whiteGlide })
        glide->prepare (spec.sampleRate);
    // Needs the glides prepared above, and precedes the warm-up so that the models settle at the
    // current settings.
    pushAllParameters();

    const int target = warmUpSamples (spec.sampleRate);
    if (target <= 0 || blockSize <= 0)
        return;
    std::vector<float> block (static_cast<size_t> (blockSize));
    for (auto* core : { &left, &right })
    {
        // Runs whole blocks, so it may overshoot: 16800 samples in blocks of 512 take 33 runs,
        // 16896 samples.
        for (int run = 0; run < target; run += blockSize)
        {
            // Refilled every run because the model processes this buffer in place; the output is
            // discarded.
            std::fill (block.begin(), block.end(), 1.0e-6f);
            core->process (block.data(), blockSize);
        }
    }
}

void SaffrelProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    updateChangedParameters();

    // While a knob glides the block runs in pieces, each with the knob's value of its time.
    const auto block = context.getOutputBlock();
    if (! (levelGlide.isGliding() || driveGlide.isGliding() || blueGlide.isGliding() || whiteGlide.isGliding()))
    {
        processPiece (block);
        return;
    }
    ControlGlide::forEachPiece (block, pieceLength, [this] (juce::dsp::AudioBlock<float> piece) {
        for (auto* p : { &level, &drive, &blue, &white })
            if (auto& glide = glideOf (*p); glide.isGliding())
            {
                // Advancing by the piece's own length keeps the glide's timing right when the last
                // piece is shorter.
                glide.advance ((int) piece.getNumSamples());
                applyGlide (*p, glide);
            }
        processPiece (piece);
    });
}

void SaffrelProcessor::processPiece (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
    if (block.getNumChannels() > 0)
        left.process (block.getChannelPointer (0), numSamples);
    if (isStereo && block.getNumChannels() > 1)
        right.process (block.getChannelPointer (1), numSamples);

    block.multiplyBy (makeUpGain);
    applyOutputGainRamp (block, previousTrimDb, outputTrimDb);
}
