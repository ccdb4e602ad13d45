#pragma once

// The two developer panels that the pre-amp and cabinet screens each hold hidden:
// the filter panel ("FLT DEV") and the amp panel ("AMP DEV"). The editor's developer
// toggles show and hide them.

#include "editor/screens/MorvaneAmpTestSubSection.h"
#include "editor/screens/MorvaneTestFiltersSubsection.h"

struct DeveloperPanels
{
    DeveloperPanels (juce::AudioProcessorValueTreeState& state, juce::Label* tooltipBar)
        : testFilters (state, tooltipBar), ampTest (state, tooltipBar)
    {
    }

    /** Both hidden, above the screen's other children so far. */
    void addTo (juce::Component& screen)
    {
        screen.addChildComponent (testFilters);
        screen.addChildComponent (ampTest);
    }

    /** Places the visible ones in the screen's float rectangle: the filter panel 0.29 of
        the screen high and 3.1 times as wide, centred horizontally with its centre at
        `filtersCentreY` of the height; the amp panel 0.98 x 0.25 of the screen from 0.7
        of its height down. A hidden panel keeps its bounds. */
    void layout (juce::Rectangle<float> screen, float filtersCentreY)
    {
        const float k = 0.29f * screen.getHeight();
        if (testFilters.isVisible())
            testFilters.setCentredFloatBounds (screen.getCentreX(), screen.getY() + filtersCentreY * screen.getHeight(), 3.1f * k, k);
        if (ampTest.isVisible())
            ampTest.setFloatBounds (screen.getCentreX() - 0.49f * screen.getWidth(), screen.getY() + 0.7f * screen.getHeight(),
                                    0.98f * screen.getWidth(), 0.25f * screen.getHeight());
    }

    MorvaneTestFiltersSubsection testFilters;
    MorvaneAmpTestSubSection ampTest;
};
