#include "MorvaneSection.h"

#include "ImageAssets.h"
#include "ImageResampler.h"

#include <utility>

void DarkOverlay::paint (juce::Graphics& g)
{
    for (const auto& r : uncovered)
        g.excludeClipRegion (r);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRect (localFloatBounds);
}

bool DarkOverlay::hitTest (int x, int y)
{
    return ! uncovered.containsPoint (juce::Point<int> (x, y));
}

void NotificationOverlay::paint (juce::Graphics& g)
{
    const float d = 0.34f * (float) getHeight();
    g.setColour (dotColour);
    g.fillEllipse (0.3f * d, 0.3f * d, d, d);
}

//==============================================================================
MorvaneSection::MorvaneSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar, bool hasBackground)
    : valueTreeState (state),
      colors (Colors::getInstance()),
      fonts (Fonts::getInstance()),
      tooltipBar (bar),
      hasBackgroundImage (hasBackground),
      undoStarter (*this)
{
    // Every press inside the section begins an undo step, also one that a
    // child passes on to another (an enlarged area in front of a switch calls
    // the switch's mouseDown itself, which its own listeners never hear).
    addMouseListener (&undoStarter, true);
}

MorvaneSection::~MorvaneSection()
{
    removeMouseListener (&undoStarter);
    abandonImageTasks();
}

void MorvaneSection::runConstructionProtocol()
{
    addComponents();
    attachLabels();
    attachParameters();
    setLambdas();
    initialiseTooltips();
    addChildComponent (overlay);
}

void MorvaneSection::beginUndoTransaction (juce::AudioProcessorValueTreeState& state)
{
    if (state.undoManager == nullptr)
        return;
    // Parameter changes reach the tree, and so the undo history, on the tree's
    // own timer, up to half a second after they are made. Hand over what is
    // still pending first (copyState flushes it), so that it stays with the
    // step before and the new step holds this gesture's changes only.
    juce::ignoreUnused (state.copyState());
    state.undoManager->beginNewTransaction();
}

void MorvaneSection::UndoTransactionStarter::mouseDown (const juce::MouseEvent& e)
{
    // Sections inside a section all hear the press: the innermost one begins the step.
    auto* innermost = dynamic_cast<MorvaneSection*> (e.eventComponent);
    if (innermost == nullptr)
        innermost = e.eventComponent->findParentComponentOfClass<MorvaneSection>();
    if (innermost == &section)
        beginUndoTransaction (section.valueTreeState);
}

void MorvaneSection::attachSlider (std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& slot,
                                   juce::Slider& slider, const juce::String& parameterID)
{
    slot = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (valueTreeState, parameterID, slider);

    // A drag, a wheel step and a double-click each run between one drag start and
    // end: starting a transaction there groups each gesture's changes for undo.
    slider.onDragStart = [&state = valueTreeState, previous = std::move (slider.onDragStart)] {
        beginUndoTransaction (state);
        if (previous != nullptr)
            previous();
    };
}

void MorvaneSection::attachButton (std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& slot,
                                   juce::Button& button, const juce::String& parameterID)
{
    // A press on the button begins its undo step through the section's own listener.
    slot = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (valueTreeState, parameterID, button);
}

void MorvaneSection::setBackgroundImage (juce::Image picture)
{
    const juce::SpinLock::ScopedLockType lock (backgroundLock);
    backgroundImage = std::move (picture);
}

juce::Image MorvaneSection::getBackgroundImage() const
{
    const juce::SpinLock::ScopedLockType lock (backgroundLock);
    return backgroundImage;
}

juce::Image MorvaneSection::getResampledBackgroundImage() const
{
    const juce::SpinLock::ScopedLockType lock (backgroundLock);
    return resampledBackgroundImage;
}

void MorvaneSection::setResampledBackgroundImage (juce::Image picture)
{
    const juce::SpinLock::ScopedLockType lock (backgroundLock);
    resampledBackgroundImage = std::move (picture);
}

std::function<juce::Image (const juce::Image&)> MorvaneSection::backgroundCopyRenderer (double s) const
{
    return [s] (const juce::Image& full) {
        return resampleImage (full, (int) (full.getWidth() * s), (int) (full.getHeight() * s), "lanczos3", 1.0f);
    };
}

void MorvaneSection::rescaleBackgroundImage()
{
    const auto full = getBackgroundImage();
    if (hiDpi || ! full.isValid())
        return;
    backgroundCopies.order<juce::Image> ([full, render = backgroundCopyRenderer (scale)] { return render (full); },
                                         [this] (juce::Image copy) {
                                             setResampledBackgroundImage (std::move (copy));
                                             repaint();
                                         });
}

void MorvaneSection::mouseUp (const juce::MouseEvent& e)
{
    if (closePopups != nullptr)
        closePopups();
    FloatPrecisionComponent::mouseUp (e);
}

void MorvaneSection::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (! hasBackgroundImage)
    {
        paintWithoutBackground (g);
        return;
    }
    // Off hi-DPI the copy 1:1; while the copy for the scale of now is on its way,
    // the full-size picture scaled, as on hi-DPI.
    if (const auto resampled = getResampledBackgroundImage(); ! hiDpi && resampled.isValid() && ! backgroundCopies.isPending())
        g.drawImageAt (resampled, 0, 0);
    else if (const auto full = getBackgroundImage(); full.isValid())
        g.drawImage (full, localFloatBounds, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
}

void MorvaneSection::updatePlacementInEditor()
{
    auto position = getPosition();
    juce::Rectangle<int> editorSize;
    auto* ancestor = getParentComponent();
    for (int level = 0; level < 4 && ancestor != nullptr; ++level, ancestor = ancestor->getParentComponent())
    {
        if (dynamic_cast<juce::AudioProcessorEditor*> (ancestor) != nullptr)
        {
            editorSize = ancestor->getLocalBounds();
            break;
        }
        position += ancestor->getPosition();
    }
    placementInEditor = { position.x, position.y, editorSize.getWidth(), editorSize.getHeight() };
}

void MorvaneSection::resized()
{
    updatePlacementInEditor();
    layoutComponents();
    const auto r = localFloatBounds;
    overlay.setFloatBounds (r.getX(), r.getY() + 0.03f * r.getHeight(), r.getWidth(), r.getHeight() - 0.03f * r.getHeight());
}

float MorvaneSection::getDesignScale() const
{
    if (hiDpi)
        return localFloatBounds.getWidth() / (float) juce::jmax (1, referenceSize.x);
    return (float) scale;
}

void MorvaneSection::placeInDesign (FloatPrecisionPositioner& child, float x, float y, float width, float height) const
{
    const float s = getDesignScale();
    child.setFloatBounds (localFloatBounds.getX() + s * x, localFloatBounds.getY() + s * y, s * width, s * height);
}

juce::Rectangle<float> MorvaneSection::editorDesignRect (float x, float y, float width, float height) const
{
    const float e = (float) placementInEditor.getWidth() / (float) juce::jmax (1, editorReference.x);
    return { e * x - (float) placementInEditor.getX(), e * (y - (float) editorReference.y) - (float) placementInEditor.getY(),
             e * width, e * height };
}

void MorvaneSection::placeInEditorDesign (FloatPrecisionPositioner& child, float x, float y, float width, float height) const
{
    child.setFloatBounds (editorDesignRect (x, y, width, height));
}

void MorvaneSection::startImageTask (std::function<void()> task)
{
    imageTasks.start (std::move (task));
}

void MorvaneSection::waitForImageTasks()
{
    imageTasks.finishAll();
    if (juce::MessageManager::existsAndIsCurrentThread())
        deliverHandOvers();
}

void MorvaneSection::abandonImageTasks()
{
    // The widgets of a derived panel go: nothing is handed over any more.
    pendingHandOvers.clear();
    imageTasks.abandon();
}

void MorvaneSection::deliverHandOvers()
{
    std::vector<std::shared_ptr<HandOver>> ready;
    for (auto it = pendingHandOvers.begin(); it != pendingHandOvers.end();)
    {
        if ((*it)->workDone)
        {
            ready.push_back (std::move (*it));
            it = pendingHandOvers.erase (it);
        }
        else
        {
            ++it;
        }
    }
    // A hand-over may start further ones.
    for (const auto& handOver : ready)
        handOver->finish();
}

void MorvaneSection::startHandOver (std::function<void()> work, std::function<void()> finish, bool wait)
{
    auto handOver = std::make_shared<HandOver>();
    handOver->finish = std::move (finish);
    pendingHandOvers.push_back (handOver);

    // The task holds its work and the hand-over, never the panel: a panel that has
    // gone by the time the work is done finds nothing to hand over.
    startImageTask ([work = std::move (work), handOver, post = ! wait, safe = juce::Component::SafePointer<MorvaneSection> (this)] {
        const auto done = [&] {
            handOver->workDone = true;
            if (post)
                juce::MessageManager::callAsync ([safe] {
                    if (safe == nullptr)
                        return;
                    // Copies the delivered pictures want are rendered on picture tasks:
                    // the message thread never resamples for a picture that arrives.
                    const kx::ScopedBackgroundCopies background (kx::ScopedBackgroundCopies::priorityFor (*safe));
                    safe->deliverHandOvers();
                });
        };
        try
        {
            work();
        }
        catch (...)
        {
            done();
            throw;
        }
        done();
    });
}

void MorvaneSection::startPictureHandOver (std::function<juce::Image()> load, std::function<void (juce::Image)> deliver, bool wait)
{
    auto picture = std::make_shared<juce::Image>();
    startHandOver ([picture, load = std::move (load)] { *picture = load(); },
                   [picture, deliver = std::move (deliver)] { deliver (*picture); }, wait);
}

void MorvaneSection::startBackgroundImageTask (std::string assetName, bool wait)
{
    struct Result
    {
        juce::Image full, copy;
    };
    auto result = std::make_shared<Result>();
    // The copy is rendered for the scale of this moment, on the task.
    const bool copyWanted = ! hiDpi;
    const double copyScale = scale;
    startHandOver (
        [result, assetName = std::move (assetName), render = copyWanted ? backgroundCopyRenderer (copyScale) : nullptr] {
            result->full = loadImageAsset (assetName);
            if (render != nullptr && result->full.isValid())
                result->copy = render (result->full);
        },
        [this, result, copyWanted, copyScale] {
            setBackgroundImage (result->full);
            if (copyWanted && ! hiDpi && scale == copyScale)
            {
                backgroundCopies.cancel(); // this one is for the scale of now
                setResampledBackgroundImage (result->copy);
            }
            else
                rescaleBackgroundImage();
            repaint();
        },
        wait);
}

void MorvaneSection::loadPictures (const std::vector<std::pair<KXImageAssetComponent*, juce::Component*>>& pictures, bool wait)
{
    for (auto [picture, component] : pictures)
    {
        // The task only fills the image cache; the decoded pictures are held until
        // the widget has taken them from it.
        auto decoded = std::make_shared<std::vector<juce::Image>>();
        startHandOver (
            [decoded, names = picture->getPictureNames()] {
                for (const auto& name : names)
                    decoded->push_back (loadImageAsset (name));
            },
            [decoded, picture = picture, safe = juce::Component::SafePointer<juce::Component> (component)] {
                if (safe == nullptr)
                    return;
                picture->loadImages();
                if (! picture->hiDpi)
                    picture->rescaleImages();
                safe->repaint();
            },
            wait);
    }

    if (wait)
        waitForImageTasks();
}

namespace kx
{
namespace
{
template <typename Action>
void forEachSection (juce::Component& component, Action action)
{
    if (auto* section = dynamic_cast<MorvaneSection*> (&component))
        action (*section);
    for (auto* child : component.getChildren())
        forEachSection (*child, action);
}
} // namespace

void finishPictureLoadsWithin (juce::Component& root)
{
    forEachSection (root, [] (MorvaneSection& section) { section.finishPictureLoads(); });
}

void abandonPictureTasksWithin (juce::Component& root)
{
    forEachSection (root, [] (MorvaneSection& section) { section.abandonImageTasks(); });
}

namespace
{
/** `action` on the copies of every widget in `root`'s tree, and `sectionAction` on
    every panel. */
template <typename Action, typename SectionAction>
void forEachPictureCopies (juce::Component& component, Action action, SectionAction sectionAction)
{
    if (auto* widget = dynamic_cast<KXImageAssetComponent*> (&component))
        action (widget->copies);
    if (auto* knob = dynamic_cast<KXImageSharedAssetComponent*> (&component))
        action (knob->copies);
    if (auto* section = dynamic_cast<MorvaneSection*> (&component))
        sectionAction (*section);
    for (auto* child : component.getChildren())
        forEachPictureCopies (*child, action, sectionAction);
}
} // namespace

void promotePictureCopiesWithin (juce::Component& root)
{
    forEachPictureCopies (root, [] (PictureCopies& copies) { copies.promote(); },
                          [] (MorvaneSection& section) { section.promotePictureCopies(); });
}

void finishPictureCopiesWithin (juce::Component& root)
{
    forEachPictureCopies (root, [] (PictureCopies& copies) { copies.finish(); },
                          [] (MorvaneSection& section) { section.finishPictureCopies(); });
}
} // namespace kx
