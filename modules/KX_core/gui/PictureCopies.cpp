#include "PictureCopies.h"

#include "ImageResampler.h"

namespace kx
{
namespace
{
thread_local std::optional<PictureTaskPool::Priority> backgroundPriority;
}

ScopedBackgroundCopies::ScopedBackgroundCopies (PictureTaskPool::Priority priority) : previous (backgroundPriority)
{
    backgroundPriority = priority;
}

ScopedBackgroundCopies::~ScopedBackgroundCopies()
{
    backgroundPriority = previous;
}

std::optional<PictureTaskPool::Priority> ScopedBackgroundCopies::current()
{
    return backgroundPriority;
}

PictureTaskPool::Priority ScopedBackgroundCopies::priorityFor (const juce::Component& component)
{
    // Visible up to the top of its tree: not isShowing, which also asks for a window
    // on the desktop (an editor painted off-screen has none).
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return PictureTaskPool::Priority::ahead;
    return PictureTaskPool::Priority::shown;
}

//==============================================================================
struct PictureCopies::Order
{
    std::function<void()> install;
    PictureTaskPool* pool = nullptr;
    PictureTaskPool::TaskPtr task;
    bool dropped = false, installed = false; // message thread
};

PictureCopies::~PictureCopies()
{
    cancel();
}

void PictureCopies::cancel()
{
    if (current == nullptr)
        return;
    current->dropped = true;
    if (current->task != nullptr)
        current->task->cancel(); // one that runs ends by itself; its install is skipped
    current = nullptr;
}

void PictureCopies::place (std::function<void()> render, std::function<void()> install)
{
    cancel();

    const auto priority = ScopedBackgroundCopies::current();
    if (! priority.has_value())
    {
        render();
        install();
        return;
    }

    auto order = std::make_shared<Order>();
    order->install = std::move (install);
    order->pool = &PictureTaskPool::forRenders();
    // The task holds the order until it has run (or been dropped); the message
    // holds it until it is installed.
    order->task = order->pool->launch (
        [order, render = std::move (render)] {
            // Posted also when the render throws (the pool logs it): the owner then gets
            // an empty result and goes on drawing its full-size pictures.
            struct PostInstall
            {
                ~PostInstall()
                {
                    juce::MessageManager::callAsync ([o = order] { installIfCurrent (o); });
                }
                std::shared_ptr<Order> order;
            } post { order };
            render();
        },
        *priority);
    current = std::move (order);
}

void PictureCopies::installIfCurrent (const std::shared_ptr<Order>& order)
{
    if (order->dropped || order->installed)
        return;
    order->installed = true;
    order->task = nullptr;
    const auto install = std::move (order->install);
    install();
}

void PictureCopies::orderResampled (juce::Image picture, juce::Point<int> size, juce::Image& copy, juce::Component& owner)
{
    order<juce::Image> ([picture = std::move (picture), size] { return resampleImage (picture, size.x, size.y, "lanczos3", 1.0f); },
                        [&copy, &owner] (juce::Image rendered) {
                            copy = std::move (rendered);
                            owner.repaint();
                        });
}

bool PictureCopies::isPending() const
{
    return current != nullptr && ! current->dropped && ! current->installed;
}

void PictureCopies::promote()
{
    if (isPending() && current->task != nullptr)
        current->pool->promote (current->task);
}

void PictureCopies::finish()
{
    if (! isPending())
        return;
    const auto order = current;
    if (order->task != nullptr)
        order->task->finish();
    installIfCurrent (order);
}
} // namespace kx
