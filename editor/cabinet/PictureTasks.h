#pragma once

// Background picture loading for the cabinet screen's widgets.
//
// A task decodes a widget's pictures into the image cache on a picture thread
// and touches nothing else; the widget takes them (a cache hit), renders its
// copies and repaints on the message thread. A widget therefore never paints
// while its pictures are being written, and a task never outlives the widget it
// serves in any harmful way: loads not begun when their owner goes are dropped,
// and one that runs is not waited for.

#include "modules/KX_core/gui/PictureTaskPool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cabinet
{
struct PictureLoad
{
    /** Asset names the widget's install step looks up (loadImageAsset). */
    std::vector<std::string> assets;
    /** The widget; the install step is skipped once it is gone. */
    juce::Component* widget = nullptr;
    /** Takes the pictures, renders and repaints; message thread. */
    std::function<void()> install;
    /** Block until this one is installed. */
    bool wait = false;
};

class PictureTasks
{
public:
    PictureTasks() = default;
    /** Drops the loads not begun; never waits. */
    ~PictureTasks();

    /** Starts one task per load; the loads marked `wait` are installed before
        this returns, the others as soon as the message loop serves them. */
    void start (std::vector<PictureLoad> loads);

    /** Has every load started so far whose widget is visible (its own flag: a
        microphone picture not chosen is hidden) installed now; those that no
        picture thread has begun are decoded here. Message thread. */
    void finishVisible();

    /** Loads of every PictureTasks still decoding or waiting for the message loop to
        install them (or to find their widget gone). */
    static int loadsInFlight();

private:
    struct Pending
    {
        juce::Component::SafePointer<juce::Component> widget;
        std::function<void()> install;
        bool installed = false;

        Pending();
        ~Pending();
        void installOnce();
    };

    struct Started
    {
        kx::PictureTaskPool::TaskPtr task;
        std::weak_ptr<Pending> pending; ///< held by the task, then by the message that installs it
        juce::Component::SafePointer<juce::Component> widget;
    };
    /** Waits for the task of `s` and installs its load (unless installed); message thread. */
    static void finishAndInstall (const Started& s);

    std::mutex mutex;
    std::vector<Started> started;

    JUCE_DECLARE_NON_COPYABLE (PictureTasks)
};
} // namespace cabinet
