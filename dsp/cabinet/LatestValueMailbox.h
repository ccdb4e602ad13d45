#pragma once

#include <array>
#include <atomic>
#include <cstdint>

/** Hands the latest of a series of values from one producer thread to one
    consumer thread without locks, waiting or allocation: a triple buffer.

    The producer fills back() and calls publish(); the consumer calls take(),
    which returns the newest published value not taken yet (older ones that
    were never taken are skipped) or nullptr.  The value stays the consumer's
    alone until its next take(); it may move its contents out, and the
    emptied object returns to the producer, which overwrites it (and so frees
    whatever it held) on its own thread. */
template <typename Value>
class LatestValueMailbox
{
public:
    /** Producer: the object to fill before publish(). */
    Value& back() noexcept { return slots[backIndex]; }

    /** Producer: makes back() the latest value. */
    void publish() noexcept
    {
        const auto previous = middle.exchange ((std::uint8_t) (backIndex | freshBit), std::memory_order_acq_rel);
        backIndex = (std::uint8_t) (previous & indexMask);
    }

    /** Consumer: the latest value published since the last take(), or nullptr. */
    Value* take() noexcept
    {
        if ((middle.load (std::memory_order_acquire) & freshBit) == 0)
            return nullptr;

        const auto previous = middle.exchange (frontIndex, std::memory_order_acq_rel);
        frontIndex = (std::uint8_t) (previous & indexMask);
        return &slots[frontIndex];
    }

private:
    static constexpr std::uint8_t freshBit = 4, indexMask = 3;

    std::array<Value, 3> slots {};
    std::atomic<std::uint8_t> middle { 1 };
    std::uint8_t backIndex = 0;  // the producer's
    std::uint8_t frontIndex = 2; // the consumer's

    static_assert (std::atomic<std::uint8_t>::is_always_lock_free);
};
