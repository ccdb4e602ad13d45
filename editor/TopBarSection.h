#pragma once

// The strip across the top of the editor: its background picture, the product logo
// at the left, the maker logo at the right and the menu button near the right edge,
// with a red dot over the button while a newer version is announced.

#include "modules/KX_core/gui/Buttons.h"
#include "modules/KX_core/gui/MorvaneSection.h"

#include <functional>

class MorvaneTopBarSection : public MorvaneSection
{
public:
    MorvaneTopBarSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
    ~MorvaneTopBarSection() override;

    void addComponents() override;
    void setLambdas() override;
    void loadImages (bool wait) override;
    void layoutComponents() override;
    /** The strip's copy is rendered at its design size, whatever the picture's own size. */
    std::function<juce::Image (const juce::Image& full)> backgroundCopyRenderer (double scale) const override;

    /** The menu button's click; the editor opens or closes its menu. */
    std::function<void()> openMenu = [] {};

    SVGImage productLogo { "product logo", "product_logo_svg" };
    SVGImage makerLogo { "maker logo", "maker_logo_svg" };
    SvgButton menuButton { "Menu", "burger_icon" };
    NotificationOverlay notificationDot;
};
