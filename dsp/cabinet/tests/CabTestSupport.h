#pragma once

// Helpers of the cabinet tests: the product's parameter tree, small grids
// made on the spot, and spectrum measures.

#include "dsp/cabinet/CabIRManager.h"
#include "processor/parameters/MorvaneParameters.h"
#include "tests/support/ParameterTreeProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <functional>
#include <string>

namespace cabtest
{
/** The stage's log lines go nowhere in the tests, as in the product. */
struct QuietLog : juce::Logger
{
    ~QuietLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String&) override {}
};
inline const bool quietLogInstalled = [] {
    static QuietLog log;
    juce::Logger::setCurrentLogger (&log);
    return true;
}();

/** The product's parameter tree. */
struct Tree : kxtest::ParameterTreeProcessor
{
    Tree() : kxtest::ParameterTreeProcessor (MorvaneParameters::createParameterLayout()) {}
};

/** A mono WAV file in memory, 24-bit, as the grids hold them. */
inline juce::MemoryBlock wavBlock (const juce::AudioBuffer<float>& ir, double statedRate = 44100.0)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (block, false), statedRate, 1, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }
    return block;
}

/** A grid text whose IR at [row][column] is made by irAt; attribute values
    may be replaced through tweak (row, attribute, value) (return false to leave
    the attribute out). */
inline std::string gridText (const std::function<juce::AudioBuffer<float> (int row, int column)>& irAt,
                             const std::function<bool (int row, int attribute, juce::String& value)>& tweak = {})
{
    juce::XmlElement root ("buffers");
    for (int r = 0; r < CabIRManager::gridRows; ++r)
    {
        auto* row = root.createNewChildElement ("_" + juce::String (r));
        for (int a = 0; a < CabIRManager::gridColumns; ++a)
        {
            auto value = wavBlock (irAt (r, CabIRManager::gridColumns - 1 - a)).toBase64Encoding();
            if (tweak && ! tweak (r, a, value))
                continue;
            row->setAttribute ("_" + juce::String (a), value);
        }
    }
    return root.toString().toStdString();
}

/** An IR of n samples holding at sample 0 the value that names its place:
    (row * 10 + column + 1) / 200, plus 0.5 off axis. */
inline juce::AudioBuffer<float> namedIR (int row, int column, bool offAxis, int n = 64)
{
    juce::AudioBuffer<float> ir (1, n);
    ir.clear();
    ir.setSample (0, 0, (float) (row * 10 + column + 1) / 200.0f + (offAxis ? 0.5f : 0.0f));
    ir.setSample (0, 1, 0.25f);
    return ir;
}

/** Grid texts for every microphone made from namedIR, held for the source's lifetime. */
struct NamedGrids
{
    NamedGrids (int n = 64)
        : onAxis (gridText ([n] (int r, int c) { return namedIR (r, c, false, n); })),
          offAxis (gridText ([n] (int r, int c) { return namedIR (r, c, true, n); }))
    {
    }

    CabIRManager::GridSource source() const
    {
        return [this] (int) { return CabIRManager::GridTexts { onAxis.c_str(), offAxis.c_str() }; };
    }

    std::string onAxis, offAxis;
};

//==============================================================================
/** Power spectrum of the first channel (zero-padded FFT of 2^order points). */
inline std::vector<float> powerSpectrum (const juce::AudioBuffer<float>& ir, int order = 14)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int n = 0; n < juce::jmin (size, ir.getNumSamples()); ++n)
        data[(size_t) n] = ir.getSample (0, n);
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    std::vector<float> power ((size_t) size / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = data[k] * data[k];
    return power;
}

/** Power-weighted mean frequency between 50 Hz and 20 kHz. */
inline double spectralCentroid (const juce::AudioBuffer<float>& ir, double rate = 48000.0)
{
    const auto power = powerSpectrum (ir);
    const double binHz = rate / (double) ((power.size() - 1) * 2);
    double sum = 0.0, weighted = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        const double hz = (double) k * binHz;
        if (hz >= 50.0 && hz <= 20000.0)
        {
            sum += power[k];
            weighted += power[k] * hz;
        }
    }
    return weighted / sum;
}

/** Mean power between two frequencies, in dB. */
inline double bandLevelDb (const std::vector<float>& power, double rate, double loHz, double hiHz)
{
    const double binHz = rate / (double) ((power.size() - 1) * 2);
    double sum = 0.0;
    int count = 0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        const double hz = (double) k * binHz;
        if (hz >= loHz && hz < hiHz)
        {
            sum += power[k];
            ++count;
        }
    }
    return 10.0 * std::log10 (sum / juce::jmax (1, count) + 1.0e-30);
}

/** First sample reaching 5 % of the IR's peak: when the sound arrives. */
inline int arrival (const juce::AudioBuffer<float>& ir)
{
    const auto peak = ir.getMagnitude (0, 0, ir.getNumSamples());
    for (int n = 0; n < ir.getNumSamples(); ++n)
        if (std::abs (ir.getSample (0, n)) >= 0.05f * peak)
            return n;
    return -1;
}

inline double energy (const juce::AudioBuffer<float>& ir)
{
    double e = 0.0;
    for (int n = 0; n < ir.getNumSamples(); ++n)
        e += (double) ir.getSample (0, n) * ir.getSample (0, n);
    return e;
}
} // namespace cabtest
