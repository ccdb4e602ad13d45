#include "tests/support/signals/TestSignals.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kxtest
{
namespace
{
    constexpr double kPi = 3.14159265358979323846;

    // splitmix64: the same numbers on every platform and library (the standard
    // distributions are not).
    class Random
    {
    public:
        explicit Random (std::uint64_t seed) : state (seed) {}

        std::uint64_t next() noexcept
        {
            std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            return z ^ (z >> 31);
        }

        double uniform() noexcept { return static_cast<double> (next() >> 11) * (1.0 / 9007199254740992.0); } // [0, 1)
        double range (double lo, double hi) noexcept { return lo + (hi - lo) * uniform(); }
        int below (int n) noexcept { return static_cast<int> (uniform() * n); }
        bool chance (double p) noexcept { return uniform() < p; }

    private:
        std::uint64_t state;
    };

    //==============================================================================
    // What the player does.
    constexpr int kStrings = 6;
    constexpr double openStringHz[kStrings] = { 82.407, 110.0, 146.832, 195.998, 246.942, 329.628 }; // E2 A2 D3 G3 B3 E4
    constexpr int kMuted = -1;
    constexpr double kStrumTouch = 0.5;

    using Shape = std::array<int, kStrings>; // fret per string, low E first
    constexpr Shape chordShapes[] = {
        { 0, 2, 2, 1, 0, 0 },                 // E
        { kMuted, 0, 2, 2, 2, 0 },            // A
        { kMuted, kMuted, 0, 2, 3, 2 },       // D
        { 3, 2, 0, 0, 0, 3 },                 // G
        { kMuted, 3, 2, 0, 1, 0 },            // C
        { 0, 2, 2, 0, 0, 0 },                 // Em
        { kMuted, 0, 2, 2, 1, 0 },            // Am
        { 1, 3, 3, 2, 1, 1 },                 // F barre
        { kMuted, 2, 4, 4, 3, 2 },            // Bm barre
        { 5, 7, 7, 6, 5, 5 },                 // A barre at the 5th fret
    };
    constexpr int numChordShapes = static_cast<int> (sizeof (chordShapes) / sizeof (chordShapes[0]));

    struct Note
    {
        double onset = 0;     // seconds
        double duration = 0;  // seconds until the finger or palm stops it
        int string = 0;
        int fret = 0;
        double velocity = 1;  // 0..1
        double t60 = 4;       // seconds, decay while it rings
        double brightness = 0.5;
        bool palmMuted = false;
    };

    double stringDecay (int string, int fret) noexcept
    {
        // Low strings ring longest; fretted notes a little shorter.
        return (7.0 - 0.7 * string) * (1.0 - 0.012 * fret);
    }

    // Phrases, each appending notes from time t on and returning where it ends.
    struct Composer
    {
        Random& rng;
        std::vector<Note>& notes;
        double level = 1.0; // dynamics of the current phrase

        void addNote (double onset, int string, int fret, double velocity, double duration, bool palmMuted = false)
        {
            Note n;
            n.onset = onset;
            n.string = string;
            n.fret = fret;
            n.velocity = std::clamp (velocity * level * rng.range (0.85, 1.15), 0.05, 1.0);
            n.duration = duration;
            n.palmMuted = palmMuted;
            n.t60 = palmMuted ? rng.range (0.12, 0.25) : stringDecay (string, fret);
            n.brightness = palmMuted ? rng.range (0.15, 0.3) : rng.range (0.35, 0.75);
            notes.push_back (n);
        }

        void strum (double t, const Shape& shape, bool down, double velocity, double ringFor)
        {
            const double spread = rng.range (0.010, 0.030); // seconds from first to last string
            int first = 0, last = kStrings - 1;
            if (! down)
                first = rng.range (0, 1) < 0.5 ? 2 : 3; // up strokes catch the top strings
            int count = 0;
            for (int s = first; s <= last; ++s)
                count += shape[static_cast<std::size_t> (s)] != kMuted;
            int k = 0;
            for (int i = 0; i < kStrings; ++i)
            {
                const int s = down ? i : kStrings - 1 - i;
                if (s < first || s > last || shape[static_cast<std::size_t> (s)] == kMuted)
                    continue;
                const double offset = count > 1 ? spread * k / (count - 1) : 0.0;
                // A strum brushes each string more lightly than a picked note.
                addNote (t + offset, s, shape[static_cast<std::size_t> (s)], kStrumTouch * velocity, ringFor);
                ++k;
            }
        }

        double strummedChords (double t)
        {
            const double beat = 60.0 / rng.range (80.0, 130.0);
            const int bars = 2;
            for (int bar = 0; bar < bars; ++bar)
            {
                const Shape& shape = chordShapes[rng.below (numChordShapes)];
                // Eighth-note grid: down on the beat, up on the "and", some skipped.
                for (int e = 0; e < 8; ++e)
                {
                    const bool down = e % 2 == 0;
                    if (! down && rng.chance (0.4))
                        continue;
                    const double vel = down ? rng.range (0.75, 1.0) : rng.range (0.45, 0.7);
                    strum (t + (bar * 8 + e) * beat / 2 + rng.range (-0.006, 0.006), shape, down, vel, 2.0);
                }
            }
            return t + bars * 4 * beat;
        }

        double singleNotes (double t)
        {
            // A minor pentatonic around the 5th position: (string, fret).
            constexpr int scale[][2] = { { 0, 5 }, { 0, 8 }, { 1, 5 }, { 1, 7 }, { 2, 5 }, { 2, 7 },
                                         { 3, 5 }, { 3, 7 }, { 4, 5 }, { 4, 8 }, { 5, 5 }, { 5, 8 } };
            constexpr int size = static_cast<int> (sizeof (scale) / sizeof (scale[0]));
            const double beat = 60.0 / rng.range (85.0, 120.0);
            int step = 4 + rng.below (4);
            double time = t;
            const double end = t + 8 * beat;
            while (time < end)
            {
                const double length = beat * (rng.chance (0.6) ? 0.5 : (rng.chance (0.5) ? 1.0 : 0.25));
                const bool last = time + length >= end;
                // One draw per statement: the order of draws inside one
                // expression is up to the compiler, and the signal must not be.
                const double held = last ? 2.5 : length * rng.range (0.8, 1.0);
                const double velocity = rng.range (0.5, 0.9);
                addNote (time, scale[step][0], scale[step][1], velocity, held);
                const int direction = rng.chance (0.5) ? 1 : -1;
                step = std::clamp (step + direction * (1 + rng.below (2)), 0, size - 1);
                time += length;
            }
            return end + 0.5;
        }

        double arpeggio (double t)
        {
            const double beat = 60.0 / rng.range (70.0, 110.0);
            double time = t;
            for (int bar = 0; bar < 2; ++bar)
            {
                const Shape& shape = chordShapes[rng.below (numChordShapes)];
                constexpr int order[8] = { 0, 2, 3, 4, 5, 4, 3, 2 };
                for (int i = 0; i < 8; ++i)
                {
                    int s = order[i];
                    while (shape[static_cast<std::size_t> (s)] == kMuted)
                        ++s; // the bass note of the shape
                    addNote (time, s, shape[static_cast<std::size_t> (s)], rng.range (0.45, 0.8), 4 * beat);
                    time += beat / 2;
                }
            }
            return time;
        }

        double palmMutedChugs (double t)
        {
            const double beat = 60.0 / rng.range (100.0, 150.0);
            const int root = rng.below (8); // fret of the power chord on the low E string
            double time = t;
            for (int i = 0; i < 16; ++i)
            {
                const bool accent = i % 4 == 0;
                const double length = beat / 2;
                if (accent && rng.chance (0.5))
                {
                    // An open power chord on the accent, let ring for one eighth.
                    strum (time, { root, root + 2, root + 2, kMuted, kMuted, kMuted }, true, 1.0, length * 0.9);
                }
                else
                {
                    addNote (time, 0, root, rng.range (0.6, 0.85), length * 0.9, true);
                    const double fifthVelocity = rng.range (0.5, 0.75);
                    addNote (time + rng.range (0.002, 0.006), 1, root + 2, fifthVelocity, length * 0.9, true);
                }
                time += length;
            }
            return time;
        }

        double chordLeftToRing (double t)
        {
            const Shape& shape = chordShapes[rng.below (numChordShapes)];
            strum (t, shape, true, rng.range (0.8, 1.0), 6.0);
            return t + rng.range (3.5, 4.5);
        }
    };

    // Seconds of composed phrases from 0 on, at least `seconds` long.
    std::vector<Note> compose (double seconds, std::uint64_t seed)
    {
        Random rng (seed);
        std::vector<Note> notes;
        Composer composer { rng, notes };
        double t = 0.25; // a moment of noise floor before the first note
        while (t < seconds)
        {
            // One round of every kind of phrase, in an order of its own.
            int order[6] = { 0, 1, 2, 3, 4, 5 };
            for (int i = 5; i > 0; --i)
                std::swap (order[i], order[rng.below (i + 1)]);
            for (int kind : order)
            {
                composer.level = rng.range (0.6, 1.0);
                switch (kind)
                {
                    case 0: t = composer.strummedChords (t); break;
                    case 1: t = composer.singleNotes (t); break;
                    case 2: t = composer.arpeggio (t); break;
                    case 3: t = composer.palmMutedChugs (t); break;
                    case 4: t = composer.chordLeftToRing (t); break;
                    default: t += rng.range (0.3, 0.8); break; // a rest; tails decay
                }
                t += rng.range (0.05, 0.3);
            }
        }
        std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.onset < b.onset; });
        return notes;
    }

    //==============================================================================
    // One vibrating string: the extended Karplus-Strong loop
    //   v[n] = e[n] + g A (L (v[n - N]))
    // with the loss filter L(z) = (1 - S) + S z^-1 (delay S samples), a first-order
    // all-pass A for the fractional part of the period, and g for the decay per
    // period.  The excitation e is one period of low-passed noise (the pick),
    // comb-filtered by the pick position.
    class StringVoice
    {
    public:
        static constexpr int maxPeriod = 1024; // samples: down to 47 Hz at 48 kHz

        void start (const Note& note, double rate, Random& rng)
        {
            const double hz = openStringHz[note.string] * std::pow (2.0, note.fret / 12.0);
            const double period = rate / hz;
            loss = note.palmMuted ? 0.5 : 0.5 - 0.35 * note.brightness * note.velocity;
            const double rest = period - loss;
            length = std::clamp (static_cast<int> (std::floor (rest - 0.1)), 2, maxPeriod - 1);
            const double fraction = rest - length; // 0.1 .. 1.1 samples
            allpass = (1.0 - fraction) / (1.0 + fraction);
            gain = std::pow (10.0, -3.0 / (note.t60 * hz));
            releaseGain = std::pow (10.0, -3.0 / (0.06 * hz)); // the finger stops it in about 60 ms
            line.fill (0.0);
            position = 0;
            lossState = apIn = apOut = 0.0;

            // The pick pulls the string into a triangle with its apex at the pick position (a
            // seventh to a quarter of the string); the pick's width and the finger round the
            // apex off (softer for a soft or muted attack), and a little noise roughens it.
            const double pickBrightness = 0.1 + 0.6 * note.brightness * note.velocity;
            const double apex = std::max (1.0, length * rng.range (0.13, 0.25));
            excitationLength = length;
            double lp = 0.0;
            for (int i = 0; i < excitationLength; ++i)
            {
                const double shape = i < apex ? i / apex : (length - i) / (length - apex);
                lp += pickBrightness * (shape + 0.05 * rng.range (-1.0, 1.0) - lp);
                excitation[static_cast<std::size_t> (i)] = note.velocity * lp;
            }
            excitationPosition = 0;
            releasing = false;
            active = true;
            silentFor = 0;
            string = note.string;
        }

        void release() noexcept
        {
            if (! releasing)
            {
                releasing = true;
                gain = std::min (gain, releaseGain);
                loss = 0.5;
            }
        }

        double process() noexcept
        {
            const double delayed = line[static_cast<std::size_t> (position)];
            const double filtered = (1.0 - loss) * delayed + loss * lossState;
            lossState = delayed;
            const double shifted = allpass * filtered + apIn - allpass * apOut;
            apIn = filtered;
            apOut = shifted;
            double v = gain * shifted;
            if (excitationPosition < excitationLength)
                v += excitation[static_cast<std::size_t> (excitationPosition++)];
            line[static_cast<std::size_t> (position)] = v;
            if (++position >= length)
                position = 0;

            // A string that has died away frees its voice.
            silentFor = std::abs (v) < 1.0e-7 ? silentFor + 1 : 0;
            if (silentFor > length && excitationPosition >= excitationLength)
                active = false;
            return v;
        }

        bool active = false;
        bool releasing = false;
        int string = -1;
        double releaseAt = 0; // seconds

    private:
        std::array<double, maxPeriod> line {};
        std::array<double, maxPeriod> excitation {};
        int length = 2, position = 0, excitationLength = 0, excitationPosition = 0, silentFor = 0;
        double loss = 0.5, allpass = 0, gain = 0, releaseGain = 0;
        double lossState = 0, apIn = 0, apOut = 0;
    };

    // Pickup and cable: a second-order low-pass resonance at 4.2 kHz (Q 1.8), then a
    // 20 Hz high-pass for the coupling; RBJ biquads.
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;

        static Biquad lowPass (double hz, double q, double rate)
        {
            const double w = 2.0 * kPi * hz / rate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
            const double a0 = 1.0 + alpha;
            Biquad f;
            f.b0 = (1.0 - c) / 2.0 / a0;
            f.b1 = (1.0 - c) / a0;
            f.b2 = f.b0;
            f.a1 = -2.0 * c / a0;
            f.a2 = (1.0 - alpha) / a0;
            return f;
        }

        static Biquad highPass (double hz, double q, double rate)
        {
            const double w = 2.0 * kPi * hz / rate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
            const double a0 = 1.0 + alpha;
            Biquad f;
            f.b0 = (1.0 + c) / 2.0 / a0;
            f.b1 = -(1.0 + c) / a0;
            f.b2 = f.b0;
            f.a1 = -2.0 * c / a0;
            f.a2 = (1.0 - alpha) / a0;
            return f;
        }

        double process (double x) noexcept
        {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    // Pickup volts per unit of string velocity (displacement units per second), so
    // that full strums peak near 0.5 V.
    constexpr double kPickupVolts = 1.75e-4;
    constexpr double kNoiseVoltsRms = 3.0e-5;

    std::vector<double> renderAtPlayingRate (int numSamples, std::uint64_t seed)
    {
        const double rate = kGuitarDIRate;
        const auto notes = compose (numSamples / rate, seed);
        Random pickRng (seed ^ 0x5deece66dull);
        Random noiseRng (seed ^ 0xa5a5a5a5a5a5a5a5ull);
        std::array<StringVoice, 16> voices;
        auto pickup = Biquad::lowPass (4200.0, 1.8, rate);
        auto coupling = Biquad::highPass (20.0, 0.7071, rate);

        std::vector<double> out (static_cast<std::size_t> (numSamples));
        std::size_t next = 0;
        double previousSum = 0.0;
        for (int n = 0; n < numSamples; ++n)
        {
            const double t = n / rate;
            while (next < notes.size() && notes[next].onset <= t)
            {
                const Note& note = notes[next++];
                for (auto& v : voices)
                    if (v.active && v.string == note.string)
                        v.release(); // the new pluck stops what this string played
                auto* free = &voices[0];
                for (auto& v : voices)
                    if (! v.active)
                    {
                        free = &v;
                        break;
                    }
                free->start (note, rate, pickRng);
                free->releaseAt = note.onset + note.duration;
            }

            double sum = 0.0;
            for (auto& v : voices)
                if (v.active)
                {
                    if (! v.releasing && t >= v.releaseAt)
                        v.release();
                    sum += v.process();
                }
            // Noise: sum of four uniforms, about Gaussian, unit variance.
            double noise = 0.0;
            for (int k = 0; k < 4; ++k)
                noise += noiseRng.range (-1.0, 1.0);
            noise *= std::sqrt (3.0 / 4.0);
            // A magnetic pickup senses the string's velocity, not its displacement.
            const double velocity = (sum - previousSum) * rate;
            previousSum = sum;
            out[static_cast<std::size_t> (n)] = coupling.process (pickup.process (kPickupVolts * velocity)) + kNoiseVoltsRms * noise;
        }
        return out;
    }

    //==============================================================================
    // Band-limited resampling: a Kaiser-windowed sinc with its cutoff at 0.45 of the
    // lower of the two rates and 16 zero crossings on each side, read from a table
    // with linear interpolation.
    class Resampler
    {
    public:
        static constexpr int zeroCrossings = 16;
        static constexpr int tableSteps = 2048; // per zero crossing

        Resampler()
        {
            table.resize (static_cast<std::size_t> (zeroCrossings * tableSteps + 2));
            const double beta = 8.0;
            for (std::size_t i = 0; i < table.size(); ++i)
            {
                const double u = static_cast<double> (i) / tableSteps; // in zero crossings
                const double sinc = u == 0.0 ? 1.0 : std::sin (kPi * u) / (kPi * u);
                const double r = u / zeroCrossings;
                const double window = r < 1.0 ? besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta) : 0.0;
                table[i] = sinc * window;
            }
        }

        std::vector<double> run (const std::vector<double>& in, double inRate, double outRate, int numOut) const
        {
            const double cutoff = 0.45 * std::min (inRate, outRate);
            const double crossingsPerInput = 2.0 * cutoff / inRate; // zero crossings per input sample
            const double scale = crossingsPerInput;                 // unity gain at DC
            const double reach = zeroCrossings / crossingsPerInput; // input samples on each side
            std::vector<double> out (static_cast<std::size_t> (numOut));
            const int last = static_cast<int> (in.size()) - 1;
            for (int m = 0; m < numOut; ++m)
            {
                const double centre = m * (inRate / outRate);
                const int lo = std::max (0, static_cast<int> (std::ceil (centre - reach)));
                const int hi = std::min (last, static_cast<int> (std::floor (centre + reach)));
                double acc = 0.0;
                for (int k = lo; k <= hi; ++k)
                    acc += in[static_cast<std::size_t> (k)] * kernel (std::abs (centre - k) * crossingsPerInput);
                out[static_cast<std::size_t> (m)] = scale * acc;
            }
            return out;
        }

        // Input samples needed past the last output's position.
        static int margin (double inRate, double outRate)
        {
            const double cutoff = 0.45 * std::min (inRate, outRate);
            return static_cast<int> (std::ceil (zeroCrossings * inRate / (2.0 * cutoff))) + 2;
        }

    private:
        double kernel (double u) const noexcept
        {
            const double x = u * tableSteps;
            const auto i = static_cast<std::size_t> (x);
            if (i + 1 >= table.size())
                return 0.0;
            const double f = x - static_cast<double> (i);
            return table[i] + f * (table[i + 1] - table[i]);
        }

        static double besselI0 (double x) noexcept
        {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 50; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        }

        std::vector<double> table;
    };
} // namespace

std::vector<double> guitarDI (int numSamples, double sampleRate, std::uint64_t seed)
{
    if (numSamples <= 0 || ! (sampleRate > 0.0 && sampleRate < 1.0e7))
        return {};
    if (sampleRate == kGuitarDIRate)
        return renderAtPlayingRate (numSamples, seed);

    const double lastPosition = (numSamples - 1) * (kGuitarDIRate / sampleRate);
    const int needed = static_cast<int> (std::ceil (lastPosition)) + Resampler::margin (kGuitarDIRate, sampleRate);
    const auto played = renderAtPlayingRate (needed, seed);
    return Resampler().run (played, kGuitarDIRate, sampleRate, numSamples);
}

std::vector<double> decayingChord (int numSamples, double sampleRate, double peak, double decayPerSecond)
{
    if (numSamples <= 0 || ! (sampleRate > 0.0))
        return {};
    std::vector<double> x (static_cast<std::size_t> (numSamples));
    constexpr double hz[4] = { 82.41, 110.0, 146.83, 196.0 }; // E2 A2 D3 G3
    double largest = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        double s = 0.0;
        for (double f : hz)
            s += std::sin (2.0 * kPi * f * t);
        const double v = s * std::exp (-decayPerSecond * t);
        x[static_cast<std::size_t> (i)] = v;
        largest = std::max (largest, std::abs (v));
    }
    if (largest > 0.0)
        for (double& v : x)
            v *= peak / largest;
    return x;
}

} // namespace kxtest
