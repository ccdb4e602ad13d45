#pragma once

// What the five screens share: the hooks the editor calls on every screen and the
// pictures a screen places on the editor's reference grid.
//
// A screen is a MorvaneSection: its constructor builds its members and ends with
// runConstructionProtocol(). Its children are placed on the editor's 2560-wide
// reference grid with placeInEditorDesign (child, x, y, w, h), y including the grid's
// vertical offset 66. A screen that overrides loadImages or layoutComponents calls
// this class's version too.

#include "modules/KX_core/gui/MorvaneSection.h"

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class MorvaneScreenSection : public MorvaneSection
{
public:
    MorvaneScreenSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
    ~MorvaneScreenSection() override;

    /** The amp switch ("section1"), mirrored onto the amp head that the screen shows
        small: enabled flag and dark overlay. The pre-amp screen has no such head (its
        whole screen dims). Nothing by default. */
    virtual void setAmpSectionEnabled (bool /*enabled*/) {}

    /** Closes the screen's open popup menus; the editor calls it when it has lost the
        keyboard focus while the mouse is outside it. Nothing by default. */
    virtual void closePopupMenus() {}

    /** Fired when a pedal or effect of the screen is switched on or off (any cause);
        the editor relights the screen buttons' dots. */
    std::function<void()> onPedalSwitched = [] {};

    /** Loads the reference pictures (see addReferencePicture). */
    void loadImages (bool wait) override;
    /** Places the reference pictures. */
    void layoutComponents() override;

    /** Draw mode and scale go to every reference picture that follows the scale. */
    void setHiDpi (bool flag) override;
    void setScale (bool force, double newScale) override;
    void rescaleBackgroundImage() override {}

protected:
    /** A picture at a rectangle of the editor's reference grid (y with the offset
        66), added as a visible child. `followsScale`: drawn at the screen's scale
        (resampled once on a normal-density display); otherwise always drawn from its
        full-size picture into its rectangle. */
    void addReferencePicture (PngImageComponent& picture, juce::Rectangle<float> referenceRect, bool followsScale);

    /** Loads widgets' pictures on picture tasks, each pair being a widget's picture
        part and the widget. With `wait` it returns once they are loaded and their
        copies rendered; without, each copy is rendered on the message thread when its
        picture has arrived. */
    void loadPictures (const std::vector<std::pair<KXImageAssetComponent*, juce::Component*>>& pictures, bool wait);

private:
    struct ReferencePicture
    {
        PngImageComponent* picture;
        juce::Rectangle<float> rect;
        bool followsScale;
    };
    std::vector<ReferencePicture> referencePictures;
};
