#pragma once

// Text from outside (files, downloads) is made into a juce::String only when it
// is well-formed UTF-8: JUCE walks a string by the length that each lead byte
// announces, so a cut-off or broken sequence lets it read past the end.

#include <cstddef>
#include <string>

namespace kx::text
{
/** The length of the well-formed UTF-8 sequence that starts at p (before end): 1 to
    4, or 0 for a NUL, an overlong form, a surrogate, a code point beyond U+10FFFF,
    a stray continuation byte or a sequence cut short. */
inline int wellFormedSequenceLength (const unsigned char* p, const unsigned char* end) noexcept
{
    const unsigned c = *p++;

    if (c == 0)
        return 0;
    if (c < 0x80)
        return 1;

    int extra;
    unsigned codePoint, minimum;
    if ((c & 0xe0) == 0xc0)      { extra = 1; codePoint = c & 0x1f; minimum = 0x80; }
    else if ((c & 0xf0) == 0xe0) { extra = 2; codePoint = c & 0x0f; minimum = 0x800; }
    else if ((c & 0xf8) == 0xf0) { extra = 3; codePoint = c & 0x07; minimum = 0x10000; }
    else return 0;

    if (end - p < extra)
        return 0;

    for (int i = 0; i < extra; ++i)
    {
        const unsigned next = *p++;
        if ((next & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3f);
    }

    if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;
    return extra + 1;
}

/** True when the bytes are UTF-8 without a NUL, an overlong form, a surrogate,
    a code point beyond U+10FFFF or a sequence cut short. */
inline bool isWellFormedUtf8 (const char* data, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    const auto* end = p + size;

    while (p < end)
    {
        const int n = wellFormedSequenceLength (p, end);
        if (n == 0)
            return false;
        p += n;
    }

    return true;
}

/** The bytes as UTF-8 text that can be shown: each byte that starts no
    well-formed sequence becomes U+FFFD (a file name written in another encoding
    reads "Caf\uFFFD" for the Latin-1 bytes "Caf\xE9"). */
inline std::string withReplacementCharacters (const char* data, size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    const auto* end = p + size;
    std::string text;
    text.reserve (size);

    while (p < end)
    {
        const int n = wellFormedSequenceLength (p, end);
        if (n == 0)
        {
            text += "\xef\xbf\xbd";
            ++p;
            continue;
        }
        text.append (reinterpret_cast<const char*> (p), (size_t) n);
        p += n;
    }

    return text;
}
} // namespace kx::text
