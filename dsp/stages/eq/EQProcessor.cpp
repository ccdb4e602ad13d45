/*
 * Shapes the block in place with ten peaking filters in series, one per slider. While the stage is
 * on, each block first aims the glides of the sliders that moved. If no band is gliding, the
 * filters then run as one cascade; otherwise the bands run one after another, and a gliding band
 * is redesigned piece by piece. The glide holds a slider value, which bandLaw turns into gain and
 * Q when updateBand designs the filter. The glides and filters take their rate from spec, so spec
 * has to be written before pushAllParameters is called.
 */
#include "dsp/stages/eq/EQProcessor.h"

#include <algorithm>
#include <cmath>

const std::array<const char*, EQProcessor::numBands> EQProcessor::bandParameterIDs {
    "EQ-31-Hz", "EQ-63-Hz", "EQ-125-Hz", "EQ-250-Hz", "EQ-500-Hz", "EQ-1kHz", "EQ-2kHz", "EQ-4kHz", "EQ-8kHz", "EQ-16kHz"
};

EQProcessor::EQProcessor (juce::AudioProcessorValueTreeState& state) : ParameterConnectedProcessor (state)
{
    // These are the law's values for a slider at 0, so the applied settings are defined before the
    // first push.
    applied.fill ({ 0.0f, 0.2f });
    connectParameters();
}

EQProcessor::BandSetting EQProcessor::bandLaw (float sliderDb) noexcept
{
    // A slider at -6 gives c = 0.5, so the gain is -6 * 0.25 = -1.5 dB and Q is 0.2 + 0.4 * 0.125
    // = 0.25. The magnitude makes Q the same for cut and boost; the sign of the gain comes from
    // sliderDb itself.
    const float c = std::abs (sliderDb) / 12.0f;
    return { sliderDb * c * c, 0.2f + 0.4f * c * c * c };
}

void EQProcessor::connectParameters()
{
    eqOn = valueTreeState.getRawParameterValue ("EQ-On");
    for (int band = 0; band < numBands; ++band)
        connect (sliders[(size_t) band], bandParameterIDs[(size_t) band]);
}

void EQProcessor::pushAllParameters()
{
    for (int band = 0; band < numBands; ++band)
    {
        glides[(size_t) band].prepare (spec.sampleRate);
        jumpToLive (sliders[(size_t) band], glides[(size_t) band]);
        updateBand (band, true);
    }
}

void EQProcessor::updateChangedParameters()
{
    // A slider that does not glide (before the first push) is designed at once.
    for (int band = 0; band < numBands; ++band)
        if (retargetIfChanged (sliders[(size_t) band], glides[(size_t) band]) && ! glides[(size_t) band].isGliding())
            updateBand (band, false);
}

void EQProcessor::updateBand (int band, bool withReset)
{
    auto& filter = filters[(size_t) band];
    // The law is applied to the gliding slider value, so gain and Q travel together along the
    // curve.
    applied[(size_t) band] = bandLaw (glides[(size_t) band].getCurrent());

    if (withReset)
    {
        filter.reset();
        filter.prepare (spec);
    }
    // Below this rate the filter gets no new design, though the applied setting has already been
    // updated.
    if (spec.sampleRate < StageFilter::lowestDesignRate)
        return;

    const auto setting = applied[(size_t) band];
    filter.setDesign (juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (spec.sampleRate,
                                                                               StageFilter::limitToHalfRate (spec.sampleRate, bandFrequencies[(size_t) band]),
                                                                               setting.q,
                                                                               trimToGain (setting.gainDb)));
}

void EQProcessor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    // Returning before the sliders are read leaves moves made while off pending; the first block
    // after switching on starts their glides.
    if (eqOn == nullptr || eqOn->load (std::memory_order_relaxed) < 0.5f)
        return;

    updateChangedParameters();
    const auto block = context.getOutputBlock();
    // With no band gliding, the bands run in one pass over the block.
    if (std::none_of (glides.begin(), glides.end(), [] (const ControlGlide& g) { return g.isGliding(); }))
    {
        StageFilter* cascade[numBands];
        for (int band = 0; band < numBands; ++band)
            cascade[band] = &filters[(size_t) band];
        StageFilter::processCascade (cascade, block);
        // The first filter can stand for all of them here, because every band is prepared with the
        // same spec.
        StageFilter::clearNearZero (filters[0].processedPart (block));
        return;
    }

    const auto pieceLength = ControlGlide::pieceSamples (spec.sampleRate);
    for (int band = 0; band < numBands; ++band)
    {
        auto& glide = glides[(size_t) band];
        auto& filter = filters[(size_t) band];
        if (! glide.isGliding())
        {
            filter.process (block);
            continue;
        }
        ControlGlide::forEachPiece (block, pieceLength, [&, band] (juce::dsp::AudioBlock<float> piece) {
            // A glide may end inside the block; the remaining pieces then run with the final
            // design.
            if (glide.isGliding())
            {
                // Advancing comes first, so a piece is filtered with the setting reached at its
                // end.
                glide.advance ((int) piece.getNumSamples());
                updateBand (band, false);
            }
            filter.process (piece);
        });
    }
    StageFilter::clearNearZero (filters[0].processedPart (block));
}
