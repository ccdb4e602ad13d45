/*
 * Turns detector results into the tuner's note name, LED arc and arrow. DisplayState::showPitch
 * stores what readPitch yields, or counts ticks without pitch until the note is dropped. The
 * drawing helpers are stateless and need ledIndex and deviation from the same reading.
 */
#include "modules/KX_core/practice/TunerDisplayMath.h"

#include <cmath>

namespace tuner
{
const juce::String& noteName (int index)
{
    static const juce::String names[numNotes] { "E", "F", "Fsharp", "G", "Gsharp", "A",
                                                "Asharp", "B", "C", "Csharp", "D", "Dsharp" };
    static const juce::String none { "-" };
    return index >= 0 && index < numNotes ? names[index] : none;
}

NoteReading readPitch (float pitch, float referencePitch) noexcept
{
    NoteReading reading;

    // The negated comparisons also reject NaN, which a plain <= 0 test would let through.
    if (! (pitch > 0.0f) || ! (referencePitch > 0.0f) || ! std::isfinite (pitch))
        return reading;

    const float semitones = 12.0f * std::log2 (pitch / referencePitch);
    const float nearest = std::round (semitones);           // halves away from zero
    const int r = (int) nearest;

    // A lies 41 = 3 x 12 + 5 semitones above E, so it is index 5.
    const int n = (r + 41) % numNotes;
    // A C++ remainder takes the sign of the dividend, so r below -41 can give a negative n, which
    // is no name index.
    if (n < 0)
        return reading;

    reading.valid = true;
    reading.noteIndex = n;
    reading.deviation = semitones - nearest;
    reading.ledIndex = (int) std::round (20.0f * reading.deviation);
    return reading;
}

std::array<float, numLeds> ledBrightness (bool noNoteShown, int ledIndex, float deviation) noexcept
{
    std::array<float, numLeds> brightness {};

    if (noNoteShown)
        return brightness;

    // Deviation 0.23 with ledIndex 5 gives d = -0.4: LED 15 gets 0.6 and LED 14, on the side of
    // the true position, gets 0.4.
    const float d = 20.0f * deviation - (float) ledIndex;
    const int main = ledIndex + centreLed;
    const int neighbour = d > 0.0f ? main + 1 : main - 1;

    if (neighbour >= 0 && neighbour < numLeds)
        brightness[(size_t) neighbour] = std::abs (d);
    if (main >= 0 && main < numLeds)
        brightness[(size_t) main] = 1.0f - std::abs (d);

    return brightness;
}

bool showsInTuneArrow (bool noNoteShown, int ledIndex, float deviation, const juce::String& noteText) noexcept
{
    return ! noNoteShown && ledIndex == 0 && noteText != "-"
           && std::abs (20.0f * deviation - (float) ledIndex) <= 0.15f;
}

LedFrames ledFrames (float brightness) noexcept
{
    // Brightness 0.4 gives v = 2.4: frame 2 at opacity 0.6 and frame 3 at 0.4. From 0.5 up v stays
    // 3, so the last frame shows alone.
    const float v = juce::jlimit (0.0f, 3.0f, 6.0f * brightness);
    const float f = std::floor (v);

    LedFrames frames;
    frames.lowerFrame = (int) f;
    frames.lowerOpacity = 1.0f - (v - f);
    frames.upperFrame = (int) f + 1;
    frames.upperOpacity = frames.upperFrame < numLedFrames ? v - f : 0.0f;
    return frames;
}

bool DisplayState::showPitch (float pitch)
{
    if (pitch > 0.0f)
    {
        // A pitch below the lowest representable note leaves the display as it was.
        const auto reading = readPitch (pitch, referencePitch);
        if (! reading.valid)
            return false;

        noNoteShown = false;
        silentTicks = 0;

        deviation = reading.deviation;
        noteIndex = reading.noteIndex;
        noteText = noteName (reading.noteIndex);
        ledIndex = reading.ledIndex;
        return true;
    }

    if (noNoteShown)
        return false;

    // The old count is compared, so the 15th pitchless tick since the last valid note clears the
    // display. ledIndex and deviation keep their values; noNoteShown darkens the LEDs.
    if (silentTicks++ >= silentTicksBeforeClearing - 1)
    {
        silentTicks = 0;
        noNoteShown = true;
        noteText = "-";
        return true;
    }

    return false;
}
} // namespace tuner
