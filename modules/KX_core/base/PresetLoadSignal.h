#pragma once

#include <atomic>
#include <cstdint>

/** Tells the audio thread about state loads: a load begins (its values are
    about to change) and ends.  Everything lives in one atomic word that the
    audio thread reads and serves in a single step, so a load that begins
    while the audio thread serves the end of the one before is never lost,
    however fast loads follow each other. */
class PresetLoadSignal
{
public:
    /** What happened since the audio thread last looked. */
    struct Seen
    {
        bool loading = false; // a load has begun and not ended
        bool began = false;   // a load began since the last look
        bool ended = false;   // a load ended since the last look
    };

    /** The loading thread: a load begins. */
    void begin() noexcept { word.fetch_or (loadingBit | beganBit); }

    /** The loading thread: the load is over (also when nothing could be read). */
    void end() noexcept
    {
        auto expected = word.load();
        while (! word.compare_exchange_weak (expected, (expected & ~loadingBit) | endedBit))
        {
        }
    }

    /** The audio thread, once per block: what happened since the last call;
        only "loading" stays until the load ends. */
    Seen take() noexcept { return unpack (word.fetch_and (loadingBit)); }

    /** What take() would return, left in place. */
    Seen peek() const noexcept { return unpack (word.load()); }

private:
    static constexpr std::uint32_t loadingBit = 1, beganBit = 2, endedBit = 4;

    static Seen unpack (std::uint32_t bits) noexcept
    {
        return { (bits & loadingBit) != 0, (bits & beganBit) != 0, (bits & endedBit) != 0 };
    }

    std::atomic<std::uint32_t> word { 0 };
    static_assert (std::atomic<std::uint32_t>::is_always_lock_free);
};
