// The preference rows that the editor base adds and the settings it follows:
// tooltips on and off, tooltip language, value popups.

#include "EditorTestSupport.h"

#include "tests/support/ScopedEnvironment.h"

using namespace edtest;

namespace
{
// Checks how the tooltip and value-popup settings, their rows in the preferences list and the
// running editor stay in step. A test first puts the shared settings into a known state, then
// calls make, since the editor reads them and fills in missing keys while it is being built. After
// that it changes a stored value or a tick and looks at the other side: the stored key, the
// tooltip language and font globals, or the tooltip bar's parent. list and row need a living
// editor.
struct EditorSettingsTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<TestProcessor> processor = TestProcessor::make (true);
    std::unique_ptr<TestEditor> editor;
    // One instance shared by all tests and editors, so a stored key outlives the editor that wrote
    // it.
    SettingsManager& settings = *SettingsManager::getInstance();

    TestEditor& make()
    {
        editor = std::make_unique<TestEditor> (*processor, processor->parameters);
        editor->build();
        return *editor;
    }

    KXSettingsComponent& list() { return editor->preferencesWindow.getSettingsComponent(); }

    // Returns null when the section or the row is missing. A dynamic_cast of null is null too, so
    // one ASSERT_NE in the caller covers a missing section, a missing row and a row of another
    // type.
    KXBaseSettingsComponent* row (const char* title)
    {
        auto* section = list().findSection ("Preferences");
        return section != nullptr ? section->findRow (title) : nullptr;
    }

    void TearDown() override
    {
        editor.reset();
        // This is a global that editors write; without the reset the next test would start in the
        // language of the last one.
        currentTooltipLanguage = TooltipLanguage::english;
    }
};
} // namespace

TEST_F (EditorSettingsTest, FirstStartTakesTheTooltipLanguageFromTheLocale)
{
    struct Case
    {
        const char* lcAll;
        const char* lang;
        int expected;
    };
    // LC_ALL outranks LANG, so the third case gives Portuguese although LANG says German. The C
    // locale names no language and ends in English.
    const Case cases[] = {
        { nullptr, "ja_JP.UTF-8", TooltipLanguage::japanese },
        { nullptr, "en_GB.UTF-8", TooltipLanguage::english },
        { "pt_BR.UTF-8", "de_DE.UTF-8", TooltipLanguage::portuguese },
        { nullptr, "zh_CN.UTF-8", TooltipLanguage::chinese },
        { "", "C", TooltipLanguage::english },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lang);
        // Makes each pass a first start; otherwise the language stored by the previous pass would
        // win over the locale.
        settings.removeValue ("tooltips-language");
        const kxtest::ScopedEnvironment lcAll ("LC_ALL", c.lcAll), lcMessages ("LC_MESSAGES", nullptr), lang ("LANG", c.lang);
        make();
        EXPECT_EQ (settings.getIntValue ("tooltips-language"), c.expected);
        EXPECT_EQ (currentTooltipLanguage, c.expected);
        auto* combo = dynamic_cast<KXComboSettingComponent*> (row ("Translate tooltips:"));
        ASSERT_NE (combo, nullptr);
        // Lets the message loop run before the combo box is read.
        pump();
        EXPECT_EQ (combo->comboBox.getSelectedId(), c.expected);
        editor.reset();
    }

    // A stored language is never replaced by the locale's.
    const kxtest::ScopedEnvironment lang ("LANG", "fr_FR.UTF-8");
    settings.setIntValue ("tooltips-language", TooltipLanguage::polish);
    make();
    EXPECT_EQ (settings.getIntValue ("tooltips-language"), TooltipLanguage::polish);
    EXPECT_EQ (currentTooltipLanguage, TooltipLanguage::polish);
}

TEST_F (EditorSettingsTest, LanguageChangesReachTheTooltipsAndTheirFont)
{
    auto& e = make();
    // The editor is already running, so the change has to arrive through the settings, without a
    // rebuild.
    settings.setIntValue ("tooltips-language", TooltipLanguage::chinese);
    EXPECT_EQ (currentTooltipLanguage, TooltipLanguage::chinese);
    // The pointer aims into the editor's own font set. Chinese uses this font, while Japanese
    // below leaves the pointer null.
    EXPECT_EQ (tooltipCjkFont, &e.kxFonts->fonts[(size_t) kx::kxFontsCjkPosition]);

    settings.setIntValue ("tooltips-language", TooltipLanguage::japanese);
    EXPECT_EQ (currentTooltipLanguage, TooltipLanguage::japanese);
    EXPECT_EQ (tooltipCjkFont, nullptr);

    // The font set dies with the editor; the font pointer must not outlive it.
    settings.setIntValue ("tooltips-language", TooltipLanguage::chinese);
    editor.reset();
    EXPECT_EQ (tooltipCjkFont, nullptr);
}

TEST_F (EditorSettingsTest, PreferenceRowsStartFromTheStoredSettings)
{
    // No value-popup key yet; tooltips switched off before.
    settings.removeValue ("dont-show-value-popups");
    // The key is negative: true means no tooltips, which the row shows as its second tick.
    settings.setBoolValue ("dont-show-tooltips", true);
    make();

    const char* order[] = { "Show tooltips:", "Translate tooltips:", "Show values:" };
    auto* section = list().findSection ("Preferences");
    ASSERT_NE (section, nullptr);
    ASSERT_EQ (section->rows.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (section->rows[i]->getTitle(), order[i]);

    auto* values = dynamic_cast<KXToggleSettingComponent*> (row ("Show values:"));
    ASSERT_NE (values, nullptr);
    // Building the row writes the missing key as false, which means value popups are on.
    EXPECT_TRUE (settings.hasValue ("dont-show-value-popups"));
    EXPECT_FALSE (settings.getBoolValue ("dont-show-value-popups"));
    EXPECT_TRUE (values->firstTick.getToggleState());
    EXPECT_EQ (values->firstTick.getName(), "Value Popups on");
    EXPECT_EQ (values->secondTick.getDescription(), "Disable Value Popups");

    auto* tooltips = dynamic_cast<KXToggleSettingComponent*> (row ("Show tooltips:"));
    ASSERT_NE (tooltips, nullptr);
    EXPECT_TRUE (tooltips->secondTick.getToggleState());
    // Building the rows must not overwrite a value that was already stored.
    EXPECT_TRUE (settings.getBoolValue ("dont-show-tooltips"));

    // Choosing "On" stores the negative key false and shows the bar.
    tooltips->firstTick.setToggleState (true, juce::sendNotification);
    EXPECT_FALSE (settings.getBoolValue ("dont-show-tooltips"));
    EXPECT_EQ (editor->tooltipBar.getParentComponent(), editor.get());
    tooltips->secondTick.setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (settings.getBoolValue ("dont-show-tooltips"));
    // Hiding the bar means taking it out of the editor, so its parent becomes null.
    EXPECT_EQ (editor->tooltipBar.getParentComponent(), nullptr);
}

TEST_F (EditorSettingsTest, RowsAreAddedOnlyOnce)
{
    make();
    // make has already added these three rows, so the repeated calls must find them and add
    // nothing.
    list().addShowTooltipSettingsOption();
    list().addTooltipLanguageOption();
    list().addShowValuePopupsSettingsOption();
    EXPECT_EQ (list().findSection ("Preferences")->rows.size(), 3);
}

TEST_F (EditorSettingsTest, QualityRowWithoutQualityParameterOnlyLogs)
{
    make();
    // The test processor's tree holds a single gate parameter, so the quality row has nothing to
    // act on.
    ASSERT_EQ (processor->dspQualityParam, nullptr);
    list().setUltraQualityStatus (true); // nothing to change, nothing breaks
    EXPECT_FALSE (list().hasDspQualityOption);
}
