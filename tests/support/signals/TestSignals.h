#pragma once

// Test signals for benchmarks, tests and tools that run audio through the
// models: a realistic electric-guitar DI and the decaying chord used for quick
// checks.  Plain C++: no JUCE.  Both are in volts, as the amp model takes them.

#include <cstdint>
#include <vector>

namespace kxtest
{
/** Rate at which the guitar DI is played; other rates get it band-limited
    resampled (nothing above 21.6 kHz), as an oversampler would hand it on. */
constexpr double kGuitarDIRate = 48000.0;

/** Suggested length of a benchmark run: long enough for every kind of phrase. */
constexpr double kGuitarDISeconds = 24.0;

/** A clean electric-guitar DI as recorded from a passive pickup: plucked
    strings (Karplus-Strong with pick attack, pick position and fret
    fingering) played in phrases of strummed chords, single-note lines,
    arpeggios, palm-muted chugs, chords left to decay and short rests, through
    the pickup's resonance with a faint noise floor.  Peaks are about 0.5 V.

    The same seed gives the same signal on every run; a longer render starts
    with the samples of a shorter one.  numSamples <= 0 or a rate that is not
    positive gives an empty vector. */
std::vector<double> guitarDI (int numSamples, double sampleRate, std::uint64_t seed = 1);

/** E2 A2 D3 G3 struck together and decaying as exp (-decayPerSecond t),
    scaled so that its largest sample is exactly peak volts. */
std::vector<double> decayingChord (int numSamples, double sampleRate, double peak, double decayPerSecond = 0.4);

} // namespace kxtest
