#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kx
{
/** The one live instance of a shared theme object. Holders keep the returned
    std::shared_ptr; the instance dies with the last holder and the next call
    builds a fresh one. Lookup and construction happen under one spin lock, so
    any thread may call it (picture tasks do). */
template <typename T>
std::shared_ptr<T> getSharedInstance()
{
    struct Holder
    {
        juce::SpinLock lock;
        std::weak_ptr<T> instance;
    };
    static Holder holder;

    const juce::SpinLock::ScopedLockType scoped (holder.lock);
    if (auto live = holder.instance.lock())
        return live;

    auto fresh = std::make_shared<T>();
    holder.instance = fresh;
    return fresh;
}
} // namespace kx
