// kx_cab_ir_generator: writes the 20 stock cabinet IR grids.
//
//   kx_cab_ir_generator OUTDIR [--threads N] [--only NAME]... [--manifest FILE] [--check FILE]
//
// OUTDIR receives one file per cabinet, microphone and axis, named after its
// resource ("cab_irs_Brix_SM57_OnAxis_9x9_cab"): an XML text with the root
// "buffers", rows "_0" .. "_8" (distance) and in each row the attributes
// "_0" .. "_8" (offset from the cone's centre), each attribute a mono 24-bit
// WAV file (stated rate 44100 Hz, a "JUNK" chunk, 12,000 samples) in the
// memory-block text form of the framework (byte count, ".", 6-bit characters),
// written as the framework writes XML (CR LF, attributes wrapped after the
// first).  --manifest writes "name size fnv1a64" lines of what was written;
// --check compares them with a file of the same form and fails on any
// difference.  The model is in CabIRModel.h; README.md explains it.
//
// Everything is computed with the deterministic functions of
// DeterministicMath.h and no floating-point contraction, so the output is the
// same byte for byte on every run and machine.

#include "CabIRModel.h"
#include "DeterministicMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kxirgen
{
namespace
{
constexpr int fftSize = 16384; // 341 ms: the room tail has died away (-100 dB) well before the FFT wraps
constexpr int numBins = fftSize / 2 + 1;

//==============================================================================
struct Cx
{
    double re = 0.0, im = 0.0;
};

inline Cx operator+ (Cx a, Cx b) { return { a.re + b.re, a.im + b.im }; }
inline Cx operator* (Cx a, Cx b) { return { a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re }; }
inline Cx operator* (Cx a, double g) { return { a.re * g, a.im * g }; }
inline Cx operator/ (Cx a, Cx b)
{
    const double d = b.re * b.re + b.im * b.im;
    return { (a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d };
}

constexpr Cx one { 1.0, 0.0 };

// Analog sections evaluated at s = j w (w in rad/s).
Cx highPass2 (double w, double w0, double q) { return Cx { -w * w, 0.0 } / Cx { w0 * w0 - w * w, w * w0 / q }; }
Cx lowPass2 (double w, double w0, double q) { return Cx { w0 * w0, 0.0 } / Cx { w0 * w0 - w * w, w * w0 / q }; }
Cx bandPass2 (double w, double w0, double q) { return Cx { 0.0, w * w0 / q } / Cx { w0 * w0 - w * w, w * w0 / q }; }
Cx highPass1 (double w, double w0) { return Cx { 0.0, w } / Cx { w0, w }; }
Cx lowPass1 (double w, double w0) { return Cx { w0, 0.0 } / Cx { w0, w }; }

/** Peaking section; a = 10^(dB / 40). */
Cx peaking (double w, double w0, double q, double a)
{
    return Cx { w0 * w0 - w * w, w * w0 * a / q } / Cx { w0 * w0 - w * w, w * w0 / (a * q) };
}

double radians (double hz) { return det::twoPi * hz; }

double peakFactor (double dB) { return det::exp (dB / 40.0 * det::ln10); }

//==============================================================================
/** Radix-2 FFT of fftSize points with the sign of the exponent given. */
class FFT
{
public:
    FFT()
        : twiddles ((size_t) fftSize / 2), bitReversed ((size_t) fftSize)
    {
        for (int k = 0; k < fftSize / 2; ++k)
        {
            const double phase = det::twoPi * (double) k / (double) fftSize;
            twiddles[(size_t) k] = { det::cos (phase), -det::sin (phase) };
        }
        int bits = 0;
        while ((1 << bits) < fftSize)
            ++bits;
        for (int i = 0; i < fftSize; ++i)
        {
            int r = 0;
            for (int b = 0; b < bits; ++b)
                r |= ((i >> b) & 1) << (bits - 1 - b);
            bitReversed[(size_t) i] = r;
        }
    }

    /** inverse: e^{+j...}; no scaling either way. */
    void transform (std::vector<Cx>& data, bool inverse) const
    {
        for (int i = 0; i < fftSize; ++i)
            if (const int j = bitReversed[(size_t) i]; j > i)
                std::swap (data[(size_t) i], data[(size_t) j]);

        for (int len = 2; len <= fftSize; len <<= 1)
        {
            const int half = len / 2;
            const int step = fftSize / len;
            for (int start = 0; start < fftSize; start += len)
            {
                for (int k = 0; k < half; ++k)
                {
                    Cx w = twiddles[(size_t) (k * step)];
                    if (inverse)
                        w.im = -w.im;
                    const Cx a = data[(size_t) (start + k)];
                    const Cx b = data[(size_t) (start + k + half)] * w;
                    data[(size_t) (start + k)] = { a.re + b.re, a.im + b.im };
                    data[(size_t) (start + k + half)] = { a.re - b.re, a.im - b.im };
                }
            }
        }
    }

private:
    std::vector<Cx> twiddles;
    std::vector<int> bitReversed;
};

//==============================================================================
/** Deterministic noise: SplitMix64. */
class Noise
{
public:
    explicit Noise (std::uint64_t seed) : state (seed) {}

    double uniform() // 0 .. 1
    {
        state += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return (double) (z >> 11) / 9007199254740992.0;
    }

    /** Roughly normal, unit variance: a sum of four uniforms. */
    double gaussian() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508075688772; }

private:
    std::uint64_t state;
};

/** e^{-j w tau} for w = k dw, advanced one bin at a time by one complex
    multiplication (deterministic, and far cheaper than a sine per bin). */
class Rotator
{
public:
    Rotator (double tauSeconds, double dw)
        : step { det::cos (dw * tauSeconds), -det::sin (dw * tauSeconds) } {}

    Cx value() const { return current; }
    void advance() { current = current * step; }

private:
    Cx current = one;
    Cx step;
};

//==============================================================================
struct Vec3
{
    double x, y, z;
};

double length (Vec3 v) { return std::sqrt (v.x * v.x + v.y * v.y + v.z * v.z); }
double dot (Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

/** A sound arriving at the microphone: how loud, how late, from where, and
    how far the source's axis is from the microphone. */
struct Arrival
{
    double amplitude = 0.0;
    double delay = 0.0;            ///< s
    double path = 1.0;             ///< m, for the microphone's proximity effect
    double cosIncidence = 1.0;     ///< cosine between the microphone's axis and the arrival
    double directivityHz = 1.0e9;  ///< low-pass of the source's directivity at its angle
    double absorptionHz = 0.0;     ///< extra first-order low-pass (reflections), 0 for none
};

double pistonDirectivityHz (const CabinetVoice& cab, double sinTheta)
{
    // A piston of radius a beams above k a sin(theta) ~ 2.2: a low-pass there,
    // combined with the whole cone's own top end on its axis.
    const double beam = sinTheta > 1.0e-9 ? 2.2 * speedOfSound / (det::twoPi * cab.effectiveRadius * sinTheta) : 1.0e12;
    return 1.0 / (1.0 / cab.farTopHz + 1.0 / beam);
}

double nearFieldAmplitude (const CabinetVoice& cab, double r)
{
    // Close to a large piston the pressure hardly grows; far from it, it falls as 1 / r.
    return cab.effectiveRadius / std::sqrt (r * r + cab.effectiveRadius * cab.effectiveRadius);
}

/** The per-position quantities of one grid point. */
struct Placement
{
    double offset;     ///< 0 .. 1 of the cone radius
    double distance;   ///< m in front of the grille cloth
    bool offAxis;
};

//==============================================================================
/** Everything that does not depend on the position, for one cabinet and one
    microphone on one axis. */
class VoiceSpectra
{
public:
    VoiceSpectra (const CabinetVoice& cabinetToUse, const MicVoice& micToUse, bool offAxisToUse, const FFT& fft)
        : cab (cabinetToUse), mic (micToUse), offAxis (offAxisToUse),
          common ((size_t) numBins), farCone ((size_t) numBins), tail ((size_t) numBins)
    {
        const double dw = det::twoPi * gridSampleRate / fftSize;

        for (int m = 0; m < 5; ++m)
            modeBands[m].resize ((size_t) numBins);

        // The room's diffuse tail: decaying noise (60 dB in rt60) that builds
        // up over 3 ms, starting when the first floor reflection has arrived.
        std::vector<Cx> tailNoise ((size_t) fftSize);
        {
            Noise noise (cab.roomSeed);
            const double buildUp = 0.003 * gridSampleRate;
            const double decayPerSample = -6.907755278982137 / (cab.rt60 * gridSampleRate);
            const double start = 2.0 * cab.height / speedOfSound * gridSampleRate;
            double energy = 0.0;
            for (int n = 0; n < fftSize; ++n)
            {
                const double t = (double) n - start;
                const double envelope = t <= 0.0 ? 0.0 : (1.0 - det::exp (-t / buildUp)) * det::exp (t * decayPerSample);
                tailNoise[(size_t) n] = { noise.gaussian() * envelope, 0.0 };
                energy += tailNoise[(size_t) n].re * tailNoise[(size_t) n].re;
            }
            // Scaled to the energy of the cone's direct sound 1 m away times tailLevel squared.
            const double scale = cab.tailLevel * cab.effectiveRadius / std::sqrt (energy);
            for (auto& x : tailNoise)
                x.re *= scale;
            fft.transform (tailNoise, false);
        }

        double presence[3];
        for (int p = 0; p < 3; ++p)
            presence[p] = mic.peaks[p].dB * (offAxis && mic.presence[p] ? mic.offAxisPresence : 1.0);

        for (int k = 0; k < numBins; ++k)
        {
            const double w = dw * (double) k;

            // The loudspeaker in its box, the same wherever the microphone is.
            Cx speaker = highPass2 (w, radians (cab.boxHz), cab.boxQ) * highPass1 (w, radians (cab.leakHz));
            for (int i = 0; i < 4; ++i)
                speaker = speaker * lowPass2 (w, radians (cab.rollOffHz[i]), cab.rollOffQ[i]);
            for (const auto& p : cab.fixedPeaks)
                speaker = speaker * peaking (w, radians (p.hz), p.q, peakFactor (p.dB));

            // The rear wave reflected by the back panel comes back through the cone.
            const double backDelay = 2.0 * cab.depth / speedOfSound;
            const Cx backRotation { det::cos (w * backDelay), -det::sin (w * backDelay) };
            speaker = speaker * (one + lowPass2 (w, radians (cab.backWaveHz), 0.7) * backRotation * cab.backWaveGain);

            // The microphone's own response.
            Cx capsule = highPass2 (w, radians (mic.lowHz), mic.lowQ) * lowPass2 (w, radians (mic.topHz), mic.topQ);
            for (int p = 0; p < 3; ++p)
                if (presence[p] != 0.0)
                    capsule = capsule * peaking (w, radians (mic.peaks[p].hz), mic.peaks[p].q, peakFactor (presence[p]));
            if (mic.darkHz > 0.0)
                capsule = capsule * lowPass1 (w, radians (mic.darkHz));
            if (offAxis)
                capsule = capsule * lowPass2 (w, radians (mic.offAxisTopHz), mic.offAxisTopQ);

            // Nothing above 20 kHz: a raised-cosine fade to Nyquist keeps the
            // fractional delays from ringing.
            const double hz = w / det::twoPi;
            double taper = 1.0;
            if (hz > 20000.0)
                taper = 0.5 + 0.5 * det::cos (det::pi * (hz - 20000.0) / (gridSampleRate / 2.0 - 20000.0));

            common[(size_t) k] = speaker * capsule * taper;

            Cx modesFar = one;
            for (int m = 0; m < 5; ++m)
            {
                const auto& mode = cab.modes[m];
                const Cx band = bandPass2 (w, radians (mode.hz), mode.q) * (det::dbToGain (mode.dB) - 1.0);
                modeBands[m][(size_t) k] = band;
                // Far away the microphone hears the mode's average over the
                // cone, 2 J1 (alpha) / alpha, on a floor of 0.5.
                modesFar = modesFar + band * modeShape (mode, 0.0, 0.0);
            }
            farCone[(size_t) k] = modesFar;

            // The diffuse tail reaches the microphone from everywhere and
            // loses its highs on the walls.
            tail[(size_t) k] = tailNoise[(size_t) k] * modesFar * lowPass1 (w, radians (2500.0)) * mic.diffuse;
        }
    }

    /** Strength of a mode for a microphone at this offset with this
        near-field weight (1 right at the cone, 0 far away). */
    static double modeShape (const ConeMode& mode, double offset, double nearWeight)
    {
        const double local = det::besselJ0 (mode.alpha * offset);
        const double average = 2.0 * det::besselJ1 (mode.alpha) / mode.alpha;
        return 0.5 + 0.5 * (nearWeight * local + (1.0 - nearWeight) * average);
    }

    /** One impulse response of gridLength samples (unscaled). */
    std::vector<double> render (const Placement& place, const FFT& fft) const
    {
        const double dw = det::twoPi * gridSampleRate / fftSize;
        const double rho = place.offset * cab.coneRadius;

        // Geometry: the microphone sits in front of the miked cone at the
        // given offset; the cone is deepest at its centre.
        const double coneDepth = capDepth * (1.0 - place.offset);
        const double toCone = place.distance + grilleGap + coneDepth;
        const double toBaffle = place.distance + grilleGap;
        const double nearWeight = 1.0 / (1.0 + (toCone / 0.10) * (toCone / 0.10));

        const double tilt = offAxis ? offAxisAngle / 180.0 * det::pi : 0.0;
        const Vec3 axis { det::sin (tilt), 0.0, -det::cos (tilt) };

        const auto arrivalFrom = [&] (Vec3 source, double extraPath) {
            Arrival a;
            const double r = length (source);
            a.path = r + extraPath;
            a.delay = a.path / speedOfSound;
            a.cosIncidence = dot (axis, Vec3 { source.x / r, source.y / r, source.z / r });
            return a;
        };

        std::vector<Arrival> arrivals;

        // The direct sound from the cone right under the microphone.  Its top
        // end is that of the cone area in front of the capsule (bright at the
        // dust cap, dark towards the surround) close up, and that of the whole
        // cone seen at an angle further away.
        Arrival direct = arrivalFrom ({ 0.0, 0.0, -toCone }, 0.0);
        direct.amplitude = nearFieldAmplitude (cab, toCone);
        direct.path = std::sqrt (toCone * toCone + proximityRadius * proximityRadius);
        {
            const double o = place.offset;
            const double localTop = cab.centreTopHz * (1.0 - 0.85 * o * std::sqrt (o));
            const double sinTheta = rho / std::sqrt (rho * rho + toCone * toCone);
            const double farTop = pistonDirectivityHz (cab, sinTheta);
            direct.directivityHz = 1.0 / (nearWeight / localTop + (1.0 - nearWeight) / farTop);
        }

        // The other drivers of the cabinet, seen from the side.
        for (int i = 0; i < cab.numOthers; ++i)
        {
            const Vec3 source { cab.others[i].x - rho, cab.others[i].y, -(toBaffle + capDepth * 0.5) };
            Arrival a = arrivalFrom (source, 0.0);
            const double lateral = std::sqrt (source.x * source.x + source.y * source.y);
            // Seen at grazing incidence across the baffle and through the
            // grille cloth: half the free-field pressure.
            a.amplitude = 0.5 * nearFieldAmplitude (cab, length (source));
            a.directivityHz = pistonDirectivityHz (cab, lateral / length (source));
            arrivals.push_back (a);
        }

        // The floor, as a mirror image of the miked cone below it.
        {
            const Vec3 image { -rho, -2.0 * cab.height, -toCone };
            Arrival a = arrivalFrom (image, 0.0);
            a.amplitude = cab.floorReflection * nearFieldAmplitude (cab, length (image));
            a.directivityHz = pistonDirectivityHz (cab, 2.0 * cab.height / length (image));
            a.absorptionHz = 4000.0;
            arrivals.push_back (a);
        }

        // The wall behind the microphone: the cone's on-axis sound, back from behind.
        {
            const double path = toCone + 2.0 * cab.rearWallDistance;
            Arrival a;
            a.path = path;
            a.delay = path / speedOfSound;
            a.cosIncidence = dot (axis, Vec3 { 0.0, 0.0, 1.0 });
            a.amplitude = 0.5 * nearFieldAmplitude (cab, path);
            a.directivityHz = cab.farTopHz;
            a.absorptionHz = 3000.0;
            arrivals.push_back (a);
        }

        // Time alignment: the direct sound arrives at the same time at every
        // position, everything else as much later as it travels further.
        const double start = startDelay / gridSampleRate + alignedArrival - direct.delay;
        Rotator directRotation (start + direct.delay, dw);
        std::vector<Rotator> rotations;
        for (const auto& a : arrivals)
            rotations.emplace_back (start + a.delay, dw);

        double shapes[5];
        for (int m = 0; m < 5; ++m)
            shapes[m] = modeShape (cab.modes[m], place.offset, nearWeight);

        const double capDb = cab.capDb * (1.0 - place.offset) * (1.0 - place.offset) * nearWeight;
        const double edgeDb = cab.edgeDb * place.offset * place.offset * nearWeight;
        const double capFactor = peakFactor (capDb), edgeFactor = peakFactor (edgeDb);

        // The microphone: a pressure part and a pressure-gradient part whose
        // near-field boost is 1 / (j k r) (the proximity effect).
        const auto pickUp = [&] (const Arrival& a, double w) {
            const double k = w / speedOfSound;
            const double gradient = (1.0 - mic.pressure) * a.cosIncidence;
            const double boost = k > 0.0 ? mic.proximity / (k * a.path) : 0.0;
            return Cx { mic.pressure + gradient, -gradient * boost };
        };

        std::vector<Cx> spectrum ((size_t) fftSize);
        for (int k = 1; k < numBins; ++k)
        {
            const double w = dw * (double) k;
            directRotation.advance();
            for (auto& r : rotations)
                r.advance();

            Cx localModes = one;
            for (int m = 0; m < 5; ++m)
                localModes = localModes + modeBands[m][(size_t) k] * shapes[m];

            Cx local = localModes * lowPass2 (w, radians (direct.directivityHz), 0.707);
            if (capDb != 0.0)
                local = local * peaking (w, radians (cab.capHz), 2.5, capFactor);
            if (edgeDb != 0.0)
                local = local * peaking (w, radians (cab.edgeHz), 0.9, edgeFactor);

            Cx sum = local * pickUp (direct, w) * directRotation.value() * direct.amplitude;

            for (size_t i = 0; i < arrivals.size(); ++i)
            {
                const auto& a = arrivals[i];
                Cx part = farCone[(size_t) k] * lowPass2 (w, radians (a.directivityHz), 0.707) * pickUp (a, w);
                if (a.absorptionHz > 0.0)
                    part = part * lowPass1 (w, radians (a.absorptionHz));
                sum = sum + part * rotations[i].value() * a.amplitude;
            }

            sum = sum + tail[(size_t) k] * directRotation.value();

            const Cx h = common[(size_t) k] * sum;
            spectrum[(size_t) k] = h;
            if (k < fftSize / 2)
                spectrum[(size_t) (fftSize - k)] = { h.re, -h.im };
        }
        spectrum[0] = {};
        spectrum[(size_t) fftSize / 2].im = 0.0;

        fft.transform (spectrum, true);

        // Keep 250 ms; the last 30 ms fade out (the tail is 60 dB down by then).
        std::vector<double> ir ((size_t) gridLength);
        const int fadeLength = 1440;
        for (int n = 0; n < gridLength; ++n)
        {
            double g = 1.0 / (double) fftSize;
            if (const int intoFade = n - (gridLength - fadeLength); intoFade >= 0)
                g *= 0.5 + 0.5 * det::cos (det::pi * (double) (intoFade + 1) / (double) fadeLength);
            ir[(size_t) n] = spectrum[(size_t) n].re * g;
        }
        return ir;
    }

private:
    const CabinetVoice& cab;
    const MicVoice& mic;
    bool offAxis;
    std::vector<Cx> common, farCone, tail;
    std::vector<Cx> modeBands[5];
};

//==============================================================================
// The file format.

const char* const memoryBlockAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

/** The framework's memory-block text: "<size>.<6-bit groups, least significant bits first>". */
void appendMemoryBlockText (std::string& out, const std::vector<unsigned char>& bytes)
{
    out += std::to_string (bytes.size());
    out += '.';
    const size_t numChars = (bytes.size() * 8 + 5) / 6;
    for (size_t i = 0; i < numChars; ++i)
    {
        const size_t bit = i * 6;
        const size_t byte = bit >> 3;
        const size_t shift = bit & 7;
        unsigned value = bytes[byte] >> shift;
        if (shift > 2 && byte + 1 < bytes.size())
            value |= (unsigned) bytes[byte + 1] << (8 - shift);
        out += memoryBlockAlphabet[value & 63u];
    }
}

void put32 (std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((unsigned char) (v >> (8 * i)));
}

void put16 (std::vector<unsigned char>& out, std::uint16_t v)
{
    out.push_back ((unsigned char) v);
    out.push_back ((unsigned char) (v >> 8));
}

void putTag (std::vector<unsigned char>& out, const char* tag) { out.insert (out.end(), tag, tag + 4); }

/** A mono 24-bit WAV laid out as the framework's writer lays it out: RIFF,
    a 52-byte "JUNK" chunk, "fmt " (PCM, stated rate 44100 Hz) and "data". */
std::vector<unsigned char> wavFile (const std::vector<std::int32_t>& samples)
{
    const std::uint32_t dataBytes = (std::uint32_t) samples.size() * 3;
    std::vector<unsigned char> out;
    out.reserve (dataBytes + 104);
    putTag (out, "RIFF");
    put32 (out, 4 + (8 + 52) + (8 + 16) + (8 + dataBytes));
    putTag (out, "WAVE");
    putTag (out, "JUNK");
    put32 (out, 52);
    out.insert (out.end(), 52, 0);
    putTag (out, "fmt ");
    put32 (out, 16);
    put16 (out, 1);           // PCM
    put16 (out, 1);           // mono
    put32 (out, 44100);       // stated rate; the stage reads every grid IR as 48 kHz
    put32 (out, 44100 * 3);   // bytes per second
    put16 (out, 3);           // block align
    put16 (out, 24);          // bits
    putTag (out, "data");
    put32 (out, dataBytes);
    for (auto s : samples)
    {
        const auto u = (std::uint32_t) s;
        out.push_back ((unsigned char) u);
        out.push_back ((unsigned char) (u >> 8));
        out.push_back ((unsigned char) (u >> 16));
    }
    return out;
}

std::int32_t toPcm24 (double x)
{
    const double scaled = std::floor (x * 8388608.0 + 0.5);
    return (std::int32_t) std::min (8388607.0, std::max (-8388608.0, scaled));
}

/** One grid as the framework's XmlElement::writeTo writes it by default:
    declaration, CR LF, two spaces of indent per level, and every attribute
    after the first on its own line once a line is longer than 60 characters. */
std::string gridText (const std::vector<std::vector<std::string>>& blocksByRowAndAttribute)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<buffers>";
    for (int r = 0; r < gridSize; ++r)
    {
        const std::string tag = "_" + std::to_string (r);
        out += "\r\n  <" + tag;
        const std::string wrapIndent (2 + tag.size() + 1, ' ');
        size_t lineLength = 0;
        for (int a = 0; a < gridSize; ++a)
        {
            if (lineLength > 60)
            {
                out += "\r\n" + wrapIndent;
                lineLength = 0;
            }
            const std::string attribute = " _" + std::to_string (a) + "=\"" + blocksByRowAndAttribute[(size_t) r][(size_t) a] + "\"";
            out += attribute;
            lineLength += attribute.size();
        }
        out += "/>";
    }
    out += "\r\n</buffers>\r\n";
    return out;
}

std::uint64_t fnv1a64 (const std::string& bytes)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes)
    {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string resourceName (const CabinetVoice& cab, const MicVoice& mic, bool offAxis)
{
    return std::string ("cab_irs_") + cab.code + "_" + mic.code + (offAxis ? "_OffAxis" : "_OnAxis") + "_9x9_cab";
}

struct Written
{
    std::string name;
    size_t size;
    std::uint64_t hash;
};

/** Both grids of one microphone on one cabinet, scaled together so that the
    loudest of their 162 IRs peaks at -1 dBFS (the angle mixes the two). */
std::vector<Written> writeMicrophone (const CabinetVoice& cab, const MicVoice& mic, const FFT& fft,
                                      const std::string& folder, const std::vector<std::string>& only)
{
    const auto wanted = [&] (bool offAxis) {
        return only.empty() || std::find (only.begin(), only.end(), resourceName (cab, mic, offAxis)) != only.end();
    };
    if (! wanted (false) && ! wanted (true))
        return {};

    std::vector<std::vector<double>> irs[2];
    double peak = 0.0;
    for (int axis = 0; axis < 2; ++axis)
    {
        const VoiceSpectra voice (cab, mic, axis == 1, fft);
        for (int r = 0; r < gridSize; ++r)
        {
            for (int a = 0; a < gridSize; ++a)
            {
                const Placement place { maxOffset * a / (gridSize - 1.0),
                                        nearestDistance + (farthestDistance - nearestDistance) * r / (gridSize - 1.0),
                                        axis == 1 };
                irs[axis].push_back (voice.render (place, fft));
                for (double x : irs[axis].back())
                    peak = std::max (peak, std::abs (x));
            }
        }
    }

    const double scale = 0.8912509381337456 / peak; // -1 dBFS
    std::vector<Written> written;
    for (int axis = 0; axis < 2; ++axis)
    {
        if (! wanted (axis == 1))
            continue;
        const auto name = resourceName (cab, mic, axis == 1);

        std::vector<std::vector<std::string>> blocks ((size_t) gridSize, std::vector<std::string> ((size_t) gridSize));
        for (int r = 0; r < gridSize; ++r)
        {
            for (int a = 0; a < gridSize; ++a)
            {
                const auto& ir = irs[axis][(size_t) (r * gridSize + a)];
                std::vector<std::int32_t> pcm (ir.size());
                for (size_t n = 0; n < ir.size(); ++n)
                    pcm[n] = toPcm24 (ir[n] * scale);
                appendMemoryBlockText (blocks[(size_t) r][(size_t) a], wavFile (pcm));
            }
        }

        const auto text = gridText (blocks);
        std::ofstream file (folder + "/" + name, std::ios::binary);
        file.write (text.data(), (std::streamsize) text.size());
        if (! file)
        {
            std::fprintf (stderr, "kx_cab_ir_generator: cannot write %s/%s\n", folder.c_str(), name.c_str());
            std::exit (1);
        }
        written.push_back ({ name, text.size(), fnv1a64 (text) });
    }
    return written;
}

std::string manifestText (std::vector<Written> written)
{
    std::sort (written.begin(), written.end(), [] (const Written& a, const Written& b) { return a.name < b.name; });
    std::ostringstream out;
    for (const auto& w : written)
    {
        char hash[17];
        std::snprintf (hash, sizeof hash, "%016llx", (unsigned long long) w.hash);
        out << w.name << ' ' << w.size << ' ' << hash << '\n';
    }
    return out.str();
}

int usage()
{
    std::fprintf (stderr, "usage: kx_cab_ir_generator OUTDIR [--threads N] [--only NAME]... [--manifest FILE] [--check FILE]\n");
    return 2;
}
} // namespace
} // namespace kxirgen

int main (int argc, char** argv)
{
    using namespace kxirgen;

    if (argc < 2)
        return usage();

    const std::string folder = argv[1];
    std::vector<std::string> only;
    std::string manifestFile, checkFile;
    unsigned threads = std::max (1u, std::thread::hardware_concurrency());

    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (arg == "--threads")
            threads = (unsigned) std::max (1, std::atoi (argv[++i]));
        else if (arg == "--only")
            only.emplace_back (argv[++i]);
        else if (arg == "--manifest")
            manifestFile = argv[++i];
        else if (arg == "--check")
            checkFile = argv[++i];
        else
            return usage();
    }

    std::error_code error;
    std::filesystem::create_directories (folder, error);

    const FFT fft;
    std::vector<std::pair<int, int>> jobs;
    for (int c = 0; c < numCabinets; ++c)
        for (int m = 0; m < numMics; ++m)
            jobs.emplace_back (c, m);

    std::vector<std::vector<Written>> results (jobs.size());
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::min<size_t> (threads, jobs.size()); ++t)
    {
        pool.emplace_back ([&] {
            for (size_t j; (j = next.fetch_add (1)) < jobs.size();)
                results[j] = writeMicrophone (*cabinets[jobs[j].first], mics[jobs[j].second], fft, folder, only);
        });
    }
    for (auto& t : pool)
        t.join();

    std::vector<Written> all;
    for (const auto& r : results)
        all.insert (all.end(), r.begin(), r.end());
    const auto manifest = manifestText (all);

    if (! manifestFile.empty())
    {
        std::ofstream out (manifestFile, std::ios::binary);
        out << manifest;
    }

    if (! checkFile.empty())
    {
        // Compare the lines of the files written this time (all of them, or those of --only).
        std::ifstream in (checkFile, std::ios::binary);
        std::string expected, line;
        while (std::getline (in, line))
        {
            const auto name = line.substr (0, line.find (' '));
            if (only.empty() || std::find (only.begin(), only.end(), name) != only.end())
                expected += line + "\n";
        }
        if (expected != manifest)
        {
            std::fprintf (stderr, "kx_cab_ir_generator: the grids differ from %s:\n%s", checkFile.c_str(), manifest.c_str());
            return 1;
        }
    }
    return 0;
}
