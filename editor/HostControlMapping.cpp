#include "editor/HostControlMapping.h"

#include "processor/parameters/MorvaneParameterIDs.h"

namespace kx
{
namespace
{
// Entries 0 to 48 name the control of the parameter with the same index.
constexpr int lastPlainEntry = 48;
// Entries 52 to 77 sit eleven places before their parameter: the seven cabinet
// parameters without a control of their own (microphones, positions, user-IR
// switches) and the right cabinet's three controls come first.
constexpr int firstShiftedEntry = 52;
constexpr int shift = 11;

// "Delay Time Knob" and "Delay Note Knob" are listed in the opposite order of their
// parameters ("Delay-Note" comes before "Delay-Time"): each maps to the parameter it
// is bound to.
constexpr int delayTimeEntry = 68;
constexpr int delayNoteEntry = 69;

struct CabinetControl
{
    const char* prefix;
    int entry;
    int parameterIndex;
};

constexpr CabinetControl cabinetControls[] {
    { "L_", 49, 49 }, { "L_", 50, 50 }, { "L_", 51, 54 },
    { "R_", 49, 56 }, { "R_", 50, 57 }, { "R_", 51, 61 },
};
} // namespace

int getControlParameterIndex (const juce::String& name)
{
    for (int entry = 0; entry <= lastPlainEntry; ++entry)
        if (name == controlNameTable[entry])
            return entry;

    for (const auto& control : cabinetControls)
        if (name == juce::String (control.prefix) + controlNameTable[control.entry])
            return control.parameterIndex;

    for (int entry = firstShiftedEntry; entry < numControlNames; ++entry)
    {
        if (name != controlNameTable[entry])
            continue;
        if (entry == delayTimeEntry)
            return delayNoteEntry + shift;
        if (entry == delayNoteEntry)
            return delayTimeEntry + shift;
        return entry + shift;
    }
    return -1;
}
} // namespace kx
