/*
 * Walks, decodes and encodes UTF-8, and builds on that a shared text handle with number printing
 * and concatenation. Text from callers is decoded to code points and encoded again into a fresh
 * buffer, while printed numbers and joined strings are copied as bytes. Each new storage object
 * starts with one reference, owned by the handle that created it; copying a handle adds one and
 * release() drops one. Character counts are cached in the handle, so whatever sets the storage
 * must set the count with it.
 */
#include "dsp/framework/core/TString.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace kxdsp
{
namespace
{
// Continuation bytes announced by a lead byte (standard UTF-8 trailing-byte table).
int trailingBytes (unsigned char lead) noexcept
{
    // ASCII and stray continuation bytes both announce nothing, so a stray one counts as a
    // character of its own.
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// Steps over one character, never past the terminator.
const char* nextCharacter (const char* p) noexcept
{
    const int n = trailingBytes (static_cast<unsigned char> (*p));
    ++p;
    // The terminator test keeps a sequence cut short at the end of the text from carrying the
    // pointer past the buffer.
    for (int i = 0; i < n && *p != 0; ++i)
        ++p;
    return p;
}

// Strips the length marker from the lead byte, then shifts in six bits per continuation byte. E2
// 82 AC gives 0x2, then 0x82, then 0x20AC. A lead of 0xF8 or above yields 0, the value that also
// marks the end of text.
std::uint32_t decodeCharacter (const char* p) noexcept
{
    const auto lead = static_cast<unsigned char> (p[0]);
    if (lead < 0xC0)
        return lead;
    if (lead >= 0xF8)
        return 0;

    const int n = trailingBytes (lead);
    std::uint32_t cp = lead & (n == 1 ? 0x1Fu : n == 2 ? 0x0Fu : 0x07u);
    for (int i = 1; i <= n; ++i)
    {
        const auto b = static_cast<unsigned char> (p[i]);
        // A terminator is not a continuation byte either, so this also stops the read at the end
        // of a truncated sequence.
        if ((b & 0xC0) != 0x80)
            break;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    return cp;
}

// Returns the number of bytes written, at most 4, and adds no terminator; the caller provides the
// room and the final zero.
int encodeCharacter (std::uint32_t cp, char* out) noexcept
{
    if (cp < 0x80)
    {
        out[0] = static_cast<char> (cp);
        return 1;
    }
    if (cp < 0x800)
    {
        out[0] = static_cast<char> (0xC0 | (cp >> 6));
        out[1] = static_cast<char> (0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000)
    {
        out[0] = static_cast<char> (0xE0 | (cp >> 12));
        out[1] = static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char> (0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp > 0x10FFFF)
        cp = 0xFFFD; // out of Unicode range: stored as the replacement character
    out[0] = static_cast<char> (0xF0 | (cp >> 18));
    out[1] = static_cast<char> (0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char> (0x80 | (cp & 0x3F));
    return 4;
}

char* copyText (const char* text, std::size_t bytes)
{
    auto* buffer = new char[bytes + 1]();
    std::memcpy (buffer, text, bytes);
    return buffer;
}
} // namespace

std::int64_t countUTF8Characters (const char* text) noexcept
{
    std::int64_t n = 0;
    for (const char* p = text; *p != 0; p = nextCharacter (p))
        ++n;
    return n;
}

//==============================================================================
const char* UTF8CharPointer::pointerAt (std::int64_t index) const noexcept
{
    // An index past the end stops at the terminator, so codePointAt() then returns 0; a negative
    // index gives the start.
    const char* p = text;
    for (std::int64_t i = 0; i < index && *p != 0; ++i)
        p = nextCharacter (p);
    return p;
}

std::int64_t UTF8CharPointer::lastIndex() const noexcept
{
    // Empty text gives -1, which lets lastIndexOf() recover the count by adding 1.
    return countUTF8Characters (text) - 1;
}

std::uint32_t UTF8CharPointer::codePointAt (std::int64_t index) const noexcept
{
    return decodeCharacter (pointerAt (index));
}

std::int64_t UTF8CharPointer::sizeInBytes (std::int64_t extra) const noexcept
{
    return static_cast<std::int64_t> (std::strlen (text)) + extra;
}

void UTF8CharPointer::freeText() noexcept
{
    // The destructor does not free the buffer. It is released here, through onLastReference(),
    // just before the object is deleted.
    delete[] text;
    text = nullptr;
}

bool UTF8CharPointer::equals (const UTF8CharPointer& other) const noexcept
{
    if (text == nullptr || other.text == nullptr)
        return text == other.text;
    return std::strcmp (text, other.text) == 0;
}

// Scans forward and keeps overwriting the result, so the last match wins: "bc" in "abcabc" matches
// at 1 and then 4, and 4 is returned. An empty text or needle gives -1.
std::int64_t UTF8CharPointer::lastIndexOf (const UTF8CharPointer& needle) const noexcept
{
    const std::int64_t n = lastIndex() + 1;
    const std::int64_t m = needle.lastIndex() + 1;
    if (n == 0 || m == 0 || m > n)
        return -1;

    const std::uint32_t first = decodeCharacter (needle.text);
    const std::size_t needleBytes = std::strlen (needle.text);
    std::int64_t result = -1;
    const char* p = text;
    for (std::int64_t l = 0; l < n; ++l, p = nextCharacter (p))
    {
        if (decodeCharacter (p) != first)
            continue;
        // Fewer characters remain than the needle has, so no later position can match.
        if (n - l < m)
            break;
        if (std::strncmp (p, needle.text, needleBytes) == 0)
            result = l;
    }
    return result;
}

//==============================================================================
TString::TString (const char* utf8Text)
{
    const auto n = static_cast<std::size_t> (countUTF8Characters (utf8Text));
    // The extra zero slot ends the encoding loop below, which runs until it meets a zero code
    // point.
    std::vector<std::uint32_t> codePoints (n + 1, 0);
    const char* p = utf8Text;
    for (std::size_t i = 0; i < n; ++i, p = nextCharacter (p))
        codePoints[i] = decodeCharacter (p);

    // Four bytes is the longest encoding of one character, so n * 4 plus the terminator fits the
    // worst case.
    auto* buffer = new char[n * 4 + 1]();
    char* out = buffer;
    for (std::size_t i = 0; codePoints[i] != 0; ++i)
        out += encodeCharacter (codePoints[i], out);

    storage = new UTF8CharPointer (buffer);
    numCharacters = countUTF8Characters (buffer);
}

TString TString::fromPrintedText (const char* printed)
{
    TString s;
    s.storage = new UTF8CharPointer (copyText (printed, std::strlen (printed)));
    s.numCharacters = countUTF8Characters (s.storage->getText());
    return s;
}

TString::TString (double value)
{
    char buffer[48] = {};
    // Plain notation is used strictly between 1e-6 and 1e6: 0.5 prints as "0.500000", but 1e6
    // prints as "1.000000e+06". Zero is tested first, or it would fall through to the exponent
    // form.
    const double magnitude = value < 0 ? -value : value;
    if (value == 0.0)
        std::snprintf (buffer, sizeof (buffer), "%i", 0);
    else if (magnitude > 1e-6 && magnitude < 1e6)
        std::snprintf (buffer, sizeof (buffer), "%f", value);
    else
        std::snprintf (buffer, sizeof (buffer), "%e", value);
    *this = fromPrintedText (buffer);
}

TString::TString (int value)
{
    char buffer[64] = {};
    std::snprintf (buffer, sizeof (buffer), "%d", value);
    *this = fromPrintedText (buffer);
}

TString::TString (const TString& other) noexcept : storage (other.storage), numCharacters (other.numCharacters)
{
    if (storage != nullptr)
        storage->incReferenceCount();
}

TString::TString (TString&& other) noexcept : storage (other.storage), numCharacters (other.numCharacters)
{
    other.storage = nullptr;
    other.numCharacters = 0;
}

TString& TString::operator= (const TString& other)
{
    if (this != &other)
    {
        // The copy takes its reference before the old storage is released, so a storage shared by
        // both handles cannot reach zero in between.
        TString copy (other);
        *this = std::move (copy);
    }
    return *this;
}

TString& TString::operator= (TString&& other) noexcept
{
    if (this != &other)
    {
        release();
        storage = other.storage;
        numCharacters = other.numCharacters;
        other.storage = nullptr;
        other.numCharacters = 0;
    }
    return *this;
}

void TString::release()
{
    if (storage != nullptr)
    {
        // The handle is emptied before the reference is dropped, so it never points at storage
        // that is being deleted.
        auto* s = storage;
        storage = nullptr;
        numCharacters = 0;
        s->decReferenceCount();
    }
}

TString TString::append (const TString& left, UTF8CharPointer* rightStorage, std::int64_t rightLength)
{
    // Nothing to add: the result shares the storage of left instead of copying its text.
    if (rightLength < 1 || rightStorage == nullptr)
        return left;

    const char* leftText = left.toRawUTF8();
    const auto leftBytes = std::strlen (leftText);
    const auto rightBytes = static_cast<std::size_t> (rightStorage->sizeInBytes (0));
    auto* buffer = new char[leftBytes + rightBytes + 1];
    std::memcpy (buffer, leftText, leftBytes);
    // The extra byte copies the terminator of the right text; the new buffer is not zeroed, so
    // nothing else ends the string.
    std::memcpy (buffer + leftBytes, rightStorage->getText(), rightBytes + 1);

    TString result;
    result.storage = new UTF8CharPointer (buffer);
    result.numCharacters = countUTF8Characters (buffer);
    return result;
}

TString TString::operator+ (const char* utf8Text) const
{
    const TString right (utf8Text);
    return append (*this, right.storage, right.numCharacters);
}

TString TString::operator+ (const TString& other) const
{
    // A handle without storage is printed as "<null>", so adding emptyString() shows up in the
    // text while adding emptyTextString() changes nothing.
    if (other.storage == nullptr)
        return *this + "<null>";
    const TString held (other);
    return append (*this, held.storage, held.numCharacters);
}

const TString& emptyString()
{
    static const TString s;
    return s;
}

const TString& emptyTextString()
{
    static const TString s ("");
    return s;
}

} // namespace kxdsp
