/*
 * Keeps the decode and resample tallies in thread-local storage, so counting needs no lock.
 */
#include "PictureWork.h"

namespace kx
{
namespace
{
thread_local PictureWork work;
}

PictureWork pictureWorkOnThisThread()
{
    return work;
}

void countResample()
{
    ++work.resamples;
}

void countDecode()
{
    ++work.decodes;
}
} // namespace kx
