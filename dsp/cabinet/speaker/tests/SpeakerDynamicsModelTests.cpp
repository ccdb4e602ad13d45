/*
 * Runs SpeakerDynamicsModel on synthetic signals and checks its levels, rates, ramps and network
 * state from outside. The helpers make a sine, feed it through the model in place, block by block,
 * and compare output and input levels in dB over the second half of the signal. A model has to be
 * prepared with a block size and a rate before it is given samples; its gain, trim and amount are
 * set directly or taken from SpeakerDynamicsProcessor::modelInputsFor. The last tests measure the
 * embedded weights themselves, so new model files can fail them while the code is unchanged.
 */
#include "dsp/cabinet/speaker/SpeakerDynamicsModel.h"
#include "dsp/cabinet/speaker/SpeakerDynamicsProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kx::speaker;

namespace
{
std::vector<float> sine (double rate, double frequency, float level, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    // The phase comes from the sample index in double precision rather than from a running sum, so
    // a long signal gathers no rounding error.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate);
    return out;
}

void processInBlocks (SpeakerDynamicsModel& model, std::vector<float>& samples, int blockSize)
{
    // blockSize must be above zero or the loop never moves on. The last block takes what is left:
    // 1000 samples in blocks of 128 make seven full ones and one of 104.
    for (size_t start = 0; start < samples.size(); start += (size_t) blockSize)
        model.process (samples.data() + start, (int) std::min<size_t> ((size_t) blockSize, samples.size() - start));
}

// Ten times the logarithm of the mean square is the RMS level in dB, so a full-scale sine reads
// about -3 dB. from must be below the number of samples; silence gives minus infinity.
double rmsDb (const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];
    return 10.0 * std::log10 (sum / (double) (samples.size() - from));
}

/** Gain in dB of the model for a sine, measured over its second half. */
double sineGainDb (SpeakerDynamicsModel& model, double rate, double frequency, float level, double seconds = 0.4)
{
    // At 48 kHz the default 0.4 s is 19200 samples, and the levels are taken from sample 9600 on.
    // The fade-in from silence lies before that and would otherwise count as lost gain.
    auto samples = sine (rate, frequency, level, (int) (seconds * rate));
    const auto input = samples;
    processInBlocks (model, samples, 256);
    return rmsDb (samples, samples.size() / 2) - rmsDb (input, input.size() / 2);
}

void setInputs (SpeakerDynamicsModel& model, const SpeakerModelInputs& inputs)
{
    model.setInputGainDb (inputs.inputGainDb);
    model.setInputTrimDb (inputs.inputTrimDb);
    model.setAmount (inputs.mixAmount);
}
} // namespace

TEST (SpeakerDynamicsModel, RateChoosesFilesOversamplingAndRecurrentDelay)
{
    struct Case
    {
        double rate;
        double modelRate;
        int oversampling;
        int delay;
    };
    // The expected delay is the network's rate over the model's, but at least 1: at 384 kHz it is
    // 384000 / 96000 = 4, while 22.05 kHz runs the network at 44100 with the 96 kHz files and
    // still gets 1.
    for (const auto& c : { Case { 44100.0, 88200.0, 2, 1 }, Case { 48000.0, 96000.0, 2, 1 }, Case { 88200.0, 88200.0, 1, 1 },
                           Case { 96000.0, 96000.0, 1, 1 }, Case { 176400.0, 88200.0, 1, 2 }, Case { 192000.0, 96000.0, 1, 2 },
                           Case { 384000.0, 96000.0, 1, 4 }, Case { 32000.0, 96000.0, 2, 1 }, Case { 22050.0, 96000.0, 2, 1 } })
    {
        SpeakerDynamicsModel model;
        ASSERT_TRUE (model.prepare (512, c.rate).wasOk()) << c.rate;
        EXPECT_TRUE (model.isReady());
        EXPECT_EQ (model.getOversamplingFactor(), c.oversampling) << c.rate;
        EXPECT_EQ (model.getNetworkRate(), c.rate * c.oversampling) << c.rate;
        EXPECT_EQ (model.getLargeNetwork().getModelRate(), c.modelRate) << c.rate;
        EXPECT_EQ (model.getSmallNetwork().getModelRate(), c.modelRate) << c.rate;
        EXPECT_EQ (model.getLargeNetwork().getRecurrentDelay(), c.delay) << c.rate;
        EXPECT_EQ (model.getSmallNetwork().getRecurrentDelay(), c.delay) << c.rate;
    }
}

TEST (SpeakerDynamicsModel, OversamplingDelaysByAboutThreeSamplesAt48kHz)
{
    // The processor reports 3 samples of latency for this stage below 50 kHz.
    SpeakerDynamicsModel model;
    ASSERT_TRUE (model.prepare (256, 48000.0).wasOk());
    EXPECT_NEAR (model.getLatencyInSamples(), 3.0f, 1.0f);
    // Preparing the same model again must replace the earlier latency: at 96 kHz nothing is
    // oversampled, so it is exactly zero.
    ASSERT_TRUE (model.prepare (256, 96000.0).wasOk());
    EXPECT_EQ (model.getLatencyInSamples(), 0.0f);
}

TEST (SpeakerDynamicsModel, WithoutMixTheOutputIsTheInputTimesTheTrim)
{
    struct Case
    {
        const char* name;
        float inputGainDb, inputTrimDb;
        double rate;
    };
    for (const auto& c : { Case { "amount 0", -24.0f, 0.0f, 48000.0 }, Case { "trim -1 dB", -7.196f, -1.0f, 44100.0 },
                           Case { "drive +6.75 dB", 6.75f, -0.45f, 96000.0 } })
    {
        SpeakerDynamicsModel model;
        ASSERT_TRUE (model.prepare (256, c.rate).wasOk());
        model.setInputGainDb (c.inputGainDb);
        model.setInputTrimDb (c.inputTrimDb);
        // With a mix of 0 the make-up is just the input gain reversed: -24 dB going in is +24 dB
        // coming out, and the trim is what remains.
        model.setAmount (0.0f);
        // The network runs but is not heard, so the level is the trim's.
        EXPECT_NEAR (sineGainDb (model, c.rate, 1000.0, 0.5f), c.inputTrimDb, 0.02) << c.name;
    }
}

TEST (SpeakerDynamicsModel, GainsAtOrBelowMinus100dBAreSilence)
{
    SpeakerDynamicsModel model;
    ASSERT_TRUE (model.prepare (256, 48000.0).wasOk());
    // -100 dB must count as a gain of exactly zero; otherwise the +100 dB make-up would bring the
    // signal back up.
    model.setInputGainDb (-100.0f);
    model.setAmount (0.0f);
    auto samples = sine (48000.0, 440.0, 0.5f, 4800);
    processInBlocks (model, samples, 256);
    for (auto s : samples)
        ASSERT_EQ (s, 0.0f);

    model.setInputGainDb (101.0f); // make-up 3 * 0 - 101 dB
    samples = sine (48000.0, 440.0, 0.5f, 4800);
    processInBlocks (model, samples, 256);
    // The gains ramp away from the earlier settings, so the start may still sound; by the last
    // sample, 100 ms on, the make-up must have reached zero.
    EXPECT_EQ (samples.back(), 0.0f);
}

TEST (SpeakerDynamicsModel, FirstBlockFadesInFromSilence)
{
    SpeakerDynamicsModel model;
    ASSERT_TRUE (model.prepare (512, 48000.0).wasOk());
    setInputs (model, SpeakerDynamicsProcessor::modelInputsFor (100.0f, 150.0f));
    // On a constant input the output shows the gain ramp itself: next to nothing at sample 0,
    // above 0.2 at sample 500, some 10 ms later.
    std::vector<float> samples (512, 0.5f);
    model.process (samples.data(), 512);
    EXPECT_LT (std::abs (samples[0]), 1e-3f);
    EXPECT_GT (std::abs (samples[500]), 0.2f);
}

// The drive and the make-up that takes it back out ramp alike, so a signal
// quiet enough to pass the network unchanged keeps its level while they move:
// from amount 0 to 150 in one step (gain -24 -> +6.75 dB), and back.
TEST (SpeakerDynamicsModel, ANewDriveNeverSwellsTheLevel)
{
    for (const auto rate : { 48000.0, 96000.0 })
        for (const auto& [from, to] : { std::pair { 0.0f, 150.0f }, std::pair { 150.0f, 0.0f } })
        {
            SpeakerDynamicsModel model;
            ASSERT_TRUE (model.prepare (256, rate).wasOk());
            setInputs (model, SpeakerDynamicsProcessor::modelInputsFor (from, 150.0f));
            // A millisecond holds exactly one period of the 1 kHz sine, so a window's energy does
            // not depend on where in the period it starts.
            const int millisecond = (int) (rate / 1000.0);
            auto samples = sine (rate, 1000.0, juce::Decibels::decibelsToGain (-40.0f), (int) (0.4 * rate));
            const auto input = samples;
            // Rounded down to a block start, because the loop below compares start with it: at 48
            // kHz 9600 becomes 37 * 256 = 9472. Between block starts the change would never be
            // made.
            const int changeAt = (int) (0.2 * rate) / 256 * 256;
            for (int start = 0; start < (int) samples.size(); start += 256)
            {
                if (start == changeAt)
                    setInputs (model, SpeakerDynamicsProcessor::modelInputsFor (to, 150.0f));
                model.process (samples.data() + start, juce::jmin (256, (int) samples.size() - start));
            }

            // Each millisecond's gain against the steady gains before and after the change.
            const auto gainDb = [&] (int first)
            {
                double out = 0.0, in = 0.0;
                for (int i = first; i < first + millisecond; ++i)
                {
                    out += (double) samples[(size_t) i] * samples[(size_t) i];
                    in += (double) input[(size_t) i] * input[(size_t) i];
                }
                return 10.0 * std::log10 (out / in);
            };
            const double before = gainDb (changeAt - millisecond), after = gainDb ((int) samples.size() - millisecond);
            double highest = -300.0;
            for (int first = changeAt; first + millisecond <= (int) samples.size(); first += millisecond)
                highest = std::max (highest, gainDb (first));
            // If drive and make-up moved apart, some millisecond could come out louder than both
            // steady levels; 0.2 dB is allowed.
            EXPECT_LT (highest, std::max (before, after) + 0.2) << rate << " Hz, amount " << from << " -> " << to << ": steady "
                                                                 << before << " and " << after << " dB";
        }
}

TEST (SpeakerDynamicsModel, LongBlocksAreTakenInPieces)
{
    SpeakerDynamicsModel whole, pieces;
    ASSERT_TRUE (whole.prepare (128, 48000.0).wasOk());
    ASSERT_TRUE (pieces.prepare (128, 48000.0).wasOk());
    for (auto* model : { &whole, &pieces })
        setInputs (*model, SpeakerDynamicsProcessor::modelInputsFor (120.0f, 150.0f));
    auto a = sine (48000.0, 110.0, 0.8f, 1000);
    auto b = a;
    // 1000 samples go in one call to a model prepared for 128. The result must equal the caller's
    // own split into 128s to the bit, ramps and network state included.
    whole.process (a.data(), (int) a.size());
    processInBlocks (pieces, b, 128);
    EXPECT_EQ (a, b);
}

TEST (SpeakerDynamicsModel, SwitchingNetworksKeepsTheOtherOnesState)
{
    SpeakerDynamicsModel model;
    ASSERT_TRUE (model.prepare (256, 48000.0).wasOk());
    setInputs (model, SpeakerDynamicsProcessor::modelInputsFor (150.0f, 150.0f));
    model.setUseTwelveUnitModel (true);
    auto samples = sine (48000.0, 110.0, 0.8f, 2048);
    processInBlocks (model, samples, 256);
    // Unit 3 stands in for the whole state. The 20-unit network has not run yet, so its cell is
    // still zero.
    const auto smallState = model.getSmallNetwork().getCellState (3);
    EXPECT_NE (smallState, 0.0f);
    EXPECT_EQ (model.getLargeNetwork().getCellState (3), 0.0f);

    model.setUseTwelveUnitModel (false);
    auto twelve = sine (48000.0, 110.0, 0.8f, 256);
    auto twenty = twelve;
    processInBlocks (model, twenty, 256);
    // The 12-unit network is neither run nor cleared while the other one plays, so its cell must
    // hold the very same value.
    EXPECT_EQ (model.getSmallNetwork().getCellState (3), smallState);
    EXPECT_NE (model.getLargeNetwork().getCellState (3), 0.0f);
}

// What the weights must do: behave like a loudspeaker driven hard.
TEST (SpeakerDynamicsModel, CommittedWeightsAreNearlyLinearWhenQuietAndCompressWhenLoud)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const bool twelve : { true, false })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + (twelve ? "12" : "20") + " units");
            const auto measure = [&] (float amount, double frequency, float levelDb)
            {
                // Every measurement builds its own model, so no state or ramp from a louder run
                // carries into the next one.
                SpeakerDynamicsModel model;
                EXPECT_TRUE (model.prepare (256, rate).wasOk());
                setInputs (model, SpeakerDynamicsProcessor::modelInputsFor (amount, 150.0f));
                model.setUseTwelveUnitModel (twelve);
                return sineGainDb (model, rate, frequency, juce::Decibels::decibelsToGain (levelDb));
            };

            // Near silence the network and its +1.2 dB output gain pass the
            // signal, so the model's gain is its trim and the make-up.
            const auto inputs = SpeakerDynamicsProcessor::modelInputsFor (100.0f, 150.0f);
            const auto linearGainDb = inputs.inputTrimDb + 3.0 * inputs.mixAmount;
            EXPECT_NEAR (measure (100.0f, 100.0, -40.0f), linearGainDb, 1.0);
            EXPECT_NEAR (measure (100.0f, 1000.0, -40.0f), linearGainDb, 1.0);

            // Driven hard, 24 dB more at the input comes out less than 24 dB
            // louder, and the low end gives way before the middle.
            const auto quiet = measure (150.0f, 100.0, -18.0f);
            const auto loud = measure (150.0f, 100.0, 6.0f);
            // These are gains, so a drop of more than 1 dB means that the output rose by less than
            // 23 dB for the 24 dB added at the input.
            EXPECT_LT (loud, quiet - 1.0) << "100 Hz: gain " << quiet << " dB at -18 dBFS, " << loud << " dB at +6 dBFS";
            const auto lowLoud = measure (150.0f, 60.0, 6.0f);
            const auto middleLoud = measure (150.0f, 1000.0, 6.0f);
            EXPECT_LT (lowLoud, middleLoud - 1.0) << "at +6 dBFS: 60 Hz " << lowLoud << " dB, 1 kHz " << middleLoud << " dB";
        }
}

// The files carry each network 1.2 dB below the signal it was trained to give,
// which the model's network output gain restores: a quiet signal passes the
// network's path at unity, whatever the mix, and the stage's level near
// silence is its trim and its make-up alone (+0.37 dB at amounts 50 and 100,
// +1.38 dB at 150).
TEST (SpeakerDynamicsModel, QuietSignalsPassTheNetworkPathAtUnity)
{
    // 44.1 kHz takes the 88.2 kHz files and 48 kHz the 96 kHz ones, so with both network sizes
    // four model files are measured.
    for (const auto rate : { 44100.0, 48000.0 })
        for (const bool twelve : { true, false })
            for (const auto amount : { 50.0f, 100.0f, 150.0f })
            {
                SpeakerDynamicsModel model;
                ASSERT_TRUE (model.prepare (256, rate).wasOk());
                const auto inputs = SpeakerDynamicsProcessor::modelInputsFor (amount, 150.0f);
                setInputs (model, inputs);
                model.setUseTwelveUnitModel (twelve);
                EXPECT_NEAR (sineGainDb (model, rate, 1000.0, juce::Decibels::decibelsToGain (-40.0f)), inputs.inputTrimDb + 3.0 * inputs.mixAmount, 0.15)
                    << rate << " Hz, " << (twelve ? 12 : 20) << " units, amount " << amount;
            }
}
