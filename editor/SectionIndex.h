#pragma once

// The five screens of the editor, in their fixed order. The same number selects a
// screen, its on/off switch in the processor ("section0" ... "section4" in the state)
// and its button in the in/out strip.

namespace SectionIndex
{
enum : int
{
    stomp = 0,
    preamp = 1,
    cab = 2,
    eq = 3,
    fx = 4
};

constexpr int count = 5;

/** The screen buttons' component names (and texts), in screen order. */
inline constexpr const char* sectionNameTable[count] { "Stomp section", "Pre-amp section", "Cab section", "EQ section",
                                                       "FX section" };
} // namespace SectionIndex
