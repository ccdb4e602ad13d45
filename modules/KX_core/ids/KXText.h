#pragma once

// Text from outside (files, downloads) is made into a juce::String only when it
// is well-formed UTF-8: JUCE walks a string by the length that each lead byte
// announces, so a cut-off or broken sequence lets it read past the end.

#include <cstddef>

namespace kx::text
{
/** True when the bytes are UTF-8 without a NUL, an overlong form, a surrogate,
    a code point beyond U+10FFFF or a sequence cut short. */
inline bool isWellFormedUtf8 (const char* data, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    const auto* end = p + size;

    while (p < end)
    {
        const unsigned c = *p++;

        if (c == 0)
            return false;
        if (c < 0x80)
            continue;

        int extra;
        unsigned codePoint, minimum;
        if ((c & 0xe0) == 0xc0)      { extra = 1; codePoint = c & 0x1f; minimum = 0x80; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; codePoint = c & 0x0f; minimum = 0x800; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; codePoint = c & 0x07; minimum = 0x10000; }
        else return false;

        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i)
        {
            const unsigned next = *p++;
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3f);
        }

        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }

    return true;
}
} // namespace kx::text
