#include "editor/screens/MorvaneScreenSection.h"

MorvaneScreenSection::MorvaneScreenSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, false)
{
}

MorvaneScreenSection::~MorvaneScreenSection()
{
    waitForImageTasks();
}

void MorvaneScreenSection::addReferencePicture (PngImageComponent& picture, juce::Rectangle<float> referenceRect, bool followsScale)
{
    picture.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (picture);
    referencePictures.push_back ({ &picture, referenceRect, followsScale });
}

void MorvaneScreenSection::loadImages (bool wait)
{
    std::vector<std::pair<KXImageAssetComponent*, juce::Component*>> pictures;
    for (const auto& entry : referencePictures)
        pictures.emplace_back (entry.picture, entry.picture);
    loadPictures (pictures, wait);
}

void MorvaneScreenSection::layoutComponents()
{
    for (const auto& entry : referencePictures)
        placeInEditorDesign (*entry.picture, entry.rect.getX(), entry.rect.getY(), entry.rect.getWidth(), entry.rect.getHeight());
}

void MorvaneScreenSection::loadPictures (const std::vector<std::pair<KXImageAssetComponent*, juce::Component*>>& pictures, bool wait)
{
    for (auto [picture, component] : pictures)
    {
        if (wait)
        {
            startImageTask ([picture = picture] { picture->loadImages(); });
            continue;
        }
        startImageTask ([picture = picture, safe = juce::Component::SafePointer<juce::Component> (component)] {
            picture->loadImages();
            juce::MessageManager::callAsync ([picture, safe] {
                if (safe == nullptr)
                    return;
                if (! picture->hiDpi)
                    picture->rescaleImages();
                safe->repaint();
            });
        });
    }

    if (! wait)
        return;
    waitForImageTasks();
    for (auto [picture, component] : pictures)
    {
        if (! picture->hiDpi)
            picture->rescaleImages();
        component->repaint();
    }
}

void MorvaneScreenSection::setHiDpi (bool flag)
{
    for (const auto& entry : referencePictures)
        if (entry.followsScale)
            entry.picture->setHiDpi (flag);
}

void MorvaneScreenSection::setScale (bool, double newScale)
{
    for (const auto& entry : referencePictures)
        if (entry.followsScale)
            entry.picture->setScale (newScale);
}
