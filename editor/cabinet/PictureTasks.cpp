#include "editor/cabinet/PictureTasks.h"

#include "modules/KX_core/gui/ImageAssets.h"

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
    waitAll();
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
    std::vector<std::pair<std::shared_future<void>, std::shared_ptr<Pending>>> waited;

    for (auto& load : loads)
    {
        auto pending = std::make_shared<Pending>();
        pending->widget = load.widget;
        pending->install = std::move (load.install);

        // The load lives on in the message that installs it, not in the task's future,
        // so that it ends once installed (or once the message is dropped).
        auto future = startPictureTask ([assets = std::move (load.assets), pending]() mutable {
            std::vector<juce::Image> decoded; // held until the install step ran, so the cache keeps them
            for (const auto& name : assets)
                decoded.push_back (loadImageAsset (name));
            juce::MessageManager::callAsync ([pending = std::move (pending), decoded] { pending->installOnce(); });
        }).share();

        if (load.wait)
            waited.emplace_back (future, pending);

        const std::lock_guard<std::mutex> lock (mutex);
        futures.push_back (future);
    }

    for (auto& [future, pending] : waited)
    {
        future.wait();
        pending->installOnce();
    }
}

void PictureTasks::waitAll()
{
    std::vector<std::shared_future<void>> all;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        all = futures;
    }
    for (auto& f : all)
        f.wait();
}

size_t PictureTasks::size() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return futures.size();
}
} // namespace cabinet
