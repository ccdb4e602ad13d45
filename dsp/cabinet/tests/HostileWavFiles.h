#pragma once

// Small WAV files written byte by byte, the way a hostile or broken file
// reaches the user-IR loaders: chunks that claim more than they hold, absurd
// channel counts, other formats under a ".wav" name, FIFOs.

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace hostilewav
{
inline juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, juce::int64 declaredLength = -1)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    out.writeInt ((int) (declaredLength >= 0 ? declaredLength : (juce::int64) body.getSize()));
    out << body;
    if (body.getSize() % 2 != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock riff (std::initializer_list<juce::MemoryBlock> chunks)
{
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    for (const auto& c : chunks)
        body << c;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) body.getDataSize());
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

/** A "fmt " chunk; the frame size follows from channels and bits. */
inline juce::MemoryBlock fmt (int tag, int channels, int rate, int bits)
{
    juce::MemoryOutputStream out;
    out.writeShort ((short) tag);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * channels * bits / 8);
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    return chunk ("fmt ", out.getMemoryBlock());
}

/** n frames of 16-bit mono: a decaying click. */
inline juce::MemoryBlock pcm16 (int n)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < n; ++i)
        out.writeShort ((short) (20000.0 * std::exp (-0.1 * i) * (i % 2 == 0 ? 1 : -1)));
    return out.getMemoryBlock();
}

/** 168 bytes: a good mono IR followed by a cue chunk that declares 2 GB and
    268,435,456 cue points (a reader that believes it allocates and walks them). */
inline juce::MemoryBlock cueBomb()
{
    juce::MemoryOutputStream cue;
    cue.writeInt (0x10000000);
    for (int i = 0; i < 6; ++i)
        cue.writeInt (0);
    return riff ({ fmt (1, 1, 44100, 16), chunk ("data", pcm16 (44)), chunk ("cue ", cue.getMemoryBlock(), 0x7ffffff0) });
}

/** A header declaring this many 16-bit channels and ten frames, with 402 bytes of them. */
inline juce::MemoryBlock manyChannels (int channels)
{
    juce::MemoryBlock someData (402, true);
    someData[0] = 100;
    return riff ({ fmt (1, channels, 44100, 16), chunk ("data", someData, (juce::int64) channels * 2 * 10) });
}

inline bool write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

inline bool makeFifo (const juce::File& file)
{
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}
} // namespace hostilewav
