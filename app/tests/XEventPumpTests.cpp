// X events that Xlib reads while it waits for a reply stay in its own queue,
// where poll() on the connection's socket never sees them: a click made while
// the message thread was busy waited for the next X event to be answered.

#include "app/KastolXEventPump.h"

#include <gtest/gtest.h>

#include <functional>

// After gtest: Xlib's macros (None among them) would break its headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct ClickTarget : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }

    int presses = 0, releases = 0;
};

/** Runs the message loop until `done` or, as a guard against a hang, for at most timeoutMs. */
bool runLoopUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

XEvent buttonEvent (int type, ::Display* display, ::Window window, int x, int y)
{
    XEvent event {};
    auto& b = event.xbutton;
    b.type = type;
    b.display = display;
    b.window = window;
    b.root = DefaultRootWindow (display);
    b.x = x;
    b.y = y;
    b.button = Button1;
    b.state = type == ButtonRelease ? Button1Mask : 0;
    b.same_screen = True;
    return event;
}
} // namespace

// A click that another client's connection delivers, and that the message thread
// reads from the socket during a round trip of its own (as Component::isShowing
// does), reaches its component although the socket stays quiet afterwards.
TEST (XEventPump, AClickThatXlibReadDuringARoundTripReachesItsComponent)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no X display";
    auto& x = *juce::X11Symbols::getInstance();

    ClickTarget target;
    target.setBounds (100, 100, 200, 120);
    target.addToDesktop (0);
    target.setVisible (true);
    ASSERT_TRUE (runLoopUntil ([&] { return target.isShowing(); }, 10000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200); // the first paint and its events

    juce::KastolXEventPump pump;

    auto* other = x.xOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    const auto window = (::Window) target.getPeer()->getNativeHandle();
    for (auto type : { ButtonPress, ButtonRelease })
    {
        auto event = buttonEvent (type, other, window, 50, 40);
        x.xSendEvent (other, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    x.xSync (other, False); // the server has handed the click to the program's connection
    x.xCloseDisplay (other);

    {
        // A round trip on the program's connection reads the click into Xlib's queue.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x.xSync (display, False);
        ASSERT_GE (x.xEventsQueued (display, QueuedAlready), 2) << "Xlib holds the click";
    }

    EXPECT_TRUE (runLoopUntil ([&] { return target.releases > 0; }, 5000))
        << "the click waits in Xlib's queue for the next X event";
    EXPECT_EQ (target.presses, 1);
    EXPECT_EQ (target.releases, 1);
}
