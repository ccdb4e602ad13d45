// On Linux the pointer's buttons and the window manager's state of the window
// (maximised, full screen) are asked of the X server directly.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/KastolStandaloneFilterWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace juce
{

namespace
{
    constexpr float barHeightPerEditorHeight = 0.04f;
    constexpr float barMarginPerBarHeight = 0.1f;
    constexpr float settingsButtonWidthPerHeight = 3.3f;
    constexpr float labelFontPerInnerHeight = 0.7f;
    constexpr int smallestResizeLimit = 10;
    // How often the end of a resize through the window manager is looked for.
    constexpr int frameResizePollMs = 50;
    // The bar's height follows the editor's and the editor's the room below the
    // bar: placing both again settles them, within a pixel, after a pass or two.
    constexpr int layoutPasses = 3;

    int barHeightOver (int editorHeight)
    {
        return (int) ((float) editorHeight * barHeightPerEditorHeight);
    }
} // namespace

/** A connection of the window's own to the X server, for asking it about the
    pointer and the window manager's state of the window. Asked on JUCE's
    connection outside its event callback, the events arriving meanwhile would wait
    in that connection's queue; asked through ModifierKeys, JUCE's record of the
    mouse buttons would be marked stale, and a drag's last move could then be taken
    for a move without a button. */
struct KastolStandaloneFilterWindow::ServerConnection
{
   #if JUCE_LINUX
    ServerConnection()
    {
        if (auto* x11 = X11Symbols::getInstance())
            display = x11->xOpenDisplay (nullptr);
    }

    ~ServerConnection()
    {
        if (display != nullptr)
            X11Symbols::getInstance()->xCloseDisplay (display);
    }

    /** A press on the window manager's frame never reaches the program's windows;
        the server still reports the held button. */
    bool anyButtonDown() const
    {
        if (display == nullptr)
            return false;
        auto* x11 = X11Symbols::getInstance();
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        return x11->xQueryPointer (display, x11->xDefaultRootWindow (display), &root, &child, &rootX, &rootY, &x, &y, &mask)
               && (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
    }

    /** Whether another program holds the pointer: a window manager does while the
        player resizes a window with the keyboard (and while a button is held on its
        frame). Asked as a grab dated after the server's clock: the server answers
        AlreadyGrabbed while another client holds the pointer and refuses the date
        otherwise, so the pointer is never taken from the player here. */
    bool pointerHeldByAnother()
    {
        const auto now = serverTime();
        if (! now.has_value())
            return false;

        auto* x11 = X11Symbols::getInstance();
        // A quarter of the clock's 32-bit range ahead: later than the server's time.
        auto later = (::Time) ((*now + (1UL << 30)) & 0xffffffffUL);
        if (later == CurrentTime)
            later = 1;

        const auto status = x11->xGrabPointer (display, x11->xDefaultRootWindow (display), False, 0, GrabModeAsync,
                                               GrabModeAsync, None, None, later);
        if (status == GrabSuccess) // a server that takes any date: give the pointer back at once
        {
            x11->xUngrabPointer (display, CurrentTime);
            x11->xFlush (display);
        }
        return status == AlreadyGrabbed || status == GrabFrozen;
    }

    /** The server's clock, as a change of a property of a window of this
        connection's own reports it. */
    std::optional<::Time> serverTime()
    {
        if (display == nullptr)
            return {};

        auto* x11 = X11Symbols::getInstance();
        if (clockWindow == 0)
        {
            XSetWindowAttributes attributes {};
            attributes.event_mask = PropertyChangeMask;
            clockWindow = x11->xCreateWindow (display, x11->xDefaultRootWindow (display), -1, -1, 1, 1, 0, 0, InputOnly,
                                              nullptr, CWEventMask, &attributes);
            clockAtom = x11->xInternAtom (display, "KX_SERVER_CLOCK", False);
        }

        x11->xChangeProperty (display, clockWindow, clockAtom, XA_STRING, 8, PropModeAppend, nullptr, 0);
        x11->xSync (display, False);

        std::optional<::Time> time;
        XEvent event;
        while (x11->xCheckTypedWindowEvent (display, clockWindow, PropertyNotify, &event))
            time = event.xproperty.time;
        return time;
    }

    /** Whether the window manager marks the window maximised (in either direction)
        or full screen, in the window's _NET_WM_STATE. */
    bool holdsSize (ComponentPeer& peer) const
    {
        const auto state = windowState (peer);
        return hasState (state, "_NET_WM_STATE_MAXIMIZED_VERT") || hasState (state, "_NET_WM_STATE_MAXIMIZED_HORZ")
               || hasState (state, "_NET_WM_STATE_FULLSCREEN");
    }

    /** Whether the window manager shows the window maximised in both directions. */
    bool isMaximised (ComponentPeer& peer) const
    {
        const auto state = windowState (peer);
        return hasState (state, "_NET_WM_STATE_MAXIMIZED_VERT") && hasState (state, "_NET_WM_STATE_MAXIMIZED_HORZ");
    }

    /** Asks the window manager to put the window's frame at `corner` (EWMH,
        north-west gravity: the position is the frame's top-left corner). */
    void moveFrame (ComponentPeer& peer, Point<int> corner)
    {
        // The gravity, which of x and y are given, and the source: an application.
        askWindowManager (peer, "_NET_MOVERESIZE_WINDOW",
                          { NorthWestGravity | (1L << 8) | (1L << 9) | (1L << 12), corner.x, corner.y, 0, 0 });
    }

    /** Asks the window manager to maximise the window in both directions (EWMH). */
    void maximise (ComponentPeer& peer)
    {
        auto* x11 = X11Symbols::getInstance();
        if (display != nullptr)
            askWindowManager (peer, "_NET_WM_STATE",
                              { 1, // add
                                (long) x11->xInternAtom (display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                                (long) x11->xInternAtom (display, "_NET_WM_STATE_MAXIMIZED_HORZ", False),
                                1, // asked for by an application
                                0 });
    }

    /** A client message about the window to the window manager (EWMH). */
    void askWindowManager (ComponentPeer& peer, const char* messageType, std::array<long, 5> data)
    {
        if (display == nullptr)
            return;
        auto* x11 = X11Symbols::getInstance();
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = (::Window) peer.getNativeHandle();
        event.xclient.message_type = x11->xInternAtom (display, messageType, False);
        event.xclient.format = 32;
        std::copy (data.begin(), data.end(), event.xclient.data.l);
        x11->xSendEvent (display, x11->xDefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        x11->xFlush (display);
    }

    /** Where the window's frame stands, once it is shown and a window manager has
        framed it (its _NET_FRAME_EXTENTS set): the frame's top-left corner on the
        screen, as the server has it now. */
    std::optional<Point<int>> frameCorner (ComponentPeer& peer) const
    {
        if (display == nullptr)
            return {};
        auto* x11 = X11Symbols::getInstance();
        const auto window = (::Window) peer.getNativeHandle();

        XWindowAttributes attributes {};
        if (! x11->xGetWindowAttributes (display, window, &attributes) || attributes.map_state != IsViewable)
            return {};

        const auto extentsAtom = x11->xInternAtom (display, "_NET_FRAME_EXTENTS", True);
        const auto extents = extentsAtom != None ? readProperty (window, extentsAtom, XA_CARDINAL) : std::vector<long>();
        if (extents.size() != 4)
            return {};

        int x = 0, y = 0;
        ::Window child = 0;
        if (! x11->xTranslateCoordinates (display, window, x11->xDefaultRootWindow (display), 0, 0, &x, &y, &child))
            return {};
        // _NET_FRAME_EXTENTS: left, right, top, bottom.
        return Point<int> (x - (int) extents[0], y - (int) extents[2]);
    }

    std::vector<long> windowState (ComponentPeer& peer) const
    {
        if (display == nullptr)
            return {};
        const auto stateAtom = X11Symbols::getInstance()->xInternAtom (display, "_NET_WM_STATE", True);
        return stateAtom != None ? readProperty ((::Window) peer.getNativeHandle(), stateAtom, XA_ATOM) : std::vector<long>();
    }

    bool hasState (const std::vector<long>& state, const char* name) const
    {
        const auto atom = X11Symbols::getInstance()->xInternAtom (display, name, True);
        return atom != None && std::find (state.begin(), state.end(), (long) atom) != state.end();
    }

    /** A window property of 32-bit items (which Xlib hands over as longs). */
    std::vector<long> readProperty (::Window window, Atom property, Atom itemType) const
    {
        auto* x11 = X11Symbols::getInstance();
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (x11->xGetWindowProperty (display, window, property, 0, 64, False, itemType, &type, &format, &count, &remaining,
                                     &data) != Success
            || data == nullptr)
            return {};

        std::vector<long> items;
        if (type == itemType && format == 32)
        {
            const auto* values = reinterpret_cast<const long*> (data);
            items.assign (values, values + count);
        }
        x11->xFree (data);
        return items;
    }

    ::Display* display = nullptr;
    ::Window clockWindow = 0;
    Atom clockAtom = None;
   #else
    bool anyButtonDown() const { return false; }
    bool pointerHeldByAnother() { return false; }
    bool holdsSize (ComponentPeer&) const { return false; }
    bool isMaximised (ComponentPeer&) const { return false; }
    void maximise (ComponentPeer&) {}
    void moveFrame (ComponentPeer&, Point<int>) {}
    std::optional<Point<int>> frameCorner (ComponentPeer&) const { return {}; }
   #endif
};

/** After the window is first shown: waits for the window manager to frame it,
    then keeps its frame at the stored corner for a moment (see keepPlaced). */
struct KastolStandaloneFilterWindow::PlacementWait : private Timer
{
    explicit PlacementWait (KastolStandaloneFilterWindow& w) : window (w)
    {
        giveUpAt = Time::getMillisecondCounter() + (uint32) placementWaitMs;
        startTimer (pollMs);
    }

    void timerCallback() override
    {
        const auto now = Time::getMillisecondCounter();
        const bool holding = framedAt == 0 || (int) (now - framedAt) < placementHoldMs;
        if (window.keepPlaced (holding))
        {
            if (framedAt == 0)
                framedAt = now;
            if (! holding)
                stopTimer();
        }
        else if ((int) (now - giveUpAt) > 0)
        {
            stopTimer(); // no window manager frames it
        }
    }

    static constexpr int pollMs = 20;
    KastolStandaloneFilterWindow& window;
    uint32 giveUpAt = 0, framedAt = 0;
};

//==============================================================================
KastolStandaloneFilterWindow::KastolStandaloneFilterWindow (const String& title,
                                                            Colour backgroundColour,
                                                            PropertySet* settingsToUse,
                                                            bool takeOwnershipOfSettings,
                                                            const String& preferredDefaultDeviceName,
                                                            const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                            const Array<PluginInOuts>& constrainToConfiguration,
                                                            bool autoOpenMidiDevices)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton, true),
      server (std::make_unique<ServerConnection>())
{
    // Our own drag (the editor's corner grip) is no resize through the frame.
    isFrameBeingResized = [this] {
        return ! Desktop::getInstance().getMainMouseSource().isDragging()
               && (server->anyButtonDown() || server->pointerHeldByAnother());
    };

    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, false);

    Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    optionsButton.setTriggeredOnMouseDown (true);

    pluginHolder = std::make_unique<KastolStandalonePluginHolder> (settingsToUse, takeOwnershipOfSettings,
                                                                   preferredDefaultDeviceName, preferredSetupOptions,
                                                                   constrainToConfiguration, autoOpenMidiDevices);
    updateContent();

    const auto width = getWidth();
    const auto height = getHeight();
    bool placed = false;

    if (auto* props = pluginHolder->settings.get())
    {
        const auto x = props->getIntValue ("windowX", noSavedPosition);
        const auto y = props->getIntValue ("windowY", noSavedPosition);
        maximiseWhenPlaced = props->getBoolValue ("windowMaximised", false);

        if (x != noSavedPosition && y != noSavedPosition)
        {
            const auto& displays = Desktop::getInstance().getDisplays();

            if (const auto* display = displays.getDisplayForRect ({ x, y, width, height }))
            {
                // The stored position is the player's file: keep the window on a screen.
                const auto area = display->userArea;
                const Point<int> corner (jlimit (area.getX(), jmax (area.getX(), area.getRight() - width), x),
                                         jlimit (area.getY(), jmax (area.getY(), area.getBottom() - height), y));
                setBounds (corner.x, corner.y, width, height);
                restoredPosition = corner;
                placed = true;
            }
        }
    }

    if (! placed)
        centreWithSize (width, height);

    if (auto* processor = getAudioProcessor())
        if (auto* editor = processor->getActiveEditor())
            setResizable (editor->isResizable(), false);
}

KastolStandaloneFilterWindow::~KastolStandaloneFilterWindow()
{
    placementWait = nullptr;
    saveWindowPosition();
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder = nullptr;
}

void KastolStandaloneFilterWindow::saveWindowPosition()
{
    if (auto* props = pluginHolder->settings.get())
    {
        const auto position = getSavedPosition();
        props->setValue ("windowX", position.x);
        props->setValue ("windowY", position.y);
        props->setValue ("windowMaximised", isMaximised());
    }
}

Point<int> KastolStandaloneFilterWindow::getSavedPosition() const
{
    // Maximised, the window stands where the window manager put it; it goes back
    // to where it stood before.
    if (isSizeHeldByWindowManager())
        if (const auto before = normalPosition.has_value() ? normalPosition : restoredPosition)
            return *before;

    return getCurrentPosition();
}

Point<int> KastolStandaloneFilterWindow::getCurrentPosition() const
{
    BorderSize<int> frame;

   #if JUCE_LINUX
    // An X11 window manager places a new window's frame, not its client area, at
    // the position it is given; with the native title bar our bounds are the
    // client area. Store the frame's corner, or every start would move the window
    // down by the height of its title bar.
    if (auto* peer = getPeer())
        if (const auto frameSize = peer->getFrameSizeIfPresent())
            frame = *frameSize;
   #endif

    return savedPositionFor (getPosition(), frame, restoredPosition);
}

Point<int> KastolStandaloneFilterWindow::savedPositionFor (Point<int> clientPosition,
                                                           BorderSize<int> frame,
                                                           std::optional<Point<int>> restored)
{
    const auto frameCorner = clientPosition - Point<int> (frame.getLeft(), frame.getTop());

    // Whether the frame or the client area lands on the restored corner depends on
    // whether the frame was already known when the position reached the window
    // manager. Either way the window still stands where it was restored, and the
    // stored corner is kept, so that it cannot creep by a frame per start.
    if (restored.has_value() && (clientPosition == *restored || frameCorner == *restored))
        return *restored;

    return frameCorner;
}

bool KastolStandaloneFilterWindow::isSizeHeldByWindowManager() const
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return false;
    return peer->isFullScreen() || server->holdsSize (*peer);
}

bool KastolStandaloneFilterWindow::isMaximised() const
{
    auto* peer = getPeer();
    return peer != nullptr && server->isMaximised (*peer);
}

Rectangle<int> KastolStandaloneFilterWindow::getDisplayArea() const
{
    auto frame = getScreenBounds();
    if (auto* peer = getPeer())
        if (const auto frameSize = peer->getFrameSizeIfPresent())
            frame = frameSize->addedTo (frame);

    const auto& displays = Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (frame);
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : Rectangle<int>();
}

void KastolStandaloneFilterWindow::moved()
{
    DocumentWindow::moved();

    if (isShowing() && ! isSizeHeldByWindowManager())
        normalPosition = getCurrentPosition();

    // On another display the window may be as large as that display allows.
    if (auto* content = getMainContent())
        content->updateResizeLimits();
}

void KastolStandaloneFilterWindow::visibilityChanged()
{
    DocumentWindow::visibilityChanged();

    if (isVisible() && placementWait == nullptr)
        placementWait = std::make_unique<PlacementWait> (*this);
}

bool KastolStandaloneFilterWindow::keepPlaced (bool holding)
{
    auto* peer = getPeer();
    const auto corner = peer != nullptr ? server->frameCorner (*peer) : std::optional<Point<int>>();
    if (! corner.has_value())
        return false;

    // An X11 window manager puts the frame of a new window where the window
    // is. JUCE takes our position for the client area's, and moves the window
    // up and left by the frame whenever it knows the frame: when it learnt it
    // before the window was mapped, or from a size asked for before its
    // position was updated, the frame landed that far off the stored corner.
    // The frame is moved there through the window manager (openbox ignores a
    // move of the client window to where the client area already is).
    if (holding && restoredPosition.has_value() && *corner != *restoredPosition && ! server->anyButtonDown()
        && ! isSizeHeldByWindowManager())
        server->moveFrame (*peer, *restoredPosition);

    if (! holding && std::exchange (maximiseWhenPlaced, false))
        server->maximise (*peer);

    return true;
}

void KastolStandaloneFilterWindow::updateContent()
{
    setContentOwned (new MainContentComponent (*this), true);
}

KastolStandaloneFilterWindow::MainContentComponent* KastolStandaloneFilterWindow::getMainContent() const
{
    return dynamic_cast<MainContentComponent*> (getContentComponent());
}

void KastolStandaloneFilterWindow::resized()
{
    DocumentWindow::resized();

    // With the native title bar the height is 0 and the button disappears.
    optionsButton.setBounds (8, 6, 60, jmax (0, getTitleBarHeight() - 8));
}

void KastolStandaloneFilterWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    JUCEApplicationBase::quit();
}

PopupMenu KastolStandaloneFilterWindow::createOptionsMenu()
{
    PopupMenu m;
    m.addItem (audioSettingsItem, "Audio Settings...");
    m.addSeparator();
    m.addItem (saveStateItem, "Save current state...");
    m.addItem (loadStateItem, "Load a saved state...");
    m.addSeparator();
    m.addItem (resetStateItem, "Reset to default state");
    return m;
}

void KastolStandaloneFilterWindow::buttonClicked (Button*)
{
    createOptionsMenu().showMenuAsync (PopupMenu::Options(), ModalCallbackFunction::forComponent (menuCallback, this));
}

void KastolStandaloneFilterWindow::menuCallback (int result, KastolStandaloneFilterWindow* window)
{
    if (window != nullptr && result != 0)
        window->handleMenuResult (result);
}

void KastolStandaloneFilterWindow::handleMenuResult (int result)
{
    switch (result)
    {
        case audioSettingsItem: pluginHolder->runSettingsAction(); break;
        case saveStateItem:     pluginHolder->askUserToSaveState ({}); break;
        case loadStateItem:     pluginHolder->askUserToLoadState ({}); break;
        case resetStateItem:    resetToDefaultState(); break;
        default: break;
    }
}

void KastolStandaloneFilterWindow::resetToDefaultState()
{
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder->deletePlugin();

    if (auto* props = pluginHolder->settings.get())
        props->removeValue ("filterState");

    pluginHolder->createPlugin();
    updateContent();
    pluginHolder->startPlaying();
}

//==============================================================================
KastolStandaloneFilterWindow::MainContentComponent::NotificationArea::NotificationArea (Button::Listener* settingsButtonListener)
    : notification ("notification", "Input muted to avoid feedback loop"),
      settingsButton ("Settings")
{
    setOpaque (false);
    notification.setColour (Label::textColourId, Colours::black);
    settingsButton.addListener (settingsButtonListener);
    addAndMakeVisible (notification);
    addAndMakeVisible (settingsButton);
}

void KastolStandaloneFilterWindow::MainContentComponent::NotificationArea::paint (Graphics& g)
{
    if (isMuted)
        g.fillAll (Colour (red, green, blue));
}

void KastolStandaloneFilterWindow::MainContentComponent::NotificationArea::resized()
{
    const auto margin = (int) ((float) getHeight() * barMarginPerBarHeight);
    auto inner = getLocalBounds().reduced (margin);

    notification.setFont (Font ((float) inner.getHeight() * labelFontPerInnerHeight, Font::plain));

    if (isMuted)
    {
        const auto buttonWidth = jmin (inner.getWidth(), (int) ((float) inner.getHeight() * settingsButtonWidthPerHeight));
        settingsButton.setBounds (inner.removeFromRight (buttonWidth));
    }

    notification.setBounds (inner);
}

//==============================================================================
KastolStandaloneFilterWindow::MainContentComponent::MainContentComponent (KastolStandaloneFilterWindow& filterWindow)
    : owner (filterWindow),
      notification (this)
{
    if (auto* processor = owner.getAudioProcessor())
    {
        if (processor->hasEditor())
            editor.reset (processor->createEditorIfNeeded());

        if (editor == nullptr)
            editor = std::make_unique<GenericAudioProcessorEditor> (*processor);
    }

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        componentMovedOrResized (*editor, false, true);
        addAndMakeVisible (*editor);
    }

    addChildComponent (notification);

    deviceProblemValue.referTo (owner.pluginHolder->deviceWatcher.problem);
    deviceProblemValue.addListener (this);
    settingsNoticeValue.referTo (owner.settingsNotice);
    settingsNoticeValue.addListener (this);

    if (owner.pluginHolder->processorHasPotentialFeedbackLoop)
    {
        inputMutedValue.referTo (owner.pluginHolder->shouldMuteInput);
        inputMutedValue.addListener (this);
        inputMutedChanged ((bool) inputMutedValue.getValue());
    }
    else
    {
        inputMutedChanged (false);
    }
}

KastolStandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    inputMutedValue.removeListener (this);
    deviceProblemValue.removeListener (this);
    settingsNoticeValue.removeListener (this);

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);

        if (auto* processor = owner.getAudioProcessor())
            processor->editorBeingDeleted (editor.get());

        editor = nullptr;
    }
}

int KastolStandaloneFilterWindow::MainContentComponent::getBarHeight (bool muted) const
{
    if (! muted || editor == nullptr)
        return 0;

    return barHeightOver (editor->getHeight());
}

void KastolStandaloneFilterWindow::MainContentComponent::updateResizeLimits()
{
    updateResizeLimits (notification.isMuted);
}

void KastolStandaloneFilterWindow::MainContentComponent::updateResizeLimits (bool barShown)
{
    if (editor == nullptr)
        return;

    if (auto* constrainer = editor->getConstrainer())
    {
        // The window manager is told the limits less its frame (the window's peer
        // takes the frame off): with the frame added here, the smallest client
        // area is the smallest editor with its bar, not a title bar's height more.
        auto frame = owner.getContentComponentBorder();
        if (auto* peer = owner.getPeer())
            if (const auto frameSize = peer->getFrameSizeIfPresent())
                frame = frame.addedTo (*frameSize);
        const auto horizontal = frame.getLeftAndRight();
        const auto withBar = [barShown] (int editorHeight) { return editorHeight + (barShown ? barHeightOver (editorHeight) : 0); };

        const auto minimumWidth = jmax (smallestResizeLimit, constrainer->getMinimumWidth() + horizontal);
        const auto minimumHeight = jmax (smallestResizeLimit, withBar (constrainer->getMinimumHeight()) + frame.getTopAndBottom());
        auto maximumWidth = constrainer->getMaximumWidth() + horizontal;
        auto maximumHeight = withBar (constrainer->getMaximumHeight()) + frame.getTopAndBottom();

        // No larger than the display the window is on (the limits count the window
        // manager's frame in): a window manager then never makes the window larger
        // than the screen, whatever it is asked.
        if (const auto display = owner.getDisplayArea(); ! display.isEmpty())
        {
            maximumWidth = jmax (minimumWidth, jmin (maximumWidth, display.getWidth()));
            maximumHeight = jmax (minimumHeight, jmin (maximumHeight, display.getHeight()));
        }

        const auto* current = owner.getConstrainer();
        if (current == nullptr || current->getMinimumWidth() != minimumWidth || current->getMinimumHeight() != minimumHeight
            || current->getMaximumWidth() != maximumWidth || current->getMaximumHeight() != maximumHeight)
            owner.setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    }
}

void KastolStandaloneFilterWindow::MainContentComponent::inputMutedChanged (bool muted)
{
    // Settings that cannot be kept are told in the same bar until the player
    // dismisses them with its button; then a device without sound, with its
    // "Settings" button leading to the audio settings, for as long as it lasts.
    const auto deviceProblem = deviceProblemValue.toString();
    const auto settingsProblem = settingsNoticeValue.toString();
    const bool shown = muted || deviceProblem.isNotEmpty() || settingsProblem.isNotEmpty();
    showsSettingsNotice = settingsProblem.isNotEmpty();

    notification.setVisible (true);
    notification.isMuted = shown;
    notification.notification.setText (showsSettingsNotice       ? settingsProblem
                                       : deviceProblem.isNotEmpty() ? deviceProblem
                                                                    : String (muted ? "Input muted to avoid feedback" : ""),
                                       dontSendNotification);
    notification.settingsButton.setButtonText (showsSettingsNotice ? "OK" : "Settings");

    if (editor != nullptr)
    {
        const auto bar = getBarHeight (shown);
        const auto area = getLocalArea (editor.get(), editor->getLocalBounds());

        updateResizeLimits (shown);
        editorShapeSize = Point<int> (area.getWidth(), area.getHeight() + bar);
        setSize (area.getWidth(), area.getHeight() + bar);
        resized();
        notification.resized();
    }

    notification.repaint();
}

void KastolStandaloneFilterWindow::MainContentComponent::paint (Graphics& g)
{
    // What the editor leaves of a window held at another shape.
    g.fillAll (Colours::black);
}

void KastolStandaloneFilterWindow::MainContentComponent::resized()
{
    if (editor == nullptr)
        return;

    // The size asked for last: the editor's own.
    const auto size = getLocalBounds().getBottomRight();
    if (size == requestedSize)
    {
        stopTimer();
        layOut (Fit::width);
        return;
    }

    // A size of a resize through the window manager (a drag of its frame, or its
    // keyboard resize): the editor keeps its shape inside it while the resize
    // lasts, and the window takes the editor's shape when it ends (a window
    // manager ignores a request meanwhile). The player's resize answers no
    // request of ours.
    if (owner.isFrameBeingResized != nullptr && owner.isFrameBeingResized())
    {
        sizeBeforeRequest.reset();
        requestedSize.reset();
        frameResized = true;
        layOut (Fit::inside);
        startTimer (frameResizePollMs);
        return;
    }

    stopTimer();
    const bool frameResizeEnded = std::exchange (frameResized, false);

    // A window manager that holds the window (maximised, full screen) or refused the
    // size asked for last: the editor keeps its shape inside the window. Asking for
    // the editor's size again would start a resize loop with the window manager.
    const bool held = owner.isSizeHeldByWindowManager();
    if (sizeBeforeRequest == size || held)
    {
        layOut (Fit::inside);
        if (! held)
            askAgainLater();
        return;
    }

    // Only the end of a resize through the frame follows the edge that moved. Any
    // other size (the window manager's answers while it maps the window and adds
    // its frame, which may come in after a later request) gives the editor its width.
    layOut (frameResizeEnded && heightChangedMore() ? Fit::height : Fit::width);
}

void KastolStandaloneFilterWindow::MainContentComponent::timerCallback()
{
    if (owner.isFrameBeingResized != nullptr && owner.isFrameBeingResized())
        return;

    stopTimer();
    resized();
}

void KastolStandaloneFilterWindow::MainContentComponent::layOut (Fit fit)
{
    {
        const ScopedValueSetter<bool> laying (layingOut, true);
        const auto shape = getLocalArea (editor.get(), editor->getLocalBounds());

        for (int pass = 0; pass < layoutPasses; ++pass)
        {
            const auto bar = getBarHeight (notification.isMuted);
            auto area = getLocalBounds();
            if (notification.isMuted)
                notification.setBounds (area.removeFromTop (jmin (bar, area.getHeight())));
            else
                notification.setBounds (0, 0, 1, 1);

            switch (fit)
            {
                case Fit::width: placeEditor (area); break;
                case Fit::height:
                    placeEditor (shape.isEmpty() ? area
                                                 : area.withWidth (jmax (1, roundToInt ((double) area.getHeight() * shape.getWidth()
                                                                                         / shape.getHeight()))));
                    break;
                case Fit::inside: fitEditorInside (area); break;
            }

            if (getBarHeight (notification.isMuted) == bar)
                break;
        }

        updateResizeLimits();
    }

    if (fit == Fit::inside)
        repaint();
    else
        requestEditorSize();
}

bool KastolStandaloneFilterWindow::MainContentComponent::heightChangedMore() const
{
    const auto size = getLocalBounds().getBottomRight();
    if (! editorShapeSize.has_value() || editorShapeSize->x <= 0 || editorShapeSize->y <= 0 || size.x <= 0 || size.y <= 0)
        return false;

    const auto widthChange = std::abs (std::log ((double) size.x / (double) editorShapeSize->x));
    const auto heightChange = std::abs (std::log ((double) size.y / (double) editorShapeSize->y));
    return heightChange > widthChange;
}

void KastolStandaloneFilterWindow::MainContentComponent::placeEditor (Rectangle<int> area)
{
    const auto newPos = area.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());
    editor->setBoundsConstrained (editor->getLocalArea (this, area.toFloat()).withPosition (newPos).toNearestInt());
}

void KastolStandaloneFilterWindow::MainContentComponent::fitEditorInside (Rectangle<int> area)
{
    placeEditor (area);
    auto shown = getLocalArea (editor.get(), editor->getLocalBounds());
    if (shown.getHeight() > area.getHeight() && shown.getHeight() > 0)
    {
        // Too tall at the full width: narrower, so that the height it follows fits.
        placeEditor (area.withWidth ((int) ((double) area.getWidth() * area.getHeight() / shown.getHeight())));
        shown = getLocalArea (editor.get(), editor->getLocalBounds());
    }

    placeEditor (shown.withCentre (area.getCentre()));
}

void KastolStandaloneFilterWindow::MainContentComponent::componentMovedOrResized (Component&, bool, bool)
{
    if (editor == nullptr || layingOut)
        return;

    requestEditorSize();
}

void KastolStandaloneFilterWindow::MainContentComponent::requestEditorSize()
{
    const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
    const Point<int> wanted (area.getWidth(), area.getHeight() + getBarHeight (notification.isMuted));
    editorShapeSize = wanted;
    if (wanted == getLocalBounds().getBottomRight())
        return;

    if (wanted != requestedSize)
        askedAgain = false; // a size not asked for before
    sizeBeforeRequest = getLocalBounds().getBottomRight();
    requestedSize = wanted;
    setSize (wanted.x, wanted.y);
}

void KastolStandaloneFilterWindow::MainContentComponent::askAgainLater()
{
    // A window manager may answer an earlier request after a later one was made
    // (while it maps the window and adds its frame): the earlier size then looks
    // like a refusal of the later one. Once more, a little later; a window manager
    // that holds the window refuses that too, and is asked no more.
    if (askedAgain)
        return;

    askedAgain = true;
    Timer::callAfterDelay (askAgainMs, [safe = SafePointer<MainContentComponent> (this)] {
        if (safe != nullptr)
            safe->askAgain();
    });
}

void KastolStandaloneFilterWindow::MainContentComponent::askAgain()
{
    // The size asked for, not that of the editor fitted inside the answer.
    const auto size = getLocalBounds().getBottomRight();
    if (editor == nullptr || ! requestedSize.has_value() || *requestedSize == size || sizeBeforeRequest != size
        || owner.isSizeHeldByWindowManager() || (owner.isFrameBeingResized != nullptr && owner.isFrameBeingResized()))
        return;

    setSize (requestedSize->x, requestedSize->y);
}

void KastolStandaloneFilterWindow::MainContentComponent::valueChanged (Value&)
{
    inputMutedChanged ((bool) inputMutedValue.getValue());
}

void KastolStandaloneFilterWindow::MainContentComponent::buttonClicked (Button*)
{
    if (showsSettingsNotice)
        owner.settingsNotice = String();
    else
        owner.pluginHolder->runSettingsAction();
}

} // namespace juce
