// The settings windows: their look, the device selector and its settings panel,
// the audio settings window, the setting rows, the recording rows, the about
// window's version line and the gate settings window.

#include "EditorTestSupport.h"
#include "FakeAudioDevices.h"

#include "modules/KX_core/practice/RecordingFileManager.h"

#include <juce_audio_utils/juce_audio_utils.h>

using namespace edtest;

namespace
{
using ChannelList = AudioDeviceSettingsPanel::ChannelSelectorListBox;

// Channel names count from 1, so spec (2, 2) offers "Input 1" and "Input 2" plus two outputs,
// while a count of 0 leaves that list empty. Rates and buffer sizes keep the defaults of
// DeviceSpec until a test overwrites them.
fakeaudio::DeviceSpec spec (int inputs, int outputs)
{
    fakeaudio::DeviceSpec s;
    for (int i = 1; i <= inputs; ++i)
        s.inputs.add ("Input " + juce::String (i));
    for (int i = 1; i <= outputs; ++i)
        s.outputs.add ("Output " + juce::String (i));
    return s;
}

// The devices come in a std::map, so they are held sorted by name and not in the order a test
// writes them. Tests that pick a device by its position in a box need names that sort the way they
// count.
std::unique_ptr<fakeaudio::Type> type (const juce::String& name, std::map<juce::String, fakeaudio::DeviceSpec> devices)
{
    return std::make_unique<fakeaudio::Type> (name, std::move (devices));
}

// Builds a device selector over fake devices. A test calls makeManager() first and makeSelector()
// second, because the selector is built on *manager. The order of the members matters too: they
// are destroyed from the bottom up, so the JUCE initialiser outlives the components and the
// manager outlives the selector that refers to it.
struct SelectorTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<fakeaudio::Manager> manager;
    KXSettingsLookAndFeel lookAndFeel;
    juce::Component host;
    std::unique_ptr<KXDeviceSelector> selector;

    // Takes over the types and opens the manager at once, so a selector built afterwards finds the
    // manager already opened.
    void makeManager (std::vector<std::unique_ptr<fakeaudio::Type>> types)
    {
        manager = std::make_unique<fakeaudio::Manager> (std::move (types));
        manager->open();
    }

    // Both minimum channel counts are 0, which is why a test may untick the last input. The layout
    // values are fixed here, and the expected positions in the tests follow from them: rows 36
    // high with a gap of 20 put the second row at y = 56, and controls start at x = 256.
    KXDeviceSelector& makeSelector (int maxInputs = 2, int maxOutputs = 2)
    {
        selector = std::make_unique<KXDeviceSelector> (*manager, 0, maxInputs, 0, maxOutputs, false, false, false, false);
        host.setLookAndFeel (&lookAndFeel);
        host.setSize (800, 700);
        host.addAndMakeVisible (*selector);
        // The metrics are set before the bounds, so the layout for the new size already works with
        // them.
        selector->itemHeight = 36.0f;
        selector->labelHeight = 24.0f;
        selector->labelWidth = 232.0f;
        selector->controlsX = 256.0f;
        selector->labelX = 12.0f;
        selector->rowSpacing = 20.0f;
        selector->setFloatBounds (0.0f, 0.0f, 800.0f, 600.0f);
        return *selector;
    }

    // Looks the panel up at each call instead of keeping a reference, since choosing a device type
    // replaces it. Ask again after such a choice, and check settingsPanel for null first where the
    // panel may be missing.
    AudioDeviceSettingsPanel& panel() { return *selector->settingsPanel; }

    // Gives the channel tests a known start: input 0 active and nothing else. A failed assertion
    // here leaves only this helper; the calling test runs on.
    void useOnlyFirstInput()
    {
        auto setup = manager->getAudioDeviceSetup();
        // While the default flag is set, JUCE ignores the explicit channel mask, so the flag has
        // to go before bit 0 means anything.
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        setup.inputChannels.setBit (0);
        // setAudioDeviceSetup() returns an error text; an empty one means the setup was accepted.
        ASSERT_TRUE (manager->setAudioDeviceSetup (setup, true).isEmpty());
    }

    // Reads the entries by position, not by ID, so a comparison also checks their order.
    juce::StringArray items (juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));
        return texts;
    }

    // The selector goes while the manager and the look and feel it draws with still exist. The
    // host then lets go of the look and feel, so that no component points to it when it is
    // destroyed.
    void TearDown() override
    {
        selector.reset();
        host.setLookAndFeel (nullptr);
    }
};
} // namespace

//==============================================================================
TEST (SettingsLookAndFeel, RegressionLevelMeterLightsNoBlockInSilenceAndAllSevenAtFullLevel)
{
    // Silence lit the first block, red, as if the input carried a signal.
    juce::ScopedJuceInitialiser_GUI gui;
    // The expected counts match 7 times the level, rounded to the nearest whole block and kept at
    // 0 or above: 0.07 gives 0.49 and no block, 0.08 gives 0.56 and one, 0.78 gives 5.46 and five,
    // 0.7858 gives 5.5006 and six. The pairs of close levels pin the rounding points.
    KXSettingsLookAndFeel lf;
    const auto lit = (*lf.colours)[39];
    const struct
    {
        float level;
        int litBlocks;
    } cases[] = { { -0.2f, 0 }, { 0.0f, 0 }, { 0.07f, 0 }, { 0.08f, 1 }, { 0.5f, 4 }, { 0.78f, 5 }, { 0.7858f, 6 }, { 0.93f, 7 }, { 1.0f, 7 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        // The image starts out transparent, so an alpha of 0 later proves that nothing was painted
        // at that pixel.
        juce::Image image (juce::Image::ARGB, 200, 10, true);
        {
            // The inner scope ends the Graphics object before any pixel is read.
            juce::Graphics g (image);
            lf.drawLevelMeter (g, 200, 10, c.level);
        }
        int count = 0;
        // Blocks repeat every 30 pixels, and one pixel inside each is sampled: x = 10, 40 and so
        // on up to 190. Only an exact match with the lit colour counts.
        for (int i = 0; i < 7; ++i)
            count += image.getPixelAt ((int) ((float) i * 30.0f + 10.0f), 5) == lit ? 1 : 0;
        EXPECT_EQ (count, c.litBlocks);
        // No background between the blocks.
        EXPECT_EQ (image.getPixelAt (25, 5).getAlpha(), 0);
    }
}

// Compares addresses, so the result has to be the very entry of the look and feel's font table and
// not an equal copy. A null result means that the text gets no CJK font; one trailing space is
// enough for that.
TEST (SettingsLookAndFeel, OnlyTheExactCjkLanguageNamesTakeTheCjkFonts)
{
    juce::ScopedJuceInitialiser_GUI gui;
    KXSettingsLookAndFeel lf;
    // Spelled as UTF-8 bytes, which keeps the name independent of the encoding the compiler
    // assumes for the source.
    const auto japanese = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
    const auto chinese = juce::String::fromUTF8 ("\xe4\xb8\xad\xe6\x96\x87");
    EXPECT_EQ (lf.cjkFontFor (japanese), &(*lf.fonts)[6]);
    EXPECT_EQ (lf.cjkFontFor (chinese), &(*lf.fonts)[7]);
    EXPECT_EQ (lf.cjkFontFor (japanese + " "), nullptr);
    EXPECT_EQ (lf.cjkFontFor ("English"), nullptr);
}

namespace
{
/** A popup list item drawn on its own, as coverage (0..1) of its text colour
    over the item's background. */
struct DrawnItem
{
    juce::Image image;
    // Alpha alone measures the ink, because the item's background is made transparent before
    // drawing. A pixel outside the image reads as transparent in JUCE, so callers may probe one
    // step beyond the edge.
    float coverage (int x, int y) const
    {
        const auto c = image.getPixelAt (x, y);
        return (float) c.getAlpha() / 255.0f;
    }
};

// Draws one item of 180 x 28 pixels, active and not highlighted, with a temporary palette. The
// caller's palette is put back before returning, so one look and feel can serve several calls in a
// row.
DrawnItem drawListItem (KXSettingsLookAndFeel& lf, const juce::String& text, bool ticked)
{
    // The item's background painted transparent, so that only the text is ink.
    const auto saved = lf.colours;
    // The palette is held through a shared pointer, so a copy is changed here; writing into the
    // original would alter it for every other holder and spoil the restore below.
    lf.colours = std::make_shared<KXColors> (*saved);
    lf.colours->colours[1] = lf.colours->colours[3] = juce::Colours::transparentBlack;

    DrawnItem item { juce::Image (juce::Image::ARGB, 180, 28, true) };
    {
        juce::Graphics g (item.image);
        lf.drawPopupMenuItem (g, { 0, 0, 180, 28 }, false, true, false, ticked, false, text, {}, nullptr, nullptr);
    }
    lf.colours = saved;
    return item;
}
} // namespace

// Two kinds of proof: the CJK names are compared by where their ink lies, plain against ticked,
// since the bold form is made from the plain letters. The Latin name has a real bold face and is
// compared with a reference drawing.
TEST (SettingsLookAndFeel, RegressionTickedLanguageIsDrawnInItsOwnLettersMadeBold)
{
    // The chosen "日本語" showed three boxes in the language list: the bold style
    // dropped the embedded CJK typeface for a system font without those
    // characters. A ticked CJK name is its plain letters drawn thicker: every
    // pixel the plain name inks is inked, and nothing lies farther than a pixel
    // from the plain ink. A ticked Latin name is Montserrat's own bold face.
    juce::ScopedJuceInitialiser_GUI gui;
    KXSettingsLookAndFeel lf;
    for (const auto* utf8 : { "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe4\xb8\xad\xe6\x96\x87" })
    {
        const auto name = juce::String::fromUTF8 (utf8);
        SCOPED_TRACE (name);
        const auto plain = drawListItem (lf, name, false);
        const auto ticked = drawListItem (lf, name, true);

        int plainInk = 0, lostInk = 0, strayInk = 0, tickedInk = 0;
        // Searches the pixel and its eight neighbours. The bar of 0.2 is lower than the 0.5 that
        // counts as inked, so the faint smoothed edge of a plain stroke also counts as ink to lie
        // close to.
        const auto nearPlainInk = [&plain] (int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (plain.coverage (x + dx, y + dy) >= 0.2f)
                        return true;
            return false;
        };
        for (int y = 0; y < plain.image.getHeight(); ++y)
            for (int x = 0; x < plain.image.getWidth(); ++x)
            {
                // From half coverage up a pixel counts as inked.
                const bool inkedPlain = plain.coverage (x, y) >= 0.5f, inkedTicked = ticked.coverage (x, y) >= 0.5f;
                plainInk += inkedPlain ? 1 : 0;
                tickedInk += inkedTicked ? 1 : 0;
                // Lost means a clear drop, from at least 0.5 to below 0.3. A pixel that goes from
                // 0.52 to 0.45 through smoothing is not held against the bold form.
                lostInk += inkedPlain && ticked.coverage (x, y) < 0.3f ? 1 : 0;
                strayInk += inkedTicked && ! nearPlainInk (x, y) ? 1 : 0;
            }
        // Without enough plain ink the comparisons below would say nothing: an empty drawing has
        // no pixel to lose.
        ASSERT_GT (plainInk, 40);
        EXPECT_GT (tickedInk, plainInk) << "drawn bolder";
        // The allowance is 2 percent in whole pixels: 120 inked pixels allow 2 lost ones, and
        // fewer than 50 allow none.
        EXPECT_LE (lostInk, plainInk / 50) << "of " << plainInk << " pixels of the plain name";
        EXPECT_LE (strayInk, tickedInk / 50) << "of " << tickedInk << " pixels of the ticked name";
    }

    // "English" ticked: the same pixels as the text set in Montserrat Bold.
    const auto ticked = drawListItem (lf, "English", true);
    // The reference repeats the item's text layout by hand. For a height of 28 the font is 0.72 *
    // 28 = 20.16 high and the margin is 7.84 / 2, cut to 3, so the text box is 168 x 22 at (6, 3).
    // A change to that layout in the look and feel has to be made here as well.
    juce::Image expected (juce::Image::ARGB, 180, 28, true);
    {
        juce::Graphics g (expected);
        const float f = 0.72f * 28.0f;
        const int m = (int) ((28.0f - f) / 2.0f);
        g.setColour ((*lf.colours)[9]);
        g.setFont ((*lf.fonts)[0].withHeight (f));
        g.drawText ("English", juce::Rectangle<int> (6, m, 168, 28 - 2 * m), juce::Justification::left, true);
    }
    // Counts pixels whose alpha differs by more than 60 of 255; smaller differences pass, but not
    // one larger one is allowed.
    int differing = 0;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 180; ++x)
            differing += std::abs (ticked.image.getPixelAt (x, y).getAlpha() - expected.getPixelAt (x, y).getAlpha()) > 60 ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST (SettingsLookAndFeel, PushButtonShowsItsNameAndSinksWhenPressed)
{
    juce::ScopedJuceInitialiser_GUI gui;
    KXSettingsLookAndFeel lf;
    juce::TextButton button ("Test");
    button.setSize (100, 40);
    // Calls the drawing method directly with the pressed state as an argument, so no mouse and no
    // visible window are needed. Each call paints into a fresh transparent image.
    const auto face = [&] (bool down) {
        juce::Image image (juce::Image::ARGB, 100, 40, true);
        juce::Graphics g (image);
        lf.drawButtonBackground (g, button, {}, false, down);
        return image;
    };
    // The face's top row: in place at rest, 5 % lower (below y = 2) while pressed,
    // onto its drop edge, which shows under the face at rest.
    EXPECT_EQ (face (false).getPixelAt (50, 1), (*lf.colours)[27]);
    // With a height of 40 the 5 percent shift is 2 pixels. Row 1 is therefore left empty while
    // pressed, and the bottom row 39 changes from the black edge to the face.
    EXPECT_EQ (face (true).getPixelAt (50, 1).getAlpha(), 0);
    EXPECT_EQ (face (false).getPixelAt (50, 39), juce::Colours::black);
    EXPECT_EQ (face (true).getPixelAt (50, 39), (*lf.colours)[26]);
}

//==============================================================================
TEST_F (SelectorTest, OneDeviceTypeShowsNoTypeRowAndThePanelStartsAtTheTop)
{
    // The vector is filled with push_back because an initialiser list would have to copy its
    // elements, and a unique_ptr cannot be copied.
    std::vector<std::unique_ptr<fakeaudio::Type>> types;
    types.push_back (type ("Solo", { { "Box", spec (2, 2) } }));
    makeManager (std::move (types));
    auto& s = makeSelector();
    EXPECT_EQ (s.deviceTypeBox, nullptr);
    ASSERT_NE (s.settingsPanel, nullptr);
    EXPECT_EQ (panel().getY(), 0);
    EXPECT_EQ (panel().inputBox->getBounds(), juce::Rectangle<int> (256, 0, 400, 36));
    // One row below the input box: 36 + 20 = 56.
    EXPECT_EQ (panel().outputBox->getBounds(), juce::Rectangle<int> (256, 56, 400, 36));
    // Eight row heights and four gaps down, 368 pixels in all.
    EXPECT_EQ (panel().sampleRateBox->getY(), 8 * 36 + 4 * 20);
    // The label is centred on its row: (36 - 24) / 2 = 6 pixels from the top.
    EXPECT_EQ (panel().inputLabel->getBounds(), juce::Rectangle<int> (12, 6, 232, 24));
}

TEST_F (SelectorTest, TwoDeviceTypesShowTheTypeRowAndAChoiceRebuildsThePanel)
{
    std::vector<std::unique_ptr<fakeaudio::Type>> types;
    types.push_back (type ("ALSA", { { "Card", spec (2, 2) } }));
    types.push_back (type ("JACK", { { "system", spec (4, 4) } }));
    makeManager (std::move (types));
    auto& s = makeSelector();
    ASSERT_NE (s.deviceTypeBox, nullptr);
    EXPECT_EQ (s.deviceTypeBox->getText(), "ALSA");
    EXPECT_EQ (s.deviceTypeLabel->getText(), "Audio device type:");
    EXPECT_EQ (panel().type.getTypeName(), "ALSA");
    // The type row takes 36 pixels, and the panel starts one pixel below it.
    EXPECT_EQ (panel().getY(), 1 + 36);

    // ID 2 is the second type. The synchronous notification makes the change and the rebuild
    // happen inside this call, so the checks below need no message loop. From here on panel()
    // returns another object than before.
    s.deviceTypeBox->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (manager->getCurrentAudioDeviceType(), "JACK");
    ASSERT_NE (s.settingsPanel, nullptr);
    EXPECT_EQ (panel().type.getTypeName(), "JACK");
    // The device names come first and the entry for no device closes the list.
    EXPECT_EQ (items (*panel().outputBox), (juce::StringArray { "system", KXDeviceSelector::noDeviceText() }));
    EXPECT_EQ (panel().inputChannelList->items, spec (4, 4).inputs);

    // Choosing the current type again still builds a new panel.
    panel().setComponentID ("before");
    // The component ID set on the old panel serves as a marker that a new panel does not carry.
    // Comparing addresses would not do, since new memory may lie where the old panel was.
    s.applyDeviceTypeChoice();
    ASSERT_NE (s.settingsPanel, nullptr);
    EXPECT_NE (panel().getComponentID(), "before");
    EXPECT_EQ (KXDeviceSelector::noDeviceText(), "<< none >>");
}

TEST_F (SelectorTest, RatesAreRoundedAndBufferSizesReadInMilliseconds)
{
    auto odd = spec (1, 2);
    odd.rates = { 44100.4, 96000.0 };
    // At 48 samples per millisecond, 256 samples last 5.33 ms, shown as 5.3, and 480 last exactly
    // 10.0 ms.
    odd.bufferSizes = { 256, 480 };
    odd.reportsZeroRate = true;
    std::vector<std::unique_ptr<fakeaudio::Type>> types;
    types.push_back (type ("Solo", { { "Box", odd } }));
    makeManager (std::move (types));
    makeSelector();

    auto& rates = *panel().sampleRateBox;
    // The rounded rate is also the item's ID, so 44100.4 is found under 44100.
    EXPECT_EQ (rates.getItemId (0), 44100);
    EXPECT_EQ (rates.getItemText (0), "44100 Hz");
    // A device reporting no rate: the sizes are labelled as at 48 kHz.
    EXPECT_EQ (items (*panel().bufferSizeBox), (juce::StringArray { "256 samples (5.3 ms)", "480 samples (10.0 ms)" }));
}

TEST_F (SelectorTest, ABufferSizeChosenInTheBoxReachesTheProcessor)
{
    std::vector<std::unique_ptr<fakeaudio::Type>> types;
    types.push_back (type ("Solo", { { "Box", spec (2, 2) } }));
    makeManager (std::move (types));

    // Follows a choice along the whole path: combo box, device manager, player callback,
    // processor. The processor notes each prepare call as a pair of rate and block size, with the
    // latest at the back.
    fakeaudio::RecordingProcessor processor;
    juce::AudioProcessorPlayer player;
    player.setProcessor (&processor);
    manager->addAudioCallback (&player);

    makeSelector();
    // In this box the ID is the buffer size itself, not a position in the list.
    panel().bufferSizeBox->setSelectedId (512, juce::sendNotificationSync);
    // Has to stop the test when it fails, because back() on an empty vector is undefined.
    ASSERT_FALSE (processor.prepared.empty());
    EXPECT_EQ (processor.prepared.back().second, 512);
    EXPECT_EQ (manager->getAudioDeviceSetup().bufferSize, 512);

    panel().sampleRateBox->setSelectedId (44100, juce::sendNotificationSync);
    // The new rate arrives together with the buffer size chosen before; changing one must not
    // reset the other.
    EXPECT_EQ (processor.prepared.back(), (std::pair<double, int> { 44100.0, 512 }));
    // The manager belongs to the fixture and outlives this local player, so the callback is taken
    // out before the player goes.
    manager->removeAudioCallback (&player);
    player.setProcessor (nullptr);
}

TEST_F (SelectorTest, InputChannelsAreSingleUnlessSeveralAreAskedFor)
{
    std::vector<std::unique_ptr<fakeaudio::Type>> types;
    types.push_back (type ("Solo", { { "Box", spec (4, 2) } }));
    makeManager (std::move (types));
    makeSelector (4, 2);
    auto& inputs = *panel().inputChannelList;
    // The mask is printed in binary with the highest channel on the left: "100" means that only
    // channel 2 is active. An empty mask prints as "0".
    const auto active = [this] { return manager->getAudioDeviceSetup().inputChannels.toString (2); };
    useOnlyFirstInput();

    // With false as second argument the click replaces the selection, so channel 0 goes and
    // channel 2 comes.
    inputs.toggleChannel (2, false);
    EXPECT_EQ (active(), juce::String ("100"));
    inputs.toggleChannel (2, false); // no input at all is allowed
    EXPECT_EQ (active(), juce::String ("0"));
    inputs.toggleChannel (0, false);
    // With true the channel joins the others: channel 0 was picked alone just before, and channel
    // 1 makes it "11".
    inputs.toggleChannel (1, true);
    EXPECT_EQ (active(), juce::String ("11"));
    inputs.toggleChannel (3, true); // up to the limit of four
    inputs.toggleChannel (2, true);
    EXPECT_EQ (active(), juce::String ("1111"));
    inputs.toggleChannel (1, true); // unticks
    EXPECT_EQ (active(), juce::String ("1101"));
}

// Each case is a mask, the channel clicked, and the least and most channels allowed. In "101" with
// channel 3 and a limit of two, channels 0 and 2 are active; 0 is the lowest and gives way, which
// leaves 2 and 3. In "1100" with channel 1 nothing active lies below, so channel 3 goes.
TEST (ChannelSelectorListBox, ToggleBitKeepsTheLimits)
{
    const struct
    {
        const char* bits;
        int index, minimum, maximum;
        const char* expected;
    } cases[] = {
        { "1", 0, 0, 1, "0" },      // one channel may go
        { "1", 0, 1, 1, "1" },      // not below the minimum
        { "10", 0, 0, 1, "1" },     // the only active one moves
        { "101", 3, 0, 2, "1100" }, // the lowest, below the new one, makes room
        { "1100", 1, 0, 2, "0110" }, // the highest, when nothing lies below
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bits);
        juce::BigInteger bits;
        bits.parseString (c.bits, 2);
        ChannelList::toggleBit (bits, c.index, c.minimum, c.maximum);
        // Compared as numbers and not as text, so the leading zero of "0110" makes no difference.
        juce::BigInteger expected;
        expected.parseString (c.expected, 2);
        EXPECT_EQ (bits, expected);
    }
}

// The second name loses the words it shares with the first, but a word is never cut: "Input 11"
// and "Input 12" share more than "Input ", yet the full 12 stays. Names that share no whole word
// are joined complete, with blanks at the ends trimmed.
TEST (ChannelSelectorListBox, StereoPairNames)
{
    EXPECT_EQ (ChannelList::pairName ("Input 1", "Input 2"), "Input 1 + 2");
    EXPECT_EQ (ChannelList::pairName ("Input 11", "Input 12"), "Input 11 + 12");
    EXPECT_EQ (ChannelList::pairName ("Left", "Right"), "Left + Right");
    EXPECT_EQ (ChannelList::pairName ("capture_1 ", "CAPTURE_2"), "capture_1 + CAPTURE_2");
}

TEST_F (SelectorTest, AnotherInputDeviceKeepsTheInputChannelsAnotherOutputTakesItsDefaults)
{
    std::vector<std::unique_ptr<fakeaudio::Type>> types;
    types.push_back (type ("Solo", { { "A", spec (4, 4) }, { "B", spec (4, 4) } }));
    makeManager (std::move (types));
    makeSelector (4, 4);
    useOnlyFirstInput();
    // A replacing click moves the only active input from channel 0 to channel 3, which gives
    // "1000". That differs from the first channels, so a fall back to another selection would show
    // after the device change.
    panel().inputChannelList->toggleChannel (3, false);
    // Changes the output channels from their start, so that the return to the defaults further
    // down is a real change.
    panel().outputChannelList->toggleChannel (3, true);
    ASSERT_EQ (manager->getAudioDeviceSetup().inputChannels.toString (2), juce::String ("1000"));

    panel().inputBox->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (manager->getAudioDeviceSetup().inputDeviceName, "B");
    EXPECT_EQ (manager->getAudioDeviceSetup().inputChannels.toString (2), juce::String ("1000"));

    // The output side is changed after the input side, with the selection made through a freshly
    // fetched panel. The mask is not kept here: the setup goes back to the flag for default
    // channels.
    panel().outputBox->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (manager->getAudioDeviceSetup().outputDeviceName, "B");
    EXPECT_TRUE (manager->getAudioDeviceSetup().useDefaultOutputChannels);
    EXPECT_EQ (panel().outputBox->getSelectedId(), 2);
}

TEST_F (SelectorTest, NoOutputsAllowedMeansNoTestButtonAndTheMeterKeepsItsPlace)
{
    std::vector<std::unique_ptr<fakeaudio::Type>> types;
    types.push_back (type ("Solo", { { "Box", spec (2, 2) } }));
    makeManager (std::move (types));
    // A maximum of 0 outputs is what removes the test button and the output channel list, although
    // the device itself has two outputs.
    makeSelector (2, 0);
    EXPECT_EQ (panel().testButton, nullptr);
    EXPECT_EQ (panel().outputChannelList, nullptr);
    ASSERT_NE (panel().levelMeter, nullptr);
    // The meter stays to the right of the room a test button would take: 256 + 138.72 + 24 =
    // 418.72, cut to 418.
    EXPECT_EQ (panel().levelMeter->getX(), (int) (256.0f + 3.4f * 1.7f * 24.0f + 2.0f * 12.0f));

    // After its own refresh the panel is as high as its lowest child, plus 4.
    panel().updateAllControls();
    // Takes the lowest edge over all children, so the check still holds when rows are added to the
    // panel.
    int bottom = 0;
    for (auto* child : panel().getChildren())
        bottom = juce::jmax (bottom, child->getBottom());
    EXPECT_EQ (panel().getHeight(), bottom + 4);
}

//==============================================================================
TEST (InOutWindow, MuteButtonReadsItsStateAndTheQuitButtonHidesBeforeClosing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component editor;
    // The height matters: the expected size of the quit button is worked out from these 712 pixels
    // and not from the window's own 680.
    editor.setSize (1000, 712);
    KXInOutWindow window;
    editor.addAndMakeVisible (window);
    window.setFloatBounds (100.0f, 20.0f, 800.0f, 680.0f);

    juce::Value muted (true);
    // From here on the button and the local value share one source, so a change on either side
    // shows on the other. That is how the mute state gets in and out of the window.
    window.getMuteButton().getToggleStateValue().referTo (muted);
    EXPECT_TRUE (window.getMuteButton().getToggleState());
    // triggerClick() only posts the click; it takes effect when pump() runs the message loop.
    window.content.muteButton.triggerClick();
    pump();
    EXPECT_FALSE ((bool) muted.getValue());
    EXPECT_FALSE (window.getMuteButton().getToggleState());

    // The quit button lies above the content that covers the window.
    EXPECT_GT (window.getIndexOfChildComponent (window.quitButton.get()), window.getIndexOfChildComponent (&window.content));
    EXPECT_EQ (window.content.getBounds(), juce::Rectangle<int> (0, 0, 800, 680));
    // 0.023 * 712 = 16.376, and 800 - 1.75 * 16.376 = 771.34, so the button starts at x = 771.
    const float s = 0.023f * 712.0f;
    EXPECT_EQ (window.quitButton->getX(), (int) std::floor (800.0f - 1.75f * s));

    // Starts as true, so the final check fails both when the window is still visible in the
    // callback and when the callback never runs.
    bool visibleWhenClosed = true;
    window.onWindowClose = [&] { visibleWhenClosed = window.isVisible(); };
    window.quitButton->triggerClick();
    pump();
    EXPECT_FALSE (visibleWhenClosed);
}

//==============================================================================
TEST (SettingRows, ToggleRowResendsItsChoiceAndStoresIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto& settings = *SettingsManager::getInstance();
    KXToggleSettingComponent row ("Show tooltips:", "dont-show-tooltips", 125);
    // The stored key has the opposite sense of the label, so the first tick ("show") has to store
    // false and the second true.
    row.invertSetting = true;
    std::vector<bool> calls;
    row.onChange = [&] (bool first) { calls.push_back (first); };

    // The second click on a tick that is already on changes no state, yet the callback is expected
    // to hear of it again; hence two calls with true.
    row.firstTick.triggerClick();
    pump();
    row.firstTick.triggerClick(); // already on: sent again
    pump();
    EXPECT_EQ (calls, (std::vector<bool> { true, true }));
    EXPECT_FALSE (settings.getBoolValue ("dont-show-tooltips"));

    row.secondTick.triggerClick();
    pump();
    EXPECT_EQ (calls.back(), false);
    EXPECT_TRUE (row.secondTick.getToggleState());
    EXPECT_TRUE (settings.getBoolValue ("dont-show-tooltips"));

    // With {} in place of a key the row has nothing to store under, and a click must not create an
    // entry.
    KXToggleSettingComponent unstored ("Input mode:", {}, 121);
    unstored.firstTick.triggerClick();
    pump();
    EXPECT_FALSE (settings.hasValue ({}));
}

TEST (SettingRows, ComboRowSelectsTheStoredItem)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto& settings = *SettingsManager::getInstance();
    // The stored number is the item's ID, counted from 1 along the text split at "|": 2 selects
    // "Second". A 0 stands for no selection, as in JUCE's combo box, and is checked below.
    settings.setIntValue ("combo-test", 2);
    KXComboSettingComponent row ("combo-test", "Pick:", "Pick one", "First|Second");
    pump();
    EXPECT_EQ (row.comboBox.getNumItems(), 2);
    EXPECT_EQ (row.comboBox.getText(), "Second");
    settings.setIntValue ("combo-test", 0);
    pump();
    EXPECT_EQ (row.comboBox.getSelectedId(), 0);

    // The other direction: a choice in the box is written to the settings at once.
    row.comboBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (settings.getIntValue ("combo-test"), 1);
}

//==============================================================================
TEST (RecordingRows, FirstStartStoresTheDefaultFolderAndAChosenFolderIsChecked)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto& settings = *SettingsManager::getInstance();
    // An empty path brings back the state of a first start. It has to be set before the list is
    // built, because building the list is what stores the default folder.
    settings.setStringValue ("rec-folder-dir", {});
    KXSettingsComponent list (true, false);
    auto* folderRow = list.getFolderRow();
    ASSERT_NE (folderRow, nullptr);

    const auto defaultFolder = RecordingFileManager::getDefaultRecordingsFolder();
    EXPECT_TRUE (defaultFolder.isDirectory());
    EXPECT_EQ (settings.getStringValue ("rec-folder-dir"), defaultFolder.getFullPathName());
    EXPECT_EQ (folderRow->folderLabel.getText(), defaultFolder.getFullPathName());

    std::vector<juce::String> problems;
    // Collects the messages in place of the row's own way of showing them, so the test can count
    // and read them.
    folderRow->showProblem = [&] (const juce::String& message) { problems.push_back (message); };

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto missing = home.getChildFile ("no such folder");
    const auto file = home.getChildFile ("riffs.txt");
    ASSERT_TRUE (file.replaceWithText ("not a folder"));
    // Both refusals have to leave the stored path and the label as they were; a message alone is
    // not enough.
    for (const auto& refused : { missing, file })
    {
        folderRow->applyChosenFolder (refused);
        EXPECT_EQ (settings.getStringValue ("rec-folder-dir"), defaultFolder.getFullPathName());
        EXPECT_EQ (folderRow->folderLabel.getText(), defaultFolder.getFullPathName());
    }
    // Stops the test before the vector is indexed when a message is missing.
    ASSERT_EQ (problems.size(), 2u);
    EXPECT_TRUE (problems[0].contains ("does not exist"));
    EXPECT_TRUE (problems[1].contains ("is a file"));

    // An empty File is what a cancelled JUCE file chooser returns. It is no error, so the number
    // of messages stays at two.
    folderRow->applyChosenFolder ({}); // cancelled
    EXPECT_EQ (problems.size(), 2u);

    const auto chosen = home.getChildFile ("My Riffs");
    ASSERT_TRUE (chosen.createDirectory());
    folderRow->applyChosenFolder (chosen);
    EXPECT_EQ (settings.getStringValue ("rec-folder-dir"), chosen.getFullPathName());
    EXPECT_EQ (folderRow->folderLabel.getText(), chosen.getFullPathName());
}

TEST (RecordingRows, FormatIsWrittenOnlyWhenChosenAndTheTipFollowsTheIcon)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto& settings = *SettingsManager::getInstance();
    // The key is removed, not set to false, because the test tells a missing entry from a stored
    // false: showing the row must not write the default.
    settings.removeValue ("rec-ogg-format");
    KXSettingsComponent list (true, false);
    list.setSize (800, 400);
    auto* format = list.getFormatRow();
    ASSERT_NE (format, nullptr);
    EXPECT_TRUE (format->firstTick.getToggleState());
    EXPECT_FALSE (settings.hasValue ("rec-ogg-format"));

    format->secondTick.triggerClick();
    pump();
    EXPECT_TRUE (settings.getBoolValue ("rec-ogg-format"));
    format->firstTick.triggerClick();
    pump();
    EXPECT_FALSE (settings.getBoolValue ("rec-ogg-format"));

    // The label is a child of the whole list and not of its row, so its visibility is not tied to
    // the row and the row's edges do not clip it.
    EXPECT_EQ (format->tipLabel.getParentComponent(), &list);
    EXPECT_FALSE (format->tipLabel.isVisible());
    // The mouse handlers are called directly, so no real pointer is involved.
    format->infoIcon.onMouseEnter();
    EXPECT_TRUE (format->tipLabel.isVisible());
    format->infoIcon.onMouseExit();
    EXPECT_FALSE (format->tipLabel.isVisible());

    // A stored Ogg choice shows as ".OGG" without writing anything.
    settings.setBoolValue ("rec-ogg-format", true);
    // A second list reads the setting while it is built; the first one may already show its own
    // state.
    KXSettingsComponent again (true, false);
    EXPECT_TRUE (again.getFormatRow()->secondTick.getToggleState());
    EXPECT_FALSE (again.getFormatRow()->firstTick.getToggleState());
}

//==============================================================================
TEST (AboutWindow, VersionLineNamesTheProcessorMakerAndLinux)
{
    // The maker is the processor name up to the first blank or bracket: "Intel(R) Core" gives
    // Intel and "Apple(M1)" gives Apple. Of the system name only a version number survives, placed
    // after the fixed word Linux. The expected texts contain the program's version and change with
    // it.
    EXPECT_EQ (KXAboutWindow::versionText ("Intel(R) Core(TM) i7-8700 CPU", "Linux"), "1.0.1067 (Intel x64), Linux");
    EXPECT_EQ (KXAboutWindow::versionText ("AMD Ryzen 9 5950X", "Linux"), "1.0.1067 (AMD x64), Linux");
    EXPECT_EQ (KXAboutWindow::versionText ("Xeon", "Linux"), "1.0.1067 (Xeon x64), Linux");
    EXPECT_EQ (KXAboutWindow::versionText ("Apple(M1)", "Mac OSX 14.2"), "1.0.1067 (Apple x64), Linux 14.2");
}

TEST (AboutWindow, RegressionTheLinkKeepsItsLettersUnderThePointer)
{
    // Underlined through a change of style, the link's embedded font was dropped
    // for a system font looked up by its name: the letters changed under the
    // pointer. Only the underline may come.
    juce::ScopedJuceInitialiser_GUI gui;
    KXLinkButton link ("www.kastol-digital.com");
    link.setFloatBounds (0.0f, 0.0f, 360.0f, 36.0f);

    // Passes the highlighted state as an argument, so both pictures come from the same button with
    // no pointer over it.
    const auto letters = [&link] (bool highlighted)
    {
        juce::Image image (juce::Image::ARGB, 360, 36, true);
        juce::Graphics g (image);
        link.paintButton (g, highlighted, false);
        return image;
    };
    const auto plain = letters (false);
    const auto lit = letters (true);

    // The rows of the plain letters' upper half: no underline reaches them.
    int top = -1, bottom = -1;
    // Rows are scanned from the top, so the first inked row fixes top once and the last one found
    // remains in bottom.
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
            if (plain.getPixelAt (x, y).getAlpha() > 0)
            {
                top = top < 0 ? y : top;
                bottom = y;
            }
    ASSERT_GE (top, 0);

    int differing = 0, inked = 0;
    // Stops halfway between the two: with ink from row 8 to row 27, rows 8 to 17 are compared.
    for (int y = top; y <= (top + bottom) / 2; ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
        {
            const auto a = plain.getPixelAt (x, y).getAlpha(), b = lit.getPixelAt (x, y).getAlpha();
            inked += a > 0 ? 1 : 0;
            differing += std::abs ((int) a - (int) b) > 48 ? 1 : 0; // beyond the edges' smoothing
        }
    // Makes sure that there were letters to compare; two empty pictures would also show no
    // difference.
    EXPECT_GT (inked, 100);
    EXPECT_EQ (differing, 0) << "of " << inked << " inked pixels";
}

//==============================================================================
namespace
{
// The threshold is in each layout, the enable switch only on request, so that the window can be
// tested with and without it. The default of -53.5 is the value the reset test expects back.
juce::AudioProcessorValueTreeState::ParameterLayout gateLayout (bool withEnable)
{
    juce::AudioProcessorValueTreeState::ParameterLayout l;
    l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "Gate-Threshold", 1 }, "Gate Threshold",
                                                        juce::NormalisableRange<float> (-100.0f, 0.0f), -53.5f));
    if (withEnable)
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "Gate-Enable", 1 }, "Gate", true));
    return l;
}
} // namespace

TEST (GateSettingsWindow, OnAndOffFollowTheEnableParameterAndResetWritesTheDefault)
{
    juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ParameterTreeProcessor processor (gateLayout (true));
    KXGateSettingsWindow window (processor.parameters);
    auto& gate = window.getGateComponent();
    const auto& colours = *gate.colours;

    // Called by hand so that the controls reflect the parameter before the first check.
    gate.updateGateState();
    EXPECT_TRUE (gate.onTick.getToggleState());
    EXPECT_EQ (gate.thresholdLabel.findColour (juce::Label::textColourId), colours[9]);
    EXPECT_TRUE (gate.thresholdSlider.isEnabled());
    EXPECT_TRUE (gate.levelMeter.active);

    // The click on "off" has to reach the parameter as well as the controls: the other tick goes
    // out, the label takes the greyed colour, and slider and meter stop being active.
    gate.offTick.triggerClick();
    pump();
    EXPECT_FALSE (gate.onTick.getToggleState());
    EXPECT_EQ (gate.thresholdLabel.findColour (juce::Label::textColourId), colours[11]);
    EXPECT_FALSE (gate.thresholdSlider.isEnabled());
    EXPECT_FALSE (gate.levelMeter.active);
    // The raw value of a switch parameter is a float, so off is tested as below one half.
    EXPECT_LT (processor.parameters.getRawParameterValue ("Gate-Enable")->load(), 0.5f);

    // Moves the threshold away from its default first, otherwise the reset would have nothing to
    // prove. The gate is still off here, so the reset has to work in that state too.
    gate.thresholdSlider.setValue (-20.0, juce::sendNotificationSync);
    gate.resetButton.triggerClick();
    pump (50);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("Gate-Threshold")->load(), -53.5f);
    // The label shows whole decibels, and the half is rounded away from zero.
    EXPECT_EQ (gate.valueLabel.formatValue (-53.5f), "-54");
}

TEST (GateSettingsWindow, WithoutAnEnableParameterTheWindowOpensGreyed)
{
    juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ParameterTreeProcessor processor (gateLayout (false));
    KXGateSettingsWindow window (processor.parameters);
    auto& gate = window.getGateComponent();
    gate.updateGateState();
    EXPECT_FALSE (gate.onTick.getToggleState());
    EXPECT_FALSE (gate.thresholdSlider.isEnabled());
    // A radio group ID of 0 means no group in JUCE: without the parameter the tick is not linked
    // to a partner.
    EXPECT_EQ (gate.onTick.getRadioGroupId(), 0);
}

// The bar spans 62.5 dB, and the position is (dB + 60) / 62.5. A gain of 1 is 0 dB, so 60 / 62.5 =
// 0.96. A gain of 0.0005 is about -66 dB, below the range, and is held at 0, as is silence.
TEST (GateSettingsWindow, LevelBarRunsFromMinus60ToPlus2p5Decibels)
{
    EXPECT_FLOAT_EQ (KXGateLevelMeter::levelToPosition (1.0f), 0.96f);
    EXPECT_FLOAT_EQ (KXGateLevelMeter::levelToPosition (0.0005f), 0.0f);
    EXPECT_FLOAT_EQ (KXGateLevelMeter::levelToPosition (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (KXGateLevelMeter::levelToPosition (juce::Decibels::decibelsToGain (2.5f)), 1.0f);
}

//==============================================================================
TEST (MenuNotice, TheProductsEntryCarriesTheDotUntilItIsChosen)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto processor = TestProcessor::make (true);
    TestEditor editor (*processor, processor->parameters);
    editor.build();
    // Has to exist before the entry is clicked: it records the launch as a list of strings, which
    // the test reads at the end.
    RecordingLauncher launcher;
    auto& entry = editor.burgerMenu.productsEntry;

    // Gives the manager a pending version before the dots are switched on, so that choosing the
    // entry has a notice to clear.
    editor.websiteNewsManager->pendingStoreVersion = 9;
    editor.websiteNewsManager->setNotificationDotsVisible (true);
    EXPECT_TRUE (entry.showNotificationDot);
    EXPECT_TRUE (editor.dotsVisible);

    editor.openMenu();
    // One click has to do four things: clear the entry's dot, clear the editor's dot, close the
    // menu and launch exactly one command, whose second part is the address.
    entry.onClick();
    EXPECT_FALSE (entry.showNotificationDot);
    EXPECT_FALSE (editor.dotsVisible);
    EXPECT_FALSE (editor.burgerMenu.isVisible());
    ASSERT_EQ (launcher.commands.size(), 1u);
    EXPECT_EQ (launcher.commands[0].size(), 2);
    EXPECT_TRUE (launcher.commands[0][1].startsWith ("https://www.kastol-digital.com/"));
}
