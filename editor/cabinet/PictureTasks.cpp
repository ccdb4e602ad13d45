#include "editor/cabinet/PictureTasks.h"

#include "modules/KX_core/gui/ImageAssets.h"
#include "modules/KX_core/gui/PictureCopies.h"

#include <algorithm>

namespace cabinet
{
namespace
{
std::atomic<int> pendingLoads { 0 };
}

PictureTasks::Pending::Pending()
{
    ++pendingLoads;
}

PictureTasks::Pending::~Pending()
{
    --pendingLoads;
}

int PictureTasks::loadsInFlight()
{
    return pendingLoads.load();
}

PictureTasks::~PictureTasks()
{
    const std::lock_guard<std::mutex> lock (mutex);
    for (auto& s : started)
        s.task->cancel();
}

void PictureTasks::Pending::installOnce()
{
    if (installed || widget == nullptr)
        return;
    installed = true;
    install();
}

void PictureTasks::start (std::vector<PictureLoad> loads)
{
    std::vector<Started> waited;

    for (auto& load : loads)
    {
        auto pending = std::make_shared<Pending>();
        pending->widget = load.widget;
        pending->install = std::move (load.install);
        std::weak_ptr<Pending> watched = pending;

        // The load lives on in the task, then in the message that installs it, so
        // that it ends once installed (or once the task or the message is dropped).
        auto task = kx::PictureTaskPool::shared().launch ([assets = std::move (load.assets), pending]() mutable {
            std::vector<juce::Image> decoded; // held until the install step ran, so the cache keeps them
            for (const auto& name : assets)
                decoded.push_back (loadImageAsset (name));
            juce::MessageManager::callAsync ([pending = std::move (pending), decoded] {
                if (pending->widget == nullptr)
                    return;
                // The copies the pictures want are rendered on picture tasks: the message
                // thread never resamples for a picture that arrives.
                const kx::ScopedBackgroundCopies background (kx::ScopedBackgroundCopies::priorityFor (*pending->widget));
                pending->installOnce();
            });
        });

        if (load.wait)
            waited.push_back ({ task, watched, load.widget });

        const std::lock_guard<std::mutex> lock (mutex);
        started.erase (std::remove_if (started.begin(), started.end(), [] (const Started& s) { return s.pending.expired(); }),
                       started.end());
        started.push_back ({ std::move (task), std::move (watched), load.widget });
    }

    for (const auto& s : waited)
        finishAndInstall (s);
}

void PictureTasks::finishAndInstall (const Started& s)
{
    s.task->finish();
    if (auto pending = s.pending.lock())
        pending->installOnce();
}

namespace
{
bool isShownWidget (const juce::Component::SafePointer<juce::Component>& widget)
{
    return widget != nullptr && widget->isVisible();
}
} // namespace

void PictureTasks::finishVisible()
{
    std::vector<Started> shown;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (const auto& s : started)
            if (isShownWidget (s.widget))
                shown.push_back (s);
    }
    for (auto& s : shown)
        s.task->runHereIfNotBegun();
    for (const auto& s : shown)
        finishAndInstall (s);
}
} // namespace cabinet
