#pragma once

// A pedal stage on the product's real parameter tree, with helpers to prepare
// it and run blocks through it.

#include "dsp/stages/overdrive/tests/PedalTestSupport.h"

#include "processor/parameters/MorvaneParameters.h"
#include "tests/support/ParameterTreeProcessor.h"

#include <gtest/gtest.h>

#include <vector>

template <typename Stage>
struct StageFixture : ::testing::Test
{
    void prepare (double fs, int block, bool stereo = true)
    {
        stage.isStereo = stereo;
        stage.prepare ({ fs, (juce::uint32) block, 2 });
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    /** Runs silent blocks until a moved knob has surely glided to its value. */
    void letKnobsArrive (double fs, int blockSize)
    {
        const int blocks = (int) std::ceil (ControlGlide::glideSeconds * fs / blockSize) + 1;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            process (buffer);
        }
    }

    /** A sine of hz on both channels, in blocks; returns channel 0. */
    std::vector<float> renderSine (double hz, float amplitude, double fs, int blocks, int blockSize)
    {
        std::vector<float> y;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = amplitude * (float) std::sin (2.0 * pedaltest::pi * hz * (b * blockSize + i) / fs);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            process (buffer);
            y.insert (y.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return y;
    }

    /** 110 Hz at 96 kHz for one second at the Drive knob's 1, 6 and 11: the odd
        harmonics grow by more than 10 % at each step, and the output stays below maxPeak. */
    void expectOddHarmonicsGrowWithDrive (const juce::String& driveId, float amplitude, double maxPeak)
    {
        const double fs = 96000.0;
        double previous = 0.0;
        for (float drive : { 1.0f, 6.0f, 11.0f })
        {
            tree.setPlain (driveId, drive);
            prepare (fs, 960);
            const auto y = renderSine (110.0, amplitude, fs, 100, 960);
            const double odd = pedaltest::oddHarmonicRatio (y, 48000, 48000, 110.0, fs);
            EXPECT_GT (odd, previous * 1.1) << "drive " << drive;
            EXPECT_LT (pedaltest::peak (y), maxPeak) << "drive " << drive;
            previous = odd;
        }
    }

    /** Prepares at 96 kHz and feeds silence: the peak of each 10 ms block. */
    std::vector<float> silenceAfterPrepare (int blocks)
    {
        prepare (96000.0, 960);
        std::vector<float> peaks;
        juce::AudioBuffer<float> silence (2, 960);
        for (int b = 0; b < blocks; ++b)
        {
            silence.clear();
            process (silence);
            peaks.push_back (silence.getMagnitude (0, 960));
        }
        return peaks;
    }

    /** How far the first half second of 110 Hz from a fresh prepare strays
        from the same sine started after two seconds of silence (a stage at
        rest), relative to the steady peak, in dB.  A stage that starts at its
        operating point with its controls in place gives the same samples.
        The first block is left out: its output trim ramps from the trim of
        the last block played before the prepare. */
    double startUpDeviationDb (float amplitude)
    {
        const double fs = 96000.0;
        prepare (fs, 960);
        const auto fresh = renderSine (110.0, amplitude, fs, 50, 960);
        prepare (fs, 960);
        renderSine (110.0, 0.0f, fs, 200, 960);
        const auto settled = renderSine (110.0, amplitude, fs, 50, 960);
        double worst = 0.0;
        for (size_t i = 960; i < fresh.size(); ++i)
            worst = std::max (worst, (double) std::abs (fresh[i] - settled[i]));
        return 20.0 * std::log10 (std::max (worst, 1e-30) / pedaltest::peak (settled, 24000));
    }

    /** startUpDeviationDb below -60 dB for three settings of the level, drive
        and a third knob (quiet and loud, clean and driven, bright and dark). */
    void expectStartAtRest (const char* levelId, const char* driveId, const char* thirdId)
    {
        struct Knobs { float level, drive, third; };
        for (const auto& k : { Knobs { 6.0f, 1.0f, 5.0f }, Knobs { 1.0f, 11.0f, 0.0f }, Knobs { 11.0f, 6.0f, 10.0f } })
        {
            tree.setPlain (levelId, k.level);
            tree.setPlain (driveId, k.drive);
            tree.setPlain (thirdId, k.third);
            for (float amplitude : { 0.02f, 0.3f })
                EXPECT_LT (startUpDeviationDb (amplitude), -60.0) << k.level << " " << k.drive << " " << k.third << " at " << amplitude;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    kxtest::ParameterTreeProcessor tree { MorvaneParameters::createParameterLayout() };
    Stage stage { tree.parameters };
};
