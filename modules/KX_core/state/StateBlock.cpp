/*
 * Packs an XML element into a binary state block and unpacks it again, and does the same for
 * impulse responses held as WAV data inside memory-block text. Reading is staged so that each
 * check comes before the step that relies on it: sizes and header, then UTF-8, then a scan of the
 * markup, then the XML parser; for an IR, the text's byte count, then the WAV chunk layout, then
 * the WAV reader, then channel, length and rate limits. Refusals come back as error texts in the
 * result or an out parameter. The functions share no mutable state.
 */
#include "modules/KX_core/state/StateBlock.h"

#include "modules/KX_core/ids/KXXmlReferences.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx::state
{
void writeBlock (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    // Whatever the caller's block held is dropped; the result is magic, length, text and a closing
    // zero byte.
    destination.reset();
    {
        // The inner scope matters: the stream's destructor trims the block to the bytes written,
        // and the length below is computed from that size.
        juce::MemoryOutputStream out (destination, false);
        out.writeInt ((int) blockMagic);
        // Placeholder for the length, which is unknown until the text has been written.
        out.writeInt (0);
        element.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    // The 9 bytes taken off are the 8-byte header and the closing zero, so a text of 100 bytes
    // makes a block of 109 and a length field of 100. The swap keeps the field little-endian on
    // any machine, as readBlock expects.
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (destination.getSize() - 9));
    destination.copyFrom (&length, 4, 4);
}

//==============================================================================
juce::String checkXmlTextIsSafe (const char* text, size_t numBytes)
{
    // A small scanner over the bytes (every character that matters here is
    // ASCII) that follows tags, quoted attribute values, comments, CDATA
    // sections and processing instructions far enough to count nesting.
    const char* p = text;
    const char* const end = text + numBytes;
    // Counts the elements open at the current position; it is compared with maxXmlDepth at each
    // opening tag.
    int depth = 0;

    // Compares the remaining length first, so memcmp does not read beyond the end of the text.
    auto startsWith = [&p, end] (const char* s)
    {
        const auto len = strlen (s);
        return (size_t) (end - p) >= len && memcmp (p, s, len) == 0;
    };

    // Leaves p just behind the terminator, or at the end of the text with false when there is
    // none.
    auto skipPast = [&p, end, &startsWith] (const char* terminator)
    {
        const auto len = strlen (terminator);
        for (; p < end; ++p)
            if (startsWith (terminator))
            {
                p += len;
                return true;
            }
        return false;
    };

    if (const auto* problem = kx::xml::findBadReference (text, numBytes))
        return problem;

    // "<?" only for the XML declaration at the start: the parser loops
    // forever on a processing instruction that follows other content (it
    // rolls back over it while reading text).  Searched in the raw bytes, as
    // it also bites inside a malformed tag.
    const auto* firstContent = std::find_if (text, end, [] (char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; });
    // Starting one character after the first content lets a leading "<?xml" through, while a later
    // "<?" is refused. For text that is all whitespace the search starts at the end and finds
    // nothing.
    for (const char* q = firstContent < end ? firstContent + 1 : end; q + 1 < end; ++q)
        if (q[0] == '<' && q[1] == '?')
            return "processing instructions are not accepted";

    while (p < end)
    {
        // Character data between tags is skipped; after a '<' the pointer stands on the character
        // that tells the kind of markup.
        if (*p++ != '<')
            continue;

        if (p == end)
            return "text ends inside a tag";

        if (*p == '?')
        {
            if (! skipPast ("?>"))
                return "unterminated processing instruction";
        }
        else if (*p == '!')
        {
            if (startsWith ("!--"))
            {
                if (! skipPast ("-->"))
                    return "unterminated comment";
            }
            else if (startsWith ("![CDATA["))
            {
                // Tags written inside a CDATA section are plain text, so jumping over the section
                // keeps them out of the depth count.
                if (! skipPast ("]]>"))
                    return "unterminated CDATA section";
            }
            else
            {
                // Any other "<!" is refused outright, which keeps DOCTYPE and its entity
                // definitions away from the parser.
                return "document type or entity declarations are not accepted";
            }
        }
        else if (*p == '/')
        {
            --depth;
            if (! skipPast (">"))
                return "unterminated closing tag";
        }
        else
        {
            // An opening tag: walk to its end, stepping over quoted values.
            char previous = 0;
            bool closed = false;

            while (p < end)
            {
                const auto ch = *p++;
                if (ch == '"' || ch == '\'')
                {
                    // A '>' or '/' inside quotes must not count as the tag's end: in <a b="x>y"/>
                    // only the last '>' closes the tag. A value ends at the same kind of quote
                    // that opened it.
                    while (p < end && *p != ch)
                        ++p;
                    if (p == end)
                        return "unterminated attribute value";
                    ++p;
                }
                else if (ch == '>')
                {
                    closed = true;
                    break;
                }
                previous = ch;
            }

            if (! closed)
                return "unterminated tag";

            // The last character before '>' tells <a/> from <a>. A self-closing tag opens no
            // level, so depth is raised only for the others; exactly maxXmlDepth levels are still
            // accepted.
            if (previous != '/' && ++depth > maxXmlDepth)
                return "elements nested deeper than " + juce::String (maxXmlDepth) + " levels";
        }
    }

    // An empty string means that nothing was refused.
    return {};
}

// Success is a non-null document; on each failure the document stays null and error says why.
BlockReadResult readBlock (const void* data, size_t sizeInBytes)
{
    BlockReadResult result;

    // A block of exactly the header size is refused too, as it has no text.
    if (data == nullptr || sizeInBytes <= blockHeaderBytes)
    {
        result.error = "the block is too short";
        return result;
    }

    if (sizeInBytes > maxBlockBytes)
    {
        result.error = "the block is larger than " + juce::String ((juce::int64) maxBlockBytes) + " bytes";
        return result;
    }

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
    {
        result.error = "the block does not start with \"VC2!\"";
        return result;
    }

    // Read as signed, so a field of 0xFFFFFFFF becomes -1 and is refused with the zero lengths
    // below.
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
    {
        result.error = "the block's length field is " + juce::String (length);
        return result;
    }

    // The text ends at the length field, at the end of the data, or at the
    // first zero byte, whichever comes first.
    const auto* textStart = reinterpret_cast<const char*> (bytes + blockHeaderBytes);
    // The length field is only an upper limit: with 50 bytes after the header and a field of 200,
    // 50 are used. Since the field is a positive 32-bit value, the casts to int further down
    // cannot overflow.
    auto textBytes = juce::jmin (sizeInBytes - blockHeaderBytes, (size_t) length);
    if (const auto* zero = static_cast<const char*> (memchr (textStart, 0, textBytes)))
        textBytes = (size_t) (zero - textStart);

    if (! juce::CharPointer_UTF8::isValidString (textStart, (int) textBytes))
    {
        result.error = "the block's text is not valid UTF-8";
        return result;
    }

    // Must run before the XmlDocument is built, because the scan refuses input that the parser
    // would loop on or nest too deeply.
    if (auto problem = checkXmlTextIsSafe (textStart, textBytes); problem.isNotEmpty())
    {
        result.error = "the block's text was refused: " + problem;
        return result;
    }

    const auto text = juce::String::fromUTF8 (textStart, (int) textBytes);

    juce::XmlDocument doc (text);
    result.document = doc.getDocumentElement();

    if (result.document == nullptr)
        result.error = "the block's text is not XML: " + doc.getLastParseError();

    return result;
}

//==============================================================================
namespace
{
// A character's position is its 6-bit value: '.' is 0, 'A' is 1, 'a' is 27, '0' is 53 and '+' is
// 63. The order has to match what toBase64Encoding writes.
constexpr const char* memoryBlockAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

int memoryBlockCharValue (juce::juce_wchar c) noexcept
{
    for (int i = 0; i < 64; ++i)
        if ((juce::juce_wchar) memoryBlockAlphabet[i] == c)
            return i;
    // Marks a character outside the alphabet; the decoder then refuses the whole text.
    return -1;
}
} // namespace

// Gives the byte count in decimal, a dot and the payload at six bits a character, so 3 bytes
// become "3." and four characters. This is the framework's own format, not standard Base64, and
// has no '=' padding.
juce::String encodeMemoryBlockText (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding();
}

// Undoes encodeMemoryBlockText with strict checks. The destination is replaced only on success; on
// failure it keeps its content and error is set.
bool decodeMemoryBlockText (juce::StringRef textRef, juce::MemoryBlock& destination, size_t maxBytes, juce::String& error)
{
    const juce::String text (textRef);
    // The first dot is the separator. Later ones belong to the payload, where a dot stands for the
    // value 0.
    const auto dot = text.indexOfChar ('.');

    if (dot < 0)
    {
        error = "no \".\" in the memory-block text";
        return false;
    }

    const auto countText = text.substring (0, dot);

    // Nine digits at most keep the count below one billion, and the digits-only test shuts out
    // signs and blanks.
    if (countText.isEmpty() || countText.length() > 9 || ! countText.containsOnly ("0123456789"))
    {
        error = "the memory-block byte count \"" + countText.substring (0, 20) + "\" is not a plain number";
        return false;
    }

    const auto count = (size_t) countText.getLargeIntValue();

    // Checked before the count is used to allocate memory.
    if (count > maxBytes)
    {
        error = "the memory block claims " + juce::String ((juce::int64) count) + " bytes, more than the "
              + juce::String ((juce::int64) maxBytes) + " allowed";
        return false;
    }

    const auto payload = text.substring (dot + 1);
    // Rounds up to whole characters: 4 bytes are 32 bits, (32 + 5) / 6 = 6 characters. A count of
    // 0 needs none, so "0." decodes to an empty block.
    const auto charsNeeded = (int) ((count * 8 + 5) / 6);

    if (payload.length() != charsNeeded)
    {
        error = "the memory block has " + juce::String (payload.length()) + " characters where "
              + juce::String (charsNeeded) + " are needed";
        return false;
    }

    juce::MemoryBlock decoded (count, true);
    auto* out = static_cast<juce::uint8*> (decoded.getData());
    juce::uint32 bits = 0;
    int numBits = 0;
    size_t written = 0;

    for (auto p = payload.getCharPointer(); ! p.isEmpty();)
    {
        const auto value = memoryBlockCharValue (p.getAndAdvance());
        if (value < 0)
        {
            error = "the memory block holds a character outside its alphabet";
            return false;
        }

        // Bits fill from the low end. For "1.BA", B is 2 and A is 1, giving 2 + (1 << 6) = 66 in
        // 12 bits; the low 8 bits become the byte 66.
        bits |= (juce::uint32) value << numBits;
        numBits += 6;

        // The count limit keeps the spare bits of the last character from being written as a
        // further byte.
        while (numBits >= 8 && written < count)
        {
            out[written++] = (juce::uint8) (bits & 0xffu);
            bits >>= 8;
            numBits -= 8;
        }
    }

    destination = std::move (decoded);
    return true;
}

//==============================================================================
bool isUsableSampleRate (double rate) noexcept
{
    // Both limits are inclusive. NaN and infinities are refused, so callers can pass what
    // readRealAttribute returned without testing it first.
    return std::isfinite (rate) && rate >= minUserIRSampleRate && rate <= maxUserIRSampleRate;
}

// Returns the default only when the attribute is absent. The result can be NaN, so callers need a
// check such as isUsableSampleRate.
double readRealAttribute (const juce::XmlElement& element, juce::StringRef name, double defaultValue)
{
    if (! element.hasAttribute (name))
        return defaultValue;

    const auto text = element.getStringAttribute (name);
    const auto exponentAt = text.indexOfAnyOf ("eE");

    if (exponentAt >= 0)
    {
        auto p = text.getCharPointer() + exponentAt + 1;
        if (*p == '+' || *p == '-')
            ++p;
        // Leading zeros do not count as exponent digits: "1e00005" has one digit and is parsed.
        while (*p == '0')
            ++p;
        int digits = 0;
        while (p.isDigit())
        {
            ++digits;
            ++p;
        }
        // An exponent such as the one in "1e12345" gives NaN here and never reaches the number
        // parser.
        if (digits > 4)
            return std::numeric_limits<double>::quiet_NaN();
    }

    return text.getDoubleValue();
}

// Keeps only the first channel, as 16-bit mono. A buffer without channels or samples gives an
// empty block, which is how an empty slot is stored.
juce::MemoryBlock renderUserIRWav (const juce::AudioBuffer<float>& samples, double sampleRate)
{
    juce::MemoryBlock wav;

    if (samples.getNumChannels() < 1 || samples.getNumSamples() < 1)
        return wav;

    // Affects only the WAV header; without a usable rate the file is labelled 44100 Hz.
    const auto rate = isUsableSampleRate (sampleRate) ? sampleRate : 44100.0;
    auto* stream = new juce::MemoryOutputStream (wav, false);
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, rate, 1, 16, {}, 0));

    if (writer == nullptr)
    {
        // The writer takes over the stream only when it is created, so on failure the stream is
        // still ours to delete.
        delete stream;
        return {};
    }

    const float* firstChannel = samples.getReadPointer (0);
    writer->writeFromFloatArrays (&firstChannel, 1, samples.getNumSamples());
    writer.reset(); // finishes the header and releases the stream
    return wav;
}

// The ratio is source rate over target rate: from 96000 to 48000 Hz it is 2, and 1000 samples
// become 500. A ratio below 1 lengthens the buffer.
void resampleBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double ratio)
{
    // A zero or NaN ratio gives a non-finite length here, which becomes 0 before the conversion to
    // int.
    const auto exactLength = (double) source.getNumSamples() / ratio;
    const auto newLength = std::isfinite (exactLength) && exactLength > 0.0 && exactLength < (double) maxUserIRSamples * 1024.0
                               ? (int) exactLength
                               : 0;
    destination.setSize (source.getNumChannels(), newLength, false, true, false);
    destination.clear();

    for (int ch = 0; ch < source.getNumChannels(); ++ch)
    {
        // The interpolator remembers recent input samples, so each channel gets a fresh one and
        // nothing carries over from the channel before.
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, source.getReadPointer (ch), destination.getWritePointer (ch),
                              destination.getNumSamples(), source.getNumSamples(), 0);
    }
}

juce::String checkWavLayout (const juce::MemoryBlock& wav)
{
    // The state's IRs are plain WAV files as the framework writes them without
    // metadata.  Anything else is refused before the WAV reader sees it: that
    // reader trusts chunk lengths and allocates what a metadata chunk claims.
    const auto* d = static_cast<const juce::uint8*> (wav.getData());
    const auto size = wav.getSize();

    // The size test comes first, since the comparisons read the first 12 bytes.
    if (size < 12 || memcmp (d, "RIFF", 4) != 0 || memcmp (d + 8, "WAVE", 4) != 0)
        return "the memory block is not a RIFF/WAVE file";

    bool hasFormat = false, hasData = false;
    for (size_t pos = 12; pos < size;)
    {
        if (size - pos < 8)
            return "the WAV file ends inside a chunk header";

        const auto* id = d + pos;
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (d + pos + 4);
        // Compared by subtraction, which cannot wrap: at least 8 bytes are known to remain. Adding
        // length to pos could overflow where size_t has 32 bits.
        if (length > size - pos - 8)
            return "a WAV chunk claims " + juce::String ((juce::int64) length) + " bytes beyond the data";

        if (memcmp (id, "fmt ", 4) == 0)
            hasFormat = true;
        else if (memcmp (id, "data", 4) == 0)
            hasData = true;
        else if (memcmp (id, "JUNK", 4) != 0 && memcmp (id, "fact", 4) != 0 && memcmp (id, "PAD ", 4) != 0)
            return "the WAV file holds a \"" + juce::String (reinterpret_cast<const char*> (id), 4).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")
                 + "\" chunk";

        // RIFF chunks are padded to an even length, so a chunk of 5 bytes advances 8 + 5 + 1 = 14.
        // If the pad byte of the last chunk is absent, pos passes size and the loop ends.
        pos += 8 + length + (length & 1);
    }

    if (! hasFormat || ! hasData)
        return "the WAV file lacks its format or data chunk";
    return {};
}

// The status tells the caller how far decoding got: notDecodable for missing or broken text,
// notWav for an empty block or other content, rejected for a WAV outside the limits, and decoded
// when samples are filled in.
UserIRDecodeResult decodeUserIR (juce::StringRef memoryBlockText, bool textPresent, double storedRate)
{
    UserIRDecodeResult result;

    juce::MemoryBlock blob;
    if (! textPresent)
    {
        result.status = UserIRDecodeStatus::notDecodable;
        result.error = "no memory-block text";
        return result;
    }

    if (! decodeMemoryBlockText (memoryBlockText, blob, maxUserIRBlobBytes, result.error))
    {
        result.status = UserIRDecodeStatus::notDecodable;
        return result;
    }

    // An empty slot is no error, so error stays empty and the caller reports nothing.
    if (blob.isEmpty())
    {
        result.status = UserIRDecodeStatus::notWav;
        return result;
    }

    if (auto problem = checkWavLayout (blob); problem.isNotEmpty())
    {
        result.status = UserIRDecodeStatus::notWav;
        result.error = problem;
        return result;
    }

    juce::WavAudioFormat format;
    // The input stream reads blob in place without a copy, so blob has to outlive the reader; it
    // does, being declared earlier. The reader deletes the stream, also when opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (blob, false), true));

    if (reader == nullptr)
    {
        result.status = UserIRDecodeStatus::notWav;
        result.error = "the memory block holds no WAV file that opens";
        return result;
    }

    const auto channels = (int) reader->numChannels;
    const auto length = reader->lengthInSamples;
    const auto wavRate = reader->sampleRate;

    // Set in advance so that each early return below reports a rejection; only the end of the
    // function changes it to decoded.
    result.status = UserIRDecodeStatus::rejected;

    if (channels < 1 || channels > maxUserIRChannels)
    {
        result.error = "the IR has " + juce::String (channels) + " channels";
        return result;
    }

    // Limits the length before it is cast to int and used to allocate the sample buffer.
    if (length < 0 || length > maxUserIRSamples)
    {
        result.error = "the IR claims " + juce::String (length) + " samples";
        return result;
    }

    if (! isUsableSampleRate (wavRate))
    {
        result.error = "the IR's WAV rate " + juce::String (wavRate) + " Hz is not usable";
        return result;
    }

    juce::AudioBuffer<float> fileSamples (channels, (int) length);
    fileSamples.clear();
    // A WAV with no samples skips the read and still decodes, to an empty buffer.
    if (length > 0 && ! reader->read (&fileSamples, 0, (int) length, 0, true, channels > 1))
    {
        result.error = "the IR's samples could not be read";
        return result;
    }

    // A stored rate of 0 or less (written when a slot had no rate) means the
    // WAV's own rate; so does any other unusable value.
    const auto rateOfSamples = isUsableSampleRate (storedRate) ? storedRate : wavRate;
    // A WAV at 48000 Hz with a stored rate of 96000 gives 0.5, which doubles the sample count.
    // Equal rates give exactly 1 and skip resampling.
    const auto ratio = wavRate / rateOfSamples;

    if (ratio != 1.0)
    {
        const auto newLength = (double) length / ratio;
        // A file within the length limit can outgrow it when resampled upwards, so the new length
        // is tested before memory is taken for it.
        if (newLength > (double) maxUserIRSamples)
        {
            result.error = "resampling the IR by " + juce::String (ratio) + " would give more than "
                         + juce::String (maxUserIRSamples) + " samples";
            return result;
        }
        resampleBuffer (fileSamples, result.samples, ratio);
    }
    else
    {
        result.samples = std::move (fileSamples);
    }

    // This is the header's rate, even when the samples were resampled. readUserIRSlot uses it only
    // if the stored rate is unusable, and in that case no resampling took place.
    result.wavSampleRate = wavRate;
    result.status = UserIRDecodeStatus::decoded;
    result.error.clear();
    return result;
}
} // namespace kx::state
