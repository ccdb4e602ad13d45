/*
 * Builds the preferences list as sections that own their setting rows, and lays the list out from
 * its width. Rows enter through addRow, which creates the section when needed and refuses a second
 * row of the same title, so titles serve as the keys by which sections and rows are found again.
 * Adding or removing changes the arrays; positions follow when resized() runs, which measures the
 * shared columns, hands them to the sections and then sets their bounds. Choices reach the
 * settings store or callbacks that the owner installs. Two helpers turn the user's locale into the
 * starting tooltip language.
 */
#include "modules/KX_core/editor/popups/PreferencesWindow.h"

#include "modules/KX_core/ids/KXIdentifiers.h"

#include <cstdlib>

namespace kx
{
juce::String systemLanguageCode()
{
    // The order matters: LC_ALL overrides the other two, and LANG is the fallback. With LC_ALL
    // empty, LC_MESSAGES unset and LANG "pt_BR.UTF-8" the result is "pt".
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (const char* value = std::getenv (variable); value != nullptr && *value != 0)
            return juce::String (juce::CharPointer_UTF8 (value)).substring (0, 2).toLowerCase();

    // An empty code matches no prefix in tooltipLanguageForCode, so it ends as English.
    return {};
}

int tooltipLanguageForCode (const juce::String& code)
{
    // Matched as prefixes, so a longer code such as "zh-tw" also finds its language. The
    // comparison is case-sensitive; systemLanguageCode lowers its result to suit.
    const std::pair<const char*, int> prefixes[] = { { "zh", TooltipLanguage::chinese },  { "ja", TooltipLanguage::japanese },
                                                     { "pt", TooltipLanguage::portuguese }, { "pl", TooltipLanguage::polish },
                                                     { "fr", TooltipLanguage::french },   { "es", TooltipLanguage::spanish },
                                                     { "de", TooltipLanguage::german } };
    for (const auto& [prefix, language] : prefixes)
        if (code.startsWith (prefix))
            return language;

    return TooltipLanguage::english;
}
} // namespace kx

//==============================================================================
KXSettingsSectionComponent::KXSettingsSectionComponent (const juce::String& title)
    : titleLabel (title, juce::Justification::centredLeft), colours (KXColors::getInstance()), fonts (KXFonts::getInstance())
{
    setTitle (title);
    addAndMakeVisible (titleLabel);
}

// Returns the first match; addRow keeps titles unique within a section, so there is no second one
// to miss.
KXBaseSettingsComponent* KXSettingsSectionComponent::findRow (const juce::String& rowTitle) const
{
    for (auto* row : rows)
        if (row->getTitle() == rowTitle)
            return row;
    return nullptr;
}

void KXSettingsSectionComponent::resized()
{
    const auto r = localFloatBounds;
    const float w = r.getWidth();
    // The title sits above the panel. For a width of 1000 the parent hands over panelTop 70 and
    // textHeight 30, so the title's top is at 70 - 30 - 11 = 29.
    titleLabel.setBoundsAndFontHeight ((*fonts)[2], r.getX() + sideInset, r.getY() + panelTop - textHeight - 0.011f * w,
                                       6.0f * textHeight, textHeight);

    // The folder text starts under the format row's second option.
    float folderTextX = 0.0f;
    float y = r.getY() + panelTop + textHeight / 3.0f;
    // Column values must be stored in a row before its bounds are set. The format row's tick is
    // read after that row has been placed, and reaches folder rows later in the list; a folder row
    // standing first would get 0.
    for (auto* row : rows)
    {
        row->titleWidth = titleWidth;
        if (auto* folderRow = dynamic_cast<KXLocationSelectorComponent*> (row))
            folderRow->folderTextX = folderTextX;
        row->setFloatBounds (r.getX() + sideInset, y, w - 2.0f * sideInset, 1.5f * textHeight);
        if (auto* formatRow = dynamic_cast<KXFormatToggleSettingsComponent*> (row))
            folderTextX = (float) formatRow->secondTick.getX();
        // This step, 50 px at a width of 1000, must equal the height per row that
        // KXSettingsComponent::resized() reserves (0.045 w + 5), or rows and panel drift apart.
        y += 1.5f * textHeight + 5.0f;
    }
}

void KXSettingsSectionComponent::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    // Before the first layout there is no height, and the panel height below would come out zero
    // or negative.
    if (r.getHeight() <= 0.0f)
        return;
    g.setColour ((*colours)[7]);
    g.fillRoundedRectangle (r.getX() + sideInset, r.getY() + panelTop, r.getWidth() - 2.0f * sideInset,
                            r.getHeight() - panelTop, 0.002f * r.getWidth());
}

//==============================================================================
KXSettingsComponent::KXSettingsComponent (bool withRecordingIn, bool hasDspQuality)
    : FloatPrecisionComponent ("SettingsList"),
      withRecording (withRecordingIn),
      hasDspQualityOption (hasDspQuality),
      fonts (KXFonts::getInstance()),
      colours (KXColors::getInstance()),
      names (KXComponentNames::getInstance())
{
    // Child components without a look-and-feel of their own inherit this one, so the sections and
    // rows added later need no call of their own.
    setLookAndFeel (&lookAndFeel);

    showSection (audioSection, showStereoOption);
    if (withRecording)
        addRecordingRows();
}

void KXSettingsComponent::addRecordingRows()
{
    showSection (recordingSection, true);

    auto format = std::make_unique<KXFormatToggleSettingsComponent> (*this, formatRow, juce::String(), 124);
    // The callback reports WAV but the key stores OGG, hence the negation: choosing ".WAV" stores
    // false.
    format->onChange = [] (bool wav) { SettingsManager::getInstance()->setBoolValue (SettingsKeys::recOggFormat.toString(), ! wav); };
    format->setOptionTexts (".WAV", ".OGG");
    names->wavFormat.applyTo (format->firstTick);
    names->oggFormat.applyTo (format->secondTick);
    // Shown as stored; nothing is written until the player chooses.
    const bool ogg = SettingsManager::getInstance()->getBoolValue (SettingsKeys::recOggFormat.toString());
    format->firstTick.setToggleState (! ogg, juce::dontSendNotification);
    format->secondTick.setToggleState (ogg, juce::dontSendNotification);
    // The format row must go in before the folder row, because the section's layout passes its
    // second tick's position on to the rows after it.
    addRow (recordingSection, std::move (format));

    addRow (recordingSection, std::make_unique<KXLocationSelectorComponent> (saveToRow));
}

// Null covers three cases: no section, no row of that title, or a row of another type.
KXFormatToggleSettingsComponent* KXSettingsComponent::getFormatRow() const
{
    auto* section = findSection (recordingSection);
    return section != nullptr ? dynamic_cast<KXFormatToggleSettingsComponent*> (section->findRow (formatRow)) : nullptr;
}

KXLocationSelectorComponent* KXSettingsComponent::getFolderRow() const
{
    auto* section = findSection (recordingSection);
    return section != nullptr ? dynamic_cast<KXLocationSelectorComponent*> (section->findRow (saveToRow)) : nullptr;
}

KXSettingsComponent::~KXSettingsComponent()
{
    // The look-and-feel is a member of this component, so it has to be detached before members are
    // destroyed; JUCE asserts when one is deleted while still in use.
    setLookAndFeel (nullptr);
}

KXSettingsSectionComponent* KXSettingsComponent::findSection (const juce::String& title) const
{
    for (auto* section : sections)
        if (section->getTitle() == title)
            return section;
    return nullptr;
}

void KXSettingsComponent::showSection (const juce::String& title, bool show)
{
    // Asking for the state that already holds adds and removes nothing. Removal deletes the
    // section together with the rows it owns, so pointers kept from findSection or addRow are dead
    // afterwards.
    auto* existing = findSection (title);
    if (show && existing == nullptr)
        addAndMakeVisible (sections.add (new KXSettingsSectionComponent (title)));
    else if (! show && existing != nullptr)
        sections.removeObject (existing);

    struct Order
    {
        static int compareElements (const KXSettingsSectionComponent* a, const KXSettingsSectionComponent* b)
        {
            const auto ta = a->getTitle(), tb = b->getTitle();
            if (ta == tb)
                return 0;
            // "Recording" compares greater than any other title, so even a title such as "Sound"
            // would sort before it.
            if (ta == recordingSection)
                return 1;
            if (tb == recordingSection)
                return -1;
            return ta.compareNatural (tb);
        }
    } order;
    // Sorting reorders the array alone; the sections move on screen at the next resized().
    if (sections.size() > 1)
        sections.sort (order);
}

KXBaseSettingsComponent* KXSettingsComponent::addRow (const juce::String& sectionTitle, std::unique_ptr<KXBaseSettingsComponent> row)
{
    showSection (sectionTitle, true);
    auto* section = findSection (sectionTitle);
    // A duplicate is destroyed with the unique_ptr on return, so a caller must not keep a raw
    // pointer to the row it passed unless the result is non-null.
    if (section->findRow (row->getTitle()) != nullptr)
        return nullptr;

    // Ownership passes to the section's array here. The new row has no bounds until the list is
    // laid out again.
    auto* added = section->rows.add (row.release());
    section->addAndMakeVisible (added);
    return added;
}

void KXSettingsComponent::setStereoOptionVisible (bool visible)
{
    showStereoOption = visible;
    // With the DSP-quality option the section stays even when the input mode row goes. Otherwise
    // it is deleted with that row, and the lookup in the else branch finds nothing.
    showSection (audioSection, visible || hasDspQualityOption);
    if (visible)
    {
        auto row = std::make_unique<KXToggleSettingComponent> (inputModeRow, juce::String(), 121);
        row->setOptionTexts ("Mono", "Stereo");
        names->monoMode.applyTo (row->firstTick);
        names->stereoMode.applyTo (row->secondTick);
        // setMonoStatus is looked up at the time of the call, so the owner may install or replace
        // it after the row exists.
        row->onChange = [this] (bool mono) {
            if (setMonoStatus != nullptr)
                setMonoStatus (mono);
        };
        // On a repeated call with true, addRow discards this new row and the existing one keeps
        // its toggle state.
        addRow (audioSection, std::move (row));
    }
    else if (auto* audio = findSection (audioSection))
    {
        if (auto* row = audio->findRow (inputModeRow))
            audio->rows.removeObject (row);
    }
    // Rows or sections may have come or gone, which changes the column widths and the heights
    // below them.
    resized();
}

void KXSettingsComponent::setInputModeToggles (bool mono)
{
    auto* audio = findSection (audioSection);
    // A dynamic_cast of null gives null, so a missing section or row simply leaves nothing to
    // update.
    if (auto* row = dynamic_cast<KXToggleSettingComponent*> (audio != nullptr ? audio->findRow (inputModeRow) : nullptr))
    {
        row->firstTick.setToggleState (mono, juce::dontSendNotification);
        row->secondTick.setToggleState (! mono, juce::dontSendNotification);
    }
}

// The status callback is taken and captured by reference, so it can be assigned after the row is
// built. It must outlive the row: the callers pass members of this component, and a local variable
// would dangle.
KXToggleSettingComponent* KXSettingsComponent::addStoredToggleRow (const juce::String& title, const juce::String& key, int radioGroup,
                                                                   const KXComponentNames::Entry& onEntry,
                                                                   const KXComponentNames::Entry& offEntry,
                                                                   std::function<void (bool)>& status)
{
    // The static_cast holds because addRow returns either the very object passed in or null.
    auto* row = static_cast<KXToggleSettingComponent*> (
        addRow (preferencesSection, std::make_unique<KXToggleSettingComponent> (title, key, radioGroup)));
    if (row == nullptr)
        return nullptr;

    row->onChange = [&status] (bool show) {
        if (status != nullptr)
            status (show);
    };
    onEntry.applyTo (row->firstTick);
    offEntry.applyTo (row->secondTick);
    // Set before the toggle below, which notifies, so that the handling of that change already
    // finds the inversion and onChange in place.
    row->invertSetting = true;

    // The key holds the negative ("dont-show-..."): true selects the second option.
    auto* settings = SettingsManager::getInstance();
    // Settings that are absent or unavailable count as "not off" and select the first option.
    const bool storedOff = settings != nullptr && settings->isAvailable() && settings->getBoolValue (key);
    (storedOff ? row->secondTick : row->firstTick).setToggleState (true, juce::sendNotification);
    return row;
}

void KXSettingsComponent::addShowTooltipSettingsOption()
{
    hasTooltipsOption = true;
    addStoredToggleRow (showTooltipsRow, SettingsKeys::dontShowTooltips.toString(), 125, names->tooltipsOn,
                        names->tooltipsOff, setTooltipsStatus);
}

void KXSettingsComponent::addShowValuePopupsSettingsOption()
{
    hasValuePopupsOption = true;
    const auto key = SettingsKeys::dontShowValuePopups.toString();
    // A missing key gets its default before the row reads it: false in a "dont-show" key means the
    // values are shown. A choice already stored is kept.
    if (auto* settings = SettingsManager::getInstance(); settings != nullptr && ! (settings->isAvailable() && settings->hasValue (key)))
        settings->setBoolValue (key, false);

    addStoredToggleRow (showValuesRow, key, 126, names->valuePopupsOn, names->valuePopupsOff, setValuePopupsStatus);
}

void KXSettingsComponent::addTooltipLanguageOption()
{
    hasTooltipLanguageOption = true;
    const auto key = SettingsKeys::tooltipsLanguage.toString();
    // The locale decides just once. With LANG "fr_FR.UTF-8" and no other locale variable set, 4 is
    // stored; later changes of the locale leave a stored value alone.
    if (auto* settings = SettingsManager::getInstance(); settings != nullptr && ! (settings->isAvailable() && settings->hasValue (key)))
        settings->setIntValue (key, kx::tooltipLanguageForCode (kx::systemLanguageCode()));

    // The names must stay in the order of the language numbers, counted from 1: English 1, Deutsch
    // 2, Polski 5. Inserting one in the middle would shift the meaning of stored values. One
    // literal is split before "ais" because its "a" is a hex digit and would be read into the
    // escape.
    addRow (preferencesSection, std::make_unique<KXComboSettingComponent> (
                                    key, translateTooltipsRow, names->tooltipTranslations,
                                    juce::String::fromUTF8 ("English|Deutsch|Espa\xc3\xb1ol|Fran\xc3\xa7" "ais|Polski|Portugu\xc3\xaas|"
                                                            "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e|\xe4\xb8\xad\xe6\x96\x87")));
}

void KXSettingsComponent::resized()
{
    const auto r = localFloatBounds;
    const float w = r.getWidth();
    const auto font = (*fonts)[2].withHeight (0.03f * w);

    // The columns are shared across sections, so ticks line up down the whole list. The longest
    // text is chosen by character count, and just that one is measured.
    juce::String longestTitle, longestOption;
    for (auto* section : sections)
        for (auto* row : section->rows)
        {
            if (row->getTitle().length() > longestTitle.length())
                longestTitle = row->getTitle();
            if (row->getOptionText().length() > longestOption.length())
                longestOption = row->getOptionText();
        }
    const float titleWidth = font.getStringWidthFloat (longestTitle) + 5.0f;
    const float optionWidth = font.getStringWidthFloat (longestOption) + 5.0f;

    float y = r.getY() + 0.025f * w;
    for (auto* section : sections)
    {
        // These values go in before setFloatBounds, because the section's own layout reads them.
        section->titleWidth = titleWidth;
        section->textHeight = 0.03f * w;
        section->sideInset = 0.06f * w;
        section->panelTop = 0.07f * w;
        for (auto* row : section->rows)
            row->optionWidth = optionWidth;

        // At a width of 1000 this is 88 + 50 per row, so two rows give 188. The panel starts at
        // 70, the rows at 80 and 130, and the last one ends at 175, inside the panel.
        float height = 0.088f * w + (float) section->rows.size() * (0.045f * w + 5.0f);
        // With its single input mode row at a width of 1000, the section shrinks from 138 to about
        // 128, still below the row's end at 125.
        if (showStereoOption && section->getTitle() == audioSection)
            height *= 0.93f;
        section->setFloatBounds (r.getX(), y, w, height);
        y += height;
    }
}

void KXSettingsComponent::paint (juce::Graphics& g)
{
    g.setColour ((*colours)[1]);
    g.fillRect (localFloatBounds);
}

//==============================================================================
KXPreferencesComponent::KXPreferencesComponent (bool withRecording, bool hasDspQualityOption)
    : FloatPrecisionComponent ("Preferences"), settings (withRecording, hasDspQualityOption), fonts (KXFonts::getInstance())
{
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (settings);
}

void KXPreferencesComponent::resized()
{
    const auto r = localFloatBounds;
    // The list starts higher by 0.015 of the width and grows by the same amount, so its bottom
    // edge stays put.
    settings.setFloatBounds (r.getX(), r.getY() - 0.015f * r.getWidth(), r.getWidth(), r.getHeight() + 0.015f * r.getWidth());
    // Scaled from the parent's height when there is one: a parent 600 high gives a title of 22.8.
    const float titleHeight = 0.038f * (getParentComponent() != nullptr ? (float) getParentComponent()->getHeight() : r.getHeight());
    titleLabel.setCentredBoundsAndFontHeight ((*fonts)[2], r.getCentreX(), r.getY() + 0.5f * titleHeight, 0.25f * r.getWidth(), titleHeight);
}

//==============================================================================
KXPreferencesWindow::KXPreferencesWindow (bool isStandalone, bool hasDspQualityOption)
    : PopupWrapper (std::make_unique<KXPreferencesComponent> (isStandalone, hasDspQualityOption)),
      preferences (static_cast<KXPreferencesComponent*> (content.get()))
{
    // Counted at construction, before rows are added from outside: a standalone window has just
    // "Recording" and takes 0.2, otherwise the list is still empty and takes 0.33.
    const bool oneSection = preferences->settings.sections.size() == 1;
    contentHeightRatio = oneSection ? 0.2f : 0.33f;
    quitSizeRatio = 0.042857f;
    quitOffsetX = -0.2f;
    quitOffsetY = oneSection ? -1.1f : -0.7f;
}
