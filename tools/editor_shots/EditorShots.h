#pragma once

// tools/editor_shots: renders the editor's views to PNG files without a screen.
//
// Adding a view is one registration in a source file under views/ (every .cpp
// there is compiled into the program):
//
//     #include "../EditorShots.h"
//
//     EDITOR_SHOT (my_panel, 590, 1248)   // name, design width and height at the 2560 reference
//     {
//         auto panel = std::make_unique<MyPanel> (shot.parameters(), nullptr);
//         return panel;                    // sized, scaled and pictured by the tool
//     }
//
// The body receives `shot` (an editorshots::Shot) and returns the component. For
// every reference width (2560 and 1280 unless --width is given) the tool builds the
// view, applies the scale protocol (scale = width / 2560; hi-DPI at 2560, resampled
// pictures below), loads every picture widget's pictures, sizes the view to its
// design size times the scale, runs shot.afterLayout (open a popup, hover a button),
// lets the message loop settle, and writes <out>/<name>_<width>.png.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>

namespace editorshots
{
constexpr int referenceWidth = 2560;

class Shot
{
public:
    explicit Shot (int widthIn) : width (widthIn) {}

    /** The product's processor (built on first use) and its parameter tree. */
    juce::AudioProcessor& processor();
    juce::AudioProcessorValueTreeState& parameters();

    /** width / 2560. */
    double scale() const { return (double) width / referenceWidth; }

    /** Runs after the view has its size and pictures: open popups, set hover states. */
    std::function<void (juce::Component& view)> afterLayout;

    /** Extra area around the view's own size, for popups that reach past it. */
    int marginBelow = 0;

    const int width;

private:
    std::unique_ptr<juce::AudioProcessor> ownProcessor;
};

using ViewFactory = std::function<std::unique_ptr<juce::Component> (Shot&)>;

/** Registers a view; returns true so it can initialise a static. */
bool addView (const std::string& name, int designWidth, int designHeight, ViewFactory factory);

struct Registration
{
    Registration (const char* name, int w, int h, ViewFactory factory) { addView (name, w, h, std::move (factory)); }
};
} // namespace editorshots

#define EDITOR_SHOT(name, designWidth, designHeight)                                                                 \
    static std::unique_ptr<juce::Component> editorShot_##name (editorshots::Shot& shot);                             \
    static const editorshots::Registration editorShotRegistration_##name { #name, designWidth, designHeight,           \
                                                                           &editorShot_##name };                       \
    static std::unique_ptr<juce::Component> editorShot_##name ([[maybe_unused]] editorshots::Shot& shot)
