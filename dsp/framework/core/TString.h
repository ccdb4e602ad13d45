#pragma once

// The framework's own small text type: a value handle (TString) over
// reference-counted, zero-terminated UTF-8 storage (CharPointer).  Used only to
// print filter sections' transfer functions; never on the audio path.

#include "dsp/framework/core/Containers.h"

#include <cstdint>

namespace kxdsp
{

/** Intrusive, non-atomic reference count; onLastReference runs just before deletion. */
template <typename Derived>
class ReferenceCountedObject : private Uncopyable
{
public:
    ReferenceCountedObject() = default;
    virtual ~ReferenceCountedObject() = default;
    virtual void onLastReference() {}

    void incReferenceCount() noexcept { ++referenceCount; }

    /** Drops one reference; at zero runs onLastReference and deletes the object. */
    void decReferenceCount()
    {
        if (--referenceCount == 0)
        {
            onLastReference();
            delete this;
        }
    }

    int getReferenceCount() const noexcept { return referenceCount; }

private:
    int referenceCount = 1;
};

enum class EncodingType : int
{
    utf8 = 0
};

template <EncodingType Encoding>
class CharPointer;

/** Owns one heap buffer of well-formed, zero-terminated UTF-8 text.  Indices and counts are
    in characters (code points) unless said otherwise. */
template <>
class CharPointer<EncodingType::utf8> : public ReferenceCountedObject<CharPointer<EncodingType::utf8>>
{
public:
    /** Takes ownership of a buffer allocated with new char[]. */
    explicit CharPointer (char* ownedText) noexcept : text (ownedText) {}
    ~CharPointer() override = default;

    void onLastReference() override { freeText(); }

    virtual const char* pointerAt (std::int64_t index) const noexcept;
    virtual const char* pointerAt (std::int32_t index) const noexcept { return pointerAt (static_cast<std::int64_t> (index)); }
    virtual bool sharesTextWith (const CharPointer& other) const noexcept { return text != nullptr && text == other.text; }
    virtual std::int64_t lastIndexOf (const CharPointer& needle) const noexcept;
    virtual std::int64_t lastIndex() const noexcept;
    virtual std::uint32_t codePointAt (std::int64_t index) const noexcept;
    virtual std::int64_t sizeInBytes (std::int64_t extra) const noexcept;
    virtual void freeText() noexcept;
    virtual bool equals (const CharPointer& other) const noexcept;

    const char* getText() const noexcept { return text; }

private:
    char* text;
};

using UTF8CharPointer = CharPointer<EncodingType::utf8>;

class TString
{
public:
    TString() noexcept = default;
    TString (const char* utf8Text);
    explicit TString (double value);
    explicit TString (int value);
    TString (const TString& other) noexcept;
    TString (TString&& other) noexcept;
    TString& operator= (const TString& other);
    TString& operator= (TString&& other) noexcept;
    ~TString() { release(); }

    /** The primitive concatenation: left followed by the right storage. */
    static TString append (const TString& left, UTF8CharPointer* rightStorage, std::int64_t rightLength);

    TString operator+ (const char* utf8Text) const;
    TString operator+ (const TString& other) const;

    /** Drops this handle's reference; the handle has no storage afterwards. */
    void release();

    std::int64_t length() const noexcept { return numCharacters; }
    bool hasStorage() const noexcept { return storage != nullptr; }
    UTF8CharPointer* getStorage() const noexcept { return storage; }
    /** The text, or "" when the string has no storage. */
    const char* toRawUTF8() const noexcept { return storage != nullptr ? storage->getText() : ""; }

private:
    static TString fromPrintedText (const char* printed);

    UTF8CharPointer* storage = nullptr;
    std::int64_t numCharacters = 0;
};

/** Number of characters of zero-terminated UTF-8 text, by the lead-byte table. */
std::int64_t countUTF8Characters (const char* text) noexcept;

const TString& emptyString();     // no storage, length 0
const TString& emptyTextString(); // built from ""

} // namespace kxdsp
