/*
 * Builds the drop-down menu and the about window and paints their text, icons and link. The menu
 * works from one ordered list of entries, chosen by two flags set at construction; child creation,
 * row layout and separator lines all use that list, so they agree on the number of rows. Corner
 * settings pass from the menu to its entries, which turn them into an outline when they are
 * resized. The about window creates its children and then fills in their texts once, from the
 * system's processor and system names.
 */
#include "modules/KX_core/editor/popups/MenuAndAbout.h"

#include "modules/KX_core/editor/ExternalOpener.h"
#include "modules/KX_core/gui/ImageAssets.h"

KXMenuTextButton::KXMenuTextButton (const juce::String& text)
    : FloatPrecisionTextButton (text),
      fonts (KXFonts::getInstance()),
      colours (KXColors::getInstance()),
      buttonText (text)
{
}

void KXMenuTextButton::resized()
{
    const auto r = localFloatBounds;
    // The old outline is cleared because resized runs many times and the path would otherwise
    // collect shapes. A later change to cornerSize or the corner flags shows only after another
    // resize.
    shape.clear();
    shape.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), cornerSize, cornerSize, roundTopCorners,
                               roundTopCorners, roundBottomCorners, roundBottomCorners);
    iconX = r.getX() + 0.9f * r.getWidth();
}

void KXMenuTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    // An idle entry paints no background, so the menu's panel shows through.
    if (down || highlighted)
    {
        g.setColour (juce::Colour (down ? 0xCC464646u : 0xCC323232u));
        g.fillPath (shape);
    }

    g.setColour (juce::Colour (0xFFE6E6E6u));
    g.setFont ((*fonts)[2].withHeight (0.45f * r.getHeight()));
    // The text box ends at 0.8 of the width, which leaves room for the icon centred at 0.9. Longer
    // text is cut with an ellipsis.
    const auto textBox = juce::Rectangle<float> (r.getX() + 0.1f * r.getWidth(), r.getY(), 0.7f * r.getWidth(), r.getHeight());
    g.drawText (buttonText, textBox.toNearestInt(), juce::Justification::centredLeft, true);

    if (showNotificationDot)
    {
        const float d = 0.23f * r.getHeight();
        g.setColour (juce::Colour (0xFFF80D1Bu));
        g.fillEllipse (r.getX() + 0.028f * r.getWidth(), r.getCentreY() - 0.5f * d, d, d);
    }
    if (showIcon && icon.isValid())
    {
        const float s = 0.425f * r.getHeight();
        g.drawImage (icon, { iconX - 0.5f * s, r.getCentreY() - 0.5f * s, s, s }, juce::RectanglePlacement::stretchToFit);
    }
}

//==============================================================================
KXBurgerDropDownMenu::KXBurgerDropDownMenu (bool isStandalone, bool hasGateWindow)
    : FloatPrecisionComponent ("MainMenu"),
      showInOutEntry (isStandalone),
      showGateEntry (hasGateWindow),
      fonts (KXFonts::getInstance()),
      colours (KXColors::getInstance()),
      names (KXComponentNames::getInstance())
{
    names->inputOutput.applyTo (inOutEntry);
    names->settings.applyTo (preferencesEntry);
    names->gateSettings.applyTo (gateEntry);
    names->products.applyTo (productsEntry);
    names->userManual.applyTo (manualEntry);
    names->about.applyTo (aboutEntry);

    // front() is valid because four entries are in the list whatever the flags say. The top
    // corners go to whichever entry comes first: input / output in the standalone application,
    // preferences otherwise.
    const auto entries = getVisibleEntries();
    entries.front()->roundTopCorners = true;
    productsEntry.showIcon = true;
    productsEntry.icon = loadCoreImageAsset ("MainMenu");
    productsEntry.roundBottomCorners = true;
    for (auto* entry : entries)
        addAndMakeVisible (entry);
}

// The order here is the order on screen. The products entry has to stay last, since the
// constructor rounds its bottom corners. The pointers refer to members, so they hold for as long
// as the menu lives.
std::vector<KXMenuTextButton*> KXBurgerDropDownMenu::getVisibleEntries()
{
    std::vector<KXMenuTextButton*> entries;
    if (showInOutEntry)
        entries.push_back (&inOutEntry);
    entries.push_back (&preferencesEntry);
    if (showGateEntry)
        entries.push_back (&gateEntry);
    entries.push_back (&manualEntry);
    entries.push_back (&aboutEntry);
    entries.push_back (&productsEntry);
    return entries;
}

void KXBurgerDropDownMenu::resized()
{
    const auto r = localFloatBounds;
    margin = 0.02f * r.getHeight();
    const float inner = r.getHeight() - 2.0f * margin;
    cornerSize = 0.025f * inner;

    const auto entries = getVisibleEntries();
    const float rowHeight = inner / (float) entries.size();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The corner is set before the bounds because the entry's resized builds its outline from
        // it.
        entries[i]->cornerSize = cornerSize;
        entries[i]->setFloatBounds (r.getX() + margin, r.getY() + margin + (float) i * rowHeight,
                                    r.getWidth() - 2.0f * margin, rowHeight);
    }
}

void KXBurgerDropDownMenu::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    const float a = 0.2f * margin;
    g.setColour (juce::Colour (0x0D000000u));
    for (int k = 0; k < 4; ++k)
    {
        const float d = (float) k * a;
        g.fillRoundedRectangle (r.reduced (d), 0.015f * (r.getHeight() - 2.0f * d));
    }

    // This equals the corner of the innermost shadow layer: k = 3 is inset by 3a, which takes 6a
    // off the height.
    const float panelCorner = 0.015f * (r.getHeight() - 6.0f * a);
    g.setColour (juce::Colour (0xFF27282Bu));
    g.fillRoundedRectangle (r.reduced (margin), panelCorner);

    const auto n = getVisibleEntries().size();
    // This has to match the row height in resized, or the lines drift away from the entries'
    // edges.
    const float rowHeight = (r.getHeight() - 2.0f * margin) / (float) n;
    g.setColour (juce::Colour (0xFF414141u));
    // The lines sit on the boundaries between rows, so six entries get five lines and the loop
    // starts at 1. The entries are children and paint over them.
    for (size_t i = 1; i < n; ++i)
    {
        const float h = 0.007f * r.getHeight();
        const float y = r.getY() + margin + (float) i * rowHeight;
        g.fillRoundedRectangle (r.getX() + 0.1f * r.getWidth(), y - 0.5f * h, 0.8f * r.getWidth(), h, panelCorner);
    }
}

//==============================================================================
KXLinkButton::KXLinkButton (const juce::String& text)
    : FloatPrecisionTextButton (text), linkText (text), colours (KXColors::getInstance()), fonts (KXFonts::getInstance())
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void KXLinkButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    auto font = (*fonts)[3].withHeight (0.6f * r.getHeight());
    const bool active = highlighted || down;
    g.setColour (juce::Colour (active ? 0xFFE6E6E6u : 0xFFC8C8C8u));
    // Underlined as it is: a change of style would drop the embedded typeface.
    font.setUnderline (active);
    g.setFont (font);
    g.drawText (linkText, r, juce::Justification::centred, true);
}

//==============================================================================
KXAboutWindow::KXAboutWindow() : fonts (KXFonts::getInstance()), colours (KXColors::getInstance())
{
    componentNames->website.applyTo (linkButton);
    initialiseComponents();
    setLabelTexts();
}

juce::String KXAboutWindow::versionText (const juce::String& cpuModel, const juce::String& systemName)
{
    // Trimming comes first, since a leading space would otherwise cut the word down to nothing.
    auto word = cpuModel.trim();
    // For example, "Foo(R) Bar 7" is cut to "Foo(R)" here and to "Foo" by the next step.
    if (word.containsChar (' '))
        word = word.upToFirstOccurrenceOf (" ", false, false);
    if (word.containsChar ('('))
        word = word.upToFirstOccurrenceOf ("(", false, false);
    // Texts written for macOS name that system; this program runs on Linux.
    return juce::String (version) + " (" + word + " " + "x64" + "), " + systemName.replace ("Mac OSX", "Linux");
}

void KXAboutWindow::setLabelTexts()
{
    versionLine.setText (versionText (juce::SystemStats::getCpuModel(), juce::SystemStats::getOperatingSystemName()),
                         juce::dontSendNotification);
    firstNotice.setText (juce::CharPointer_UTF8 ("\xc2\xa9 Kastol Digital"), juce::dontSendNotification);
    secondNotice.setText ("QRT Mor_Vane 100 is made by Kastol Digital. All rights reserved.", juce::dontSendNotification);
    // The lambda captures nothing, as both address parts are static constants.
    linkButton.onClick = [] { kx::openWebPage (juce::URL (juce::String (makerAddress) + makerAddressQuery)); };
}

void KXAboutWindow::initialiseComponents()
{
    for (auto* label : { &title, &versionLine, &firstNotice, &secondNotice })
    {
        label->setColour (juce::Label::textColourId, popupColours->lightGrey);
        addAndMakeVisible (label);
    }
    addAndMakeVisible (linkButton);
    // Raised last, so that the labels added above, some as wide as the window, do not cover it.
    quitButton->toFront (false);
}

void KXAboutWindow::layoutComponents()
{
    const auto r = localFloatBounds;
    const float cx = r.getCentreX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    title.setCentredBoundsAndFontHeight ((*fonts)[1], cx, y + 0.39f * h, w, 0.1728f * h);
    // The title has two lines, so its box is 0.1728 h high but its font only 0.072 h. This call
    // comes after the bounds call so that the smaller size is the one that remains.
    title.setFont ((*fonts)[1].withHeight (0.072f * h));
    versionLine.setCentredBoundsAndFontHeight ((*fonts)[2], cx, y + 0.6f * h, w, 0.049f * h);
    firstNotice.setCentredBoundsAndFontHeight ((*fonts)[0], cx, y + 0.67f * h, w, 0.048f * h);
    linkButton.setCentredFloatBounds (cx, y + 0.74f * h, 0.35f * h, 0.05f * h);
    // Placed from the bottom edge: the centre is 0.0364 h above it, so a box of 0.024 h ends
    // 0.0244 h above it.
    secondNotice.setCentredBoundsAndFontHeight ((*fonts)[3], cx, y + h - 0.0364f * h, 0.8f * w, 0.024f * h);
}
