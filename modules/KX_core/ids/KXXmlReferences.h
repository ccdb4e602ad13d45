#pragma once

// The references ('&' ...) of XML text from outside, checked before
// juce::XmlDocument sees it. Its reader of a character reference steps one
// character past the first one that is no digit, so a reference cut off at the
// end of the text ("&#x" or "&#xC") makes it read past the terminator; and
// it turns any number into a character, so a reference beyond U+10FFFF or to a
// surrogate leaves a string that is no valid UTF-8. A document without a
// document type (ours never have one, and one is refused) can only hold the
// five predefined entities and character references, each closed by ';'.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kx::xml
{
/** Returns nullptr when every '&' in the text starts "&amp;", "&lt;", "&gt;",
    "&quot;", "&apos;" or a character reference ("&#N;" or "&#xH;", at most 8
    digits) of a Unicode scalar value other than 0; otherwise why not. Looks
    at every '&', also in comments and CDATA sections (where well-formed text
    may hold a bare one; our own files never do). */
inline const char* findBadReference (const char* text, size_t size) noexcept
{
    const char* const end = text + size;

    for (const char* p = text; p < end; ++p)
    {
        if (*p != '&')
            continue;

        const char* r = p + 1;

        if (r < end && *r == '#')
        {
            ++r;
            const bool hex = r < end && (*r == 'x' || *r == 'X');
            if (hex)
                ++r;

            uint32_t code = 0;
            int digits = 0;
            for (; r < end && *r != ';'; ++r, ++digits)
            {
                const auto c = *r;
                int v = -1;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                if (v < 0 || digits >= 8)
                    return "malformed character reference";
                code = code * (hex ? 16u : 10u) + (uint32_t) v;
            }

            if (r == end)
                return "character reference without its closing ';'";

            if (digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return "character reference outside Unicode";

            p = r;
            continue;
        }

        bool known = false;
        for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            const auto length = std::strlen (name);
            if ((size_t) (end - r) >= length && std::memcmp (r, name, length) == 0)
            {
                known = true;
                p = r + length - 1;
                break;
            }
        }

        if (! known)
            return "'&' that starts neither a character reference nor one of the five predefined entities";
    }

    return nullptr;
}
} // namespace kx::xml
