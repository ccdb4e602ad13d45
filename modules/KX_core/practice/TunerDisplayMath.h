#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The arithmetic that turns a detected pitch into what the tuner window shows: the
// note within the octave, the deviation from it in semitones, the LED arc (21 LEDs,
// LED 10 in the centre) and the in-tune arrow.  Plain functions and a small state
// holder, so the window only draws.
namespace tuner
{
constexpr int numNotes = 12;
constexpr int numLeds = 21;
constexpr int centreLed = 10;
constexpr int numLedFrames = 4;
constexpr int silentTicksBeforeClearing = 15;   // half a second at 30 Hz

// Note names by index, starting from E: "E", "F", "Fsharp", ... "Dsharp".
const juce::String& noteName (int index);

struct NoteReading
{
    bool valid = false;         // false: the display stays as it was
    int noteIndex = 0;          // 0..11, see noteName
    float deviation = 0.0f;     // semitones from the nearest note, -0.5..0.5
    int ledIndex = 0;           // round (20 x deviation), -10..10
};

// pitch > 0 on any octave; reference pitch is the frequency of A in hertz.
NoteReading readPitch (float pitch, float referencePitch) noexcept;

// Brightness 0..1 of every LED (0 draws the dark frame).
std::array<float, numLeds> ledBrightness (bool noNoteShown, int ledIndex, float deviation) noexcept;

// The in-tune arrow: within 0.75 cent of the note.
bool showsInTuneArrow (bool noNoteShown, int ledIndex, float deviation, const juce::String& noteText) noexcept;

// A lit LED cross-fades two frames of its four-frame strip.
struct LedFrames
{
    int lowerFrame = 0;
    float lowerOpacity = 1.0f;
    int upperFrame = 1;         // numLedFrames when there is no upper frame
    float upperOpacity = 0.0f;
};

LedFrames ledFrames (float brightness) noexcept;

// What the window shows, updated by one detector result per tick.
struct DisplayState
{
    juce::String noteText { "-" };
    int noteIndex = -1;
    int ledIndex = 0;
    float deviation = 0.0f;
    float referencePitch = 440.0f;
    bool noNoteShown = true;
    int silentTicks = 0;

    // Takes one result (<= 0 for no pitch or silence); returns true when the
    // display changed and needs a repaint.
    bool showPitch (float pitch);

    std::array<float, numLeds> leds() const noexcept     { return ledBrightness (noNoteShown, ledIndex, deviation); }
    bool arrowShown() const noexcept                      { return showsInTuneArrow (noNoteShown, ledIndex, deviation, noteText); }
};
} // namespace tuner
