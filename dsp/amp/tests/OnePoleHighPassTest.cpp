/*
 * Checks a one-pole high-pass: its coefficient y / (y + 1), where y is the sample rate over 2 pi
 * times the cutoff, and the input and output memories it starts from.
 */
#include "dsp/amp/OnePoleHighPass.h"

#include <gtest/gtest.h>

#include <cmath>

using kx::amp::OnePoleHighPass;

TEST (OnePoleHighPass, CoefficientLaw)
{
    OnePoleHighPass hp;
    EXPECT_NEAR (hp.coefficient, 0.9998575444391725, 1e-15);
    EXPECT_NEAR (OnePoleHighPass::coefficientFor (44100.0, 1.0), 0.9998575444391725, 1e-15);
    hp.setCutoff (10.0);
    const double y = 44100.0 / (2.0 * M_PI * 10.0);
    EXPECT_NEAR (hp.coefficient, y / (y + 1.0), 1e-15);
    hp.setSampleRate (192000.0);
    EXPECT_NEAR (hp.coefficient, OnePoleHighPass::coefficientFor (192000.0, 10.0), 1e-15);
    // Zero, negative and NaN cutoffs must all be ignored, leaving 10 Hz in place.
    hp.setCutoff (0.0);
    hp.setCutoff (-5.0);
    hp.setCutoff (std::nan (""));
    EXPECT_EQ (hp.cutoff, 10.0);
}

TEST (OnePoleHighPass, StartsAtItsRestingInputAndResetsThere)
{
    OnePoleHighPass hp;
    hp.setCutoff (10.0);
    hp.setStartingState (176.9, 0.0);
    EXPECT_EQ (hp.process (176.9), 0.0);
    const double a = hp.coefficient;
    // A step of 1 gives a * (0 + 1) = a; with the input then held, a * (a + 0) = a * a.
    EXPECT_NEAR (hp.process (177.9), a * 1.0, 1e-12);
    EXPECT_NEAR (hp.process (177.9), a * a * 1.0, 1e-12);
    hp.reset();
    EXPECT_EQ (hp.lastInput, 176.9);
    EXPECT_EQ (hp.lastOutput, 0.0);
}
