/*
 * Turns one buffer of samples into a pitch by measuring how well the signal matches itself at each
 * lag. getPitch fills nsdf, findKeyMaxima picks one peak lag per positive lobe from it, and
 * parabolicInterpolation refines those lags before one is chosen as the period. The arrays are
 * members refilled on each call, so one detector cannot serve two calls at once.
 */
#include "modules/KX_core/practice/PitchDetector.h"

#include <cmath>
#include <limits>

PitchDetector::PitchDetector (int size)
    : bufferSize (std::max (4, size))
{
    nsdf.insertMultiple (0, 0.0f, bufferSize);
}

void PitchDetector::setSampleRate (double deviceRate)
{
    if (deviceRate >= 1.0 && std::isfinite (deviceRate))
        sampleRate = (float) (int) deviceRate;
}

float PitchDetector::getPitch (const float* x)
{
    keyMaxima.clearQuick();
    periodEstimates.clearQuick();
    amplitudeEstimates.clearQuick();

    if (x == nullptr)
        return -1.0f;

    const int N = bufferSize;
    auto* d = nsdf.getRawDataPointer();

    // Normalised square difference by direct sums, single precision.
    for (int t = 0; t < N; ++t)
    {
        float acf = 0.0f;
        float m = 0.0f;

        for (int j = 0; j < N - t; ++j)
        {
            acf += x[j] * x[j + t];
            m += x[j] * x[j] + x[j + t] * x[j + t];
        }

        // The quotient lies within -1..1 apart from rounding, whatever the input level; silence
        // makes m zero and yields 0, hence no peaks.
        d[t] = m != 0.0f ? 2.0f * acf / m : 0.0f;
    }

    findKeyMaxima();

    float highest = std::numeric_limits<float>::lowest();

    for (auto t : keyMaxima)
    {
        highest = std::max (highest, d[t]);

        if (t < N - 1 && d[t] > 0.5f)
        {
            const auto turningPoint = parabolicInterpolation (t);
            amplitudeEstimates.add (turningPoint.value);
            periodEstimates.add (turningPoint.lag);
            highest = std::max (highest, turningPoint.value);
        }
    }

    if (periodEstimates.isEmpty())
        return -1.0f;

    // The first peak near the highest wins, not the highest itself: with 0.90 and then 0.95 the
    // cutoff is about 0.88, so the shorter lag is taken rather than a multiple of the period.
    const auto cutoff = (float) ((double) highest * 0.93);
    int index = 0;

    for (int i = 0; i < amplitudeEstimates.size(); ++i)
    {
        if (amplitudeEstimates.getUnchecked (i) >= cutoff)
        {
            index = i;
            break;
        }
    }

    const float period = periodEstimates.getUnchecked (index);
    if (! (period > 0.0f))
        return -1.0f;

    const float pitch = sampleRate / period;
    return pitch > lowestPitch ? pitch : -1.0f;
}

PitchDetector::TurningPoint PitchDetector::parabolicInterpolation (int t) const noexcept
{
    const float a = nsdf.getUnchecked (t - 1);
    const float b = nsdf.getUnchecked (t);
    const float c = nsdf.getUnchecked (t + 1);
    // With a = 0.6, b = 0.9 and c = 0.8, bottom is -0.4 and delta -0.2: the peak moves to t + 0.25
    // and rises to 0.9125. Zero means the three points lie on a line and have no vertex.
    const float bottom = c + a - 2.0f * b;

    if (bottom == 0.0f)
        return { (float) t, b };

    const float delta = a - c;
    return { (float) t + delta / (2.0f * bottom), b - delta * delta / (8.0f * bottom) };
}

void PitchDetector::findKeyMaxima()
{
    keyMaxima.clearQuick();

    const int N = bufferSize;
    const auto* d = nsdf.getRawDataPointer();
    int pos = 0;

    // Skip the positive lobe around lag 0, then the first negative stretch.
    if (N >= 4)
        while (pos < (N - 1) / 3 && d[pos] > 0.0f)
            ++pos;

    while (pos < N - 1 && d[pos] <= 0.0f)
        ++pos;

    // NaN input fails both loop tests and leaves pos at 0, where d[pos - 1] would read before the
    // array.
    if (pos == 0)
        pos = 1;

    int currentMax = 0;

    while (pos < N - 1)
    {
        // A plateau counts at its first sample. Index 0 can stand for "no peak yet" because the
        // search starts at 1 or later.
        if (d[pos] > d[pos - 1] && d[pos] >= d[pos + 1]
            && (currentMax == 0 || d[pos] > d[currentMax]))
            currentMax = pos;

        ++pos;

        if (pos < N - 1 && d[pos] <= 0.0f)
        {
            if (currentMax > 0)
            {
                keyMaxima.add (currentMax);
                currentMax = 0;
            }

            while (pos < N - 1 && d[pos] <= 0.0f)
                ++pos;
        }
    }

    // The last lobe may still be positive at the end of the buffer, so its peak is added here.
    if (currentMax > 0)
        keyMaxima.add (currentMax);
}
