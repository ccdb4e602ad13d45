#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The first look at a user's impulse-response file, before any audio reader
    of the framework sees it.

    The framework's WAV reader trusts what a file declares: a cue or sample
    chunk claiming millions of points is allocated and walked, a frame wider
    than its read buffer loops for ever, and a FIFO or device named "x.wav"
    blocks the opening thread.  So a user IR file is opened here without
    waiting, must be a regular RIFF/WAVE file whose chunks fit in it, with a
    plain PCM or float format of at most maxChannels channels, a usable rate
    and a length that suits an impulse response.  Only then is a plain WAV
    rebuilt in memory from its format and (the wanted part of) its data chunk;
    no other chunk of the file ever reaches the framework. */
namespace userir
{
/** Channels a file may declare. */
constexpr int maxChannels = 8;
/** Rates outside this range are refused. */
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 768000.0;
/** A longer file is no impulse response (most likely a song chosen by mistake). */
constexpr double maxSeconds = 10.0;
/** An impulse response has at least this many frames. */
constexpr juce::int64 minFrames = 2;
/** Chunks walked before a file is called damaged. */
constexpr int maxChunks = 1024;

struct Layout
{
    int numChannels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    double sampleRate = 0.0;
    juce::int64 numFrames = 0;      // as the data chunk declares it
    juce::int64 dataOffset = 0;
    juce::int64 dataBytesInFile = 0; // what the file really holds of it

    int bytesPerFrame() const noexcept { return numChannels * bitsPerSample / 8; }
};

/** Everything but the samples: opens the file without waiting and checks it
    as above.  The message names the file and says why it is refused. */
juce::Result inspect (const juce::File& file, Layout& layout);

/** inspect, then a plain WAV ("fmt " and "data" only) holding the first
    framesToRead (layout) frames of the file, in wav.  Declared frames that
    the file does not hold read as silence. */
juce::Result readPlainWav (const juce::File& file, const std::function<juce::int64 (const Layout&)>& framesToRead,
                           juce::MemoryBlock& wav, Layout& layout);
} // namespace userir
