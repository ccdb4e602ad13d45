#pragma once

// What the five screens share: the hooks the editor calls on every screen and the
// pictures a screen places on the editor's reference grid.
//
// A screen is a MorvaneSection: its constructor builds its members and ends with
// runConstructionProtocol(). Its children are placed on the editor's 2560-wide
// reference grid with placeInEditorDesign (child, x, y, w, h), y including the grid's
// vertical offset 66. A screen that overrides loadImages or layoutComponents calls
// this class's version too.
//
// Panels embedded in a screen (the amp head, pedals) are registered with
// addEmbeddedPanel: the screen loads their pictures, places them on the grid and
// hands them the display mode and its scale (times a factor of their own: the amp
// head is shown at 0.571 of the screen on the stomp, cabinet and effects screens).

#include "editor/MorvaneAmpSubSection.h"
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
        small: enabled flag and dark overlay. The pre-amp screen's head is not touched
        (its whole screen dims). */
    virtual void setAmpSectionEnabled (bool enabled);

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
    /** Lays the screen out; its "section off" veil leaves out the amp head shown
        small, which follows the amp switch alone. */
    void resized() override;

    /** Draw mode and scale go to every reference picture that follows the scale and
        to every embedded panel (each at its own factor of the scale). The caller
        stores the section's scale first: the copies are rendered at it. */
    void setHiDpi (bool flag) override;
    void setScale (bool force, double newScale) override;
    void rescaleBackgroundImage() override {}
    /** The editor's scale when the screen is shown: to the amp head of a screen that
        shows it small (it re-renders its face when the value changed). */
    void setDisplayScale (double scale, double referenceWidth) override;
    /** The screen hands mode and scale on to what it holds, each at its own factor. */
    bool handlesChildScale() const override { return true; }

    /** The amp head the screen shows, or null. */
    MorvaneAmpSubSection* getAmpHead() const { return ampHead; }

    /** The pictures of the cabinet's top (the strips under the head) begin with the
        cabinet's left rail, this many pixels of the picture wide. */
    static constexpr float cabinetRailWidth = 55.0f;

    /** Where the cabinet's left rail ends on the editor's reference grid on a screen
        whose cabinet reaches the editor's left edge under the bottom row's tools; 0
        where the tools stand beside the cabinet. */
    float cabinetRailEnd = 0.0f;

protected:
    /** A panel at a rectangle of the editor's reference grid (an empty rectangle: the
        screen places it itself), added as a visible child. Its scale is the screen's
        times `relativeScale`; `alwaysRescale` re-renders it at every scale
        notification, even an unchanged one. */
    void addEmbeddedPanel (MorvaneSection& panel, juce::Rectangle<float> referenceRect, double relativeScale = 1.0,
                           bool alwaysRescale = false);

    /** The amp head as an embedded panel. `small`: a head shown at a reduced
        `relativeScale` that also follows the amp switch (dark overlay) and the editor's
        display scale; the pre-amp screen's full-size head does neither.
        `alwaysRescale` as for addEmbeddedPanel. */
    void addAmpHead (MorvaneAmpSubSection& head, juce::Rectangle<float> referenceRect, double relativeScale, bool small,
                     bool alwaysRescale);

    /** A picture at a rectangle of the editor's reference grid (y with the offset
        66), added as a visible child. `followsScale`: drawn at the screen's scale
        (resampled once on a normal-density display); otherwise always drawn from its
        full-size picture into its rectangle. */
    void addReferencePicture (PngImageComponent& picture, juce::Rectangle<float> referenceRect, bool followsScale);


private:
    struct ReferencePicture
    {
        PngImageComponent* picture;
        juce::Rectangle<float> rect;
        bool followsScale;
    };
    std::vector<ReferencePicture> referencePictures;

    struct EmbeddedPanel
    {
        MorvaneSection* panel;
        juce::Rectangle<float> rect;
        double relativeScale;
        bool alwaysRescale;
    };
    std::vector<EmbeddedPanel> embeddedPanels;
    MorvaneAmpSubSection* ampHead = nullptr;
    bool ampHeadIsSmall = false;
};
