#pragma once

// Pictures and drawings fetched by name from the embedded resources
// (kx::findResource, modules/KX_core/resources/KXResources.h).

#include <modules/KX_core/resources/KXResources.h>

#include "PictureTaskPool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <future>
#include <string>
#include <utility>

/** The bytes of picture `assetName`: the resource assetName + "_png", else assetName + "_jpg". */
kx::ResourceData findImageResource (const std::string& assetName);

/** The picture `assetName` from the framework's image cache, decoded on a miss.
    A missing or undecodable picture gives a null image and one console line per
    name for the life of the program. Any thread. */
juce::Image loadImageAsset (const std::string& assetName);

/** The maker's core pictures: "SettingsLogo", "MainMenu", "info" (exact names);
    any other name gives a null image. Message thread. */
juce::Image loadCoreImageAsset (const juce::String& name);

/** The picture cached under the hash of `cacheKey`, decoded from the resource of
    exactly `resourceName` on a miss and then cached. A missing or undecodable
    resource gives a null image (one console line per name) and caches nothing.
    The tuner's and the metronome's own picture tables use it. */
juce::Image loadCachedImageResource (const juce::String& cacheKey, const char* resourceName);

/** A drawing parsed from the resource of exactly this name; null when it is missing,
    empty or unreadable. */
std::unique_ptr<juce::Drawable> createDrawableFromResource (const juce::String& resourceName);

/** Shortens `text` in place, replacing its middle with "...", until it is at most
    maxWidth wide in `font`; text that fits is left alone. When even "..." is too
    wide the result is "...". */
void fitTextWithEllipsis (juce::String& text, const juce::Font& font, float maxWidth);

namespace kx
{
/** Decodes PNG or JPEG bytes; a null image for anything unreadable. PNG files are
    read through libpng's own guarded reader: the framework's PNG error handler
    returns into libpng on this platform, so a damaged file crashed the program. */
juce::Image decodeImage (const void* data, size_t size);

/** Writes a console line once per key for the life of the program. */
void logOnce (const juce::String& key, const juce::String& line);
} // namespace kx

/** Lowers the calling thread to background priority (nice 10), so that work
    on it yields the processors to the audio thread, which runs at ordinary
    priority where the system grants no real-time one. */
void lowerThisThreadToBackground();

/** Runs a picture task (decoding, resampling, rendering) on the editor's picture
    threads (kx::PictureTaskPool::shared) at background priority: the editor starts
    dozens at once when it opens or changes size, and at ordinary priority they
    took the processors from the audio thread long enough to lose periods. The
    future is ready once the task has run; dropping it does not wait. */
inline std::future<void> startPictureTask (std::function<void()> task)
{
    return kx::PictureTaskPool::shared().start (std::move (task));
}
