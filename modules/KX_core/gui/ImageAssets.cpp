/*
 * Turns embedded resource bytes into images and drawables, and shares decoded images through the
 * framework's cache. The image loaders build a cache key and pass it with the resource to
 * cachedOrDecoded, which looks in the cache, takes a lock for that key, looks again and only then
 * decodes. Failures come back as null images and are not cached, so a later request tries again
 * while logOnce keeps the console quiet. Drawables bypass the cache and are parsed anew for each
 * caller.
 */
#include "ImageAssets.h"
#include "PictureWork.h"

#include <png.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace kx
{
juce::Image decodeImage (const void* data, size_t size)
{
    static const unsigned char pngSignature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    if (data == nullptr || size <= 4)
        return {};
    // Counts attempts, so data that later proves unreadable is included.
    countDecode();
    if (size < sizeof (pngSignature) || std::memcmp (data, pngSignature, sizeof (pngSignature)) != 0)
        return juce::ImageFileFormat::loadFrom (data, size);

    png_image png;
    // libpng requires the structure to be zeroed and its version set before reading begins.
    std::memset (&png, 0, sizeof (png));
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};

    // Read before the next line overwrites the format; afterwards the file's own alpha flag is
    // gone.
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = PNG_FORMAT_BGRA; // the byte order of the framework's ARGB pixels on this platform
    if (png.width == 0 || png.height == 0 || png.width > 40000 || png.height > 40000)
    {
        // Beginning the read allocated decoder state, which must be released when the read is
        // abandoned.
        png_image_free (&png);
        return {};
    }
    std::vector<png_byte> pixels (PNG_IMAGE_SIZE (png));
    // A row stride of 0 means tightly packed rows, width * 4 bytes each, which the row offset
    // below relies on.
    if (png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    const int w = (int) png.width, h = (int) png.height;
    // The image is not cleared, because the loops write every pixel.
    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, w, h, false);
    juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        // The casts keep the offset from overflowing int: row 20000 of a 30000-pixel-wide picture
        // starts at byte 2,400,000,000.
        const auto* in = pixels.data() + (size_t) y * (size_t) w * 4;
        for (int x = 0; x < w; ++x, in += 4)
        {
            auto* p = out.getPixelPointer (x, y);
            if (hasAlpha)
            {
                // The bytes arrive as blue, green, red, alpha, with colour not yet scaled by
                // alpha. The framework expects premultiplied pixels, so full red at alpha 128 is
                // stored as about 128.
                juce::PixelARGB argb (in[3], in[2], in[1], in[0]);
                argb.premultiply();
                reinterpret_cast<juce::PixelARGB*> (p)->set (argb);
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*> (p)->setARGB (255, in[2], in[1], in[0]);
            }
        }
    }
    return image;
}

void logOnce (const juce::String& key, const juce::String& line)
{
    static std::mutex mutex;
    static std::set<juce::String> written;
    const std::lock_guard<std::mutex> lock (mutex);
    // The insertion reports true only for a new key. The lock is held while printing, so lines
    // from different threads don't mix.
    if (written.insert (key).second)
        std::cout << line << std::endl;
}
} // namespace kx

namespace
{
juce::Image decode (const kx::ResourceData& resource)
{
    return resource.isValid() ? kx::decodeImage (resource.data, resource.size) : juce::Image();
}

juce::Image cachedOrDecoded (const juce::String& cacheKeyText, const kx::ResourceData& resource,
                             const juce::String& name)
{
    const auto key = cacheKeyText.hashCode64();
    if (auto cached = juce::ImageCache::getFromHashCode (key); cached.isValid())
        return cached;

    // Several widgets ask for the same picture at once when a screen opens (both
    // cabinets' microphones, a knob's filmstrip): one of them decodes it, the others
    // wait for it and take it from the cache, so a large filmstrip is decoded once.
    const auto keyLock = [key] {
        // This mutex guards only the map and is released before decoding, so different pictures
        // can decode in parallel. Entries stay for the life of the program, one per key.
        static std::mutex mapMutex;
        static std::map<juce::int64, std::shared_ptr<std::mutex>> locks;
        const std::lock_guard<std::mutex> lock (mapMutex);
        auto& entry = locks[key];
        if (entry == nullptr)
            entry = std::make_shared<std::mutex>();
        return entry;
    }();
    const std::lock_guard<std::mutex> decoding (*keyLock);
    // Threads that waited for the lock find the finished picture here; without this second look
    // each would decode it again.
    if (auto cached = juce::ImageCache::getFromHashCode (key); cached.isValid())
        return cached;

    if (! resource.isValid())
    {
        kx::logOnce ("missing " + name, "Error, can't get file - " + name);
        return {};
    }

    auto image = decode (resource);
    if (! image.isValid())
    {
        kx::logOnce ("undecodable " + name, "Error, can't decode file - " + name);
        return {};
    }

    // Added while the key's lock is still held, so the next waiter is sure to look after the
    // picture is in place.
    juce::ImageCache::addImageToCache (image, key);
    return image;
}
} // namespace

kx::ResourceData findImageResource (const std::string& assetName)
{
    if (auto png = kx::findResource (assetName + "_png"))
        return png;
    return kx::findResource (assetName + "_jpg");
}

juce::Image loadImageAsset (const std::string& assetName)
{
    const juce::String name (assetName);
    // The suffix keeps these keys apart from those of loadCoreImageAsset, so an asset called
    // "info" can't return the core picture of that name.
    const juce::String keyText = name + "@qrtMorvane_assets";
    // Checking here as well spares a cache hit the resource search, which would otherwise run as
    // an argument of the call below.
    if (auto cached = juce::ImageCache::getFromHashCode (keyText.hashCode64()); cached.isValid())
        return cached;
    return cachedOrDecoded (keyText, findImageResource (assetName), name);
}

juce::Image loadCoreImageAsset (const juce::String& name)
{
    const char* resourceName = name == "SettingsLogo" ? "Settings_Logo_png"
                             : name == "MainMenu"     ? "MainMenu_Icon_png"
                             : name == "info"         ? "info_png"
                                                      : nullptr;
    if (resourceName == nullptr)
        return {};
    return cachedOrDecoded (name + "@kastol_kxcore_assets", kx::findResource (resourceName), resourceName);
}

juce::Image loadCachedImageResource (const juce::String& cacheKey, const char* resourceName)
{
    if (auto cached = juce::ImageCache::getFromHashCode (cacheKey.hashCode64()); cached.isValid())
        return cached;
    return cachedOrDecoded (cacheKey, kx::findResource (resourceName), resourceName);
}

std::unique_ptr<juce::Drawable> createDrawableFromResource (const juce::String& resourceName)
{
    const auto resource = kx::findResource (resourceName.toStdString());
    if (! resource.isValid() || resource.size == 0)
        return {};
    return juce::Drawable::createFromImageData (resource.data, resource.size);
}

// Characters are removed from the middle outwards. "Microphone" has 10 characters, so half is 5:
// the first try is "Micr...hone", the next "Mic...one", until one fits.
void fitTextWithEllipsis (juce::String& text, const juce::Font& font, float maxWidth)
{
    if (font.getStringWidthFloat (text) <= maxWidth)
        return;

    const auto original = text;
    const int n = original.length();
    const int half = n / 2;
    for (int k = 1;; ++k)
    {
        const int leftEnd = juce::jmax (0, half - k);
        const int rightStart = juce::jmin (n, half + k);
        const auto candidate = original.substring (0, leftEnd) + "..." + original.substring (rightStart);
        // This ends the loop however narrow maxWidth is: by k = half + 1 both sides are empty.
        const bool bothEmpty = leftEnd == 0 && rightStart == n;
        if (font.getStringWidthFloat (candidate) <= maxWidth || bothEmpty)
        {
            text = candidate;
            return;
        }
    }
}

// An unprivileged thread normally can't raise its priority again, so call this on threads kept for
// background work, not on the message thread.
void lowerThisThreadToBackground()
{
    // On Linux the nice value is each thread's own.
    setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), 10);
}
