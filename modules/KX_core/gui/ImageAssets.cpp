#include "ImageAssets.h"

#include <iostream>
#include <mutex>
#include <set>

namespace kx
{
void logOnce (const juce::String& key, const juce::String& line)
{
    static std::mutex mutex;
    static std::set<juce::String> written;
    const std::lock_guard<std::mutex> lock (mutex);
    if (written.insert (key).second)
        std::cout << line << std::endl;
}
} // namespace kx

namespace
{
juce::Image decode (const kx::ResourceData& resource)
{
    if (! resource.isValid() || resource.size <= 4)
        return {};
    return juce::ImageFileFormat::loadFrom (resource.data, resource.size);
}

juce::Image cachedOrDecoded (const juce::String& cacheKeyText, const kx::ResourceData& resource,
                             const juce::String& name)
{
    const auto key = cacheKeyText.hashCode64();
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
    const juce::String keyText = name + "@qrtMorvane_assets";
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

std::unique_ptr<juce::Drawable> createDrawableFromResource (const juce::String& resourceName)
{
    const auto resource = kx::findResource (resourceName.toStdString());
    if (! resource.isValid() || resource.size == 0)
        return {};
    return juce::Drawable::createFromImageData (resource.data, resource.size);
}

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
        const bool bothEmpty = leftEnd == 0 && rightStart == n;
        if (font.getStringWidthFloat (candidate) <= maxWidth || bothEmpty)
        {
            text = candidate;
            return;
        }
    }
}
