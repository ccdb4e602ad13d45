#pragma once

// The embedded pictures and icons of the editor, named as in manifest.csv
// ("amp_png", "pedal_knob_png", "burger_icon_svg" ...). The same shape as a
// BinaryData namespace, so a resource lookup can walk it like any other.
namespace ArtData
{
extern const char* const namedResourceList[];
extern const int namedResourceListSize;

// The bytes of the named resource and their count, or nullptr (size 0) when no
// resource has that name.
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
} // namespace ArtData
