/*
 * Lays out the top strip in two coordinate systems: the logos follow the strip's own bounds, while
 * the menu button follows the editor's reference grid and is converted back into the strip. The
 * background comes from a picture task, and its scaled copy is sized from referenceSize. A click
 * on the menu button is passed on to openMenu, which the owner supplies.
 */
#include "editor/TopBarSection.h"

#include "modules/KX_core/gui/ImageResampler.h"

#include <cmath>

MorvaneTopBarSection::MorvaneTopBarSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, true)
{
    referenceSize = { 2560, 104 };
    runConstructionProtocol();

    menuButton.tooltipBar = tooltipBar;
    menuButton.tooltipId = TooltipId::mainMenu;
}

MorvaneTopBarSection::~MorvaneTopBarSection()
{
    abandonImageTasks();
}

void MorvaneTopBarSection::addComponents()
{
    productLogo.setInterceptsMouseClicks (false, false);
    makerLogo.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (productLogo);
    addAndMakeVisible (makerLogo);
    addAndMakeVisible (menuButton);
    // Added after the button so that it lies on top, and left hidden until something shows it.
    addChildComponent (notificationDot);
    notificationDot.dotColour = (*colors)[80];
}

void MorvaneTopBarSection::setLambdas()
{
    // The menu button only opens and closes the menu; it keeps no state of its own.
    menuButton.setClickingTogglesState (false);
    menuButton.onClick = [this] {
        // Calling an empty std::function throws, so a cleared callback is skipped.
        if (openMenu != nullptr)
            openMenu();
    };
}

void MorvaneTopBarSection::loadImages (bool wait)
{
    startBackgroundImageTask ("top_bar_bg", wait);
    if (wait)
        waitForImageTasks();
}

std::function<juce::Image (const juce::Image&)> MorvaneTopBarSection::backgroundCopyRenderer (double s) const
{
    // The size is computed now and captured by value, so the returned function does not depend on
    // the section. A scale of 0.5 gives 1280 x 52.
    return [w = (int) (referenceSize.x * s), h = (int) (referenceSize.y * s)] (const juce::Image& full) {
        return resampleImage (full, w, h, "lanczos3", 1.0f);
    };
}

void MorvaneTopBarSection::layoutComponents()
{
    const auto r = localFloatBounds;
    const float ox = r.getX(), oy = r.getY(), w = r.getWidth(), h = r.getHeight();

    productLogo.setFloatBounds (ox + 0.3f * h, oy + 0.29f * h, 12.744186f * 0.4f * h, 0.4f * h);
    makerLogo.setFloatBounds (ox + 0.827f * w, oy + 0.25f * h, 4.5254235f * 0.55f * h, 0.55f * h);

    // The menu button sits on the editor's reference grid.
    const float s = (float) placementInEditor.getWidth() / (float) juce::jmax (1, editorReference.x);
    // In a 1280-pixel editor with a reference width of 2560, s is 0.5 and x is 1241 before the
    // strip's own offset is removed.
    const float x = 2482.0f * s - (float) placementInEditor.getX();
    const float y = (99.0f - (float) editorReference.y) * s - (float) placementInEditor.getY();
    const float bw = 49.0f * s, bh = 40.0f * s;
    const auto left = std::floor (x), top = std::floor (y);
    // Component bounds are whole pixels, so they are rounded outwards and the lost fraction moves
    // into imageBounds. A top of 16.5 with height 20 becomes a component from 16 to 37 with the
    // drawing 0.5 down.
    menuButton.imageBounds = { x - left, y - top, bw, bh };
    menuButton.setBounds ((int) left, (int) top, (int) (std::ceil (x + bw) - left), (int) (std::ceil (y + bh) - top));
    menuButton.resized(); // fits the drawing to imageBounds also when only the sub-pixel offset moved

    notificationDot.setBounds (menuButton.getBounds());
}
