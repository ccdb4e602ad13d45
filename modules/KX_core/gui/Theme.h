#pragma once

// Colour and font tables shared by every panel, widget and look-and-feel.
// Callers address an entry by its position; the values never change after
// construction. Each table lives once in the process (getInstance) for as long
// as anybody holds it.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

class Colors
{
public:
    Colors();
    static std::shared_ptr<Colors> getInstance();

    static constexpr int count = 87;
    const juce::Colour& operator[] (int position) const { return colours.at ((size_t) position); }
    std::array<juce::Colour, count> colours;
};

class KXColors
{
public:
    KXColors();
    static std::shared_ptr<KXColors> getInstance();

    static constexpr int count = 45;
    const juce::Colour& operator[] (int position) const { return colours.at ((size_t) position); }
    std::array<juce::Colour, count> colours;
};

/** Colours of the metronome windows; its last entry outlines PopupWrapper too. */
class MetronomeColors
{
public:
    MetronomeColors();
    static std::shared_ptr<MetronomeColors> getInstance();

    static constexpr int count = 42;
    const juce::Colour& operator[] (int position) const { return colours.at ((size_t) position); }
    std::array<juce::Colour, count> colours;
};

/** The popup dialogs' own palette. */
class PopupColors
{
public:
    PopupColors();
    static std::shared_ptr<PopupColors> getInstance();

    juce::Colour panelBackground, lightGrey, midGrey, editorText, editorBackground, editorHighlight,
        darkGrey, quitPressed, quitHover, quitNormal;

    /** Five colours per button style: face hovered or pressed, face, face disabled,
        caption, caption disabled. */
    struct ButtonSet
    {
        juce::Colour faceActive, face, faceDisabled, text, textDisabled;
    };
    ButtonSet greyButton, lightButton, redButton;
    juce::Colour greenAccent, redAccent;

    /** The 27 colours in table order (0 panelBackground ... 26 redAccent). */
    juce::Colour operator[] (int position) const;
};

//==============================================================================
/** A typeface made from an embedded font file (nullptr when the resource is missing
    or unreadable; the font then uses the framework's default typeface). */
juce::Typeface::Ptr createEmbeddedTypeface (const char* resourceName);

/** A font of the framework's default height (14) on that embedded typeface. */
juce::Font createEmbeddedFont (const char* resourceName);

class Fonts
{
public:
    Fonts();
    static std::shared_ptr<Fonts> getInstance();

    static constexpr int count = 18;
    const juce::Font& operator[] (int position) const { return fonts.at ((size_t) position); }
    std::array<juce::Font, count> fonts;
};

class KXFonts
{
public:
    KXFonts();
    static std::shared_ptr<KXFonts> getInstance();

    static constexpr int count = 8;
    const juce::Font& operator[] (int position) const { return fonts.at ((size_t) position); }
    std::array<juce::Font, count> fonts;
};

class PopupFonts
{
public:
    PopupFonts();
    static std::shared_ptr<PopupFonts> getInstance();

    juce::Font light, medium;
};

/** The metronome's music symbols and text. */
class MetronomeFonts
{
public:
    MetronomeFonts();
    static std::shared_ptr<MetronomeFonts> getInstance();

    juce::Font music, text;
};

namespace kx
{
/** Position of the CJK font in KXFonts that the tooltip bar uses for Chinese. */
constexpr int kxFontsCjkPosition = 7;
} // namespace kx
