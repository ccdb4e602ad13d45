#include "dsp/cabinet/CabIRManager.h"

#include "dsp/cabinet/stockirs/StockCabIRResources.h"

#include <cmath>

namespace
{
const char* const microphoneIDs[2] { "Speaker-Left-Microphone", "Speaker-Right-Microphone" };

// Larger than any grid block; a block text that claims more is not decoded.
constexpr int maxGridBlockBytes = 1 << 22;
constexpr juce::int64 maxGridIRSamples = 1 << 20;

bool decodeBlock (const juce::String& text, juce::MemoryBlock& block)
{
    const auto dot = text.indexOfChar ('.');
    if (dot <= 0 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;
    if (text.substring (0, dot).getLargeIntValue() > maxGridBlockBytes)
        return false;
    return block.fromBase64Encoding (text);
}

juce::AudioBuffer<float> readWav (const juce::MemoryBlock& block, bool& readable)
{
    readable = false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (block, true), true));

    if (reader == nullptr || reader->lengthInSamples < 0 || reader->lengthInSamples > maxGridIRSamples
        || reader->numChannels < 1)
        return {};

    readable = true;
    juce::AudioBuffer<float> ir (1, (int) reader->lengthInSamples);
    reader->read (&ir, 0, ir.getNumSamples(), 0, true, true);
    return ir;
}
} // namespace

CabIRManager::CabIRManager (juce::AudioProcessorValueTreeState& parameters, GridSource source)
    : gridSource (std::move (source))
{
    for (int c = 0; c < 2; ++c)
        microphoneParameters[(size_t) c] = parameters.getRawParameterValue (microphoneIDs[c]);
}

CabIRManager::GridTexts CabIRManager::textsFor (int microphone) const
{
    if (gridSource)
        return gridSource (microphone);

    const auto& pair = stockCabIRResources[juce::jlimit (0, numStockCabMicrophones - 1, microphone)];
    return { pair.onAxis.data, pair.offAxis.data };
}

void CabIRManager::checkForUpdate()
{
    for (int c = 0; c < 2; ++c)
    {
        auto* parameter = microphoneParameters[(size_t) c];
        if (parameter != nullptr && parameter->load() != (float) cachedMicrophone[(size_t) c] && ! gridLoading[(size_t) c])
        {
            if (c == 0)
                juce::Logger::writeToLog ("CabManager: checkForUpdate - updating cab 0");
            updateCabIRs (c);
        }
    }
}

void CabIRManager::updateCabIRs (int cabinet)
{
    gridLoading[(size_t) cabinet] = true;

    const auto* parameter = microphoneParameters[(size_t) cabinet];
    const auto value = parameter != nullptr ? parameter->load() : 0.0f;
    const auto microphone = std::isfinite (value) ? (int) juce::jlimit (-1.0e6f, 1.0e6f, value) : numStockMicrophones;
    cachedMicrophone[(size_t) cabinet] = microphone;

    if (microphone < numStockMicrophones)
    {
        // Below 0 (never a choice) reads as the last stock microphone.
        const auto texts = textsFor (microphone >= 0 ? microphone : numStockMicrophones - 1);
        updateCabIRsFromXMLForBothAxes (cabinet, texts.onAxis, texts.offAxis);
        return;
    }

    if (cabinet == 0)
        juce::Logger::writeToLog ("CabManager: updateCabIRs - cab 0 updated");
    updateStockIR (cabinet);
    gridLoading[(size_t) cabinet] = false;
}

bool CabIRManager::updateCabIRsFromXMLForBothAxes (int cabinet, const char* onAxisText, const char* offAxisText)
{
    const auto parse = [] (const char* text) -> std::unique_ptr<juce::XmlElement> {
        return text != nullptr ? juce::XmlDocument::parse (juce::String::fromUTF8 (text)) : nullptr;
    };

    const auto onAxis = parse (onAxisText);
    const auto offAxis = parse (offAxisText);

    if (onAxis == nullptr || offAxis == nullptr)
    {
        juce::Logger::writeToLog ("ir xml loading - ERROR GETTING XML");
        gridLoading[(size_t) cabinet] = false;
        return false;
    }

    gridReady[(size_t) cabinet] = false;
    onAxisGrids[(size_t) cabinet] = decodeIRGrid (*onAxis);
    offAxisGrids[(size_t) cabinet] = decodeIRGrid (*offAxis);

    if (cabinet == 0)
        juce::Logger::writeToLog ("CabManager: updateCabIRsFromXMLForBothAxes - cab 0 updated");

    updateStockIR (cabinet);
    gridReady[(size_t) cabinet] = true;
    gridLoading[(size_t) cabinet] = false;
    return true;
}

CabIRManager::IRGrid CabIRManager::decodeIRGrid (const juce::XmlElement& root)
{
    IRGrid grid;

    for (int r = 0; r < gridRows; ++r)
    {
        const auto* row = root.getChildByName ("_" + juce::String (r));
        juce::Array<juce::AudioBuffer<float>> irs;

        for (int a = gridColumns - 1; a >= 0; --a)
        {
            const auto attribute = "_" + juce::String (a);
            juce::MemoryBlock block;

            if (row == nullptr || ! decodeBlock (row->getStringAttribute (attribute), block))
            {
                juce::Logger::writeToLog ("ir xml loading - ERROR BASE 64 DECODING " + attribute + " X BUFFER IN _" + juce::String (r));
                return grid;
            }

            bool readable = false;
            auto ir = readWav (block, readable);
            if (! readable)
                juce::Logger::writeToLog ("ir xml loading - ERROR IN READER " + attribute + " X BUFFER IN _" + juce::String (r));
            irs.add (std::move (ir));
        }

        grid.add (std::move (irs));
    }

    return grid;
}

const juce::AudioBuffer<float>* CabIRManager::at (const IRGrid& grid, int row, int column) noexcept
{
    if (! juce::isPositiveAndBelow (row, grid.size()))
        return nullptr;
    const auto& irs = grid.getReference (row);
    if (! juce::isPositiveAndBelow (column, irs.size()))
        return nullptr;
    return &irs.getReference (column);
}
