/*
 * Covers the shared colour, name and font tables, the glyphs needed by the tooltip texts, and the
 * lookup of pictures by name. The tables come from getInstance() as shared pointers, so they live
 * as long as somebody holds one. Picture tests install a TestPictures set first and then ask for
 * names without their kind suffix; where messages matter, they read the captured console. Two
 * tests ask from eight threads at once, because a table or a decoded picture has to be shared
 * between callers instead of being made for each.
 */
#include "GuiTestSupport.h"

#include <modules/KX_core/gui/ImageAssets.h>
#include <modules/KX_core/gui/KXComponentNames.h>
#include <modules/KX_core/gui/Theme.h>
#include <modules/KX_core/gui/Tooltips.h>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <atomic>
#include <thread>
#include <vector>

TEST (Theme, SharedWhileHeldAndRebuiltAfterTheLastHolderLetGo)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto a = Colors::getInstance();
    auto b = Colors::getInstance();
    EXPECT_EQ (a.get(), b.get());
    // A weak pointer watches the instance without holding it, so it expires once both owners have
    // let go. If getInstance() kept a strong pointer of its own, it would not.
    std::weak_ptr<Colors> old = a;
    a.reset();
    b.reset();
    EXPECT_TRUE (old.expired());
    // Reading an entry shows that the rebuilt table has been filled again, not merely allocated.
    auto c = Colors::getInstance();
    EXPECT_EQ ((*c)[28], juce::Colours::royalblue);

    auto n1 = KXComponentNames::getInstance();
    EXPECT_EQ (n1.get(), KXComponentNames::getInstance().get());
}

TEST (Theme, InstancesFromManyThreadsAreOne)
{
    // The vector is sized before the threads start and each thread writes its own element, so no
    // lock is needed. The stored pointers also keep the instance alive; otherwise a second
    // instance could turn up at the same address and pass as the first.
    std::vector<std::shared_ptr<KXColors>> seen (8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = KXColors::getInstance(); });
    for (auto& t : threads)
        t.join();
    for (const auto& s : seen)
        EXPECT_EQ (s.get(), seen[0].get());
}

TEST (Theme, TableEntriesSpotChecked)
{
    const auto colors = Colors::getInstance();
    const auto kx = KXColors::getInstance();
    const auto popup = PopupColors::getInstance();
    const auto metronome = MetronomeColors::getInstance();

    struct Case
    {
        // Names the table and index in a failure message, since the loop below reports the same
        // source line for all the cases.
        const char* what;
        juce::Colour actual, expected;
    };
    const Case cases[] = {
        { "Colors 0", (*colors)[0], juce::Colour (0, 0, 0) },
        { "Colors 7", (*colors)[7], juce::Colour (40, 40, 44) },
        { "Colors 20", (*colors)[20], juce::Colour (192, 27, 18) },
        { "Colors 55", (*colors)[55], juce::Colour (255, 170, 40) },
        { "Colors 64", (*colors)[64], juce::Colour (37, 36, 36) },
        { "Colors 76", (*colors)[76], juce::Colour (200, 200, 200) },
        { "Colors 80", (*colors)[80], juce::Colour (248, 13, 27) },
        { "Colors 86", (*colors)[86], juce::Colour (18, 18, 18) },
        { "KXColors 1", (*kx)[1], juce::Colour (39, 40, 43) },
        { "KXColors 18", (*kx)[18], juce::Colour (169, 169, 169) },
        { "KXColors 39", (*kx)[39], juce::Colour (162, 45, 40) },
        { "KXColors 44", (*kx)[44], juce::Colour (10, 10, 10) },
        { "PopupColors 0", (*popup)[0], juce::Colour (39, 40, 43) },
        { "PopupColors 14", (*popup)[14], juce::Colour (154, 154, 154) },
        { "PopupColors 20", (*popup)[20], juce::Colour (135, 29, 29) },
        { "PopupColors 25", (*popup)[25], juce::Colour (63, 175, 108) },
        { "PopupColors 26", (*popup)[26], juce::Colour (244, 67, 54) },
        { "MetronomeColors 41", (*metronome)[41], juce::Colour (94, 94, 94) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.actual.getARGB(), c.expected.getARGB()) << c.what;
    // A default-made juce::Colour is fully transparent, so an entry left unset would be caught
    // here.
    for (int i = 0; i < Colors::count; ++i)
        EXPECT_TRUE ((*colors)[i].isOpaque()) << i;
}

TEST (Theme, EveryFontIsMadeFromItsEmbeddedFile)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto fonts = Fonts::getInstance();
    const auto kxFonts = KXFonts::getInstance();

    // Names are read from the typeface behind the font and not from the font object, so they come
    // from the face that was actually loaded.
    auto family = [] (const juce::Font& f) { return f.getTypefacePtr()->getName(); };
    auto style = [] (const juce::Font& f) { return f.getTypefacePtr()->getStyle(); };

    // Entries 0 to 4 run from the heaviest weight to the lightest, so two swapped font files would
    // show up as a wrong style.
    EXPECT_EQ (family ((*fonts)[0]), "Montserrat");
    EXPECT_EQ (style ((*fonts)[0]), "Black");
    EXPECT_EQ (style ((*fonts)[1]), "Bold");
    EXPECT_EQ (style ((*fonts)[2]), "Medium");
    EXPECT_EQ (style ((*fonts)[3]), "Regular");
    EXPECT_EQ (style ((*fonts)[4]), "Light");
    EXPECT_TRUE ((*fonts)[5].isUnderlined());
    // The kerning factor is a share of the font height: 0.4 on a font 20 high adds 8 between
    // letters.
    EXPECT_FLOAT_EQ ((*fonts)[6].getExtraKerningFactor(), 0.4f);
    EXPECT_FLOAT_EQ ((*fonts)[13].getExtraKerningFactor(), 0.05f);
    EXPECT_TRUE (family ((*fonts)[15]).startsWith ("DSEG14"));
    EXPECT_EQ (family ((*fonts)[16]), "Roboto");
    EXPECT_TRUE (family ((*fonts)[17]).containsIgnoreCase ("M PLUS"));
    EXPECT_FLOAT_EQ ((*fonts)[3].getHeight(), 14.0f);

    EXPECT_EQ (style ((*kxFonts)[0]), "Bold");
    EXPECT_EQ (style ((*kxFonts)[3]), "Light");
    EXPECT_TRUE ((*kxFonts)[4].isUnderlined());
    EXPECT_TRUE (family ((*kxFonts)[6]).containsIgnoreCase ("M PLUS"));
    EXPECT_TRUE (family ((*kxFonts)[7]).containsIgnoreCase ("WenQuanYi"));

    const auto metronome = MetronomeFonts::getInstance();
    EXPECT_TRUE (family (metronome->music).containsIgnoreCase ("Noto Music"));
}

TEST (Theme, TheCjkFontsHaveAGlyphForEveryCharacterOfTheirTooltips)
{
    // Japanese texts are drawn in M PLUS (KXFonts 6), Chinese in the CJK font (KXFonts 7),
    // the other languages in Montserrat: every character must have a glyph there.
    FT_Library library = nullptr;
    ASSERT_EQ (FT_Init_FreeType (&library), 0);

    struct Case
    {
        const char* resource;
        // A reference, so the tooltip tables are walked in place and not copied.
        const TooltipTable& table;
    };
    const Case cases[] = {
        { "MPLUS1p_Light_ttf", getJapaneseTooltips() },     { "WQYMicroHei_ttc", getChineseTooltips() },
        { "Montserrat_Light_ttf", getGermanTooltips() },    { "Montserrat_Light_ttf", getSpanishTooltips() },
        { "Montserrat_Light_ttf", getFrenchTooltips() },    { "Montserrat_Light_ttf", getPolishTooltips() },
        { "Montserrat_Light_ttf", getPortugueseTooltips() }, { "Montserrat_Light_ttf", getEnglishTooltips() },
    };
    for (const auto& c : cases)
    {
        const auto font = kx::findResource (c.resource);
        ASSERT_TRUE (font.isValid()) << c.resource;
        FT_Face face = nullptr;
        // FreeType reads the font from this memory without copying it, so the resource must stay
        // valid until FT_Done_Face(). Index 0 picks the first face, which matters for the .ttc, a
        // format that can hold several.
        ASSERT_EQ (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (font.data), (FT_Long) font.size, 0, &face), 0);
        for (const auto& [id, text] : c.table)
        {
            const auto string = juce::String::fromUTF8 (text); // outlives the pointer that walks it
            // Walks whole Unicode characters, not bytes. Spaces and control characters such as
            // line breaks are skipped, as they need no visible glyph.
            for (auto p = string.getCharPointer(); ! p.isEmpty();)
                if (const auto ch = p.getAndAdvance(); ch > ' ')
                {
                    // FreeType answers 0 for a character the face does not map. This is an EXPECT,
                    // so one run lists the missing characters together.
                    EXPECT_NE (FT_Get_Char_Index (face, (FT_ULong) ch), 0u)
                        << c.resource << " lacks U+" << std::hex << (int) ch << " (id " << std::dec << id << ")";
                }
        }
        // Each face is released before the library that made it.
        FT_Done_Face (face);
    }
    FT_Done_FreeType (library);
}

TEST (ImageAssets, PngIsPreferredJpegFoundAndMissingNamesLoggedOnce)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::TestPictures pictures;
    // The stored names carry the kind as a suffix, and the sizes differ so that a result shows its
    // origin: a width of 4 means the PNG of both_kinds, a width of 5 its JPEG.
    pictures.addPng ("both_kinds", kxtest::filled (juce::Colours::red, 4, 3))
        .add ("both_kinds_jpg", kxtest::jpegBytes (kxtest::filled (juce::Colours::blue, 5, 5, juce::Image::RGB)))
        .add ("only_jpeg_jpg", kxtest::jpegBytes (kxtest::filled (juce::Colours::blue, 6, 2, juce::Image::RGB)))
        .add ("broken_png", { 1, 2, 3, 4, 5, 6, 7, 8, 9 })
        .add ("tiny_png", { 0x89, 'P', 'N', 'G' });
    pictures.install();

    EXPECT_EQ (loadImageAsset ("both_kinds").getWidth(), 4);
    EXPECT_EQ (loadImageAsset ("only_jpeg").getWidth(), 6);
    EXPECT_EQ (loadImageAsset ("only_jpeg").getHeight(), 2);

    kxtest::CapturedConsole console;
    // The missing and the broken name are each asked for twice, yet the counts below expect a
    // single message for each. The four bytes of "tiny" are shorter than a PNG signature and must
    // simply give no image.
    EXPECT_FALSE (loadImageAsset ("no_such_picture").isValid());
    EXPECT_FALSE (loadImageAsset ("no_such_picture").isValid());
    EXPECT_FALSE (loadImageAsset ("broken").isValid());
    EXPECT_FALSE (loadImageAsset ("broken").isValid());
    EXPECT_FALSE (loadImageAsset ("tiny").isValid());
    const auto text = console.text();
    EXPECT_EQ (kxtest::occurrences (text, "Error, can't get file - no_such_picture\n"), 1) << text;
    EXPECT_EQ (kxtest::occurrences (text, "broken"), 1) << text;
}

TEST (ImageAssets, RegressionDamagedPicturesDecodeToNothingInsteadOfCrashing)
{
    // A PNG whose header checksum is wrong made libpng jump back into a returned
    // error handler of the framework: the program crashed on a damaged picture.
    const juce::ScopedJuceInitialiser_GUI gui;
    auto png = kxtest::pngBytes (kxtest::filled (juce::Colours::red, 30, 30));
    auto badChecksum = png;
    // The signature takes 8 bytes, the chunk length 4, its type 4 and the header data 13, so the
    // checksum begins at byte 29. Flipping all eight bits guarantees a wrong value.
    badChecksum[29] ^= 0xff; // inside the IHDR checksum
    // Half of the PNG and a third of the JPEG are kept, so both start out plausible and then run
    // dry during decoding.
    auto truncated = std::vector<unsigned char> (png.begin(), png.begin() + (long) png.size() / 2);
    auto jpeg = kxtest::jpegBytes (kxtest::filled (juce::Colours::red, 30, 30, juce::Image::RGB));
    auto truncatedJpeg = std::vector<unsigned char> (jpeg.begin(), jpeg.begin() + (long) jpeg.size() / 3);

    kxtest::TestPictures pictures;
    pictures.add ("bad_checksum_png", badChecksum).add ("truncated_png", truncated).add ("short_jpeg_jpg", truncatedJpeg)
        .add ("good_png", png);
    pictures.install();

    kxtest::CapturedConsole console;
    EXPECT_FALSE (loadImageAsset ("bad_checksum").isValid());
    EXPECT_FALSE (loadImageAsset ("truncated").isValid());
    loadImageAsset ("short_jpeg"); // whatever it yields, it returns
    // Loaded last, to show that decoding still works after the failures before it. These are the
    // same bytes that were damaged above.
    const auto good = loadImageAsset ("good");
    ASSERT_TRUE (good.isValid());
    EXPECT_EQ (good.getPixelAt (15, 15).getARGB(), juce::Colours::red.getARGB());
}

TEST (ImageAssets, APictureAskedForByManyThreadsAtOnceIsDecodedOnce)
{
    // A screen that opens asks for the same large filmstrip from several picture
    // tasks at once; each decoding its own copy multiplied the work and the memory.
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::TestPictures pictures;
    // At 300 x 6000 there are 1.8 million pixels to decode, which makes it likely that the
    // threads' requests overlap.
    pictures.addPng ("tall_strip", kxtest::filled (juce::Colours::green, 300, 6000));
    pictures.install();

    constexpr int threads = 8;
    // One slot per thread, so the results need no lock and stay held until they are compared.
    std::array<juce::Image, threads> loaded;
    std::atomic<int> ready { 0 };
    std::vector<std::thread> tasks;
    for (int i = 0; i < threads; ++i)
        tasks.emplace_back ([&, i] {
            ++ready;
            // Holds the threads back until all eight have arrived. Without this, the first could
            // finish loading before the last had started, and the requests would not meet.
            while (ready.load() < threads)
                std::this_thread::yield();
            loaded[(size_t) i] = loadImageAsset ("tall_strip");
        });
    for (auto& t : tasks)
        t.join();

    ASSERT_TRUE (loaded[0].isValid());
    // Comparing two juce::Image objects asks whether they share the same pixel data, not whether
    // they look alike, so a second decoding of the same picture would fail here.
    for (const auto& picture : loaded)
        EXPECT_TRUE (picture == loaded[0]) << "one decoded picture, shared";
}

TEST (ImageAssets, CorePicturesByExactName)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::TestPictures pictures;
    pictures.add ("Settings_Logo_png", kxtest::pngBytes (kxtest::filled (juce::Colours::white, 7, 8)));
    pictures.install();

    // The name asked for differs from the stored one, Settings_Logo_png. Case matters, and the
    // stored name without its suffix is refused too.
    EXPECT_EQ (loadCoreImageAsset ("SettingsLogo").getWidth(), 7);
    EXPECT_FALSE (loadCoreImageAsset ("settingslogo").isValid());
    EXPECT_FALSE (loadCoreImageAsset ("Settings_Logo").isValid());
}

TEST (ImageAssets, FitTextWithEllipsisDropsOneCharacterEachSideOfTheMiddlePerTry)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // withHeight() returns a font by value, so it stays usable after the temporary pointer to the
    // table has gone.
    const auto font = (*KXFonts::getInstance())[2].withHeight (20.0f);

    juce::String fits ("short");
    // A width exactly equal to the text's own counts as fitting, and the text is left untouched.
    fitTextWithEllipsis (fits, font, font.getStringWidthFloat ("short"));
    EXPECT_EQ (fits, "short");

    // Ten characters: the first 4 and last 4 around "...", then 3 and 3, and so on;
    // the first candidate that fits is kept.
    for (const char* expected : { "abcd...ghij", "abc...hij", "ab...ij", "a...j", "..." })
    {
        juce::String text ("abcdefghij");
        // The room is exactly the width of the expected result. For "ab...ij", the candidates with
        // four and three letters a side are too wide and the third try fits.
        fitTextWithEllipsis (text, font, font.getStringWidthFloat (expected));
        EXPECT_EQ (text, expected);
    }

    juce::String tooNarrow ("abcdefghij");
    // Even the bare dots are wider than 1, yet they are what remains, so a caller can get back
    // text that exceeds the width it gave.
    fitTextWithEllipsis (tooNarrow, font, 1.0f);
    EXPECT_EQ (tooNarrow, "...");
}
