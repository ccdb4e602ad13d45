/*
 * Checks the parameter set as a host and the parameter tree see it: order, identifiers, names,
 * types, defaults, ranges and the mapping between plain and normalised values. Each test gets a
 * fresh processor from the fixture, so values read before a change are the defaults. Expected
 * numbers are written out here instead of being taken from the layout code, and most checks name
 * the parameter in their failure message. Some tests sample rows with distinctive numbers, others
 * loop over the whole list.
 */
#include "processor/tests/parameters_TreeFixture.h"

#include <cmath>
#include <set>

namespace
{
// The processor's parameter index order.
const char* const expectedOrder[] {
    "Input-Volume", "Output-Volume", "Pan", "Gate-Threshold",
    "Saffrel-Sky-On", "Saffrel-Sky-Level", "Saffrel-Sky-Drive", "Saffrel-Sky-White", "Saffrel-Sky-Blue",
    "OVD1-On", "OVD1-Level", "OVD1-Drive", "OVD1-Tone",
    "Amp-Power", "Amp-Master", "Amp-Channel-Switch",
    "Channel-1-Presence", "Channel-1-Depth", "Channel-1-Feed-Switch", "Channel-1-Gain", "Channel-1-Volume",
    "Channel-1-Bass", "Channel-1-Middle", "Channel-1-Treble", "Channel-1-Lo-EQ-Switch", "Channel-1-Bright-Switch",
    "Channel-1-Tube-Model",
    "Channel-2-Presence", "Channel-2-Depth", "Channel-2-Feed-Switch", "Channel-2-Gain", "Channel-2-Volume",
    "Channel-2-Bass", "Channel-2-Middle", "Channel-2-Treble", "Channel-2-M45-Switch", "Channel-2-Bright-Switch",
    "Channel-2-Tube-Model",
    "Channel-3-Presence", "Channel-3-Depth", "Channel-3-Feed-Switch", "Channel-3-Gain", "Channel-3-Volume",
    "Channel-3-Bass", "Channel-3-Middle", "Channel-3-Treble", "Channel-3-M45-Switch", "Channel-3-Bright-Switch",
    "Channel-3-Tube-Model",
    "Speaker-Left-Enable", "Speaker-Left-Polarity", "Speaker-Left-Microphone", "Speaker-Left-Mic-X-Position",
    "Speaker-Left-Mic-Distance", "Speaker-Left-Mic-Angle", "Speaker-Left-External-IR",
    "Speaker-Right-Enable", "Speaker-Right-Polarity", "Speaker-Right-Microphone", "Speaker-Right-Mic-X-Position",
    "Speaker-Right-Mic-Distance", "Speaker-Right-Mic-Angle", "Speaker-Right-External-IR",
    "Speaker-Mix", "ZOLT-Enable", "ZOLT-Amount",
    "EQ-On", "EQ-31-Hz", "EQ-63-Hz", "EQ-125-Hz", "EQ-250-Hz", "EQ-500-Hz",
    "EQ-1kHz", "EQ-2kHz", "EQ-4kHz", "EQ-8kHz", "EQ-16kHz",
    "Delay-On", "Delay-Mix", "Delay-Note", "Delay-Time", "Delay-Feedback", "Delay-Sync", "Delay-Ping-Pong",
    "Reverb-On", "Reverb-Mix", "Reverb-Size", "Reverb-Low-Cut", "Reverb-Pre-Delay",
};

// Used as an absolute tolerance on normalised values, which lie between 0 and 1.
constexpr float relTol = 1e-6f;

void expectNear (float actual, float expected, float absTol, const juce::String& what)
{
    EXPECT_NEAR (actual, expected, absTol) << what;
}
} // namespace

TEST_F (ParameterTreeTest, EightyNineParametersInIndexOrderWithVersionHintOne)
{
    const auto& list = processor->getParameters();
    ASSERT_EQ (list.size(), MorvaneParameters::numParameters);
    // Both sizes are asserted before the loop, since it indexes expectedOrder with positions from
    // the processor's list; a shorter table would be read past its end.
    ASSERT_EQ ((int) std::size (expectedOrder), MorvaneParameters::numParameters);

    int floats = 0, bools = 0, choices = 0;
    std::set<juce::String> ids;

    for (int i = 0; i < list.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr) << i;
        EXPECT_EQ (p->getParameterID(), juce::String (expectedOrder[i])) << "index " << i;
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->getVersionHint(), 1) << expectedOrder[i];
        EXPECT_TRUE (p->getLabel().isEmpty()) << expectedOrder[i];
        ids.insert (p->getParameterID());

        floats += dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr ? 1 : 0;
        bools += dynamic_cast<juce::AudioParameterBool*> (p) != nullptr ? 1 : 0;
        choices += dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr ? 1 : 0;
    }

    EXPECT_EQ (ids.size(), 89u);
    // The three types add up to the whole set, 58 + 21 + 10 = 89, so no parameter is of another
    // kind. A parameter that changes type moves two of these counts.
    EXPECT_EQ (floats, 58);
    EXPECT_EQ (bools, 21);
    EXPECT_EQ (choices, 10);
}

TEST_F (ParameterTreeTest, LookupIsExactAndCaseSensitive)
{
    // An unknown identifier gives a null pointer, not a nearest match: wrong case or one extra
    // hyphen is enough to miss.
    EXPECT_EQ (processor->parameters.getParameter ("Gate-Enable"), nullptr);
    EXPECT_EQ (processor->parameters.getParameter ("gate-threshold"), nullptr);
    EXPECT_EQ (processor->parameters.getParameter ("EQ-1-kHz"), nullptr);
    EXPECT_NE (processor->parameters.getParameter ("EQ-1kHz"), nullptr);
    // The tree's root type is the same text as PresetStateIDs::parameters, which the identifier
    // tests pin as a stored key.
    EXPECT_EQ (processor->parameters.state.getType().toString(), "PARAMETERS");
}

TEST_F (ParameterTreeTest, DisplayNamesIncludingTheThreeDerivedOnes)
{
    // The first three have no name in the shared table, where displayNameFor returns an empty
    // string. The gate ends up with a spaced name, while the two External-IR switches show their
    // identifier unchanged.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "Gate-Threshold", "Gate Threshold" },
        { "Speaker-Left-External-IR", "Speaker-Left-External-IR" },
        { "Speaker-Right-External-IR", "Speaker-Right-External-IR" },
        { "Amp-Master", "Amp Master Volume" },
        { "Delay-Ping-Pong", "Delay Ping-Pong" },
        { "OVD1-Tone", "OVD1 Tone" },
        { "Speaker-Right-Mic-Angle", "Spk R Mic Angle" },
        { "EQ-16kHz", "EQ 16 kHz" },
    };

    for (const auto& [id, name] : cases)
        EXPECT_EQ (param (id).getName (100), juce::String (name)) << id;

    // Covers the parameters not listed above: an empty table name must not reach the host as a
    // blank label.
    for (auto* p : processor->getParameters())
        EXPECT_TRUE (p->getName (100).isNotEmpty());
}

TEST_F (ParameterTreeTest, OnlyTheUserIRSwitchesAreNotAutomatable)
{
    for (auto* p : processor->getParameters())
    {
        // The cast is used without a null check because the index-order test asserts that each
        // entry is a RangedAudioParameter.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        const bool userIRSwitch = id == "Speaker-Left-External-IR" || id == "Speaker-Right-External-IR";
        // The equality works in both directions: the two user-IR switches must refuse automation,
        // and the other 87 parameters must allow it.
        EXPECT_EQ (p->isAutomatable(), ! userIRSwitch) << id;
        EXPECT_FALSE (p->isMetaParameter()) << id;
        EXPECT_FALSE (p->isOrientationInverted()) << id;
    }
}

TEST_F (ParameterTreeTest, SwitchDefaults)
{
    // Switches missing from this set are expected to start off: of the 21, five start on and 16
    // off. A new switch that starts on has to be added here.
    const std::set<juce::String> startOn { "Amp-Power", "Speaker-Left-Enable", "Speaker-Right-Enable", "ZOLT-Enable", "EQ-On" };

    for (auto* p : processor->getParameters())
    {
        if (auto* b = dynamic_cast<juce::AudioParameterBool*> (p))
        {
            EXPECT_EQ (b->get(), startOn.count (b->getParameterID()) == 1) << b->getParameterID();
        }
    }
}

TEST_F (ParameterTreeTest, ChoiceDefaultsAndLists)
{
    struct Case
    {
        const char* id;
        int numChoices;
        const char* defaultChoice;
    };
    // These rows cover all ten choice parameters. The default is given as text, so a reordered
    // list that leaves the index alone still fails.
    const Case cases[] {
        { "Amp-Channel-Switch", 3, "Channel 2" },
        { "Channel-1-Bright-Switch", 3, "I" },
        { "Channel-2-Bright-Switch", 3, "I" },
        { "Channel-3-Bright-Switch", 3, "I" },
        { "Channel-1-Tube-Model", 2, "6L6" },
        { "Channel-2-Tube-Model", 2, "EL34" },
        { "Channel-3-Tube-Model", 2, "EL34" },
        { "Speaker-Left-Microphone", 11, "Modern: Tube 67" },
        { "Speaker-Right-Microphone", 11, "Modern: Dynamic 7A" },
        { "Delay-Note", 13, "1/8D" },
    };

    for (const auto& c : cases)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param (c.id));
        ASSERT_NE (choice, nullptr) << c.id;
        EXPECT_EQ (choice->choices.size(), c.numChoices) << c.id;
        EXPECT_EQ (choice->getCurrentChoiceName(), juce::String (c.defaultChoice)) << c.id;
        // The tree stores a choice as its index widened to float. "Delay-Note" starts at "1/8D",
        // entry 4 of its list, so its raw value is 4.0; "Channel 2" is entry 1 and reads 1.0.
        EXPECT_EQ (plain (c.id), (float) choice->getIndex()) << c.id << ": the raw value is the index";
        EXPECT_EQ (choice->getCurrentValueAsText(), juce::String (c.defaultChoice)) << c.id;
    }

    // The reference form of dynamic_cast throws on a wrong type, so a mismatch ends the test
    // instead of giving a null pointer to follow.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (param ("Speaker-Right-Microphone")).choices, microphoneChoices);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (param ("Delay-Note")).choices, delayNoteChoices);
}

TEST_F (ParameterTreeTest, FloatDefaultsLieOnTheirStepsInsideTheirRanges)
{
    struct Case
    {
        const char* id;
        // All four are plain values in the parameter's own unit, not normalised ones.
        float start, end, step, defaultValue;
    };
    // A sample of rows whose numbers differ from their neighbours'.
    const Case cases[] {
        { "Input-Volume", -24.0f, 12.0f, 0.1f, 0.0f },
        { "Output-Volume", -12.0f, 6.0f, 0.1f, 0.0f },
        { "Gate-Threshold", -127.0f, 20.0f, 0.5f, -53.5f },
        { "Saffrel-Sky-Level", 1.0f, 11.0f, 0.1f, 6.0f },
        { "Saffrel-Sky-Drive", 1.0f, 11.0f, 0.1f, 1.0f },
        { "OVD1-Tone", 0.0f, 10.0f, 0.1f, 5.0f },
        { "Amp-Master", -10.0f, 10.0f, 0.1f, 0.0f },
        { "Channel-3-Gain", 1.0f, 11.0f, 0.1f, 6.0f },
        { "Channel-2-Volume", 0.0f, 10.0f, 0.1f, 5.0f },
        { "Speaker-Left-Mic-X-Position", 0.0f, 1.0f, 0.01f, 0.2f },
        { "Speaker-Right-Mic-Distance", 0.0f, 1.0f, 0.01f, 0.2f },
        { "Speaker-Left-Mic-Angle", 0.0f, 45.0f, 1.0f, 0.0f },
        { "ZOLT-Amount", 0.0f, 150.0f, 1.0f, 100.0f },
        { "EQ-16kHz", -12.0f, 12.0f, 0.1f, 0.0f },
        { "Delay-Mix", 0.0f, 100.0f, 1.0f, 50.0f },
        { "Delay-Time", 30.0f, 910.0f, 5.0f, 330.0f },
        { "Delay-Feedback", 0.0f, 100.0f, 1.0f, 50.0f },
        { "Reverb-Size", 1.0f, 10.0f, 0.1f, 5.5f },
        { "Reverb-Low-Cut", 50.0f, 500.0f, 1.0f, 50.0f },
        { "Reverb-Pre-Delay", 0.0f, 65.0f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto& range = param (c.id).getNormalisableRange();
        EXPECT_EQ (range.start, c.start) << c.id;
        EXPECT_EQ (range.end, c.end) << c.id;
        EXPECT_FLOAT_EQ (range.interval, c.step) << c.id;
        EXPECT_FALSE (range.symmetricSkew) << c.id;
        EXPECT_FLOAT_EQ (plain (c.id), c.defaultValue) << c.id;
        // Steps are counted from the start of the range, not from zero. The gate's default is
        // (-53.5 + 127) / 0.5 = 147 steps up, and the delay time's is (330 - 30) / 5 = 60, so
        // snapping must leave both where they are, apart from float rounding.
        EXPECT_NEAR (range.snapToLegalValue (c.defaultValue), c.defaultValue, 1e-5f) << c.id << " default off its step";
    }

    // Every float, sampled or not: default inside the range and on a step.
    for (auto* p : processor->getParameters())
    {
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
        {
            const auto& range = f->getNormalisableRange();
            const float def = f->convertFrom0to1 (p->getDefaultValue());
            EXPECT_GE (def, range.start) << f->getParameterID();
            EXPECT_LE (def, range.end) << f->getParameterID();
            // The default makes a round trip through the normalised form, which costs some float
            // precision. The tolerance therefore grows with the value: 0.0033 for a default of
            // 330, and never less than 0.00001 near zero.
            EXPECT_NEAR (def, f->get(), 1e-5f * std::max (1.0f, std::abs (def))) << f->getParameterID();
        }
    }
}

TEST_F (ParameterTreeTest, VolumeRangesAreSkewedSoZeroDecibelsSitsAtThreeQuarters)
{
    struct Case
    {
        const char* id;
        // Plain value expected at normalised 0.5, after snapping to the 0.1 step.
        float atHalf;
    };
    for (const auto& c : { Case { "Input-Volume", -10.4f }, Case { "Output-Volume", -5.2f } })
    {
        auto& p = param (c.id);
        // The normalised value is the position in the range raised to the skew. 0 dB lies two
        // thirds up both ranges (24 of 36 and 12 of 18), and 0.6667 to the power 0.71 is about
        // 0.7499. Going back, 0.5 to the power 1/0.71 is about 0.3767, which gives -10.44 for the
        // input and -5.22 for the output, snapped to -10.4 and -5.2.
        EXPECT_FLOAT_EQ (p.getNormalisableRange().skew, 0.71f) << c.id;
        expectNear (p.convertTo0to1 (0.0f), 0.7499f, 1e-4f, c.id);
        expectNear (p.getDefaultValue(), 0.7499f, 1e-4f, c.id);
        expectNear (p.convertFrom0to1 (0.5f), c.atHalf, 1e-4f, c.id);

        p.setValueNotifyingHost (0.5f);
        expectNear (plain (c.id), c.atHalf, 1e-4f, c.id);
        // The text shows one decimal, matching the 0.1 step.
        EXPECT_EQ (p.getCurrentValueAsText(), juce::String (c.atHalf, 1)) << c.id;
    }
}

TEST_F (ParameterTreeTest, PanAndSpeakerMixRunFromMaximumAtZeroToMinimumAtOne)
{
    struct Case
    {
        const char* id;
        float normalised;
        float plainValue;
    };
    // The mapping runs backwards: Pan is 100 - 200 x n and Speaker-Mix is 100 - 100 x n, rounded
    // to a whole number. Pan at 0.2537 gives 49.26 and becomes 49; Speaker-Mix at 0.123 gives 87.7
    // and becomes 88. The uneven inputs are there to show the rounding, which the round ones
    // cannot.
    const Case cases[] {
        { "Pan", 0.0f, 100.0f },        { "Pan", 1.0f, -100.0f },      { "Pan", 0.5f, 0.0f },
        { "Pan", 0.25f, 50.0f },        { "Pan", 0.2537f, 49.0f },     { "Pan", 0.7512f, -50.0f },
        { "Speaker-Mix", 0.0f, 100.0f }, { "Speaker-Mix", 1.0f, 0.0f }, { "Speaker-Mix", 0.5f, 50.0f },
        { "Speaker-Mix", 0.123f, 88.0f }, { "Speaker-Mix", 0.877f, 12.0f },
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        const auto what = juce::String (c.id) + " at " + juce::String (c.normalised);

        // Exact equality is possible because the result is snapped to a whole number, which a
        // float holds without error.
        EXPECT_EQ (p.convertFrom0to1 (c.normalised), c.plainValue) << what;

        p.setValueNotifyingHost (c.normalised);
        EXPECT_EQ (plain (c.id), c.plainValue) << what << ": snaps to a whole number";
    }

    for (const char* id : { "Pan", "Speaker-Mix" })
    {
        const auto& range = param (id).getNormalisableRange();
        EXPECT_EQ (range.interval, 1.0f) << id;
        EXPECT_EQ (range.skew, 1.0f) << id;
        // The range still has its minimum in start and its maximum in end; only the conversion is
        // reversed. Code that assumes start maps to 0 would be wrong for these two parameters.
        EXPECT_NEAR (param (id).convertTo0to1 (range.end), 0.0f, relTol) << id;
        EXPECT_NEAR (param (id).convertTo0to1 (range.start), 1.0f, relTol) << id;
        EXPECT_NEAR (param (id).getDefaultValue(), 0.5f, relTol) << id;
    }

    // The inverse direction, away from the ends and the middle: (100 - 37) / 200 = 0.315, and
    // below it (100 - 30) / 100 = 0.7.
    EXPECT_NEAR (param ("Pan").convertTo0to1 (37.0f), 0.315f, relTol);
    EXPECT_NEAR (param ("Speaker-Mix").convertTo0to1 (30.0f), 0.7f, relTol);
}

TEST_F (ParameterTreeTest, EveryCallBuildsAnIndependentSet)
{
    auto second = makeProcessor();

    // 600 lies on a step, (600 - 30) / 5 = 114, and differs from the default of 330, so the exact
    // comparisons below can tell a changed set from an untouched one.
    setPlain ("Delay-Time", 600.0f);
    EXPECT_EQ (plain ("Delay-Time"), 600.0f);
    EXPECT_EQ (second->parameters.getRawParameterValue ("Delay-Time")->load(), 330.0f);
    // Different addresses show that the two trees hold separate parameter objects, not one shared
    // object.
    EXPECT_NE (&param ("Delay-Time"), second->parameters.getParameter ("Delay-Time"));
}
