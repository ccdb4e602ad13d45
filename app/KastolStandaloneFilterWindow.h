#pragma once

#include "app/KastolPaintBufferKeeper.h"
#include "app/KastolStandalonePluginHolder.h"

#include <functional>
#include <optional>

namespace juce
{

/** The main window: a document window titled with the product name that owns the
    plug-in holder, remembers its screen position, takes its size from the
    processor's editor and carries an "Options" menu. */
class KastolStandaloneFilterWindow : public DocumentWindow,
                                     public Button::Listener,
                                     public kx::StandaloneWindowAccess
{
public:
    using PluginInOuts = KastolStandalonePluginHolder::PluginInOuts;

    /** Default of "windowX" and "windowY": either one at this value means no saved position. */
    static constexpr int noSavedPosition = -100;

    /** How long after the window is first shown its placement by the window
        manager is waited for, and how long after that its frame is kept at the
        stored corner (see keepPlaced). */
    static constexpr int placementWaitMs = 3000;
    static constexpr int placementHoldMs = 500;

    /** Options menu item ids. */
    enum MenuItem
    {
        audioSettingsItem = 1,
        saveStateItem = 2,
        loadStateItem = 3,
        resetStateItem = 4
    };

    KastolStandaloneFilterWindow (const String& title,
                                  Colour backgroundColour,
                                  PropertySet* settingsToUse,
                                  bool takeOwnershipOfSettings,
                                  const String& preferredDefaultDeviceName = {},
                                  const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                                  const Array<PluginInOuts>& constrainToConfiguration = {},
                                  bool autoOpenMidiDevices = false);

    ~KastolStandaloneFilterWindow() override;

    void resized() override;
    void closeButtonPressed() override;
    virtual KastolStandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }
    kx::StandaloneHolderAccess* getStandaloneHolder() override { return getPluginHolder(); }
    void buttonClicked (Button*) override;

    AudioProcessor* getAudioProcessor() const noexcept { return pluginHolder->processor.get(); }

    /** The Options menu that the options button shows. */
    static PopupMenu createOptionsMenu();
    void handleMenuResult (int result);

    /** Deletes and rebuilds the processor with its constructor state; the devices keep running. */
    void resetToDefaultState();

    TextButton& getOptionsButton() noexcept { return optionsButton; }

    /** Writes the window's position as "windowX" and "windowY" (see
        getSavedPosition), and whether it is maximised as "windowMaximised". */
    void saveWindowPosition();

    /** What the player should know about settings that cannot be kept (empty
        when there is nothing to tell): shown in the notification bar until the
        player dismisses it with the bar's button. */
    Value settingsNotice;

    /** The position written as "windowX" and "windowY": the top-left corner of the
        window on screen, its frame included where the window manager draws one.
        While the window manager holds the window (maximised), the corner it had
        before, where it goes back to when it is let go. */
    Point<int> getSavedPosition() const;

    /** The corner to store for a window whose client area is at clientPosition inside a
        frame of the given size, when it was restored at restored (if it was). */
    static Point<int> savedPositionFor (Point<int> clientPosition, BorderSize<int> frame,
                                        std::optional<Point<int>> restored);

    /** True while the window manager holds the window at a size of its own: the
        window is full screen or maximised (in either direction). The editor then
        keeps its shape inside the window instead of asking for another window
        size, which the window manager would refuse. */
    bool isSizeHeldByWindowManager() const override;

    /** True while the window manager shows the window maximised (in both directions). */
    bool isMaximised() const;

    /** True while the player resizes the window through the window manager: a
        mouse button is held that no component of this program received (a drag
        of the frame), or another program holds the pointer (the window manager
        does so while the player resizes the window with the keyboard). The
        editor then keeps its shape inside each size of the resize, and the
        window takes the editor's shape once the resize ends. Asked only of sizes
        the editor did not ask for; tests replace it. */
    std::function<bool()> isFrameBeingResized;

    /** The work area of the display the window is on (empty when unknown): the
        window, its frame included, is never larger. */
    Rectangle<int> getDisplayArea() const;

    void moved() override;

    /** Shown for the first time: the window's placement is looked after (see
        keepPlaced) once the window manager has framed it. */
    void visibilityChanged() override;

    /** Once a window manager has framed the shown window: while `holding`, puts
        the frame back at the stored corner whenever it is elsewhere (unless the
        player holds a mouse button, dragging it); then maximises the window
        when it was closed maximised. Returns false while the window is not yet
        framed. */
    bool keepPlaced (bool holding);

    class MainContentComponent : public Component,
                                 public Value::Listener,
                                 public Button::Listener,
                                 public ComponentListener,
                                 private Timer
    {
    public:
        /** The notification bar above the editor: the input muted against
            feedback, an audio device that stopped or cannot be opened, or
            settings that cannot be kept. */
        class NotificationArea : public Component
        {
        public:
            explicit NotificationArea (Button::Listener* settingsButtonListener);

            void paint (Graphics& g) override;
            void resized() override;

            bool isMuted = true;
            Label notification;
            TextButton settingsButton;

            static constexpr uint8 red = 250, green = 250, blue = 210;
        };

        explicit MainContentComponent (KastolStandaloneFilterWindow& filterWindow);
        ~MainContentComponent() override;

        void paint (Graphics&) override;
        void resized() override;
        void valueChanged (Value& value) override;
        void buttonClicked (Button*) override;
        void componentMovedOrResized (Component& component, bool wasMoved, bool wasResized) override;

        void inputMutedChanged (bool muted);

        /** Height of the notification bar for the current editor: 4 % of its height while muted. */
        int getBarHeight (bool muted) const;

        AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
        NotificationArea& getNotificationArea() noexcept { return notification; }

        void updateResizeLimits();

        /** How long after a size request seemingly refused it is made once more. */
        static constexpr int askAgainMs = 250;

        /** Whether the end of a resize through the window manager is being waited
            for, and the wait's tick (the test calls it). */
        bool isWaitingForFrameResizeToEnd() const { return isTimerRunning(); }
        void timerCallback() override;

    private:
        /** The window's limits: the editor's with the bar (while shown) that an
            editor of that size has over it, and the window manager's frame. */
        void updateResizeLimits (bool barShown);

        /** How the editor takes the room below the bar. */
        enum class Fit
        {
            width,  ///< the room's width, the height its own rules give; the window then takes the editor's size
            height, ///< the width of its shape at the room's height; the window then takes the editor's size
            inside  ///< as large as it fits with its own shape, centred; the window keeps its size
        };
        /** Places the bar and the editor below it. The bar's height follows the
            editor's, and the editor's the room the bar leaves: both are placed
            again until they agree. */
        void layOut (Fit fit);
        /** The editor's bounds from `area`: its width, the height its own rules give. */
        void placeEditor (Rectangle<int> area);
        /** The editor as large as it fits inside `area` with its own shape, centred. */
        void fitEditorInside (Rectangle<int> area);
        /** Whether the window's height changed more than its width since it last had
            the editor's shape: a top or bottom edge was moved. */
        bool heightChangedMore() const;
        /** Asks for the window size that fits the editor (and the bar), unless the
            window has it. */
        void requestEditorSize();
        void askAgainLater();
        void askAgain();

        KastolStandaloneFilterWindow& owner;
        /** Set while this component places the bar and the editor: the editor's
            new size asks for no window size of its own meanwhile. */
        bool layingOut = false;
        /** The content's size before its last request for a new size, and that request:
            a window manager that answers with the old size holds the window. */
        std::optional<Point<int>> sizeBeforeRequest, requestedSize;
        /** The content's size when it last had the editor's shape. */
        std::optional<Point<int>> editorShapeSize;
        /** Set by a size of a resize through the window manager, until the window
            takes the editor's shape after it. */
        bool frameResized = false;
        /** Set once a seemingly refused request has been made again, until the editor asks for another size. */
        bool askedAgain = false;
        NotificationArea notification;
        std::unique_ptr<AudioProcessorEditor> editor;
        Value inputMutedValue;
        Value deviceProblemValue;
        Value settingsNoticeValue;
        /** The bar shows the settings notice: its button dismisses it. */
        bool showsSettingsNotice = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
    };

    MainContentComponent* getMainContent() const;

private:
    void updateContent();
    static void menuCallback (int result, KastolStandaloneFilterWindow* window);

    /** The corner of the window's frame as it stands, found as getSavedPosition
        describes. */
    Point<int> getCurrentPosition() const;

    struct ServerConnection;
    struct PlacementWait;
    std::unique_ptr<ServerConnection> server;
    std::unique_ptr<KastolStandalonePluginHolder> pluginHolder;
    TextButton optionsButton { "Options" };
    std::optional<Point<int>> restoredPosition; // the stored corner the window was placed at
    KastolPaintBufferKeeper paintBufferKeeper { *this };
    std::optional<Point<int>> normalPosition;   // the corner it last had at a size of its own
    bool maximiseWhenPlaced = false;             // closed maximised: maximised again once placed
    std::unique_ptr<PlacementWait> placementWait;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KastolStandaloneFilterWindow)
};

} // namespace juce
