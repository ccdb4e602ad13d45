// The message thread never waits for a picture render: the editor opens and takes
// a new size while every render is held back, drawing its full-size pictures
// scaled meanwhile, and the rendered copies take their place once the renders run.

#include "editor/MorvaneAudioProcessorEditor.h"
#include "editor/tests/EditorTestSupport.h"
#include "editor/tests/OpenEditorSupport.h"

#include "modules/KX_core/gui/PictureTaskPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using namespace edtest;

/** The pool the renders run on while it lives: its threads wait at a gate before
    they take any task, so no render started while the gate is shut has run. The
    test opens the gate; a gate still shut after a minute opens by itself, and then
    it was a wait for a render that kept the test from going on. */
class HeldRenders
{
public:
    HeldRenders() { kx::PictureTaskPool::setForRenders (&pool); }
    ~HeldRenders()
    {
        open();
        watchdog.join();
        kx::PictureTaskPool::setForRenders (nullptr);
    }

    void open()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        isOpen = true;
        changed.notify_all();
    }

    bool openedByItself()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return timedOut;
    }

private:
    void waitUntilOpen()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return isOpen; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool isOpen = false, timedOut = false;
    kx::PictureTaskPool pool { 16, [this] (std::function<void()> body) {
                                  return std::thread ([this, body = std::move (body)] {
                                      waitUntilOpen();
                                      body();
                                  });
                              } };
    std::thread watchdog { [this] {
        std::unique_lock<std::mutex> lock (mutex);
        if (! changed.wait_for (lock, 60s, [this] { return isOpen; }))
        {
            isOpen = timedOut = true;
            changed.notify_all();
        }
    } };
};

/** The copy of the amp head's face fits its scale (what paint draws 1:1). */
bool headCopyFits (MorvaneAmpSubSection& head)
{
    const auto full = head.getBackgroundImage(), copy = head.getResampledBackgroundImage();
    return full.isValid() && copy.isValid() && copy.getWidth() == (int) (full.getWidth() * head.scale);
}
} // namespace

// The two screens that show the amp head large, opened on and resized with every
// render held back.
TEST (EditorPictures, RegressionOpeningAndResizingNeverWaitForARender)
{
    for (const int screen : { SectionIndex::preamp, SectionIndex::eq })
    {
        SCOPED_TRACE (screen == SectionIndex::preamp ? "pre-amp screen" : "EQ screen");
        HeldRenders held;
        OpenEditor opened (1350, screen);
        auto& e = *opened.editor;
        auto& head = *e.sections[(size_t) screen]->getAmpHead();
        e.finishPictureRenders(); // the render timer, once the window's first size has stayed put
        e.setSize (1750, (int) (1750 * MorvaneAudioProcessorEditor::heightPerWidth));
        e.finishPictureRenders();
        EXPECT_FALSE (held.openedByItself()) << "the message thread waited for a held render";
        EXPECT_FALSE (headCopyFits (head)) << "no render has run, yet the head has its copy";
        if (screen == SectionIndex::preamp) // the EQ screen's smaller head hides until its face is rendered
            EXPECT_TRUE (head.isVisible()) << "meanwhile the head draws its full-size face scaled";

        held.open();
        e.waitForPictureRenders();
        EXPECT_TRUE (headCopyFits (head)) << "the rendered copy takes the place of the scaled face";
        EXPECT_TRUE (head.isVisible());
    }
}
