#pragma once

// The product editor opened at a width on a display with room for every width, on
// a stored screen, and waited for until its background picture work is done.

#include "editor/MorvaneAudioProcessorEditor.h"
#include "editor/cabinet/PictureTasks.h"
#include "editor/tests/EditorTestSupport.h"

#include "modules/KX_core/state/StateAndPresetManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

namespace edtest
{
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}

inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** The editor on a display with room for every width, whatever the X server's screen is. */
class ScaleTestEditor : public MorvaneAudioProcessorEditor
{
public:
    explicit ScaleTestEditor (MorvaneAudioProcessor& p) : MorvaneAudioProcessorEditor (p, { 1.0, { 0, 0, 5120, 4000 } })
    {
        stopTimer();
    }
};

struct OpenEditor
{
    OpenEditor (int width, int screen) : processor (edtest::makeProcessor())
    {
        processor->stateManager->lastUIWidth = width;
        processor->currentSection.store (screen);
        editor = std::make_unique<ScaleTestEditor> (*processor);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MorvaneAudioProcessor> processor;
    std::unique_ptr<MorvaneAudioProcessorEditor> editor;
};

/** The editor's picture once its background work is done: pictures loaded, copies
    rendered, the amp head shown again after its re-render, and the picture the same
    for three looks in a row. Pictures are decoded at background priority, which on a
    busy machine can take many seconds, so the looks only count once nothing is
    loading; the wait gives up after three minutes. */
inline juce::Image settledPicture (MorvaneAudioProcessorEditor& e)
{
    const auto ready = [&e] {
        for (auto* screen : e.sections)
            if (screen->isVisible())
                if (auto* head = screen->getAmpHead(); head != nullptr && ! head->isVisible())
                    return false;
        // The cabinet screen's widgets get their pictures through the message loop.
        return ! e.picturesAwaitRender() && cabinet::PictureTasks::loadsInFlight() == 0;
    };

    const auto giveUp = juce::Time::getMillisecondCounter() + 180000u;
    juce::Image last;
    int sameLooks = 0;
    for (bool first = true; juce::Time::getMillisecondCounter() < giveUp; first = false)
    {
        // Waited for on every look: a picture that arrives can start the next one.
        e.waitForPictureRenders();
        pump (first ? 50 : 150);
        if (! ready())
        {
            sameLooks = 0;
            last = {};
            continue;
        }
        auto picture = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        sameLooks = last.isValid() && samePixels (picture, last) ? sameLooks + 1 : 0;
        if (sameLooks == 2)
            return picture;
        last = picture;
    }
    ADD_FAILURE() << "the editor's picture does not settle";
    return last;
}

inline const char* screenName (int screen)
{
    static const std::array<const char*, SectionIndex::count> names { "stomp", "pre-amp", "cabinet", "EQ", "effects" };
    return names[(size_t) screen];
}

/** The software renderer, noting the largest picture it was asked to draw scaled
    (its area on screen, in pixels). */
class ScaledDrawCounter : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        if (! t.isOnlyTranslation())
        {
            const auto area = image.getBounds().toFloat().transformedBy (t);
            largestScaled = juce::jmax (largestScaled, area.getWidth() * area.getHeight());
        }
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, t);
    }

    float largestScaled = 0.0f;
};

inline void showScreen (MorvaneAudioProcessorEditor& e, int screen)
{
    // As a click on its screen button does: the button lit, the screen shown.
    e.inOutNav.sectionButtons[(size_t) screen]->setToggleState (true, juce::dontSendNotification);
    e.showSection (screen);
}
} // namespace edtest
