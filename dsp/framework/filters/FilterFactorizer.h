#pragma once

// Runs a high-order parametric filter as a gain and a cascade of first- and
// second-order analog sections.  Every time the filter's analog polynomials
// change, their roots are found, sorted by magnitude, zeros are paired with
// poles, one section is built per real pole or conjugate pole pair, the overall
// gain is spread evenly over the sections and each section is digitised with
// the bilinear transform.  Small changes hand the old sections' signal state to
// the new ones so the output stays continuous; a root that moves by the change
// threshold or more, or a change of the zero-pole pairing, crossfades from the
// old cascade to the new one.
//
// Coefficient changes are published (setParameter, setSampleRate) and adopted
// by the next processing call on the audio thread; nothing here allocates after
// construction.

#include "dsp/framework/filters/AnalogSections.h"
#include "dsp/framework/filters/ParametricIIRFilter.h"
#include "dsp/framework/filters/PolynomialRoots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

namespace kxdsp
{

template <typename T, typename Filter, int N>
class FilterFactorizerWrapper
{
    static_assert (N >= 1 && N <= maxBilinearOrder, "factorizer order out of range");

public:
    static constexpr int order = N;
    static constexpr int snapshotSize = 2 * (N + 1);

    /** Takes the filter over and factorises its current coefficients once. */
    explicit FilterFactorizerWrapper (std::unique_ptr<Filter> ownedFilter)
        : filter (std::move (ownedFilter))
    {
        const float rate = filter->getSampleRate();
        crossfadeLength = static_cast<int> (std::ceil (static_cast<double> (rate) * 10.0 / 1000.0));
        crossfadeSampleRate = rate;
        gainSection.digitalNumerator[0] = T (1);
        gainSection.analogNumerator[0] = T (1);
        gainSection.analogDenominator[0] = T (1);
        gainSection.digitalDenominator[0] = T (1);
        assignment.fill (-1);
        previousAssignment.fill (-1);

        currentCoefficients = pendingCoefficients = coefficientSets[0].data();
        spareCoefficients = coefficientSets[1].data();
        copyFilterCoefficients (coefficientSets[0].data());
        copyFilterCoefficients (coefficientSets[1].data());
        refactorise (true, false);
    }

    FilterFactorizerWrapper (const FilterFactorizerWrapper&) = delete;
    FilterFactorizerWrapper& operator= (const FilterFactorizerWrapper&) = delete;
    virtual ~FilterFactorizerWrapper() = default;

    /** Sets a parameter of the filter (recomputing it) and publishes its coefficients when any
        of them changed; the next processing call refactorises. */
    void setParameter (int index, float value)
    {
        std::array<T, snapshotSize> before;
        copyFilterCoefficients (before.data());
        filter->setParameter (index, value, true);

        std::array<T, snapshotSize> after;
        copyFilterCoefficients (after.data());
        bool changed = false;
        for (int k = 0; k < snapshotSize; ++k)
            if (! (after[static_cast<std::size_t> (k)] == before[static_cast<std::size_t> (k)]))
                changed = true;

        if (changed)
            publish (after.data());
    }

    /** Passes the rate to the filter, keeps the crossfade's duration and publishes the
        coefficients unconditionally, so the sections are digitised anew at the next call.
        A rate that is not a positive finite number is refused. */
    void setSampleRate (float rate)
    {
        if (! isUsableSampleRate (rate))
            return;
        filter->setSampleRate (rate);
        const double length = std::ceil (static_cast<double> (crossfadeLength) * 1000.0
                                          / static_cast<double> (crossfadeSampleRate)
                                          * static_cast<double> (rate) / 1000.0);
        if (std::isfinite (length) && length >= 0.0 && length < 2147483647.0)
            crossfadeLength = static_cast<int> (length);
        crossfadeSampleRate = rate;

        std::array<T, snapshotSize> now;
        copyFilterCoefficients (now.data());
        publish (now.data());
    }

    T processSample (T x) noexcept
    {
        adoptPendingCoefficients();
        if (! crossfadeActive)
            return runCascade (currentSections.data(), currentSectionCount, x);

        startCrossfadeIfNeeded();
        const T y = crossfadeStep (x);
        finishCrossfadeIfDone();
        return y;
    }

    /** Whether the current cascade runs alone with nothing waiting to be adopted, so that
        processBlock gives what processSample gives sample by sample (no parameter may
        change between the two). */
    bool runsAlone() const noexcept { return ! crossfadeActive && pendingCoefficients == currentCoefficients; }

    /** in and out may be the same buffer. */
    void processBlock (const T* in, T* out, int count) noexcept
    {
        if (count <= 0)
            return;

        adoptPendingCoefficients();
        if (crossfadeActive)
        {
            startCrossfadeIfNeeded();
            for (int i = 0; i < count; ++i)
                out[i] = crossfadeStep (in[i]);
            finishCrossfadeIfDone();
            return;
        }

        if (currentSectionCount == 0)
        {
            gainSection.processBlock (in, out, count);
            return;
        }

        runCascadeBlock (in, out, count);
    }

    /** Takes the published coefficients at once and ends a running crossfade: from the next
        sample on the cascade of the newest coefficients runs alone, with the signal state
        handed over as for a change without crossfade.  For an owner that starts or restarts
        its signal (prepare, reset), where a crossfade from coefficients that no signal ran
        through would be heard as a swell. */
    void settle() noexcept
    {
        crossfadeActive = false;
        crossfadePosition = 0.0;
        if (pendingCoefficients == currentCoefficients)
            return;
        spareCoefficients = currentCoefficients;
        currentCoefficients = pendingCoefficients;
        refactorise (false, false);
    }

    /** Clears the signal state of every section; coefficients and settings stay. */
    void reset() noexcept
    {
        for (auto& s : firstOrderSections)
            s.clearState();
        for (auto& s : secondOrderSections)
            s.clearState();
    }

    Filter& getFilter() noexcept { return *filter; }
    const Filter& getFilter() const noexcept { return *filter; }

    //==============================================================================
    // Owner settings, written directly after construction.

    /** 1 pairs each zero with the first free pole, 0 with the first matching pole; other
        values keep the previous pairing. */
    int rootAssignmentMode = 1;
    /** 0 ascending root magnitude, 1 descending, other values the root finder's order. */
    int rootSortOrder = 0;
    /** 0 hands section states over at every change; 1 exchanges the cascades without hand-over;
        2 hands over, and starts a crossfade's new cascade from silence. */
    int sectionUpdateMode = 0;
    /** 0 never crossfades, 1 linear, 2 curved (w = F / (9 - 8 F)), 3 S-shaped
        (w = F^2 (3 - 2 F)).  Shape 2 makes 39 % of the change in the last fifteenth of the
        ramp; shape 3 starts and ends flat (hiding a new cascade that starts from silence)
        and moves at most 1.5 times the linear rate. */
    int crossfadeShape = 1;
    /** Crossfade length in samples at crossfadeSampleRate. */
    int crossfadeLength = 0;
    float crossfadeSampleRate = 0.0f;
    /** A root magnitude change (s-plane units) at least this large starts a crossfade. */
    double magnitudeChangeThreshold = 1000.0;
    double crossfadePosition = 0.0;
    bool crossfadeActive = false;

    /** Refactorisations that kept the previous cascade because the coefficients were not
        finite, the denominator vanished or the root finder could not find every root. */
    std::uint64_t failedFactorisations = 0;

    //==============================================================================
    std::unique_ptr<Filter> filter;

    TZeroOrderFilter<T> gainSection;
    std::array<TBilinearFilterExtended<T>, static_cast<std::size_t> (2 * N)> firstOrderSections;
    std::array<TBiquadraticFilter<T>, static_cast<std::size_t> (2 * (N / 2))> secondOrderSections;

    /** The cascade that processes (count 0: the gain section alone) and the other one, which
        holds the previous cascade while a crossfade runs. */
    int currentSectionCount = 0;
    int previousSectionCount = 0;
    std::array<TBaseFilter<T>*, static_cast<std::size_t> (N)> currentSections {};
    std::array<TBaseFilter<T>*, static_cast<std::size_t> (N)> previousSections {};

    FixedOrderPolynomial<T, N> numeratorPolynomial;
    FixedOrderPolynomial<T, N> denominatorPolynomial;
    /** Entry k: the pole paired with zero k, -1 for none. */
    std::array<int, static_cast<std::size_t> (N)> assignment {};
    std::array<int, static_cast<std::size_t> (N)> previousAssignment {};
    /** |zero k| at k, |pole k| at N + k, as of the last factorisation. */
    std::array<double, static_cast<std::size_t> (2 * N)> rootMagnitudes {};

    /** Snapshots of the analog numerator (N + 1 values) followed by the analog denominator. */
    std::array<std::array<T, static_cast<std::size_t> (snapshotSize)>, 2> coefficientSets {};
    T* currentCoefficients = nullptr;
    T* pendingCoefficients = nullptr;
    T* spareCoefficients = nullptr;

private:
    struct Root
    {
        double re = 0.0, im = 0.0;
        bool isComplex() const noexcept { return im != 0.0; }
        double magnitude() const noexcept { return std::sqrt (re * re + im * im); }
    };

    using Factor = std::array<T, 3>;
    /** Used marks per section position; one spare entry keeps index i + 1 in bounds at order 1. */
    using Marks = std::array<bool, static_cast<std::size_t> (N + 1)>;

    static int degreeOf (const T* c) noexcept
    {
        for (int k = N; k >= 1; --k)
            if (c[k] != T (0))
                return k;
        return 0;
    }

    void copyFilterCoefficients (T* destination) const noexcept
    {
        std::copy (filter->analogNumerator.begin(), filter->analogNumerator.end(), destination);
        std::copy (filter->analogDenominator.begin(), filter->analogDenominator.end(), destination + N + 1);
    }

    void publish (const T* snapshot) noexcept
    {
        std::copy (snapshot, snapshot + snapshotSize, spareCoefficients);
        pendingCoefficients = spareCoefficients;
    }

    void adoptPendingCoefficients() noexcept
    {
        if (pendingCoefficients == currentCoefficients || crossfadeActive)
            return;
        spareCoefficients = currentCoefficients;
        currentCoefficients = pendingCoefficients;
        refactorise (false, true);
    }

    //==============================================================================
    /** The current cascade over a block in short pieces, every section over one piece before
        the next piece, so that the processor overlaps the sections' recursions instead of
        each section waiting for the one before it to finish the whole block. */
    void runCascadeBlock (const T* in, T* out, int count) noexcept
    {
        constexpr int piece = 32;
        for (int start = 0; start < count; start += piece)
        {
            const int n = std::min (piece, count - start);
            currentSections[0]->processBlock (in + start, out + start, n);
            for (int s = 1; s < currentSectionCount; ++s)
                currentSections[static_cast<std::size_t> (s)]->processBlock (out + start, out + start, n);
        }
    }

    T runCascade (TBaseFilter<T>* const* sections, int count, T x) noexcept
    {
        if (count == 0)
            return gainSection.processSample (x);
        for (int s = 0; s < count; ++s)
            x = sections[s]->processSample (x);
        return x;
    }

    void startCrossfadeIfNeeded() noexcept
    {
        if (crossfadePosition == 0.0 && sectionUpdateMode == 2)
            for (int s = 0; s < currentSectionCount; ++s)
                currentSections[static_cast<std::size_t> (s)]->clearState();
    }

    T crossfadeStep (T x) noexcept
    {
        const T yNew = runCascade (currentSections.data(), currentSectionCount, x);
        const T yOld = runCascade (previousSections.data(), previousSectionCount, x);
        const double f = crossfadePosition;
        const double w = crossfadeShape == 2 ? f / (f * (-8.0) + 9.0) : crossfadeShape == 3 ? f * f * (3.0 - 2.0 * f) : f;
        // A length below one sample (an owner setting) ends the crossfade after one sample.
        crossfadePosition = std::min (1.0, crossfadePosition + 1.0 / static_cast<double> (std::max (1, crossfadeLength)));
        return yOld * (1.0 - w) + yNew * w;
    }

    void finishCrossfadeIfDone() noexcept
    {
        if (! (crossfadePosition < 1.0))
        {
            crossfadeActive = false;
            crossfadePosition = 0.0;
        }
    }

    //==============================================================================
    /** Builds the cascade of the current coefficient set, crossfading to it where allowed and
        needed.  On failure the running cascade stays (at construction: a silent gain) and the
        failure is counted. */
    void refactorise (bool initial, bool mayCrossfade) noexcept
    {
        const T* num = currentCoefficients;
        const T* den = currentCoefficients + N + 1;
        std::copy (num, num + N + 1, numeratorPolynomial.coefficients.begin());
        std::copy (den, den + N + 1, denominatorPolynomial.coefficients.begin());

        const int nZ = degreeOf (num);
        const int nP = degreeOf (den);

        std::array<Root, static_cast<std::size_t> (N)> zeros {};
        std::array<Root, static_cast<std::size_t> (N)> poles {};
        if (! findRoots (nZ, nP, zeros, poles))
        {
            ++failedFactorisations;
            if (initial)
            {
                gainSection.digitalNumerator[0] = T (0);
                currentSectionCount = 0;
            }
            return;
        }

        sortRoots (zeros, nZ);
        sortRoots (poles, nP);

        const double zeroChange = recordMagnitudes (zeros, nZ, 0);
        const double poleChange = recordMagnitudes (poles, nP, N);
        if (mayCrossfade && crossfadeShape != 0
            && (zeroChange >= magnitudeChangeThreshold || poleChange >= magnitudeChangeThreshold))
            crossfadeActive = true;

        assignRoots (zeros, poles, nZ, nP);
        if (mayCrossfade && crossfadeShape != 0 && assignment != previousAssignment)
            crossfadeActive = true;

        std::array<Factor, static_cast<std::size_t> (N)> numeratorFactors {};
        std::array<Factor, static_cast<std::size_t> (N)> denominatorFactors {};
        const int sectionCount = buildSectionPolynomials (zeros, poles, nZ, nP, numeratorFactors, denominatorFactors);
        pairSections (sectionCount, numeratorFactors, denominatorFactors);
        updateSectionFilters (num[nZ], den[nP], nP);

        if (! initial && sectionUpdateMode != 1)
            transferStates();

        std::swap (currentSections, previousSections);
        std::swap (currentSectionCount, previousSectionCount);

        if (currentSectionCount == 0)
            gainSection.digitalNumerator[0] = num[0] / den[0];
    }

    bool findRoots (int nZ, int nP, std::array<Root, static_cast<std::size_t> (N)>& zeros,
                    std::array<Root, static_cast<std::size_t> (N)>& poles) noexcept
    {
        for (int k = 0; k <= N; ++k)
            if (! std::isfinite (numeratorPolynomial.coefficients[static_cast<std::size_t> (k)])
                || ! std::isfinite (denominatorPolynomial.coefficients[static_cast<std::size_t> (k)]))
                return false;

        if (nP == 0 && denominatorPolynomial.coefficients[0] == T (0))
            return false;

        return findPolynomialRootsInto (numeratorPolynomial.coefficients.data(), nZ, zeros)
            && findPolynomialRootsInto (denominatorPolynomial.coefficients.data(), nP, poles);
    }

    static bool findPolynomialRootsInto (T* coefficients, int degree, std::array<Root, static_cast<std::size_t> (N)>& out) noexcept
    {
        if (degree < 1)
            return true;
        std::array<double, static_cast<std::size_t> (2 * N)> roots {};
        if (findPolynomialRoots (coefficients, roots.data(), degree) != degree)
            return false;
        for (int k = 0; k < degree; ++k)
        {
            auto& r = out[static_cast<std::size_t> (k)];
            r.re = roots[static_cast<std::size_t> (2 * k)];
            r.im = roots[static_cast<std::size_t> (2 * k + 1)];
            if (! std::isfinite (r.re) || ! std::isfinite (r.im))
                return false;
        }
        return true;
    }

    /** Stable exchange sort, so conjugate pairs stay adjacent and in the root finder's order. */
    void sortRoots (std::array<Root, static_cast<std::size_t> (N)>& roots, int count) const noexcept
    {
        if (rootSortOrder != 0 && rootSortOrder != 1)
            return;
        for (bool exchanged = true; exchanged;)
        {
            exchanged = false;
            for (int k = 0; k + 1 < count; ++k)
            {
                auto& a = roots[static_cast<std::size_t> (k)];
                auto& b = roots[static_cast<std::size_t> (k + 1)];
                const bool outOfOrder = rootSortOrder == 0 ? a.magnitude() > b.magnitude() : b.magnitude() > a.magnitude();
                if (outOfOrder)
                {
                    std::swap (a, b);
                    exchanged = true;
                }
            }
        }
    }

    double recordMagnitudes (const std::array<Root, static_cast<std::size_t> (N)>& roots, int count, int offset) noexcept
    {
        double largest = 0.0;
        for (int k = 0; k < count; ++k)
        {
            auto& stored = rootMagnitudes[static_cast<std::size_t> (offset + k)];
            const double magnitude = roots[static_cast<std::size_t> (k)].magnitude();
            const double change = std::fabs (stored - magnitude);
            if (change > largest)
                largest = change;
            stored = magnitude;
        }
        return largest;
    }

    //==============================================================================
    void assignRoots (const std::array<Root, static_cast<std::size_t> (N)>& z,
                      const std::array<Root, static_cast<std::size_t> (N)>& p, int nZ, int nP) noexcept
    {
        previousAssignment = assignment;
        for (int k = nZ; k < N; ++k)
            assignment[static_cast<std::size_t> (k)] = -1;
        if (rootAssignmentMode != 0 && rootAssignmentMode != 1)
            return;
        for (int k = 0; k < nZ; ++k)
            assignment[static_cast<std::size_t> (k)] = -1;

        std::array<bool, static_cast<std::size_t> (N + 1)> poleTaken {}; // one spare: j + 1 is tested before use
        auto take = [&] (int zero, int pole) {
            assignment[static_cast<std::size_t> (zero)] = pole;
            poleTaken[static_cast<std::size_t> (pole)] = true;
        };
        auto zeroOpen = [&] (int k) { return assignment[static_cast<std::size_t> (k)] < 0; };
        auto poleFree = [&] (int k) { return k >= 0 && k < nP && ! poleTaken[static_cast<std::size_t> (k)]; };
        auto firstFreePole = [&] (int exclude, int kind) {
            // kind: 0 any, 1 real, 2 complex
            for (int k = 0; k < nP; ++k)
            {
                if (k == exclude || ! poleFree (k))
                    continue;
                const bool complexPole = p[static_cast<std::size_t> (k)].isComplex();
                if (kind == 0 || (kind == 1 && ! complexPole) || (kind == 2 && complexPole))
                    return k;
            }
            return -1;
        };

        if (rootAssignmentMode == 1)
        {
            for (int i = 0; i < nZ; ++i)
            {
                if (! zeroOpen (i))
                    continue;
                const int j = firstFreePole (-1, 0);
                if (j < 0)
                    continue;
                const bool poleComplex = p[static_cast<std::size_t> (j)].isComplex();

                if (! z[static_cast<std::size_t> (i)].isComplex())
                {
                    if (! poleComplex)
                    {
                        take (i, j);
                    }
                    else
                    {
                        int other = -1;
                        for (int k = 0; k < nZ && other < 0; ++k)
                            if (k != i && zeroOpen (k) && ! z[static_cast<std::size_t> (k)].isComplex())
                                other = k;
                        if (other >= 0 && poleFree (j + 1))
                        {
                            take (i, j);
                            take (other, j + 1);
                        }
                    }
                }
                else if (i + 1 < nZ)
                {
                    if (poleComplex && poleFree (j + 1))
                    {
                        take (i, j);
                        take (i + 1, j + 1);
                    }
                    else if (! poleComplex)
                    {
                        const int r = firstFreePole (j, 1);
                        const int q = firstFreePole (-1, 2);
                        if (r >= 0)
                        {
                            take (i, j);
                            take (i + 1, r);
                        }
                        else if (q >= 0 && poleFree (q + 1))
                        {
                            take (i, q);
                            take (i + 1, q + 1);
                        }
                    }
                    ++i; // the conjugate is handled with its partner
                }
            }
        }
        else
        {
            for (int i = 0; i < nZ; ++i)
            {
                if (! zeroOpen (i))
                    continue;
                const bool zeroComplex = z[static_cast<std::size_t> (i)].isComplex();
                if (! zeroComplex && i < nZ - 1)
                {
                    for (int k = 0; k < nP; ++k)
                    {
                        if (! poleFree (k))
                            continue;
                        if (! p[static_cast<std::size_t> (k)].isComplex())
                        {
                            take (i, k);
                            break;
                        }
                        if (! z[static_cast<std::size_t> (i + 1)].isComplex() && zeroOpen (i + 1) && poleFree (k + 1))
                        {
                            take (i, k);
                            take (i + 1, k + 1);
                            break;
                        }
                    }
                }
                else if (! zeroComplex)
                {
                    const int k = firstFreePole (-1, 1);
                    if (k >= 0)
                        take (i, k);
                }
                else
                {
                    for (int k = 0; k + 1 < nP; ++k)
                    {
                        if (! poleFree (k) || ! poleFree (k + 1))
                            continue;
                        if (p[static_cast<std::size_t> (k)].isComplex() == p[static_cast<std::size_t> (k + 1)].isComplex())
                        {
                            take (i, k);
                            if (i + 1 < nZ)
                                take (i + 1, k + 1);
                            break;
                        }
                    }
                    ++i;
                }
            }
        }

        for (int i = 0; i < nZ; ++i)
        {
            if (! zeroOpen (i))
                continue;
            const int k = firstFreePole (-1, 0);
            if (k >= 0)
                take (i, k);
        }
    }

    //==============================================================================
    static Factor single (const Root& u) noexcept { return { -u.re, T (1), T (0) }; }

    static Factor product (const Root& u, const Root& v) noexcept
    {
        return { (-u.im) * v.im - (-u.re) * v.re, -u.re - v.re, T (1) };
    }

    int lowestZeroAssignedTo (int pole, int nZ) const noexcept
    {
        for (int k = 0; k < nZ; ++k)
            if (assignment[static_cast<std::size_t> (k)] == pole)
                return k;
        return -1;
    }

    /** Monic first- and second-order factors in the order of their first pole; returns the
        number of sections. */
    int buildSectionPolynomials (const std::array<Root, static_cast<std::size_t> (N)>& z,
                                 const std::array<Root, static_cast<std::size_t> (N)>& p, int nZ, int nP,
                                 std::array<Factor, static_cast<std::size_t> (N)>& numerators,
                                 std::array<Factor, static_cast<std::size_t> (N)>& denominators) const noexcept
    {
        std::array<bool, static_cast<std::size_t> (N)> used {};
        int count = 0;
        for (int i = 0; i < nP && count < N; ++i)
        {
            if (used[static_cast<std::size_t> (i)])
                continue;
            const auto& pole = p[static_cast<std::size_t> (i)];
            const int k = lowestZeroAssignedTo (i, nZ);
            Factor numerator { T (1), T (0), T (0) };
            Factor denominator;

            if (pole.isComplex() && i + 1 < nP && ! used[static_cast<std::size_t> (i + 1)])
            {
                denominator = product (pole, p[static_cast<std::size_t> (i + 1)]);
                used[static_cast<std::size_t> (i + 1)] = true;
                if (k >= 0)
                {
                    const int k2 = lowestZeroAssignedTo (i + 1, nZ);
                    numerator = k2 >= 0 ? product (z[static_cast<std::size_t> (k)], z[static_cast<std::size_t> (k2)])
                                        : single (z[static_cast<std::size_t> (k)]);
                }
            }
            else
            {
                denominator = single (pole);
                if (k >= 0)
                {
                    const auto& zero = z[static_cast<std::size_t> (k)];
                    numerator = single (zero);
                    if (zero.isComplex())
                    {
                        int m = -1;
                        for (int j = 0; j < nZ; ++j)
                            if (z[static_cast<std::size_t> (j)].im != 0.0 && z[static_cast<std::size_t> (j)].im == -zero.im
                                && z[static_cast<std::size_t> (j)].re == zero.re)
                                m = j;
                        const int q = m >= 0 ? assignment[static_cast<std::size_t> (m)] : -1;
                        if (q >= 0 && q < nP && q != i && ! used[static_cast<std::size_t> (q)])
                        {
                            numerator = product (zero, z[static_cast<std::size_t> (m)]);
                            denominator = product (pole, p[static_cast<std::size_t> (q)]);
                            used[static_cast<std::size_t> (q)] = true;
                        }
                    }
                }
            }

            used[static_cast<std::size_t> (i)] = true;
            numerators[static_cast<std::size_t> (count)] = numerator;
            denominators[static_cast<std::size_t> (count)] = denominator;
            ++count;
        }
        return count;
    }

    bool isLive (const TBaseFilter<T>* section) const noexcept
    {
        for (int s = 0; s < currentSectionCount; ++s)
            if (currentSections[static_cast<std::size_t> (s)] == section)
                return true;
        return false;
    }

    template <typename Sections>
    TBaseFilter<T>* firstFreeSection (Sections& sections, int chosenSoFar) noexcept
    {
        for (auto& section : sections)
        {
            if (isLive (&section))
                continue;
            bool chosen = false;
            for (int s = 0; s < chosenSoFar; ++s)
                if (previousSections[static_cast<std::size_t> (s)] == &section)
                    chosen = true;
            if (! chosen)
                return &section;
        }
        return nullptr;
    }

    /** Puts the factors into free section objects of the other cascade. */
    void pairSections (int count, const std::array<Factor, static_cast<std::size_t> (N)>& numerators,
                       const std::array<Factor, static_cast<std::size_t> (N)>& denominators) noexcept
    {
        previousSections.fill (nullptr);
        int placed = 0;
        for (int s = 0; s < count; ++s)
        {
            const auto& den = denominators[static_cast<std::size_t> (s)];
            TBaseFilter<T>* section = den[2] != T (0) ? firstFreeSection (secondOrderSections, placed)
                                                      : firstFreeSection (firstOrderSections, placed);
            if (section == nullptr) // cannot happen: there are twice as many objects as a cascade needs
                break;

            section->clear();
            section->clearState();
            const auto& num = numerators[static_cast<std::size_t> (s)];
            for (int k = 0; k <= section->order; ++k)
            {
                section->analogNumerator[k] = num[static_cast<std::size_t> (k)];
                section->analogDenominator[k] = den[static_cast<std::size_t> (k)];
            }
            previousSections[static_cast<std::size_t> (placed++)] = section;
        }
        previousSectionCount = placed;
    }

    /** Normalises each section, spreads the gain the cascade lacks evenly over the sections
        (by their orders) and digitises them at the filter's rate. */
    void updateSectionFilters (T numeratorLeading, T denominatorLeading, int nP) noexcept
    {
        T a = T (1);
        T bn = T (1);
        for (int s = 0; s < previousSectionCount; ++s)
        {
            auto* section = previousSections[static_cast<std::size_t> (s)];
            const int o = section->order;
            const T g = section->getGain();
            const T inverse = T (1) / g;
            for (int k = 0; k <= o; ++k)
                section->analogNumerator[k] *= inverse;

            a *= section->analogDenominator[o];
            const T* b = section->analogNumerator.get();
            bn *= b[o] != T (0) ? b[o] : (o >= 1 && b[o - 1] != T (0)) ? b[o - 1] : b[std::max (0, o - 2)];
        }

        const T d = (numeratorLeading / bn) / (denominatorLeading / a);
        const T base = std::pow (std::fabs (d), 1.0 / static_cast<double> (nP));
        const float rate = filter->getSampleRate();
        for (int s = 0; s < previousSectionCount; ++s)
        {
            auto* section = previousSections[static_cast<std::size_t> (s)];
            const int o = section->order;
            T t = std::pow (base, static_cast<double> (o));
            if (s == 0 && d < T (0))
                t = -t;
            for (int k = 0; k <= o; ++k)
                section->analogNumerator[k] *= t;
            bilinearTransform (section->analogDenominator.get(), section->analogNumerator.get(),
                               section->digitalDenominator.get(), section->digitalNumerator.get(), o, rate);
        }
    }

    //==============================================================================
    /** Hands the live (old) sections' histories to the new sections of the other cascade, so
        the new cascade continues where the old one stopped. */
    void transferStates() noexcept
    {
        auto& fresh = previousSections;
        const int freshCount = previousSectionCount;
        const auto& old = currentSections;
        const int oldCount = currentSectionCount;

        Marks oldUsed {};
        Marks freshUsed {};
        auto clearMarks = [&] {
            oldUsed.fill (false);
            freshUsed.fill (false);
        };

        // Each restart moves a section forward; the bound only guards against cycling.
        int restartsLeft = 4 * N + 4;
        for (int i = 0; i < freshCount;)
        {
            int j = -1;
            for (int k = 0; k < oldCount && j < 0; ++k)
                if (! oldUsed[static_cast<std::size_t> (k)])
                    j = k;
            auto* a = fresh[static_cast<std::size_t> (i)];
            if (j < 0 || freshUsed[static_cast<std::size_t> (i)])
            {
                ++i;
                continue;
            }
            auto* o = old[static_cast<std::size_t> (j)];

            if (a->order == o->order)
            {
                a->copyState (*o);
                oldUsed[static_cast<std::size_t> (j)] = freshUsed[static_cast<std::size_t> (i)] = true;
                ++i;
            }
            else if (a->order == 2 && o->order == 1)
            {
                const int r = firstUnusedOld (old, oldCount, oldUsed, j + 1, 1);
                if (r >= 0)
                {
                    const auto* second = old[static_cast<std::size_t> (r)];
                    a->inputHistory[1] = o->inputHistory[1];
                    a->inputHistory[2] = o->inputHistory[2];
                    a->outputHistory[1] = second->outputHistory[1];
                    a->outputHistory[2] = second->outputHistory[2];
                    oldUsed[static_cast<std::size_t> (j)] = oldUsed[static_cast<std::size_t> (r)] = true;
                    freshUsed[static_cast<std::size_t> (i)] = true;
                    ++i;
                    continue;
                }
                const int q = firstUnusedOld (old, oldCount, oldUsed, j + 1, 2);
                if (q < 0)
                {
                    ++i;
                    continue;
                }
                a->copyState (*old[static_cast<std::size_t> (q)]);
                oldUsed[static_cast<std::size_t> (q)] = freshUsed[static_cast<std::size_t> (i)] = true;
                if (i < freshCount - 1 && fresh[static_cast<std::size_t> (i + 1)]->order != a->order && restartsLeft-- > 0)
                {
                    std::swap (fresh[static_cast<std::size_t> (i)], fresh[static_cast<std::size_t> (i + 1)]);
                    clearMarks();
                    i = 0;
                    continue;
                }
                ++i;
            }
            else if (a->order == 1 && o->order == 2)
            {
                int k = -1;
                for (int n = i + 1; n < freshCount && k < 0; ++n)
                    if (fresh[static_cast<std::size_t> (n)]->order == 1 && ! freshUsed[static_cast<std::size_t> (n)])
                        k = n;
                if (k < 0)
                {
                    ++i;
                    continue;
                }
                auto* b = fresh[static_cast<std::size_t> (k)];
                splitSecondOrderState (*o, *a, *b);
                oldUsed[static_cast<std::size_t> (j)] = true;
                freshUsed[static_cast<std::size_t> (i)] = freshUsed[static_cast<std::size_t> (k)] = true;
                if (k > i + 1 && restartsLeft-- > 0)
                {
                    for (int n = k; n > i + 1; --n)
                        fresh[static_cast<std::size_t> (n)] = fresh[static_cast<std::size_t> (n - 1)];
                    fresh[static_cast<std::size_t> (i + 1)] = b;
                    clearMarks();
                    i = 0;
                    continue;
                }
                ++i;
            }
            else
            {
                ++i;
            }
        }
    }

    static int firstUnusedOld (const std::array<TBaseFilter<T>*, static_cast<std::size_t> (N)>& old, int oldCount,
                               const Marks& used, int from, int sectionOrder) noexcept
    {
        for (int k = from; k < oldCount; ++k)
            if (! used[static_cast<std::size_t> (k)] && old[static_cast<std::size_t> (k)]->order == sectionOrder)
                return k;
        return -1;
    }

    /** Splits a second-order section's history over two first-order sections a then b: a takes
        the input history, b the output history, and the signal w between them is solved so that
        both direct form I equations hold at the last sample. */
    static void splitSecondOrderState (const TBaseFilter<T>& o, TBaseFilter<T>& a, TBaseFilter<T>& b) noexcept
    {
        const T x1 = o.inputHistory[1], x2 = o.inputHistory[2];
        const T y1 = o.outputHistory[1], y2 = o.outputHistory[2];
        const T b0a = a.digitalNumerator[0], b1a = a.digitalNumerator[1], a1a = a.digitalDenominator[1];
        const T b0b = b.digitalNumerator[0], b1b = b.digitalNumerator[1], a1b = b.digitalDenominator[1];

        T w2 = ((b0a * b0b) * x1 + (((b1a * b0b) * x2 - a1b * y2) - y1)) / (b0b * a1a - b1b);
        T w1 = -((b0a * x1) * b1b + ((b1a * b1b) * x2 + (-a1b * y2 - y1) * a1a)) / (a1a * b0b - b1b);
        if (! std::isfinite (w1) || ! std::isfinite (w2))
        {
            // a's pole cancels b's zero: w is not determined by the histories; keep it finite.
            w1 = y1;
            w2 = y2;
        }

        a.inputHistory[1] = x1;
        a.inputHistory[2] = x2;
        b.outputHistory[1] = y1;
        b.outputHistory[2] = y2;
        a.outputHistory[1] = w1;
        a.outputHistory[2] = w2;
        b.inputHistory[1] = w1;
        b.inputHistory[2] = w2;
    }
};

} // namespace kxdsp
