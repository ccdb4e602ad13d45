#pragma once

// The "VC2!" state block: the one binary form of every saved state, preset file
// and embedded factory preset.
//
//   offset 0   4 bytes  magic "VC2!" (0x21324356 little-endian)
//   offset 4   4 bytes  length n of the XML text, little-endian (block size - 9)
//   offset 8   n bytes  single-line UTF-8 XML text, root element "STATE"
//   offset 8+n 1 byte   zero
//
// Everything read here may come from outside (a preset somebody sent, a damaged
// settings file), so every reader bounds what it decodes and says why it refused.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace kx::state
{
inline constexpr juce::uint32 blockMagic = 0x21324356; // "VC2!" read little-endian
inline constexpr size_t blockHeaderBytes = 8;

/** Largest block accepted.  A full state with two capped user IRs is well under
    100 kB; anything near this size is not one of ours. */
inline constexpr size_t maxBlockBytes = 8 * 1024 * 1024;

/** Deepest element nesting accepted in the XML text (ours is three levels). */
inline constexpr int maxXmlDepth = 64;

/** Bounds of one user impulse response as stored in a state. */
inline constexpr int maxUserIRSamples = 8192;
inline constexpr int maxUserIRChannels = 2;
inline constexpr double minUserIRSampleRate = 1000.0;
inline constexpr double maxUserIRSampleRate = 768000.0;

/** Largest memory-block text payload accepted: a WAV header plus the longest
    IR in 32-bit float stereo, with room to spare. */
inline constexpr size_t maxUserIRBlobBytes = 256 * 1024;

//==============================================================================
/** Wraps an element into a block; the same bytes as
    juce::AudioProcessor::copyXmlToBinary. */
void writeBlock (const juce::XmlElement& element, juce::MemoryBlock& destination);

struct BlockReadResult
{
    std::unique_ptr<juce::XmlElement> document; // null when refused
    juce::String error;                          // why, when refused

    explicit operator bool() const noexcept { return document != nullptr; }
};

/** Unwraps a block.  Yields a document only for a block of more than 8 bytes
    with the magic, a length field above 0 (clipped to the data), a size within
    maxBlockBytes and valid UTF-8 text that parses as XML without a document type
    declaration and without nesting deeper than maxXmlDepth. */
BlockReadResult readBlock (const void* data, size_t sizeInBytes);

/** Checks XML text before it reaches the parser: refuses document type and
    entity declarations (their expansion is unbounded), malformed references
    (see kx::xml::findBadReference) and deep nesting (the parser recurses per
    level).  Returns an empty string when the text may be
    parsed, otherwise the reason. */
juce::String checkXmlTextIsSafe (const char* utf8Text, size_t numBytes);

//==============================================================================
/** The memory-block text form of juce::MemoryBlock::toBase64Encoding:
    "<byte count>.<6-bit groups>".  Decoding is strict: the count must be plain
    decimal digits no larger than maxBytes, and exactly as many characters as
    the count needs must follow, all from the encoding alphabet. */
juce::String encodeMemoryBlockText (const juce::MemoryBlock& block);
bool decodeMemoryBlockText (juce::StringRef text, juce::MemoryBlock& destination, size_t maxBytes, juce::String& error);

//==============================================================================
/** A whole WAV file in memory: one channel, 16-bit PCM, no metadata, holding
    the first channel of the buffer.  A rate that is not a usable sample rate is
    written as 44100 Hz.  An empty buffer gives an empty block. */
juce::MemoryBlock renderUserIRWav (const juce::AudioBuffer<float>& samples, double sampleRate);

enum class UserIRDecodeStatus
{
    decoded,     // samples holds the IR
    notDecodable, // the text is absent or malformed: the slot becomes silent
    notWav,      // decoded, but no WAV opens (the empty block "0." too): the slot keeps its samples
    rejected     // a WAV that breaks the bounds: the slot keeps its samples
};

struct UserIRDecodeResult
{
    UserIRDecodeStatus status = UserIRDecodeStatus::notDecodable;
    juce::AudioBuffer<float> samples;
    double wavSampleRate = 0.0;
    juce::String error;
};

/** Decodes the memory-block text of one user-IR slot and opens it as WAV.
    storedRate is the slot's "irSampleRateID": when it is a usable rate that
    differs from the WAV's own rate, the samples are resampled by their ratio;
    a stored rate of 0 or less (or another unusable value) means the WAV's own
    rate.  The result never holds more than maxUserIRChannels channels or
    maxUserIRSamples samples. */
UserIRDecodeResult decodeUserIR (juce::StringRef memoryBlockText, bool textPresent, double storedRate);

bool isUsableSampleRate (double rate) noexcept;

/** A real attribute ("value", "irSampleRateID0"), or defaultValue when it is
    absent.  Text whose exponent has more than four significant digits reads
    as NaN (the framework's number reader overflows on it). */
double readRealAttribute (const juce::XmlElement& element, juce::StringRef name, double defaultValue);

/** Empty when the bytes are a RIFF/WAVE file whose every chunk fits in the
    data and is one that a WAV written without metadata holds ("fmt ", "data",
    "JUNK", "fact", "PAD "); otherwise the reason to refuse it. */
juce::String checkWavLayout (const juce::MemoryBlock& wav);

/** Resamples by ratio = source rate / destination rate (Lagrange interpolation);
    the destination gets (source length / ratio) samples per channel. */
void resampleBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, double ratio);
} // namespace kx::state
