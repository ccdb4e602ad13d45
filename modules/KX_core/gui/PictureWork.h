#pragma once

// How many pictures the calling thread has decoded and resampled: tests and
// benchmarks see on which thread picture work runs (a screen switch should find
// its pictures ready and do none on the message thread).

namespace kx
{
struct PictureWork
{
    long resamples = 0; ///< resampleImage calls that rendered a picture
    long decodes = 0;   ///< decodeImage calls given bytes to decode
};

/** The picture work done on the calling thread so far. */
PictureWork pictureWorkOnThisThread();

/** Called by the scaler and the decoder: one more on the calling thread. */
void countResample();
void countDecode();
} // namespace kx
