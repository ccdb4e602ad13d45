/*
 * Checks the state block, the memory-block text and the user-IR decoding with valid and malformed
 * input. The helpers build blocks and WAV files in memory and patch or extend them at chosen
 * places; the table-driven tests then pass named cases to one reader and print the name when an
 * expectation fails. Where JUCE has its own writer or decoder for the same format, the results are
 * compared with it too, so both sides stay interchangeable. The tests share no state, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include <juce_audio_processors/juce_audio_processors.h>

#include "modules/KX_core/state/StateBlock.h"

using namespace kx::state;

namespace
{
// Writes the length exactly as given, without checking it against the text, so a case can claim
// more, less or a negative amount. With zero set to false the terminating byte is left out, and an
// empty text then gives a block of just the 8 header bytes.
juce::MemoryBlock blockWithHeader (juce::uint32 magic, juce::int32 length, const juce::String& text, bool zero = true)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (length);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (zero)
        out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock wavBytes (int channels, int samples, double rate, int bits = 16)
{
    juce::MemoryBlock wav;
    juce::WavAudioFormat format;
    // The writer takes ownership of the stream, and the stream writes into wav, so wav must
    // outlive the writer.
    std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::MemoryOutputStream (wav, false), rate, (unsigned) channels, bits, {}, 0));
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, 0.5f * std::sin (0.01f * (float) i));
    w->writeFromAudioSampleBuffer (b, 0, samples);
    // Destroying the writer completes the header and makes the stream trim wav to the bytes
    // written; returning before this would hand out an unfinished file.
    w.reset();
    return wav;
}

// Overwrites a little-endian 32-bit field of a canonical 44-byte WAV header.
juce::MemoryBlock patched (juce::MemoryBlock wav, size_t offset, juce::uint32 value)
{
    // Copies the value in the host's byte order, which matches the WAV field on a little-endian
    // machine. The block came in by value, so the caller's WAV stays intact for the next case.
    wav.copyFrom (&value, (int) offset, 4);
    return wav;
}

// Appends a chunk header (cut to headerBytes) and payloadBytes zeros.
juce::MemoryBlock withChunk (juce::MemoryBlock wav, const char* id, juce::uint32 claimedLength, int payloadBytes, int headerBytes = 8)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    out.writeInt ((int) claimedLength);
    // The length field inside the chunk header is the claimed one, whatever payload follows, and
    // the RIFF size at the front of the file is not updated. With headerBytes 3 the file ends
    // after "JUN", in the middle of a chunk id.
    wav.append (out.getData(), (size_t) headerBytes);
    juce::MemoryBlock zeros ((size_t) payloadBytes, true);
    wav.append (zeros.getData(), zeros.getSize());
    return wav;
}

// Offset of the "fmt " chunk's sample-rate field in a JUCE-written WAV.
size_t fmtField (const juce::MemoryBlock& wav, int within)
{
    const auto* d = static_cast<const char*> (wav.getData());
    // The search starts behind the 12 bytes of "RIFF", size and "WAVE" and moves byte by byte,
    // since other chunks may come before "fmt ". The result skips the chunk's 8-byte header:
    // within 2 is the channel count, within 4 the sample rate. 0 means that no such chunk was
    // found.
    for (size_t i = 12; i + 8 < wav.getSize(); ++i)
        if (memcmp (d + i, "fmt ", 4) == 0)
            return i + 8 + (size_t) within;
    return 0;
}
} // namespace

TEST (StateBlockEnvelope, MatchesTheFrameworkWriterAndReader)
{
    juce::XmlElement state ("STATE");
    state.setAttribute ("irSampleRateID0", 44100.0);
    // The name holds multi-byte characters and markup characters, so both the UTF-8 encoding and
    // the XML escaping have to agree with the framework.
    state.createNewChildElement ("PARAMETERS")->setAttribute ("PresetName", "Grüße & <ok>");

    juce::MemoryBlock ours, theirs;
    writeBlock (state, ours);
    juce::AudioProcessor::copyXmlToBinary (state, theirs);
    EXPECT_EQ (ours, theirs);

    const auto* bytes = static_cast<const juce::uint8*> (ours.getData());
    EXPECT_EQ (0, memcmp (bytes, "VC2!", 4));
    // The 9 bytes that the length field leaves out are the 8-byte header and the terminating zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) ours.getSize() - 9);
    EXPECT_EQ (bytes[ours.getSize() - 1], 0);

    const juce::String text (reinterpret_cast<const char*> (bytes + 8), ours.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE "));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.contains ("irSampleRateID0=\"44100.0\""));

    auto read = readBlock (ours.getData(), ours.getSize());
    ASSERT_TRUE (read);
    // The false makes the order of attributes count as well.
    EXPECT_TRUE (read.document->isEquivalentTo (&state, false));
}

TEST (StateBlockEnvelope, RefusesMalformedBlocksWithAReason)
{
    const juce::String good = "<STATE a=\"1\"/>";
    // 200 opened levels against the 64 that maxXmlDepth allows.
    juce::String deep;
    for (int i = 0; i < 200; ++i)
        deep << "<e>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        bool yieldsDocument;
    };
    // A length beyond the end is clipped to the data, so cases that are about the text simply
    // claim 100 or more. The exact lengths matter elsewhere: 5 cuts the good text to "<STAT", and
    // the other magic differs from the real one by a single bit of its first byte.
    const Case cases[] = {
        { "empty", {}, false },
        { "header only", blockWithHeader (blockMagic, 1, {}, false), false },
        { "other magic", blockWithHeader (0x21324357, good.length(), good), false },
        { "length 0", blockWithHeader (blockMagic, 0, good), false },
        { "negative length", blockWithHeader (blockMagic, -5, good), false },
        { "huge length is clipped to the data", blockWithHeader (blockMagic, 0x7fffffff, good), true },
        { "short length cuts the text", blockWithHeader (blockMagic, 5, good), false },
        { "text that is no XML", blockWithHeader (blockMagic, 9, "not xml!!"), false },
        { "entity declarations", blockWithHeader (blockMagic, 200, "<!DOCTYPE a [<!ENTITY x \"&x;&x;\">]><a>&x;</a>"), false },
        { "deep nesting", blockWithHeader (blockMagic, deep.length(), deep), false },
        { "quoted \"/>\" does not hide nesting", blockWithHeader (blockMagic, 1 << 20, juce::String::repeatedString ("<e a=\"/>\">", 100)), false },
        { "comments and CDATA are fine", blockWithHeader (blockMagic, 100, "<!-- <x> --><S><![CDATA[<<<]]></S>"), true },
        { "processing instruction inside an element (the parser would loop)", blockWithHeader (blockMagic, 100, "<S><?" "?><E><?" "?>n</E></S>"), false },
        { "declaration at the start is fine", blockWithHeader (blockMagic, 100, " <?xml version=\"1.0\"?> <S/>"), true },
        { "character reference beyond Unicode", blockWithHeader (blockMagic, 100, "<S a=\"&#x7fffffff;\"/>"), false },
        { "surrogate character reference", blockWithHeader (blockMagic, 100, "<S>&#55296;</S>"), false },
        { "character references inside Unicode", blockWithHeader (blockMagic, 100, "<S a=\"&#x10FFFF;&#233;&amp;\"/>"), true },
        { "character reference cut off at the end", blockWithHeader (blockMagic, 100, "<S><A>&#xC"), false },
        { "entity whose name is markup", blockWithHeader (blockMagic, 100, "<S>&<E/>;</S>"), false },
        { "entity that no document type declares", blockWithHeader (blockMagic, 100, "<S>&name;</S>"), false },
    };

    for (const auto& c : cases)
    {
        auto r = readBlock (c.block.getData(), c.block.getSize());
        EXPECT_EQ ((bool) r, c.yieldsDocument) << c.name << ": " << r.error;
        if (! c.yieldsDocument)
        {
            EXPECT_TRUE (r.error.isNotEmpty()) << c.name;
        }
    }

    // The length 0x0a is the 10 bytes of text, in which 0xc3 opens a two-byte sequence but a quote
    // follows. The literal's own terminating zero serves as the block's last byte, and sizeof is
    // needed because the header contains zeros.
    const char invalidUtf8[] = "VC2!\x0a\0\0\0<S a=\"\xc3\"/>";
    auto r = readBlock (invalidUtf8, sizeof (invalidUtf8));
    EXPECT_FALSE (r);
    EXPECT_TRUE (r.error.contains ("UTF-8")) << r.error;

    // A well-formed block sits at the front and its length field is correct, so the total size,
    // one byte over the limit, is what has to cause the refusal.
    juce::MemoryBlock oversized (maxBlockBytes + 1, true);
    auto header = blockWithHeader (blockMagic, good.length(), good);
    oversized.copyFrom (header.getData(), 0, header.getSize());
    EXPECT_FALSE (readBlock (oversized.getData(), oversized.getSize()));
}

TEST (MemoryBlockText, RoundTripsAndAgreesWithTheFramework)
{
    // The sizes 0 to 5 cover every remainder of bytes against 6-bit groups: 1 byte takes 2
    // characters, 2 take 3, 3 take 4 and 4 take 6. The larger ones run through all byte values,
    // because the step of 37 repeats only after 256 bytes.
    for (size_t n : { 0, 1, 2, 3, 4, 5, 100, 4097 })
    {
        juce::MemoryBlock original (n);
        for (size_t i = 0; i < n; ++i)
            original[i] = (char) (i * 37 + 11);

        const auto text = encodeMemoryBlockText (original);
        juce::MemoryBlock ours, theirs;
        juce::String error;
        ASSERT_TRUE (decodeMemoryBlockText (text, ours, 1 << 20, error)) << n << ": " << error;
        ASSERT_TRUE (theirs.fromBase64Encoding (text));
        // (Compared as bytes: == on two empty blocks hands memcmp null pointers.)
        auto bytesOf = [] (const juce::MemoryBlock& b) { return b.isEmpty() ? std::string() : std::string (static_cast<const char*> (b.getData()), b.getSize()); };
        EXPECT_EQ (bytesOf (ours), bytesOf (original)) << n;
        EXPECT_EQ (bytesOf (theirs), bytesOf (original)) << n;
    }
    EXPECT_EQ (encodeMemoryBlockText ({}), "0.");
}

TEST (MemoryBlockText, RefusesCountsAndTextsThatDoNotAddUp)
{
    struct Case
    {
        const char* name;
        const char* text;
    };
    // Apart from the fault it is named after, a case is kept consistent where that matters: 5
    // bytes do need 7 characters and 3 bytes need 4, so "-5.ABCDEFG" and " 3.ABCD" can fail only
    // on their counts.
    const Case cases[] = {
        { "no dot", "12ABC" },
        { "negative count", "-5.ABCDEFG" },
        { "count beyond the limit", "99999999.AB" },
        { "count overflowing int", "99999999999999999999.AB" },
        { "count with blanks", " 3.ABCD" },
        { "empty count", ".ABCD" },
        { "too few characters", "3.AB" },
        { "too many characters", "3.ABCDE" },
        { "character outside the alphabet", "3.AB/D" },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock out;
        juce::String error;
        EXPECT_FALSE (decodeMemoryBlockText (c.text, out, 1024, error)) << c.name;
        EXPECT_TRUE (error.isNotEmpty()) << c.name;
    }
}

TEST (UserIRBlock, RoundTripsAsSixteenBitMonoAtTheSlotRate)
{
    juce::AudioBuffer<float> ir (2, 4096);
    for (int i = 0; i < 4096; ++i)
    {
        ir.setSample (0, i, std::exp (-0.002f * (float) i) * ((i % 7) - 3) / 4.0f);
        // The second channel is a constant 0.9, so taking the wrong channel or mixing the two
        // would miss the tolerance below.
        ir.setSample (1, i, 0.9f);
    }

    const auto wav = renderUserIRWav (ir, 48000.0);
    auto decoded = decodeUserIR (encodeMemoryBlockText (wav), true, 48000.0);
    ASSERT_EQ (decoded.status, UserIRDecodeStatus::decoded) << decoded.error;
    EXPECT_EQ (decoded.samples.getNumChannels(), 1);
    ASSERT_EQ (decoded.samples.getNumSamples(), 4096);
    EXPECT_EQ (decoded.wavSampleRate, 48000.0);
    // One 16-bit step is the error allowed. The stored rate equals the WAV's rate, so no
    // resampling blurs the comparison.
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR (decoded.samples.getSample (0, i), ir.getSample (0, i), 1.0 / 32767.0) << i;

    EXPECT_TRUE (renderUserIRWav (juce::AudioBuffer<float>(), 44100.0).isEmpty());
}

TEST (UserIRBlock, DecodeOutcomesForEveryKindOfInput)
{
    const auto mono = encodeMemoryBlockText (wavBytes (1, 1000, 44100.0));
    struct Case
    {
        const char* name;
        juce::String text;
        bool present;
        double storedRate;
        UserIRDecodeStatus expected;
        int expectedLength;
    };
    // The expected length is the WAV's length divided by (WAV rate / stored rate): 1000 samples at
    // 44100 Hz become 2000 for 88200 and 500 for 22050. A stored 441000 is still a usable rate,
    // but it would give 10000 samples, more than the 8192 allowed.
    const Case cases[] = {
        { "absent", {}, false, 44100.0, UserIRDecodeStatus::notDecodable, 0 },
        { "no dot", "abc", true, 44100.0, UserIRDecodeStatus::notDecodable, 0 },
        { "absurd byte count", "2000000000.A", true, 44100.0, UserIRDecodeStatus::notDecodable, 0 },
        { "empty block", "0.", true, 0.0, UserIRDecodeStatus::notWav, 0 },
        { "bytes that are no WAV", encodeMemoryBlockText (juce::MemoryBlock ("hello, not a wav", 16)), true, 44100.0, UserIRDecodeStatus::notWav, 0 },
        { "same rate", mono, true, 44100.0, UserIRDecodeStatus::decoded, 1000 },
        { "stored rate 0 means the WAV's rate", mono, true, 0.0, UserIRDecodeStatus::decoded, 1000 },
        { "negative stored rate means the WAV's rate", mono, true, -48000.0, UserIRDecodeStatus::decoded, 1000 },
        { "NaN stored rate means the WAV's rate", mono, true, std::nan (""), UserIRDecodeStatus::decoded, 1000 },
        { "stored 88200 doubles the length", mono, true, 88200.0, UserIRDecodeStatus::decoded, 2000 },
        { "stored 22050 halves the length", mono, true, 22050.0, UserIRDecodeStatus::decoded, 500 },
        { "resampling past the cap", mono, true, 441000.0, UserIRDecodeStatus::rejected, 0 },
        { "stereo is kept", encodeMemoryBlockText (wavBytes (2, 100, 44100.0)), true, 44100.0, UserIRDecodeStatus::decoded, 100 },
        { "three channels", encodeMemoryBlockText (wavBytes (3, 100, 44100.0)), true, 44100.0, UserIRDecodeStatus::rejected, 0 },
        { "8192 samples", encodeMemoryBlockText (wavBytes (1, 8192, 96000.0)), true, 96000.0, UserIRDecodeStatus::decoded, 8192 },
        { "8193 samples", encodeMemoryBlockText (wavBytes (1, 8193, 96000.0)), true, 96000.0, UserIRDecodeStatus::rejected, 0 },
    };

    for (const auto& c : cases)
    {
        auto r = decodeUserIR (c.text, c.present, c.storedRate);
        EXPECT_EQ (r.status, c.expected) << c.name << ": " << r.error;
        // A notWav result has only its status checked. Resampled lengths may be one sample off
        // through rounding, yet the cap on samples holds exactly.
        if (c.expected == UserIRDecodeStatus::decoded)
        {
            EXPECT_NEAR (r.samples.getNumSamples(), c.expectedLength, 1) << c.name;
            EXPECT_LE (r.samples.getNumSamples(), maxUserIRSamples) << c.name;
        }
        else if (c.expected == UserIRDecodeStatus::rejected || c.expected == UserIRDecodeStatus::notDecodable)
        {
            EXPECT_TRUE (r.error.isNotEmpty()) << c.name;
        }
    }
}

TEST (UserIRBlock, HostileWavHeadersAreRefused)
{
    const auto wav = wavBytes (1, 64, 44100.0);
    const auto rateField = fmtField (wav, 4);
    const auto channelsField = fmtField (wav, 2);
    // An offset of 0 would mean that the "fmt " chunk was not found, and the patches would then
    // hit the wrong bytes, so the test stops here.
    ASSERT_GT (rateField, 0u);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    // The channel patch starts 2 bytes early because it writes 4 bytes: 0xffff0001 keeps format
    // tag 1 and sets 65535 channels. The data length sits 4 bytes before the 64 two-byte samples
    // that end the file. The "LIST" chunk is intact and is refused for its kind alone.
    const Case cases[] = {
        { "rate 0", patched (wav, rateField, 0) },
        { "rate 4 GHz", patched (wav, rateField, 0xffffffffu) },
        { "rate 10 Hz", patched (wav, rateField, 10) },
        { "65535 channels", patched (wav, channelsField - 2, 0xffff0001u) },
        { "data chunk of 4 GB", patched (wav, wav.getSize() - 64 * 2 - 4, 0xfffffff0u) },
        { "metadata chunk claiming 4 GB", withChunk (wav, "smpl", 0xfffffff0u, 16) },
        { "metadata chunk that fits", withChunk (wav, "LIST", 4, 4) },
        { "RF64 file", patched (wav, 0, 0x34364652u) },
        { "chunk header cut short", withChunk (wav, "JUNK", 0, 0, 3) },
    };

    for (const auto& c : cases)
    {
        auto r = decodeUserIR (encodeMemoryBlockText (c.bytes), true, 44100.0);
        // Either notWav or rejected will do, since a damaged header may stop the file from opening
        // at all or may break a bound after it has opened.
        EXPECT_NE (r.status, UserIRDecodeStatus::decoded) << c.name;
        EXPECT_LE (r.samples.getNumSamples(), maxUserIRSamples) << c.name;
    }
}
