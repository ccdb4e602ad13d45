/*
 * Checks the functions that turn control positions into analog transfer functions, for the drive
 * tone stack and for the clean volume and master network. Each call fills a denominator and a
 * numerator array whose element k belongs to s^k, seven elements for drive and five for clean. The
 * tests compare these with reference coefficients, turn them into decibels at chosen frequencies,
 * or change single controls to see whether the coefficients move.
 */
#include "dsp/amp/ToneNetworkLaws.h"
#include "dsp/amp/tests/AnalogResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace kx::amp;

namespace
{
    // The tolerance scales with the expected value because the coefficients span dozens of
    // decades. An expected zero leaves no tolerance, so the numerator's constant term must be
    // exactly zero.
    void expectRelative (double actual, double expected, double tol, const std::string& what)
    {
        EXPECT_NEAR (actual, expected, std::abs (expected) * tol) << what;
    }
} // namespace

TEST (DriveTonestackLaw, ReferenceCoefficientsAtMidSetting)
{
    float p[9];
    for (auto& x : p)
        x = 0.5f;
    double den[7], num[7];
    driveTonestackAnalog (p, kDriveTonestackSourceResistance, den, num);

    // The ratios below cancel any factor common to all coefficients, so the absolute scale is
    // pinned here once.
    expectRelative (den[0], 2.13199547274315e35, 1e-12, "den[0]");
    const double d[7] = { 1, 0.004750043294, 3.385393208e-06, 3.404153966e-10, 3.856930307e-15, 1.755829782e-21, 3.847843522e-29 };
    const double n[7] = { 0, 4.607382868e-05, 1.915250179e-08, 3.42746189e-12, 2.235186637e-17, 3.172332766e-24, 1.435802915e-32 };
    for (int k = 0; k < 7; ++k)
    {
        // The references carry about ten digits, hence 2e-9 rather than 1e-12. The numerator is
        // divided by den[0] too, which keeps the network's level in the comparison.
        expectRelative (den[k] / den[0], d[k], 2e-9, "den " + std::to_string (k));
        expectRelative (num[k] / den[0], n[k], 2e-9, "num " + std::to_string (k));
    }
    EXPECT_EQ (num[0], 0.0);
}

TEST (DriveTonestackLaw, MagnitudesAtReferenceSettings)
{
    struct Case
    {
        const char* name;
        float bass, mid, treble, volMaster;
        double db[8];
    };
    const double hz[8] = { 20, 100, 500, 1000, 2000, 5000, 10000, 20000 };
    const Case cases[] = {
        { "all 0.5", 0.5f, 0.5f, 0.5f, 0.5f, { -45.72, -40.03, -44.58, -43.58, -41.05, -39.90, -40.57, -42.21 } },
        { "tone 0.5 vol/master 1", 0.5f, 0.5f, 0.5f, 1.0f, { -16.06, -9.78, -13.93, -12.74, -9.94, -8.35, -8.37, -9.02 } },
        { "bass 0 mid 0 treble 1", 0.0f, 0.0f, 1.0f, 1.0f, { -30.06, -19.80, -18.36, -13.68, -7.75, -3.31, -2.15, -1.75 } },
        { "bass 1 mid 1 treble 0", 1.0f, 1.0f, 0.0f, 1.0f, { -10.32, -4.61, -7.52, -8.03, -8.10, -8.11, -8.23, -8.53 } },
    };
    for (const auto& c : cases)
    {
        // The order is two selectors, bass, mid, treble, two volumes, two masters. Both volumes
        // and both masters get the same value, so the selectors do not affect these cases.
        const float p[9] = { 0.5f, 0.5f, c.bass, c.mid, c.treble, c.volMaster, c.volMaster, c.volMaster, c.volMaster };
        double den[7], num[7];
        driveTonestackAnalog (p, kDriveTonestackSourceResistance, den, num);
        // The references are rounded to two decimals, which alone can cost 0.005 dB.
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (test::analogMagnitudeDb (den, num, 6, hz[i]), c.db[i], 0.006) << c.name << " at " << hz[i] << " Hz";
    }
}

TEST (DriveTonestackLaw, UnselectedVolumeAndMasterChangeNothing)
{
    // Just below one half, the selectors pick the first volume, p[5], and the first master, p[7].
    float p[9] = { 0.4999f, 0.4999f, 0.5f, 0.5f, 0.5f, 0.3f, 0.5f, 0.7f, 0.5f };
    double den[7], num[7], den2[7], num2[7];
    driveTonestackAnalog (p, kDriveTonestackSourceResistance, den, num);
    p[6] = 0.9f; // drive-2 volume, not selected
    p[8] = 0.1f; // master 2, not selected
    driveTonestackAnalog (p, kDriveTonestackSourceResistance, den2, num2);
    for (int k = 0; k < 7; ++k)
    {
        // Exact equality: an unselected control must not enter the arithmetic at all.
        EXPECT_EQ (den[k], den2[k]);
        EXPECT_EQ (num[k], num2[k]);
    }
    // The volume in use goes from p[5] = 0.3 to p[6], by now 0.9, so the numerator has to change.
    p[0] = 0.5f; // now drive 2's volume counts
    driveTonestackAnalog (p, kDriveTonestackSourceResistance, den2, num2);
    EXPECT_NE (num[1], num2[1]);
}

TEST (DriveTonestackLaw, OutOfRangeControlsActAsTheNearestEnd)
{
    // With both selectors at 0, the out-of-range volume 9 and master -3 are the ones in use; they
    // must act as 1 and 0, just as bass -2 acts as 0 and treble 5 as 1.
    float a[9] = { 0.0f, 0.0f, -2.0f, -1.0f, 5.0f, 9.0f, 0.5f, -3.0f, 0.5f };
    float b[9] = { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.5f };
    double da[7], na[7], db[7], nb[7];
    driveTonestackAnalog (a, kDriveTonestackSourceResistance, da, na);
    driveTonestackAnalog (b, kDriveTonestackSourceResistance, db, nb);
    for (int k = 0; k < 7; ++k)
    {
        EXPECT_EQ (da[k], db[k]);
        EXPECT_EQ (na[k], nb[k]);
        EXPECT_TRUE (std::isfinite (da[k]));
    }
    // Even with controls at their ends the highest coefficients must not vanish, so the network
    // keeps its sixth order.
    EXPECT_NE (da[6], 0.0);
    EXPECT_NE (na[6], 0.0);
}

TEST (CleanVolumeMasterLaw, ReferenceCoefficientsAtMidSetting)
{
    const float p[4] = { 0.5f, 0.5f, 0.5f, 0.5f };
    double den[5], num[5];
    cleanVolumeMasterAnalog (p, kCleanVolumeMasterSourceResistance, den, num);
    expectRelative (den[0], 3.75065869222693e29, 1e-12, "den[0]");
    const double d[5] = { 1, 0.0148348387, 1.851829991e-07, 8.261968408e-14, 1.794646919e-21 };
    const double n[5] = { 0, 0.0002171841587, 1.469902703e-09, 2.087826319e-16, 9.44977971e-25 };
    for (int k = 0; k < 5; ++k)
    {
        expectRelative (den[k] / den[0], d[k], 2e-9, "den " + std::to_string (k));
        expectRelative (num[k] / den[0], n[k], 2e-9, "num " + std::to_string (k));
    }
    EXPECT_EQ (num[0], 0.0);
}

TEST (CleanVolumeMasterLaw, MagnitudesAtReferenceSettings)
{
    struct Case
    {
        const char* name;
        float p[4];
        double db[5];
    };
    const double hz[5] = { 20, 100, 1000, 10000, 20000 };
    // The order is master selector, volume, master 1, master 2. A selector of 0 picks master 1, so
    // the trailing 0 in the last two cases does not mute the output.
    const Case cases[] = {
        { "all 0.5", { 0.5f, 0.5f, 0.5f, 0.5f }, { -37.78, -36.73, -36.70, -37.95, -39.57 } },
        { "volume 1 master 1", { 0.0f, 1.0f, 1.0f, 0.0f }, { -6.00, -3.84, -3.73, -4.24, -5.03 } },
        { "volume 0.5 master 1", { 0.0f, 0.5f, 1.0f, 0.0f }, { -20.52, -19.46, -19.41, -19.75, -20.31 } },
    };
    for (const auto& c : cases)
    {
        double den[5], num[5];
        cleanVolumeMasterAnalog (c.p, kCleanVolumeMasterSourceResistance, den, num);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (test::analogMagnitudeDb (den, num, 4, hz[i]), c.db[i], 0.006) << c.name << " at " << hz[i] << " Hz";
    }
}

TEST (CleanVolumeMasterLaw, MasterSelectAtExactlyHalfPicksMaster2)
{
    // Exactly 0.5 already belongs to master 2, so p[2] must have no influence and p[3] must have
    // some.
    float p[4] = { 0.5f, 0.5f, 0.2f, 0.9f };
    double den[5], num[5], den2[5], num2[5];
    cleanVolumeMasterAnalog (p, kCleanVolumeMasterSourceResistance, den, num);
    p[2] = 0.7f; // master 1 is not selected
    cleanVolumeMasterAnalog (p, kCleanVolumeMasterSourceResistance, den2, num2);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (den[k], den2[k]);
    // Taking master 2 from 0.9 to 0.3 shows that the equality above is not due to den ignoring the
    // masters altogether.
    p[3] = 0.3f;
    cleanVolumeMasterAnalog (p, kCleanVolumeMasterSourceResistance, den2, num2);
    EXPECT_NE (den[0], den2[0]);
}
