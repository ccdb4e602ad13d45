/*
 * Fills the colour and font tables that the GUI reads by position, and loads the fonts embedded in
 * the program. Each table gets its values in its constructor and is handed out by getInstance as a
 * shared pointer; the array-backed tables return references into themselves, so a caller keeps
 * that pointer while it uses an entry. A font goes from resource name to bytes to typeface to
 * juce::Font, and the framework's default font takes over when the resource is missing. Positions
 * are the contract with callers: inserting or removing an entry shifts those after it.
 */
#include "Theme.h"

#include "KXSharedInstance.h"

#include <modules/KX_core/resources/KXResources.h>

namespace
{
// The three-argument juce::Colour is opaque, so a translucent shade has to be derived from the
// entry, for instance with withAlpha.
juce::Colour grey (juce::uint8 v) { return juce::Colour (v, v, v); }
juce::Colour rgb (juce::uint8 r, juce::uint8 g, juce::uint8 b) { return juce::Colour (r, g, b); }
} // namespace

//==============================================================================
Colors::Colors()
    : colours { {
          grey (0), grey (255), grey (0), grey (23), grey (24), grey (25), grey (37), rgb (40, 40, 44),   // 0-7
          grey (32), grey (180), grey (150), grey (100), grey (70), grey (70), grey (65), grey (55),      // 8-15
          grey (45), grey (30), grey (55), grey (42), rgb (192, 27, 18), rgb (228, 49, 49), grey (200),   // 16-22
          grey (150), grey (100), grey (55), grey (200), grey (100),                                      // 23-27
          juce::Colours::royalblue,                                                                       // 28
          grey (100), grey (55), grey (170), grey (110), rgb (228, 49, 49), rgb (127, 0, 0),              // 29-34
          rgb (19, 200, 124), rgb (47, 179, 131), grey (120), grey (100), grey (73), grey (80), grey (65), // 35-41
          grey (45), grey (204), grey (154), grey (234), grey (204), grey (154), grey (0), grey (40),     // 42-49
          rgb (120, 45, 45), rgb (91, 37, 37), rgb (70, 20, 20), grey (204), grey (154),                  // 50-54
          rgb (255, 170, 40), rgb (244, 67, 54), rgb (239, 83, 80), rgb (244, 67, 54), rgb (229, 57, 53), // 55-59
          grey (85), grey (75), grey (65), grey (57), rgb (37, 36, 36), grey (20), rgb (162, 45, 40),     // 60-66
          grey (55), grey (70), grey (80), grey (55), grey (45), grey (230), grey (140), grey (65),        // 67-74
          grey (230), grey (200), grey (200), grey (150), grey (100), rgb (248, 13, 27), grey (170),      // 75-81
          rgb (178, 201, 225), grey (32), rgb (178, 201, 225), rgb (178, 201, 225), grey (18)             // 82-86
      } }
{
}

std::shared_ptr<Colors> Colors::getInstance() { return kx::getSharedInstance<Colors>(); }

// The trailing ranges are the guide to a position and must move with an edit: rgb (228, 49, 49)
// ends the row 8-14, so it is position 14. A list shorter than count still compiles and leaves the
// remaining entries transparent black, while a longer one does not compile. Reads go through
// std::array::at, so 45 throws std::out_of_range, and so does -1, which the cast to size_t turns
// into a huge number.
KXColors::KXColors()
    : colours { {
          grey (0), rgb (39, 40, 43), grey (20), grey (25), grey (230), grey (140), grey (65), grey (19),  // 0-7
          grey (230), grey (200), grey (150), grey (100), grey (0), grey (92), rgb (228, 49, 49),          // 8-14
          rgb (127, 0, 0), rgb (19, 200, 124), rgb (47, 179, 131), grey (169), grey (42), grey (55),       // 15-20
          rgb (228, 49, 49), grey (120), grey (100), grey (73), grey (100), grey (80), grey (65), grey (45), // 21-28
          grey (204), grey (154), grey (70), grey (50), rgb (248, 13, 27), rgb (239, 83, 80),              // 29-34
          rgb (244, 67, 54), rgb (229, 57, 53), grey (230), grey (20), rgb (162, 45, 40), grey (65),       // 35-40
          grey (70), grey (50), grey (40), grey (10)                                                       // 41-44
      } }
{
}

std::shared_ptr<KXColors> KXColors::getInstance() { return kx::getSharedInstance<KXColors>(); }

// The shades are in hex here, but grey takes the same 0 to 255 value: the last entry, position 41,
// is 0x5E, which is 94 on all three channels.
MetronomeColors::MetronomeColors()
    : colours { {
          grey (0xBE), grey (0xB4), grey (0x47), grey (0x5B), grey (0x79), grey (0x6E), grey (0xFF),   // 0-6
          grey (0xC8), grey (0xFF), grey (0xFF), grey (0xC8), grey (0xFF), grey (0xE1), grey (0xE6),   // 7-13
          grey (0xFF), grey (0x8C), grey (0xA5), grey (0xBE), grey (0x69), grey (0xC8), grey (0xFF),   // 14-20
          grey (0xFF), grey (0x64), grey (0xFF), grey (0x9B), grey (0xCC), grey (0xFF), grey (0xFA),   // 21-27
          grey (0x64), grey (0xCC), grey (0x69), grey (0x73), grey (0x19), grey (0x37), grey (0x14),   // 28-34
          grey (0x78), grey (0x14), grey (0xDC), grey (0x3C), grey (0xF0), grey (0x3C), grey (0x5E)    // 35-41
      } }
{
}

std::shared_ptr<MetronomeColors> MetronomeColors::getInstance() { return kx::getSharedInstance<MetronomeColors>(); }

// The braces fill a ButtonSet by position: faceActive, face, faceDisabled, text, textDisabled. In
// greyButton the resting face is therefore 89 and the hovered or pressed one the darker 80. Two
// swapped values would still compile.
PopupColors::PopupColors()
    : panelBackground (rgb (39, 40, 43)),
      lightGrey (grey (205)),
      midGrey (grey (150)),
      editorText (grey (250)),
      editorBackground (grey (55)),
      editorHighlight (grey (70)),
      darkGrey (grey (80)),
      quitPressed (rgb (239, 83, 80)),
      quitHover (rgb (244, 67, 54)),
      quitNormal (rgb (229, 57, 53)),
      greyButton { grey (80), grey (89), grey (45), grey (230), grey (154) },
      lightButton { grey (234), grey (217), grey (154), grey (86), grey (40) },
      redButton { rgb (135, 29, 29), rgb (176, 29, 30), rgb (70, 20, 20), grey (230), grey (154) },
      greenAccent (rgb (63, 175, 108)),
      redAccent (rgb (244, 67, 54))
{
}

// Maps a position onto the named members: 0 to 9 are the single colours, 10 to 24 the three button
// sets, 25 and 26 the accents. It returns by value because the lookup arrays are locals.
juce::Colour PopupColors::operator[] (int position) const
{
    // The order here defines positions 0 to 9, and the bound in the test below must match the
    // array's length.
    const juce::Colour single[] = { panelBackground, lightGrey, midGrey, editorText, editorBackground,
                                    editorHighlight, darkGrey, quitPressed, quitHover, quitNormal };
    if (position >= 0 && position < 10)
        return single[position];
    if (position >= 10 && position < 25)
    {
        // Positions 10 to 14 are grey, 15 to 19 light and 20 to 24 red. Position 17 takes
        // lightButton, and (17 - 10) % 5 = 2 takes its faceDisabled, grey (154).
        const auto& set = position < 15 ? greyButton : (position < 20 ? lightButton : redButton);
        const juce::Colour five[] = { set.faceActive, set.face, set.faceDisabled, set.text, set.textDisabled };
        return five[(position - 10) % 5];
    }
    if (position == 25)
        return greenAccent;
    if (position == 26)
        return redAccent;
    // Other positions, negative ones included, give transparent black, where the array-backed
    // tables throw.
    return {};
}

std::shared_ptr<PopupColors> PopupColors::getInstance() { return kx::getSharedInstance<PopupColors>(); }

//==============================================================================
juce::Typeface::Ptr createEmbeddedTypeface (const char* resourceName)
{
    const auto resource = kx::findResource (resourceName);
    if (! resource.isValid() || resource.size == 0)
    {
        // DBG prints in debug builds only; a release build falls back without a message.
        DBG ("Missing font resource " << resourceName);
        return {};
    }
    return juce::Typeface::createSystemTypefaceFor (resource.data, resource.size);
}

juce::Font createEmbeddedFont (const char* resourceName)
{
    // Nothing is cached here: each call finds the resource and makes the typeface again.
    // Constructors that need a face several times load it once and copy the font.
    if (auto typeface = createEmbeddedTypeface (resourceName))
        return juce::Font (typeface);
    return {};
}

namespace
{
// Works on a copy, so one loaded font can serve several entries. The factor is a proportion of the
// font's height: 0.4 at height 14 adds 5.6 between letters.
juce::Font withKerning (juce::Font font, float extraKerning)
{
    font.setExtraKerningFactor (extraKerning);
    return font;
}

juce::Font underlined (juce::Font font)
{
    font.setUnderline (true);
    return font;
}
} // namespace

Fonts::Fonts()
{
    const auto black = createEmbeddedFont ("Montserrat_Black_ttf");
    const auto bold = createEmbeddedFont ("Montserrat_Bold_ttf");
    const auto medium = createEmbeddedFont ("Montserrat_Medium_ttf");
    const auto regular = createEmbeddedFont ("Montserrat_Regular_ttf");
    const auto light = createEmbeddedFont ("Montserrat_Light_ttf");

    // Positions 0 to 4 are the plain weights and 5 is the underlined light. Bold, regular and
    // light then repeat with kerning 0.4 (6 to 8), 0.1 (9 to 11) and 0.05 (12 to 14), so position
    // 10 is regular with 0.1. Three other faces fill 15 to 17.
    fonts = { { black, bold, medium, regular, light, underlined (light),
                withKerning (bold, 0.4f), withKerning (regular, 0.4f), withKerning (light, 0.4f),
                withKerning (bold, 0.1f), withKerning (regular, 0.1f), withKerning (light, 0.1f),
                withKerning (bold, 0.05f), withKerning (regular, 0.05f), withKerning (light, 0.05f),
                createEmbeddedFont ("DIGITALDREAM_ttf"),
                createEmbeddedFont ("RobotoRegular_ttf"),
                createEmbeddedFont ("MPLUS1p_Light_ttf") } };
}

std::shared_ptr<Fonts> Fonts::getInstance() { return kx::getSharedInstance<Fonts>(); }

KXFonts::KXFonts()
{
    const auto light = createEmbeddedFont ("Montserrat_Light_ttf");
    const auto mplus = createEmbeddedFont ("MPLUS1p_Light_ttf");
    // Light stands at both 3 and 5. Dropping the second one would move M PLUS from 6 and the CJK
    // font from 7, the position that kx::kxFontsCjkPosition names.
    fonts = { { createEmbeddedFont ("Montserrat_Bold_ttf"),
                createEmbeddedFont ("Montserrat_Medium_ttf"),
                createEmbeddedFont ("Montserrat_Regular_ttf"),
                light,
                underlined (light),
                light,
                mplus,
                // The tooltip bar's Chinese font: M PLUS lacks many simplified
                // Chinese characters, this one has them (and kana).
                createEmbeddedFont ("WQYMicroHei_ttc") } };
}

std::shared_ptr<KXFonts> KXFonts::getInstance() { return kx::getSharedInstance<KXFonts>(); }

PopupFonts::PopupFonts()
    : light (createEmbeddedFont ("Montserrat_Light_ttf")),
      medium (createEmbeddedFont ("Montserrat_Medium_ttf"))
{
}

std::shared_ptr<PopupFonts> PopupFonts::getInstance() { return kx::getSharedInstance<PopupFonts>(); }

// Each member falls back on its own: without the music font, text still gets its Montserrat face,
// and the other way round.
MetronomeFonts::MetronomeFonts()
    : music (createEmbeddedFont ("NotoMusic_Regular_ttf")),
      text (createEmbeddedFont ("Montserrat_Regular_ttf"))
{
}

std::shared_ptr<MetronomeFonts> MetronomeFonts::getInstance() { return kx::getSharedInstance<MetronomeFonts>(); }
