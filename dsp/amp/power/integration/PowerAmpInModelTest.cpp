// The power amplifier inside the whole amp model: the model's controls reach it,
// and both tube types render.

#include "dsp/amp/QRTMorvane100.h"
#include "dsp/amp/QRTMorvane100Impl.h"
#include "tests/support/signals/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kx::amp;
using Reactive = QRTMorvane100PowerAmpReactive;
using Tubes = QRTMorvane100PowerAmp::Tubes;

// The values are compared with exact equality, so the model has to hand the five reactive
// parameters on unscaled: the 0.2f set at the model is the very 0.2f that both filters hold. A
// taper or range mapping added on the way would break this test.
TEST (PowerAmpInModel, ControlsReachBothReactiveFiltersAndTheStages)
{
    QRTMorvane100 model (44100.0f);
    auto& core = model.getCore();
    auto& amp = *core.powerAmpModel;

    model.setParameter (pPresence, 0.2f);
    model.setParameter (pDepth, 0.75f);
    model.setParameter (pFeedback, 1.0f);
    model.setParameter (pModFeedback, 0.1f);
    model.setParameter (pLoadModel, 0.3f);
    for (auto* w : { &amp.getPreTubeFilter(), &amp.getPostTubeFilter() })
    {
        const auto& f = w->getFilter();
        EXPECT_EQ (f.getParameter (Reactive::presence), 0.2f);
        EXPECT_EQ (f.getParameter (Reactive::depth), 0.75f);
        EXPECT_EQ (f.getParameter (Reactive::feedback), 1.0f);
        EXPECT_EQ (f.getParameter (Reactive::feedbackTrim), 0.1f);
        EXPECT_EQ (f.getParameter (Reactive::loadModel), 0.3f);
    }
    // A fresh model has 40 here (see the next test), so 50 shows that the controls set above also
    // reach the high-pass behind the reactive filters.
    EXPECT_EQ (core.powerAmpModel->getDepthHighPass().cutoff, 50.0);

    // Each bias control is tried at one end of its travel: 0 puts the 6L6 stage 10 below the -50 a
    // fresh power amp starts with, and 1 puts the EL34 stage 10 above its -42.
    model.setParameter (pModBias6L6, 0.0f);
    EXPECT_EQ (amp.getPowerStage (Tubes::sixL6).bias, -60.0);
    model.setParameter (pModBiasEL34, 1.0f);
    EXPECT_EQ (amp.getPowerStage (Tubes::el34).bias, -32.0);
    model.setParameter (pPowerTubes, 1.0f);
    EXPECT_EQ (amp.getPowerTubes(), Tubes::el34);
}

TEST (PowerAmpInModel, DefaultDepthAndLevelWithEitherTubeType)
{
    QRTMorvane100 model (44100.0f);
    auto& core = model.getCore();
    EXPECT_EQ (core.powerAmpModel->getDepthHighPass().cutoff, 40.0);

    // Level 0.5: drive 2 with "Drive2 Volume" 1, "Master Select" 0 and "Master 1" 0.5.
    model.setParameter (pChannel, 1.0f);
    model.setParameter (pDrive2Volume, 1.0f);
    model.setParameter (pMasterSelect, 0.0f);
    model.setParameter (pMaster1, 0.5f);

    model.setParameter (pPowerTubes, 1.0f);
    // The same master setting gives a different level parameter for the two tube types: 0.1 here,
    // thus G = 40 * 0.1 = 4 ohm, and 0.2 below, thus 8 ohm. The tube switch therefore has to renew
    // the level in both filters as well as the makeup gain.
    EXPECT_NEAR (core.powerAmpModel->getMakeupGain(), 1.4, 1e-6);
    EXPECT_NEAR (core.powerAmpModel->getPreTubeFilter().getFilter().getParameter (Reactive::level), 0.1f, 1e-7);
    EXPECT_NEAR (core.powerAmpModel->getPostTubeFilter().getFilter().getParameter (Reactive::level), 0.1f, 1e-7);

    model.setParameter (pPowerTubes, 0.0f);
    EXPECT_EQ (core.powerAmpModel->getMakeupGain(), 1.0);
    EXPECT_NEAR (core.powerAmpModel->getPreTubeFilter().getFilter().getParameter (Reactive::level), 0.2f, 1e-7);
}

TEST (PowerAmpInModel, FullModelRendersWithBothTubeTypesAtOversampledRates)
{
    for (float rate : { 96000.0f, 192000.0f })
        for (float tubes : { 0.0f, 1.0f })
        {
            QRTMorvane100 model (44100.0f);
            model.setParameter (pChannel, 1.0f);
            // 0.3 selects int (5 * 0.3) = 1, a loudspeaker load, so the level parameter has no
            // part in these renders.
            model.setParameter (pLoadModel, 0.3f);
            model.setParameter (pPowerTubes, tubes);
            model.prepare (rate);

            auto x = kxtest::decayingChord (static_cast<int> (rate / 2), rate, 0.5);
            // Half a second is processed in place in blocks of 512. The last block is shorter, 384
            // samples at 96 kHz and 256 at 192 kHz, which the std::min provides for.
            for (std::size_t i = 0; i < x.size(); i += 512)
                model.process (x.data() + i, x.data() + i, static_cast<int> (std::min<std::size_t> (512, x.size() - i)));

            double peak = 0.0;
            for (double v : x)
            {
                // This check cannot be left to the peak: std::max (peak, NaN) keeps the old peak,
                // so a NaN would pass both bounds below.
                ASSERT_TRUE (std::isfinite (v)) << rate << " Hz, tubes " << tubes;
                peak = std::max (peak, std::abs (v));
            }
            EXPECT_GT (peak, 1e-3) << rate << " Hz, tubes " << tubes;
            EXPECT_LT (peak, 10.0) << rate << " Hz, tubes " << tubes;
        }
}
