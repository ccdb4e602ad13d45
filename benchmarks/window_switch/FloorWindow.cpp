// The floor of a screen switch on this machine: an empty window of the program's
// kind (a document window with the native title bar, an opaque content of the
// editor's size) that fills itself whole with another colour at every click. What
// a click costs here, from the X server's event to the new colour on the screen,
// no program can go below with this framework's window. It keeps its paint buffer
// while idle, as the program's window does.
//
//     window_switch_floor WIDTH HEIGHT

#include "app/KastolPaintBufferKeeper.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Canvas final : juce::Component
{
    Canvas()
    {
        setOpaque (true);
    }

    void paint (juce::Graphics& g) override
    {
        static const juce::Colour colours[] { juce::Colour (20, 20, 20), juce::Colour (200, 60, 40),
                                              juce::Colour (40, 160, 90), juce::Colour (230, 230, 230) };
        g.fillAll (colours[clicks % std::size (colours)]);
    }

    void mouseUp (const juce::MouseEvent&) override
    {
        ++clicks;
        repaint();
    }

    size_t clicks = 0;
};

struct FloorWindow final : juce::DocumentWindow
{
    FloorWindow (int width, int height)
        : DocumentWindow ("Window switch floor", juce::Colours::black, DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        auto* canvas = new Canvas();
        canvas->setSize (width, height);
        setContentOwned (canvas, true);
        setResizable (true, false);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::quit();
    }

    juce::KastolPaintBufferKeeper paintBufferKeeper { *this };
};

struct FloorApp final : juce::JUCEApplication
{
    const juce::String getApplicationName() override { return "window_switch_floor"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        const auto sizes = juce::StringArray::fromTokens (commandLine, false);
        const int width = sizes.size() > 0 ? sizes[0].getIntValue() : 1350;
        const int height = sizes.size() > 1 ? sizes[1].getIntValue() : (int) (width * 0.7125f);
        window = std::make_unique<FloorWindow> (juce::jmax (100, width), juce::jmax (100, height));
    }

    void shutdown() override
    {
        window = nullptr;
    }

    std::unique_ptr<FloorWindow> window;
};
} // namespace

START_JUCE_APPLICATION (FloorApp)
