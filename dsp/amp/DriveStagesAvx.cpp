// The drive cells' four lanes on AVX registers (this file is built for AVX; it
// runs only where the processor and system support it, see wideVectorsInUse).
// Every lane computes exactly what the SSE2 path computes: the same operations in
// the same order, four lanes per instruction instead of two.  Nothing defined here
// may be reachable from code that runs without AVX, so everything it uses is
// forced inline.

#include "dsp/amp/DriveStages.h"
#include "dsp/amp/TriodePairNetworkImpl.h"

#include <immintrin.h>

template <>
struct kxdsp::VectorOps<kx::amp::Double4>
{
    using V = kx::amp::Double4;
    static inline __attribute__ ((always_inline)) V zero() noexcept { return _mm256_setzero_pd(); }
    static inline __attribute__ ((always_inline)) V broadcast (double x) noexcept { return _mm256_set1_pd (x); }
    static inline __attribute__ ((always_inline)) V sqrt (V x) noexcept { return _mm256_sqrt_pd (x); }
    static inline __attribute__ ((always_inline)) V max (V a, V b) noexcept { return _mm256_max_pd (a, b); }
    static inline __attribute__ ((always_inline)) V greater (V a, V b) noexcept { return _mm256_cmp_pd (a, b, _CMP_GT_OQ); }
    static inline __attribute__ ((always_inline)) V less (V a, V b) noexcept { return _mm256_cmp_pd (a, b, _CMP_LT_OQ); }
    static inline __attribute__ ((always_inline)) V bitAnd (V mask, V x) noexcept { return _mm256_and_pd (mask, x); }
    static inline __attribute__ ((always_inline)) V select (V mask, V ifTrue, V ifFalse) noexcept
    {
        return _mm256_or_pd (_mm256_and_pd (mask, ifTrue), _mm256_andnot_pd (mask, ifFalse));
    }
};

namespace kx::amp
{

namespace detail
{
    // The laws of all four lanes, each lane's own constants.
    template <>
    [[gnu::always_inline]] inline TriodeLaws<Double4> triodeLaws<Double4> (int) noexcept
    {
        const auto& plate = kxdsp::vectorizedTriodePlateModel;
        const auto& grid = kxdsp::vectorizedTriodeGridModel;
        const auto p0 = plate.pairConstants (0), p1 = plate.pairConstants (1);
        const auto g0 = grid.pairConstants (0), g1 = grid.pairConstants (1);
        auto join = [] (Double2 lo, Double2 hi) { return Double4 { lo[0], lo[1], hi[0], hi[1] }; };
        return { { join (p0.c1, p1.c1), join (p0.c2, p1.c2), join (p0.c3, p1.c3), join (p0.c4, p1.c4), join (p0.c5, p1.c5) },
                 { join (g0.a, g1.a), join (g0.b, g1.b), join (g0.c0, g1.c0), join (g0.T, g1.T), join (g0.slope, g1.slope),
                   join (g0.value, g1.value) } };
    }
} // namespace detail

template bool TriodePairNetwork<DriveCellCircuit, kDriveLanes>::solveAs<Double4>() noexcept;

} // namespace kx::amp
