/*
 * Opens an impulse-response file, walks its RIFF chunks and builds a plain WAV in memory from what
 * passes. Both public functions open the file once and hand the open descriptor to the same
 * inspection, which fills a Layout or returns a message naming the file. Rebuilding then reads the
 * samples through that descriptor at the offset and length found by the inspection. The format
 * must be known before the data chunk is reached, because frame counts are derived from the frame
 * size.
 */
#include "dsp/cabinet/UserIRFile.h"

#include "modules/KX_core/state/StateBlock.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace userir
{
namespace
{
// Owns one read-only descriptor for the length of a call and closes it on every return path.
struct OpenFile
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, O_NOCTTY keeps a terminal
    // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs
    // started meanwhile.
    explicit OpenFile (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
    {
        if (fd < 0)
            error = errno;
    }
    ~OpenFile()
    {
        if (fd >= 0)
            ::close (fd);
    }

    /** Exactly n bytes at offset, or false. */
    bool readAt (juce::int64 offset, void* destination, size_t n) const
    {
        auto* out = static_cast<char*> (destination);
        while (n > 0)
        {
            const auto got = ::pread (fd, out, n, (off_t) offset);
            // A signal may interrupt the read before any byte arrives; nothing has moved yet, so
            // the same read is repeated.
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the end of the file, which counts as failure too: callers get all n bytes
            // or none they may use.
            if (got <= 0)
                return false;
            out += got;
            offset += got;
            n -= (size_t) got;
        }
        return true;
    }

    int fd = -1;
    // The errno of a failed open; meaningful only while fd is negative.
    int error = 0;
    // Stays 0 until inspectOpen has taken it from fstat.
    juce::int64 size = 0;

    // A copy would close the same descriptor a second time.
    JUCE_DECLARE_NON_COPYABLE (OpenFile)
};

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFileName() + "\"";
}

juce::String describeOpenError (int error)
{
    switch (error)
    {
        case EACCES:
        case EPERM: return "permission denied";
        case ENOENT: return "the file does not exist";
        case EISDIR: return "it is a folder";
        default: return juce::String (std::strerror (error)).toLowerCase();
    }
}

// The id is four raw file bytes without a terminator, so the length is given and only letters,
// digits and spaces reach the message.
juce::String chunkName (const char* id)
{
    return juce::String (id, 4).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
}

juce::Result fail (const juce::File& file, const juce::String& why)
{
    return juce::Result::fail (quoted (file) + " " + why);
}

/** The format chunk's body: a plain PCM or float layout, or the reason it is not. */
juce::String readFormat (const unsigned char* body, juce::uint32 length, Layout& layout)
{
    // The fields read below end at byte 16; the caller's buffer is larger and zero-filled, so the
    // declared length has to be tested.
    if (length < 16)
        return "has a format chunk too short to describe audio";

    auto tag = (int) juce::ByteOrder::littleEndianShort (body);
    const auto channels = (int) juce::ByteOrder::littleEndianShort (body + 2);
    const auto rate = juce::ByteOrder::littleEndianInt (body + 4);
    const auto blockAlign = (int) juce::ByteOrder::littleEndianShort (body + 12);
    const auto bits = (int) juce::ByteOrder::littleEndianShort (body + 14);

    if (tag == 0xfffe) // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID's first two bytes name PCM (1) or float (3)
    {
        static const unsigned char guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        // The sub-format's tag sits at bytes 24 and 25 and its fixed tail at 26 to 39, hence the
        // 40 bytes.
        if (length < 40 || memcmp (body + 26, guidTail, sizeof (guidTail)) != 0)
            return "is in a WAV sub-format that cannot be read (only PCM and float samples)";
        tag = (int) juce::ByteOrder::littleEndianShort (body + 24);
    }

    if (tag != 1 && tag != 3)
        return "is a compressed or unknown WAV format (" + juce::String (tag) + "); only PCM and float samples can be read";

    if (channels < 1 || channels > maxChannels)
        return "declares " + juce::String (channels) + " channels; an impulse response file has 1 to " + juce::String (maxChannels);

    const bool isFloat = tag == 3;
    if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return "has " + juce::String (bits) + "-bit " + (isFloat ? "float" : "PCM") + " samples, which cannot be read";

    // Two channels of 24 bits must declare 2 * 24 / 8 = 6 bytes per frame.
    if (blockAlign != channels * bits / 8)
        return "is damaged: its frame size does not match its channels and bits";

    if (! (rate >= minSampleRate && rate <= maxSampleRate))
        return "has an unusable sample rate (" + juce::String (rate) + " Hz)";

    // Written only after every check, so a refused format leaves layout as it was and an accepted
    // one has a frame size of at least 1.
    layout.numChannels = channels;
    layout.bitsPerSample = bits;
    layout.isFloat = isFloat;
    layout.sampleRate = (double) rate;
    return {};
}

juce::Result inspectOpen (const juce::File& file, OpenFile& in, Layout& layout)
{
    layout = {};

    if (in.fd < 0)
        return fail (file, "cannot be read: " + describeOpenError (in.error) + ".");

    // Asks the open descriptor rather than the path, so the answer concerns the very file that is
    // read afterwards.
    struct stat info {};
    if (::fstat (in.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return fail (file, "is not a regular file.");
    in.size = (juce::int64) info.st_size;

    unsigned char header[12];
    if (in.size < 12 || ! in.readAt (0, header, sizeof (header)) || memcmp (header, "RIFF", 4) != 0
        || memcmp (header + 8, "WAVE", 4) != 0)
        return fail (file, "is not an audio file that can be read (no RIFF/WAVE header).");

    bool hasFormat = false, hasData = false;
    juce::int64 pos = 12;
    for (int chunks = 0; pos + 8 <= in.size && ! hasData; ++chunks)
    {
        if (chunks >= maxChunks)
            return fail (file, "is damaged: it holds more than " + juce::String (maxChunks) + " chunks.");

        char id[8];
        if (! in.readAt (pos, id, sizeof (id)))
            return fail (file, "could not be read.");
        const auto length = juce::ByteOrder::littleEndianInt (id + 4);
        const auto room = in.size - pos - 8;

        if (memcmp (id, "data", 4) == 0)
        {
            if (! hasFormat)
                return fail (file, "is damaged: its samples come before their format.");
            // A data chunk cut short (a recorder that stopped early) reads silent past the end.
            layout.dataOffset = pos + 8;
            layout.dataBytesInFile = juce::jmin ((juce::int64) length, room);
            // Counts whole frames from the declared length, not from the bytes present: 10 bytes
            // at 4 per frame give 2 frames. The division relies on hasFormat, which guarantees a
            // nonzero frame size.
            layout.numFrames = (juce::int64) length / layout.bytesPerFrame();
            hasData = true;
            break;
        }

        if ((juce::int64) length > room)
            return fail (file, "is damaged: its \"" + chunkName (id) + "\" chunk claims " + juce::String ((juce::int64) length)
                                   + " bytes, more than the file holds.");

        if (memcmp (id, "fmt ", 4) == 0 && ! hasFormat)
        {
            unsigned char body[40] = {};
            if (! in.readAt (pos + 8, body, (size_t) juce::jmin (length, (juce::uint32) sizeof (body))))
                return fail (file, "could not be read.");
            if (const auto problem = readFormat (body, length, layout); problem.isNotEmpty())
                return fail (file, problem + ".");
            hasFormat = true;
        }

        // Chunks start on even offsets, so an odd length is followed by a pad byte: a 5-byte chunk
        // at 12 puts the next one at 12 + 8 + 5 + 1 = 26.
        pos += 8 + (juce::int64) length + (length & 1);
    }

    if (! hasFormat || ! hasData)
        return fail (file, "is not an audio file that can be read (no format or data chunk).");

    if (layout.numFrames < 1)
        return fail (file, "holds no samples.");
    if (layout.numFrames < minFrames)
        return fail (file, "is too short for an impulse response (" + juce::String (layout.numFrames) + " sample; at least "
                               + juce::String (minFrames) + ").");
    // At 48000 Hz the limit is 480000 frames, which still passes.
    if ((double) layout.numFrames > maxSeconds * layout.sampleRate)
        return fail (file, "is too long for an impulse response (" + juce::String ((double) layout.numFrames / layout.sampleRate, 1)
                               + " s; at most " + juce::String (maxSeconds, 0) + " s).");
    return juce::Result::ok();
}

void appendLittleEndian (juce::MemoryOutputStream& out, const char* id, juce::uint32 value)
{
    out.write (id, 4);
    out.writeInt ((int) value);
}
} // namespace

// A refusal for length comes after layout is filled, so only the result tells whether its values
// may be used.
juce::Result inspect (const juce::File& file, Layout& layout)
{
    OpenFile in (file);
    return inspectOpen (file, in, layout);
}

juce::Result readPlainWav (const juce::File& file, const std::function<juce::int64 (const Layout&)>& framesToRead,
                           juce::MemoryBlock& wav, Layout& layout)
{
    OpenFile in (file);
    if (auto result = inspectOpen (file, in, layout); result.failed())
        return result;

    // The callback runs only on an accepted layout, and its answer is clamped to the declared
    // frames.
    const auto frames = juce::jlimit ((juce::int64) 0, layout.numFrames, framesToRead (layout));
    const auto bytes = frames * layout.bytesPerFrame();
    const auto present = juce::jmin (bytes, layout.dataBytesInFile);

    // Zero-filled, so frames missing from the file stay silent: with 4000 bytes wanted and 3000
    // present, the last 1000 remain zero.
    juce::MemoryBlock samples ((size_t) bytes, true);
    if (present > 0 && ! in.readAt (layout.dataOffset, samples.getData(), (size_t) present))
        return fail (file, "could not be read.");

    const auto blockAlign = (juce::uint32) layout.bytesPerFrame();
    // Fits 32 bits: 10 s at 768000 Hz with 8 channels of 4 bytes is 245760000 bytes.
    const auto dataBytes = (juce::uint32) bytes;
    juce::MemoryOutputStream out (wav, false);
    out.preallocate ((size_t) bytes + 48);
    // The RIFF size leaves out its own 8-byte header but counts the pad byte: 4000 data bytes give
    // 4036.
    appendLittleEndian (out, "RIFF", 4 + 8 + 16 + 8 + dataBytes + (dataBytes & 1));
    out.write ("WAVE", 4);
    appendLittleEndian (out, "fmt ", 16);
    // An extensible format is written with its plain tag, as its sub-format was already resolved.
    out.writeShort ((short) (layout.isFloat ? 3 : 1));
    out.writeShort ((short) layout.numChannels);
    out.writeInt ((int) layout.sampleRate);
    out.writeInt ((int) (layout.sampleRate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) layout.bitsPerSample);
    appendLittleEndian (out, "data", dataBytes);
    out.write (samples.getData(), samples.getSize());
    if ((dataBytes & 1) != 0)
        out.writeByte (0);
    // The stream may have reserved more than it wrote; flushing trims wav to the written size
    // before the layout check reads it.
    out.flush();

    // The same rule the state's IRs pass before the framework's reader opens them.
    if (const auto problem = kx::state::checkWavLayout (wav); problem.isNotEmpty())
        return fail (file, "could not be read (" + problem + ").");
    return juce::Result::ok();
}
} // namespace userir
