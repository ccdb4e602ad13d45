#pragma once

// The base of every panel of the editor.
//
// Construction protocol: a panel constructor sets referenceSize (its art's design
// size), then calls, in this order,
//     addComponents(); attachLabels(); attachParameters(); setLambdas(); initialiseTooltips();
// and finally addChildComponent (overlay) so the dark overlay covers every other child
// (runConstructionProtocol() does all of it).
//
// Layout: layoutComponents() places children in design coordinates with
// placeInDesign (child, X, Y, W, H) (or placeInEditorDesign for editor-wide
// coordinates); the factor is the panel's float width / referenceSize.x while hiDpi,
// else the display scale.
//
// Scale protocol (driven by the editor): write hiDpi, call setHiDpi, hiDpiChanged,
// repaint; or write scale, call setScale (force, scale), scaleChanged, repaint.
//
// Pictures: loadImages (wait) decodes and renders pictures on picture tasks and
// waits for them when asked. Whatever paint reads (pictures, copies, display mode
// and scale of the panel and its widgets) is written on the message thread only:
// a task hands its result over (startHandOver) instead of storing it. A task holds
// what it uses by shared ownership, never the panel: a panel that goes away drops
// its tasks that have not begun (abandonImageTasks, first thing in a destructor)
// and never waits for those that run; their results are thrown away. Copies for a
// new scale or display mode are ordered through kx::PictureCopies: within a
// kx::ScopedBackgroundCopies (a screen being shown or prepared while hidden) they
// are rendered on picture tasks, and the full-size pictures are drawn scaled until
// they are in place.

#include "FloatPrecision.h"
#include "PictureCopies.h"
#include "PictureWidgets.h"
#include "Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** Darkens the panel while its section is switched off, all but the `uncovered`
    parts (its own coordinates), which it neither darkens nor takes clicks on. */
class DarkOverlay : public FloatPrecisionComponent
{
public:
    using FloatPrecisionComponent::FloatPrecisionComponent;
    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;

    juce::RectangleList<int> uncovered;
};

/** A coloured dot (the top bar's notice). */
class NotificationOverlay : public FloatPrecisionComponent
{
public:
    NotificationOverlay() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override;

    juce::Colour dotColour;
};

class KXSectionReferencePlacementManager
{
public:
    virtual ~KXSectionReferencePlacementManager() = default;

    /** x, y: the panel's position in the editor; width, height: the editor's size (0 x 0 when none was found). */
    juce::Rectangle<int> placementInEditor;
    /** Design width and height of the panel's art. */
    juce::Point<int> referenceSize { 1, 1 };
    /** The editor's design width and a design vertical offset (2560 and 66 in this product). */
    juce::Point<int> editorReference { 1, 0 };
};

class KXSectionScaleManager
{
public:
    virtual ~KXSectionScaleManager() = default;

    virtual void setDisplayScale (double scale, double referenceWidth) {}
    virtual void setScale (bool force, double scale) {}
    virtual void setHiDpi (bool hiDpi) {}
    virtual void hiDpiChanged() { rescaleBackgroundImage(); }
    virtual void scaleChanged() { rescaleBackgroundImage(); }
    virtual void rescaleBackgroundImage() = 0;

    /** Written on the message thread only; a picture task is given their values. */
    double scale = 1.0;
    bool hiDpi = true;
};

class MorvaneSection : public FloatPrecisionComponent,
                       public KXSectionReferencePlacementManager,
                       public KXSectionScaleManager
{
public:
    MorvaneSection (juce::AudioProcessorValueTreeState& valueTreeState, juce::Label* tooltipBar, bool hasBackgroundImage);
    ~MorvaneSection() override;

    virtual void setLambdas() {}
    virtual void loadImages (bool wait) {}
    void rescaleBackgroundImage() override;
    virtual void attachParameters() {}
    virtual void addComponents() {}
    virtual void layoutComponents() {}
    virtual void attachLabels() {}
    virtual void paintWithoutBackground (juce::Graphics&) {}
    virtual void initialiseTooltips() {}

    /** The construction protocol's steps in their order, then the hidden overlay on top;
        the last call of a panel's constructor. */
    void runConstructionProtocol();

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** A slider attachment in `slot` (the one held before is deleted). Each press,
        wheel step or double-click of the slider becomes one undo transaction. */
    void attachSlider (std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& slot,
                       juce::Slider& slider, const juce::String& parameterID);
    /** The same for a button; each press becomes one undo transaction. */
    void attachButton (std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& slot,
                       juce::Button& button, const juce::String& parameterID);

    /** True for a panel that hands the display mode and scale on to its children
        itself, each at its own scale (an amp head shown at 57 %, pedals that draw
        their widgets scaled at paint time): whoever walks the component tree to
        apply the display scale stops below such a panel. */
    virtual bool handlesChildScale() const { return false; }

    /** The design-to-pixel factor of layoutComponents. */
    float getDesignScale() const;
    /** Places a child at design coordinates of this panel's art. */
    void placeInDesign (FloatPrecisionPositioner& child, float x, float y, float width, float height) const;
    /** A rectangle of the editor's design canvas in this panel's coordinates. */
    juce::Rectangle<float> editorDesignRect (float x, float y, float width, float height) const;
    /** Places a child at coordinates of the editor's design canvas. */
    void placeInEditorDesign (FloatPrecisionPositioner& child, float x, float y, float width, float height) const;

    /** Starts a picture task (on the picture threads). It must not use the panel. */
    void startImageTask (std::function<void()> task);
    /** Runs `work` on a picture task and then `finish` on the message thread: in the
        next waitForImageTasks(), and without `wait` also through the message loop,
        whichever comes first (never once the panel is gone). Message thread. */
    void startHandOver (std::function<void()> work, std::function<void()> finish, bool wait);
    /** Blocks until every picture task started so far has run (those that no
        picture thread has begun run here); on the message thread it then hands
        their results over. */
    void waitForImageTasks();
    /** Drops the picture tasks not begun and every hand-over still to come; never
        waits. First thing in the destructor of a panel that starts tasks. */
    void abandonImageTasks();
    /** The copies the panel renders itself (its background's, and a panel's own
        renders) move up: the panel is about to be shown (PictureCopies::promote). */
    virtual void promotePictureCopies() { backgroundCopies.promote(); }
    /** Has those copies in place now (PictureCopies::finish); message thread. */
    virtual void finishPictureCopies() { backgroundCopies.finish(); }
    /** Has every picture load started so far reach its widgets now (a screen about
        to be shown): waitForImageTasks, and a panel that loads pictures some other
        way finishes those too. Message thread. */
    virtual void finishPictureLoads() { waitForImageTasks(); }
    /** Runs `load` on a picture task and gives its picture to `deliver` on the message
        thread: with `wait` in the next waitForImageTasks(), otherwise through the
        message loop (never once the panel is gone). For widgets whose state paint
        reads, such as knobs cutting frames from a filmstrip. */
    void startPictureHandOver (std::function<juce::Image()> load, std::function<void (juce::Image)> deliver, bool wait);
    /** Loads the background picture `assetName` on a picture task (and, off hi-DPI,
        renders its copy at the scale of the moment), then hands both over as
        startHandOver does; a scale that changed meanwhile renders the copy again. */
    void startBackgroundImageTask (std::string assetName, bool wait);
    /** Loads widgets' pictures, each pair being a widget's picture part and the
        widget: their pictures (getPictureNames) are decoded on picture tasks, then
        each widget's loadImages runs on the message thread and, off hi-DPI, renders
        its copies. With `wait` it returns once that is done; without, each widget is
        served through the message loop when its pictures are decoded. */
    void loadPictures (const std::vector<std::pair<KXImageAssetComponent*, juce::Component*>>& pictures, bool wait);

    /** Stores the background picture; message thread. */
    void setBackgroundImage (juce::Image picture);
    /** The background picture and its resampled copy, as paint sees them; any thread. */
    juce::Image getBackgroundImage() const;
    juce::Image getResampledBackgroundImage() const;
    /** Stores the resampled copy; any thread. */
    void setResampledBackgroundImage (juce::Image picture);
    /** How the copy of the background picture drawn 1:1 at `scale` is made, as a
        function a picture task can hold without the panel: by default the picture
        resampled to its own size times the scale. */
    virtual std::function<juce::Image (const juce::Image& full)> backgroundCopyRenderer (double scale) const;

    std::function<void()> closePopups = [] {};
    juce::AudioProcessorValueTreeState& valueTreeState;
    std::shared_ptr<Colors> colors;
    std::shared_ptr<Fonts> fonts;
    juce::Label* tooltipBar;
    /** The picture is set on the message thread, its copy may come from a picture
        task (the amp head renders it on one), and tasks read both: they go through
        backgroundLock (the accessors above), so no one sees half a picture. */
    juce::Image backgroundImage;
    DarkOverlay overlay { "overlay" };
    juce::Image resampledBackgroundImage;
    /** The render of resampledBackgroundImage for the mode and scale of now. */
    kx::PictureCopies backgroundCopies;
    mutable juce::SpinLock backgroundLock;
    bool hasBackgroundImage;
    bool sectionEnabled = true;
    bool imagesLoaded = false;

private:
    void updatePlacementInEditor();

    /** Starts the undo transaction of a gesture on `state`. */
    static void beginUndoTransaction (juce::AudioProcessorValueTreeState& state);

    struct UndoTransactionStarter : juce::MouseListener
    {
        explicit UndoTransactionStarter (MorvaneSection& s) : section (s) {}
        void mouseDown (const juce::MouseEvent&) override;
        MorvaneSection& section;
    };
    UndoTransactionStarter undoStarter;

    /** Runs the hand-overs whose work is done; message thread. */
    void deliverHandOvers();

    kx::PictureTaskGroup imageTasks;
    struct HandOver
    {
        std::function<void()> finish;
        std::atomic<bool> workDone { false };
    };
    /** Hand-overs still to come, in their order (message thread only). */
    std::vector<std::shared_ptr<HandOver>> pendingHandOvers;
};

namespace kx
{
/** finishPictureLoads of every panel in `root`'s tree (root included): what it
    shows has its pictures when this returns. Message thread. */
void finishPictureLoadsWithin (juce::Component& root);
/** abandonImageTasks of every panel in `root`'s tree: for a window that closes. */
void abandonPictureTasksWithin (juce::Component& root);
/** The copies ordered in `root`'s tree (its widgets' and panels') move up: it is
    about to be shown. Message thread. */
void promotePictureCopiesWithin (juce::Component& root);
/** The copies ordered in `root`'s tree are in place when this returns (rendered here
    when no picture thread has begun them): tests and tools. Message thread. */
void finishPictureCopiesWithin (juce::Component& root);
} // namespace kx
