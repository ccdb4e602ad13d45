// editor_shots: writes PNG pictures of the editor's views (see EditorShots.h).
//
//   editor_shots [--out DIR] [--width N]... [--only TEXT] [--list]
//
// Needs an X display (run it under xvfb-run). Pictures that the art does not yet
// provide come from the placeholders of PlaceholderArt.cpp.

#include <algorithm>
#include "EditorShots.h"
#include "PlaceholderArt.h"

#include <modules/KX_core/gui/MorvaneSection.h>
#include <processor/MorvaneAudioProcessor.h>

#include <iostream>
#include <map>
#include <vector>


namespace editorshots
{
namespace
{
// One registered view. The sizes are in pixels at the 2560 reference, and writeShot scales them
// for each width.
struct View
{
    std::string name;
    int designWidth, designHeight;
    ViewFactory factory;
};

std::vector<View>& views()
{
    // Views register from static initialisers in other source files, whose order is not fixed. A
    // static inside the function is built on the first call, so the list exists whichever file
    // comes first.
    static std::vector<View> all;
    return all;
}

/** The scale protocol as the editor drives it, applied to a whole component tree. */
void applyDisplay (juce::Component& c, bool hiDpi, double scale)
{
    if (auto* section = dynamic_cast<MorvaneSection*> (&c))
    {
        section->editorReference = { referenceWidth, 66 };
        section->imagesLoaded = true;
        section->loadImages (true);
        section->hiDpi = hiDpi;
        section->setHiDpi (hiDpi);
        section->scale = scale;
        section->setScale (true, scale);
        section->hiDpiChanged();
        section->scaleChanged();
        // A section that scales its own children ends the walk here, so the loop below does not
        // apply the scale to them again.
        if (section->handlesChildScale())
            return;
    }
    if (auto* picture = dynamic_cast<KXImageAssetComponent*> (&c))
    {
        picture->loadImages();
        picture->setScale (scale);
        picture->setHiDpi (hiDpi);
    }
    if (auto* knob = dynamic_cast<KXImageSharedAssetComponent*> (&c))
    {
        knob->loadImages();
        knob->setScale (scale);
        knob->setHiDpi (hiDpi);
    }
    // Children come after their parent, so a section has its scale before the components inside it
    // are handled.
    for (auto* child : c.getChildren())
        applyDisplay (*child, hiDpi, scale);
}

void settle (int milliseconds)
{
    // Runs the message loop for the given time, so that timers and queued updates started by
    // building the view can take effect before the picture is taken.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** A binary PPM (P6): 8-bit red, green, blue; what a test reads without an image library. */
bool writePpm (const juce::Image& picture, juce::OutputStream& out)
{
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    bool ok = out.writeText ("P6\n" + juce::String (picture.getWidth()) + " " + juce::String (picture.getHeight()) + "\n255\n",
                             false, false, nullptr);
    // Three bytes per pixel without padding, as P6 expects: a row of 1280 pixels takes 3840 bytes.
    // Alpha is left out, since the format has no place for it.
    juce::HeapBlock<uint8_t> row ((size_t) picture.getWidth() * 3);
    for (int y = 0; y < picture.getHeight() && ok; ++y)
    {
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            row[(size_t) x * 3] = c.getRed();
            row[(size_t) x * 3 + 1] = c.getGreen();
            row[(size_t) x * 3 + 2] = c.getBlue();
        }
        ok = out.write (row, (size_t) picture.getWidth() * 3);
    }
    return ok;
}

// Set from the command line before the first view is drawn; it selects both the encoder and the
// file extension.
bool ppmFormat = false;

bool writeShot (const View& view, int width, const juce::File& folder)
{
    // Declared before the component so that it is destroyed after it: the view may still refer to
    // the processor and parameters that the shot owns.
    Shot shot (width);
    auto component = view.factory (shot);
    if (component == nullptr)
        return false;

    const double scale = shot.scale();
    const bool hiDpi = width >= referenceWidth; // below the reference: resampled pictures, as on a normal display
    // A view of 590 x 1248 at width 1280 has scale 0.5 and becomes 295 x 624.
    const int w = juce::roundToInt (view.designWidth * scale), h = juce::roundToInt (view.designHeight * scale);

    // An editor drives the scale protocol over its own panels when it is sized.
    if (dynamic_cast<juce::AudioProcessorEditor*> (component.get()) == nullptr)
        applyDisplay (*component, hiDpi, scale);
    if (auto* positioner = dynamic_cast<FloatPrecisionPositioner*> (component.get()))
        positioner->setFloatBounds (0.0f, 0.0f, (float) w, (float) h);
    else
        component->setBounds (0, 0, w, h);
    // Comes after the bounds are set, because popups are placed from the final positions, and
    // before settling, so that their updates also reach the picture.
    if (shot.afterLayout != nullptr)
        shot.afterLayout (*component);
    settle (120);

    const auto picture = component->createComponentSnapshot ({ 0, 0, w, h + shot.marginBelow }, true, 1.0f);
    const auto file = folder.getChildFile (juce::String (view.name) + "_" + juce::String (width) + (ppmFormat ? ".ppm" : ".png"));
    // Removes an earlier picture, since the stream would otherwise append to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // Nothing is encoded when the file could not be opened; the line printed below then reports
    // the failure.
    const bool ok = out.openedOk() && (ppmFormat ? writePpm (picture, out) : juce::PNGImageFormat().writeImageToStream (picture, out));
    std::cout << (ok ? "wrote " : "FAILED ") << file.getFullPathName() << " (" << picture.getWidth() << " x "
              << picture.getHeight() << ")" << std::endl;
    return ok;
}
} // namespace

bool addView (const std::string& name, int designWidth, int designHeight, ViewFactory factory)
{
    views().push_back ({ name, designWidth, designHeight, std::move (factory) });
    return true;
}

juce::AudioProcessor& Shot::processor()
{
    if (ownProcessor == nullptr)
    {
        // The wrapper type is set just for the creation of the processor, which then takes itself
        // for a standalone program, and is put back right after. Each shot builds its own
        // processor, so parameter changes for one view do not carry over to the next.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        ownProcessor.reset (createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }
    return *ownProcessor;
}

juce::AudioProcessorValueTreeState& Shot::parameters()
{
    // The cast to a reference throws std::bad_cast if the processor is of another type.
    return dynamic_cast<MorvaneAudioProcessor&> (processor()).parameters;
}
} // namespace editorshots

int main (int argc, char** argv)
{
    // Settings and presets go to a folder of the tool's own, never the user's.
    auto privateFolder = juce::File::createTempFile ("editor_shots");
    privateFolder.createDirectory();
    // Set before any processor exists, so code that reads these variables later finds the private
    // folder. The final 1 replaces a value already in the environment.
    setenv ("XDG_CONFIG_HOME", privateFolder.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", privateFolder.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
    // Deletes the private folder on each return from main, the usage error included. Being
    // declared before the JUCE initialiser, it runs after JUCE has shut down.
    const struct Cleanup
    {
        juce::File folder;
        ~Cleanup() { folder.deleteRecursively(); }
    } cleanup { privateFolder };

    juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile ("editor_shots");
    std::vector<int> widths;
    juce::StringArray only; // views whose name contains any of these
    bool listOnly = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--out" && i + 1 < argc)
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--width" && i + 1 < argc)
            widths.push_back (juce::String (argv[++i]).getIntValue());
        else if (arg == "--only" && i + 1 < argc)
            only.add (argv[++i]);
        else if (arg == "--list")
            listOnly = true;
        else if (arg == "--ppm")
            editorshots::ppmFormat = true;
        else
        {
            std::cerr << "usage: editor_shots [--out DIR] [--width N]... [--only TEXT]... [--ppm] [--list]" << std::endl;
            return 2;
        }
    }
    // Widths from the command line replace both defaults, 2560 and 1280, and are not added to
    // them.
    if (widths.empty())
        widths = { editorshots::referenceWidth, editorshots::referenceWidth / 2 };

    // Must exist before any component is built and outlive the views. Argument errors return
    // before this point.
    const juce::ScopedJuceInitialiser_GUI gui;
    editorshots::registerPlaceholderArt();

    if (! listOnly && ! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    int failures = 0;
    for (const auto& view : editorshots::views())
    {
        const juce::String name (view.name);
        // Without --only each view is taken; otherwise one matching text is enough. The match is
        // case-sensitive: "amp" picks amp_head but "Amp" does not.
        if (! only.isEmpty() && std::none_of (only.begin(), only.end(), [&name] (const juce::String& text) { return name.contains (text); }))
            continue;
        if (listOnly)
        {
            std::cout << view.name << " " << view.designWidth << " x " << view.designHeight << std::endl;
            continue;
        }
        // A failed picture is counted and the run goes on with the next one. A width that is no
        // number reads as 0 and counts as a failure without drawing.
        for (const int width : widths)
            if (width <= 0 || ! editorshots::writeShot (view, width, folder))
                ++failures;
    }
    return failures == 0 ? 0 : 1;
}
