/*
 * Checks the texts a host shows for parameter values, first through the parameter tree and then by
 * calling the text functions directly. The tree tests look a parameter up by id and compare the
 * text for a plain value, so they also cover the attachment of a function to its parameter. The
 * direct test reaches values that lie between a parameter's steps or are not numbers. Two tests
 * contrast the product's own texts, which ignore a maximum length, with the framework's, which are
 * cut.
 */
#include "processor/parameters/ParameterValueTexts.h"
#include "processor/tests/parameters_TreeFixture.h"

namespace
{
struct TextCase
{
    // The id is streamed into the failure message together with the value, so a failing row can be
    // found without a debugger.
    const char* id;
    float plainValue;
    const char* expected;
};

// What a host reads for a parameter at a plain value.
const TextCase textCases[] {
    { "Pan", -100.0f, "<100" },
    { "Pan", -37.0f, "<37" },
    { "Pan", -1.0f, "<1" },
    { "Pan", 0.0f, ">C<" },
    { "Pan", 1.0f, "1>" },
    { "Pan", 37.0f, "37>" },
    { "Pan", 100.0f, "100>" },
    { "Gate-Threshold", -127.0f, "OFF" },
    { "Gate-Threshold", -126.5f, "-126.5" },
    { "Gate-Threshold", -53.5f, "-53.5" },
    { "Gate-Threshold", 0.0f, "0" },
    { "Gate-Threshold", 20.0f, "20" },
    { "Speaker-Left-Mic-Angle", 0.0f, "0 deg" },
    { "Speaker-Left-Mic-Angle", 45.0f, "45 deg" },
    { "Speaker-Right-Mic-Angle", 17.0f, "17 deg" },
    { "Speaker-Left-Mic-X-Position", 0.2f, "0.8" },
    { "Speaker-Left-Mic-X-Position", 0.0f, "1" },
    { "Speaker-Left-Mic-X-Position", 1.0f, "0" },
    { "Speaker-Right-Mic-X-Position", 0.2f, "0.8" },
    { "Speaker-Right-Mic-X-Position", 0.25f, "0.75" },
    { "Speaker-Right-Mic-X-Position", 0.33f, "0.67" },
    { "Speaker-Mix", 50.0f, "50/50" },
    { "Speaker-Mix", 30.0f, "70/30" },
    { "Speaker-Mix", 0.0f, "100/0" },
    { "Speaker-Mix", 100.0f, "0/100" },
    // Every other parameter shows the framework's own text.
    { "Input-Volume", -10.4f, "-10.4" },
    { "Input-Volume", 0.0f, "0.0" },
    { "Output-Volume", 6.0f, "6.0" },
    { "Speaker-Left-Mic-Distance", 0.2f, "0.20" },
    { "Delay-Time", 330.0f, "330" },
    { "Reverb-Size", 5.5f, "5.5" },
    { "ZOLT-Amount", 150.0f, "150" },
    { "EQ-1kHz", -12.0f, "-12.0" },
    { "Amp-Power", 1.0f, "On" },
    { "Delay-Sync", 0.0f, "Off" },
    { "Amp-Channel-Switch", 2.0f, "Channel 3" },
    { "Speaker-Left-Microphone", 10.0f, "External IR" },
    { "Delay-Note", 2.0f, "1/8T" },
};
} // namespace

TEST_F (ParameterTreeTest, ValueTextsAsTheHostSeesThem)
{
    for (const auto& c : textCases)
        EXPECT_EQ (textOf (c.id, c.plainValue), juce::String (c.expected)) << c.id << " at " << c.plainValue;
}

TEST_F (ParameterTreeTest, CurrentValueTextFollowsTheParameter)
{
    // Nothing has been set yet, so these are the texts of the fixture's starting values: centre,
    // -53.5 and an even mix.
    EXPECT_EQ (param ("Pan").getCurrentValueAsText(), ">C<");
    EXPECT_EQ (param ("Gate-Threshold").getCurrentValueAsText(), "-53.5");
    EXPECT_EQ (param ("Speaker-Mix").getCurrentValueAsText(), "50/50");

    setPlain ("Pan", -37.0f);
    setPlain ("Gate-Threshold", -127.0f);
    setPlain ("Speaker-Mix", 30.0f);

    EXPECT_EQ (param ("Pan").getCurrentValueAsText(), "<37");
    EXPECT_EQ (param ("Gate-Threshold").getCurrentValueAsText(), "OFF");
    EXPECT_EQ (param ("Speaker-Mix").getCurrentValueAsText(), "70/30");
}

TEST_F (ParameterTreeTest, OwnValueTextsIgnoreTheMaximumLength)
{
    // The longest text here has six characters and the shortest three, so limits of 1 and 2 would
    // shorten each row if they were applied.
    const TextCase cases[] {
        { "Pan", -100.0f, "<100" },
        { "Gate-Threshold", -126.5f, "-126.5" },
        { "Speaker-Left-Mic-Angle", 45.0f, "45 deg" },
        { "Speaker-Right-Mic-X-Position", 0.25f, "0.75" },
        { "Speaker-Mix", 0.0f, "100/0" },
    };

    for (const auto& c : cases)
        for (int maximumLength : { 1, 2, 3 })
            EXPECT_EQ (textOf (c.id, c.plainValue, maximumLength), juce::String (c.expected))
                << c.id << " with maximum length " << maximumLength;
}

// Framework texts are cut to the maximum length; ours above are not.  This
// keeps the difference visible should the attachment of our functions break.
TEST_F (ParameterTreeTest, FrameworkTextsAreCutToTheMaximumLength)
{
    // The full text is "330", so a limit of 2 leaves "33".
    EXPECT_EQ (textOf ("Delay-Time", 330.0f, 2), "33");
}

TEST (ParameterValueTexts, EdgeValuesOutsideTheSteps)
{
    using namespace MorvaneParameters;

    // NaN is neither below nor above zero, and -0.0 equals zero, so both must read as centre and
    // not as a side with a number.
    EXPECT_EQ (panValueText (std::numeric_limits<float>::quiet_NaN(), 0), ">C<");
    EXPECT_EQ (panValueText (-0.0f, 0), ">C<");
    EXPECT_EQ (panValueText (2.5f, 0), "2.5>");

    // An exact half goes up.
    EXPECT_EQ (cabinetMixText (49.5f, 0), "50/50");
    // Only one side may be rounded: 50.5 becomes 51 and the other side is 100 - 51 = 49. Rounding
    // both would give 50/51, which no longer adds up to 100.
    EXPECT_EQ (cabinetMixText (50.5f, 0), "49/51");
    EXPECT_EQ (cabinetMixText (29.7f, 0), "70/30");

    // The value that reads OFF is the start of the range handed in here, -127, so the text follows
    // the range.
    const OffAtRangeStartText gateText { juce::NormalisableRange<float> (-127.0f, 20.0f, 0.5f) };
    EXPECT_EQ (gateText (-127.0f, 0), "OFF");
    EXPECT_EQ (gateText (-126.9999f, 0), "-127") << "only the exact start reads OFF";

    EXPECT_EQ (degreesText (22.5f, 0), "22.5 deg");
    EXPECT_EQ (complementText (0.01f, 0), "0.99");
}
