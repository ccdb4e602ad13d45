#pragma once

// The copies of pictures that widgets and panels draw 1:1 on a normal-density
// display, rendered for a new scale or display mode.
//
// An owner (a widget, a panel's background) orders its copies from a render that
// holds only the pictures it renders from, and an install that hands the result to
// the owner on the message thread. Ordinarily the copies are rendered at once and
// installed before the order returns. While a ScopedBackgroundCopies lives on the
// calling thread they are rendered on a picture task instead and installed through
// the message loop: the editor shows a screen, and prepares the screens it does not
// show, that way, so that the message thread never resamples for them. Until its
// copies are installed an owner draws its full-size pictures scaled (isPending).

#include "PictureTaskPool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kx
{
/** While one lives, picture copies ordered on this thread are rendered on picture
    tasks at its priority (the innermost one counts). */
class ScopedBackgroundCopies
{
public:
    explicit ScopedBackgroundCopies (PictureTaskPool::Priority priority);
    ~ScopedBackgroundCopies();

    /** The priority of the innermost one on this thread; none when there is none. */
    static std::optional<PictureTaskPool::Priority> current();
    /** Priority::shown for a component that shows (or has no owner to hide it in),
        Priority::ahead for one that is hidden. */
    static PictureTaskPool::Priority priorityFor (const juce::Component&);

private:
    std::optional<PictureTaskPool::Priority> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedBackgroundCopies)
};

/** The copies one owner has ordered. Message thread, except the renders. */
class PictureCopies
{
public:
    PictureCopies() = default;
    /** Drops an order not rendered yet; no install runs once this has gone. */
    ~PictureCopies();

    /** Runs `render` (on any thread: it must hold what it renders from, never the
        owner) and gives its result to `install` on the message thread: before this
        returns, or within a ScopedBackgroundCopies on a picture task and then through
        the message loop. An order replaces the one before: that one's render is
        dropped when it has not begun, and its install never runs. */
    template <typename Result>
    void order (std::function<Result()> render, std::function<void (Result)> install)
    {
        auto result = std::make_shared<Result>();
        place ([result, render = std::move (render)] { *result = render(); },
               [result, install = std::move (install)] { install (std::move (*result)); });
    }

    /** An order of `picture` resampled ("lanczos3") to `size`, installed into `copy`,
        then `owner` repainted. */
    void orderResampled (juce::Image picture, juce::Point<int> size, juce::Image& copy, juce::Component& owner);

    /** Whether an order waits for its install: the owner draws its full-size
        pictures scaled meanwhile. */
    bool isPending() const;
    /** Drops the pending order (its install never runs): the owner needs no copy. */
    void cancel();
    /** An order rendered ahead (a screen not shown) moves up: its screen is shown. */
    void promote();
    /** Has the pending order installed now, rendered here when no picture thread has
        begun it (tests and tools that want the final pictures). */
    void finish();

private:
    struct Order;
    void place (std::function<void()> render, std::function<void()> install);
    static void installIfCurrent (const std::shared_ptr<Order>&);

    std::shared_ptr<Order> current;

    JUCE_DECLARE_NON_COPYABLE (PictureCopies)
};
} // namespace kx
