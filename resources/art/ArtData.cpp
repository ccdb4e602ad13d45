/*
 * Looks up embedded data by a linear scan for an exact, case-sensitive name, handing back the
 * table's own pointer.
 */
#include "ArtData.h"

#include <cstring>

#include "ArtTable.inc"

namespace ArtData
{
const char* const namedResourceList[] = {
#include "ArtNames.inc"
};

const int namedResourceListSize = static_cast<int> (sizeof (namedResourceList) / sizeof (namedResourceList[0]));

const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)
{
    // Cleared before any return, so both failure paths leave 0.
    dataSizeInBytes = 0;
    // strcmp must not receive a null pointer.
    if (resourceNameUTF8 == nullptr)
        return nullptr;
    for (const auto& e : artEntries)
    {
        if (std::strcmp (e.name, resourceNameUTF8) == 0)
        {
            // end is one past the last byte.
            dataSizeInBytes = static_cast<int> (e.end - e.begin);
            return e.begin;
        }
    }
    return nullptr;
}
} // namespace ArtData
