/*
 * Builds the amp developer panel from tables: one row per control gives its caption, column, row,
 * side and knob index, and the layout turns these into positions. Captions tie the parts together,
 * since labels and controls are both looked up by text. The constructor creates the captions
 * before it starts the construction protocol, because adding the children already indexes them.
 * The layout also stores the separators' positions, which painting reads later.
 */
#include "editor/screens/MorvaneAmpTestSubSection.h"

#include "editor/screens/DeveloperPanelParts.h"

using namespace kx::developerpanel;

namespace
{
enum class CaptionPlace
{
    below,
    above,      ///< the Lo EQ pair of the clean group
    belowSwitch ///< the master selector
};

struct AmpTestControl
{
    const char* caption;
    int column; ///< 1..6: MASTER, MOD FIRST, DRIVE, CLEAN, MOD SECOND, CLN BRIGHT
    int side;   ///< -1, 0, +1 times the side offset
    char row;   ///< '1', '2', '3', or 'c' (the clean group's second row)
    CaptionPlace place;
    int knob;   ///< index into knobs, or -1 for a switch
};

// Each of the knob indices 0 to 27 occurs once. A new row also needs its caption in
// ampTestCaptionTexts, because the layout uses the label it finds without a null check.
const AmpTestControl ampTestControls[] = {
    { "Master Select", 1, -1, '1', CaptionPlace::belowSwitch, -1 },
    { "Master 2", 1, 1, '1', CaptionPlace::below, 2 },
    { "CH1 PostGain", 1, 0, '2', CaptionPlace::below, 22 },
    { "CH2 PostGain", 1, -1, '3', CaptionPlace::below, 23 },
    { "CH3 PostGain", 1, 1, '3', CaptionPlace::below, 24 },
    { "Mod Gain 1", 2, 0, '1', CaptionPlace::below, 3 },
    { "Mod Lo Mids 1", 2, -1, '2', CaptionPlace::below, 6 },
    { "Mod Hi Mids 1", 2, 1, '2', CaptionPlace::below, 5 },
    { "Mod Lows 1", 2, -1, '3', CaptionPlace::below, 7 },
    { "Mod Treble 1", 2, 1, '3', CaptionPlace::below, 4 },
    { "Drive 1 Mod Gain 1", 3, 0, '1', CaptionPlace::below, 8 },
    { "Drive 1 Mod Lo Mids 1", 3, -1, '2', CaptionPlace::below, 11 },
    { "Drive 1 Mod Hi Mids 1", 3, 1, '2', CaptionPlace::below, 10 },
    { "Drive 1 Mod Lows 1", 3, -1, '3', CaptionPlace::below, 12 },
    { "Drive 1 Mod Treble 1", 3, 1, '3', CaptionPlace::below, 9 },
    { "ClModLoEq Off 1", 4, -1, '1', CaptionPlace::above, 0 },
    { "ClModLoEq On 1", 4, 1, '1', CaptionPlace::above, 1 },
    { "Clean Mod Mids 1", 4, -1, 'c', CaptionPlace::below, 14 },
    { "Clean Mod Treble 1", 4, 1, 'c', CaptionPlace::below, 13 },
    { "ZOLT mix", 4, -1, '3', CaptionPlace::below, 20 },
    { "ZOLT PreGain", 4, 0, '3', CaptionPlace::below, 21 },
    { "ZOLT On", 4, 1, '3', CaptionPlace::below, -1 },
    { "Mod M45", 5, 0, '1', CaptionPlace::below, 15 },
    { "Mod Bright", 5, -1, '2', CaptionPlace::below, 16 },
    { "Mod Feedback", 5, 1, '2', CaptionPlace::below, 17 },
    { "Mod Bias 6L6", 5, -1, '3', CaptionPlace::below, 18 },
    { "Mod Bias EL3", 5, 1, '3', CaptionPlace::below, 19 },
    { "Bright Q", 6, 0, '1', CaptionPlace::below, 25 },
    { "Bright Freq", 6, 0, '2', CaptionPlace::below, 26 },
    { "Bright Gain", 6, 0, '3', CaptionPlace::below, 27 },
};

const char* const ampTestHeaders[] = { "MASTER", "MOD FIRST", "DRIVE", "CLEAN", "MOD SECOND", "CAB", "CLN BRIGHT" };

// The order matters: addComponents takes indices 0 to 6 as the headers and 13 to 33 as "Master
// Select" to "Mod Bias EL3", and adds the rest by name. Each text must be unique, as the lookup
// returns the first match.
const char* const ampTestCaptionTexts[] = {
    "MASTER", "MOD FIRST", "DRIVE", "CLEAN", "MOD SECOND", "CAB", "CLN BRIGHT",
    "ZOLT mix", "ZOLT PreGain", "ZOLT On", "CH1 PostGain", "CH2 PostGain", "CH3 PostGain", "Master Select",
    "ClModLoEq Off 1", "ClModLoEq On 1", "Master 2", "Mod Gain 1", "Mod Treble 1", "Mod Hi Mids 1", "Mod Lo Mids 1",
    "Mod Lows 1", "Drive 1 Mod Gain 1", "Drive 1 Mod Treble 1", "Drive 1 Mod Hi Mids 1", "Drive 1 Mod Lo Mids 1",
    "Drive 1 Mod Lows 1", "Clean Mod Treble 1", "Clean Mod Mids 1", "Mod M45", "Mod Bright", "Mod Feedback",
    "Mod Bias 6L6", "Mod Bias EL3", "Bright Q", "Bright Freq", "Bright Gain"
};

constexpr std::array<float, 6> columnCentres { 0.09f, 0.253f, 0.432f, 0.625f, 0.822f, 0.95f };
constexpr std::array<float, 5> separatorPositions { 0.17f, 0.336f, 0.524f, 0.734f, 0.91f };
} // namespace

// The component name is the text plus "_label". Styling needs the theme colours, which the base
// class has by now.
MorvaneAmpTestSubSection::MorvaneAmpTestSubSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, false)
{
    for (const char* text : ampTestCaptionTexts)
    {
        captions.push_back (std::make_unique<QuorelCentredLabel> (juce::String (text) + "_label", text));
        styleCaption (*captions.back(), *colors);
    }

    runConstructionProtocol();
}

MorvaneAmpTestSubSection::~MorvaneAmpTestSubSection() = default;

QuorelCentredLabel* MorvaneAmpTestSubSection::label (const juce::String& text)
{
    for (auto& c : captions)
        if (c->getText() == text)
            return c.get();
    return nullptr;
}

// Finds the table row first, then the object. A row with knob -1 is a switch, and any such row
// other than "Master Select" resolves to zoltOn.
juce::Component* MorvaneAmpTestSubSection::control (const juce::String& caption)
{
    for (const auto& c : ampTestControls)
        if (caption == c.caption)
        {
            if (c.knob >= 0)
                return &knobs[(size_t) c.knob];
            return caption == "Master Select" ? static_cast<juce::Component*> (&masterSelect) : &zoltOn;
        }
    return nullptr;
}

void MorvaneAmpTestSubSection::addComponents()
{
    // Later children draw on top: the "CAB" header lies under the ZOLT PreGain knob.
    for (size_t i = 0; i < 7; ++i)
        addAndMakeVisible (*captions[i]);
    for (size_t i = 13; i <= 33; ++i)
        addAndMakeVisible (*captions[i]);
    for (const char* text : { "ZOLT mix", "ZOLT On", "ZOLT PreGain", "CH1 PostGain", "CH2 PostGain", "CH3 PostGain",
                              "Bright Q", "Bright Freq", "Bright Gain" })
        addAndMakeVisible (*label (text));
    addAndMakeVisible (masterSelect);
    for (size_t i = 0; i < 21; ++i)
        addAndMakeVisible (knobs[i]);
    // Knob 21 is ZOLT PreGain, which shares its centre with the "CAB" header and so covers it. The
    // popups come last and hidden, so one that appears lies above the controls.
    addAndMakeVisible (knobs[21]);
    addAndMakeVisible (zoltOn);
    for (size_t i = 22; i < knobs.size(); ++i)
        addAndMakeVisible (knobs[i]);
    for (auto& l : valueLabels)
        addChildComponent (l);
}

void MorvaneAmpTestSubSection::attachLabels()
{
    connectValueLabels (knobs, valueLabels);
}

void MorvaneAmpTestSubSection::layoutComponents()
{
    const auto r = localFloatBounds;
    const float W = r.getWidth(), H = r.getHeight();
    // At H = 450 a control is 72 square and the side offset is 129.6, so a pair at sides -1 and +1
    // stands 259.2 apart, centre to centre.
    const float d = 0.16f * H, e = 1.8f * d;
    const auto& font = (*fonts)[2];
    // Columns count from 1 as in the table. At W = 2500 the first is centred at 225 from the
    // panel's left edge.
    auto columnX = [&] (int column) { return r.getX() + columnCentres[(size_t) column - 1] * W; };
    auto rowY = [&] (char row) {
        const float f = row == '1' ? 0.3f : row == '2' ? 0.58f : row == '3' ? 0.85f : 0.5f;
        return r.getY() + f * H;
    };

    for (size_t i = 0; i < 7; ++i)
    {
        // "CAB" has no column of its own: it sits in the clean column at row 3. The headers before
        // it take columns 1 to 5, and the one after it takes column 6.
        const bool cab = juce::String (ampTestHeaders[i]) == "CAB";
        const float x = cab ? columnX (4) : columnX (i < 5 ? (int) i + 1 : 6);
        const float y = cab ? rowY ('3') : r.getY() + 0.08f * H;
        label (ampTestHeaders[i])->setCentredBoundsAndFontHeight (font, x, y, 0.49f * H, 0.07f * H);
    }

    for (const auto& c : ampTestControls)
    {
        const float x = columnX (c.column) + (float) c.side * e;
        const float y = rowY (c.row);
        if (auto* positioner = dynamic_cast<FloatPrecisionPositioner*> (control (c.caption)))
            positioner->setCentredFloatBounds (x, y, d, d);

        // Half the control, plus half the caption's 0.055 H, less an overlap of 0.007 H: 0.1005 H
        // in all. The ordinary place below adds the 0.007 H as a gap and gives 0.1145 H. At H =
        // 450 these are 45.2 and 51.5.
        const float near = 0.5f * d - 0.007f * H + 0.0275f * H; // above the control, or below the switch
        const float captionY = c.place == CaptionPlace::above       ? y - near
                               : c.place == CaptionPlace::belowSwitch ? y + near
                                                                     : y + 0.5f * d + 0.007f * H + 0.0275f * H;
        label (c.caption)->setCentredBoundsAndFontHeight (font, x, captionY, 0.66f * H, 0.055f * H);
    }

    for (auto& l : valueLabels)
        sizeValueLabel (l, d);
    // Kept in the panel's own coordinates with the left edge already added, so painting must not
    // add it again.
    for (size_t i = 0; i < separators.size(); ++i)
        separators[i] = r.getX() + separatorPositions[i] * W;
}

// Needs a layout first, because the separators are all 0 until then. The bars start at 0.1 H,
// leaving the header line free, and run to the bottom edge.
void MorvaneAmpTestSubSection::paintWithoutBackground (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    const float H = r.getHeight(), bar = 0.02f * H;
    paintDarkPanel (g, r);

    g.setColour ((*colors)[49]); // (40, 40, 40)
    const float top = r.getY() + 0.1f * H;
    for (const float x : separators)
        g.fillRect (x - 0.5f * bar, top, bar, r.getBottom() - top);
    // Between the clean group's knobs and the CAB group below them.
    const float left = separators[2] + 0.1f * H, right = separators[3] - 0.1f * H;
    // Spans the gap between the third and fourth separators, less 0.1 H at each end. For W = 2500
    // and H = 450 it runs from 1355 to 1790, 9 thick, around y = 324.
    g.fillRect (left, r.getY() + 0.72f * H - 0.5f * bar, right - left, bar);
}
