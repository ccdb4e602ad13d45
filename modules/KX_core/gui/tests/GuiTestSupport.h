/*
 * Gives the GUI tests their inputs and a way to observe output. Pictures are drawn in memory,
 * encoded to file bytes and registered under resource names, so that code under test can load them
 * like embedded resources. Console text is captured for a scope, and mouse events are built by
 * hand for passing to a component's handlers.
 */
#pragma once

// Shared helpers of the widget-kit tests.

#include <modules/KX_core/resources/KXResources.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace kxtest
{
/** PNG bytes of a picture. */
inline std::vector<unsigned char> pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    const auto* data = static_cast<const unsigned char*> (out.getData());
    // Copies the bytes, because the stream's buffer is gone once the function returns.
    return { data, data + out.getDataSize() };
}

// JPEG is lossy and has no alpha channel, so checks on pixels decoded from these bytes need a
// tolerance.
inline std::vector<unsigned char> jpegBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (image, out);
    const auto* data = static_cast<const unsigned char*> (out.getData());
    return { data, data + out.getDataSize() };
}

inline juce::Image filled (juce::Colour colour, int w, int h, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    // The last argument clears the picture, so a translucent colour blends onto empty pixels.
    juce::Image image (format, w, h, true);
    juce::Graphics (image).fillAll (colour);
    return image;
}

/** Pictures of the test's own, found before anything else that is linked. */
class TestPictures
{
public:
    TestPictures() : provider (std::make_shared<kx::MemoryResourceProvider>()) {}

    TestPictures& add (const std::string& name, std::vector<unsigned char> bytes)
    {
        provider->add (name, std::move (bytes));
        return *this;
    }
    TestPictures& addPng (const std::string& assetName, const juce::Image& image) { return add (assetName + "_png", pngBytes (image)); }

    void install() { scope = std::make_unique<kx::ScopedResourceProvider> (provider); }

private:
    std::shared_ptr<kx::MemoryResourceProvider> provider;
    // Declared after provider and so destroyed before it.
    std::unique_ptr<kx::ScopedResourceProvider> scope;
};

/** Captures std::cout for one scope. */
class CapturedConsole
{
public:
    CapturedConsole() : previous (std::cout.rdbuf (buffer.rdbuf())) {}
    ~CapturedConsole() { std::cout.rdbuf (previous); }
    std::string text() const { return buffer.str(); }

private:
    // Must stay declared before previous, whose initialiser already uses this buffer.
    std::ostringstream buffer;
    std::streambuf* previous;
};

// Counts without overlap: "aa" in "aaaa" gives 2. The searched text needs at least one character,
// as the search advances by its length.
inline int occurrences (const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto i = text.find (what); i != std::string::npos; i = text.find (what, i + what.size()))
        ++n;
    return n;
}

/** A mouse event on a component at a local position. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                    juce::Point<float> downPosition, int clicks = 1, bool dragged = false)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Press and event share one time, so the press has zero length.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             now, downPosition, now, clicks, dragged);
}
} // namespace kxtest
