/*
 * Works from two lists, one of pictures and one of embedded panels, which a screen fills through
 * the add functions while it is built. Loading, layout, display mode and scale are then handled by
 * walking those lists. Entries are bare pointers, so what is registered must live as long as the
 * walks go on. A panel receives the screen's scale times its own factor, a picture the scale
 * itself. The amp head is a panel also remembered in ampHead; the amp switch, display scale and
 * veil act on it only when it was registered as small.
 */
#include "editor/screens/MorvaneScreenSection.h"

MorvaneScreenSection::MorvaneScreenSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, false)
{
}

MorvaneScreenSection::~MorvaneScreenSection()
{
    abandonImageTasks();
}

void MorvaneScreenSection::addReferencePicture (PngImageComponent& picture, juce::Rectangle<float> referenceRect, bool followsScale)
{
    picture.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (picture);
    referencePictures.push_back ({ &picture, referenceRect, followsScale });
}

void MorvaneScreenSection::addEmbeddedPanel (MorvaneSection& panel, juce::Rectangle<float> referenceRect, double relativeScale,
                                             bool alwaysRescale)
{
    // Children added later lie in front, so the order of registration is also the stacking order.
    addAndMakeVisible (panel);
    embeddedPanels.push_back ({ &panel, referenceRect, relativeScale, alwaysRescale });
}

void MorvaneScreenSection::addAmpHead (MorvaneAmpSubSection& head, juce::Rectangle<float> referenceRect, double relativeScale,
                                       bool small, bool alwaysRescale)
{
    ampHead = &head;
    ampHeadIsSmall = small;
    addEmbeddedPanel (head, referenceRect, relativeScale, alwaysRescale);
}

void MorvaneScreenSection::setAmpSectionEnabled (bool enabled)
{
    if (ampHead == nullptr || ! ampHeadIsSmall)
        return;
    ampHead->sectionEnabled = enabled;
    ampHead->overlay.setVisible (! enabled);
}

void MorvaneScreenSection::setDisplayScale (double s, double referenceWidth)
{
    if (ampHead != nullptr && ampHeadIsSmall)
        ampHead->setDisplayScale (s, referenceWidth);
}

void MorvaneScreenSection::loadImages (bool wait)
{
    for (const auto& entry : embeddedPanels)
        entry.panel->loadImages (wait);

    std::vector<std::pair<KXImageAssetComponent*, juce::Component*>> pictures;
    for (const auto& entry : referencePictures)
        pictures.emplace_back (entry.picture, entry.picture);
    loadPictures (pictures, wait);
}

void MorvaneScreenSection::layoutComponents()
{
    for (const auto& entry : referencePictures)
        placeInEditorDesign (*entry.picture, entry.rect.getX(), entry.rect.getY(), entry.rect.getWidth(), entry.rect.getHeight());
    // A screen that registered an empty rectangle sets those bounds itself after calling this
    // version, as the pre-amp screen does for its head.
    for (const auto& entry : embeddedPanels)
        if (! entry.rect.isEmpty())
            placeInEditorDesign (*entry.panel, entry.rect.getX(), entry.rect.getY(), entry.rect.getWidth(), entry.rect.getHeight());
}

void MorvaneScreenSection::resized()
{
    MorvaneSection::resized();

    // What the veil leaves out: the small head, less the panels that stand over its
    // top (pedals, the EQ), which belong to the screen's section.
    overlay.uncovered.clear();
    if (ampHead == nullptr || ! ampHeadIsSmall)
        return;
    // The head goes in first because subtract() only cuts what the list already holds. On the
    // stomp screen the head spans y 1021 to 1739 of the grid and a pedal reaches down to 1414, so
    // the pedal's width is cut out of the head's top 393 units.
    overlay.uncovered.add (overlay.getLocalArea (this, ampHead->getBounds()));
    for (const auto& entry : embeddedPanels)
        if (entry.panel != ampHead && entry.panel->isVisible())
            overlay.uncovered.subtract (overlay.getLocalArea (this, entry.panel->getBounds()));
}

void MorvaneScreenSection::setHiDpi (bool flag)
{
    for (const auto& entry : embeddedPanels)
    {
        auto& panel = *entry.panel;
        if (panel.hiDpi == flag)
            continue;
        // The caller has stored the screen's scale: the panel's copies are rendered
        // at its own share of it.
        panel.scale = scale * entry.relativeScale;
        panel.hiDpi = flag;
        panel.setHiDpi (flag);
        panel.hiDpiChanged();
        if (! flag)
        {
            // Forced, since panel.scale already holds this value and a comparison would find no
            // change.
            panel.setScale (true, panel.scale);
            panel.scaleChanged();
        }
        // A panel without bounds has nothing to lay out yet; receiving its first size triggers
        // resized() with the scale stored above.
        if (! panel.getBounds().isEmpty())
            panel.resized();
        panel.repaint();
    }
    // The copies are rendered once, at the screen's scale.
    for (const auto& entry : referencePictures)
    {
        if (! entry.followsScale)
            continue;
        entry.picture->scale.store (scale);
        entry.picture->setHiDpi (flag);
    }
}

void MorvaneScreenSection::setScale (bool force, double newScale)
{
    for (const auto& entry : embeddedPanels)
    {
        auto& panel = *entry.panel;
        const double panelScale = newScale * entry.relativeScale;
        // Exact comparison works here: the same screen scale times the same factor gives the same
        // double, so a repeated notification is skipped.
        if (! entry.alwaysRescale && ! force && panel.scale == panelScale)
            continue;
        panel.scale = panelScale;
        panel.setScale (force || entry.alwaysRescale, panelScale);
        panel.scaleChanged();
        // Its children are placed at its scale.
        if (! panel.getBounds().isEmpty())
            panel.resized();
        panel.repaint();
    }
    for (const auto& entry : referencePictures)
        if (entry.followsScale)
            entry.picture->setScale (newScale);
}
