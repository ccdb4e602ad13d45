/*
 * Checks the tooltip texts of eight languages. One row per language, with its entry count and
 * missing ids, drives the first two tests, which look texts up by explicit language. The later
 * tests go through the global current language and through ids just outside the table. An id that
 * a language lacks must come back in English, so a gap never shows as an empty tooltip.
 */
#include <modules/KX_core/gui/Tooltips.h>

#include <gtest/gtest.h>

namespace
{
// Puts the global language back when the scope ends, so a case cannot change the language seen by
// the next one. The initialiser list saves the old value before the body overwrites it.
struct LanguageScope
{
    explicit LanguageScope (int language) : previous (currentTooltipLanguage) { currentTooltipLanguage = language; }
    ~LanguageScope() { currentTooltipLanguage = previous; }
    int previous;
};

struct TableCase
{
    const char* name;
    int language;
    size_t entries;
    // The gap is one inclusive range. Spanish lacks 93 to 107, 15 ids, and 93 + 15 = 108; with -1
    // for both, no id from 0 upwards falls inside.
    int firstMissing, lastMissing; // -1: none
};

const TableCase tables[] = {
    { "English", 1, 108, -1, -1 }, { "German", 2, 108, -1, -1 },  { "Spanish", 3, 93, 93, 107 },
    { "French", 4, 108, -1, -1 },  { "Polish", 5, 108, -1, -1 },  { "Portuguese", 6, 108, -1, -1 },
    { "Japanese", 7, 98, 68, 77 }, { "Chinese", 8, 108, -1, -1 },
};

int count (const juce::String& text, const juce::String& what)
{
    int n = 0;
    // The search resumes after the whole match, so overlapping matches are not counted twice.
    for (int i = text.indexOf (what); i >= 0; i = text.indexOf (i + what.length(), what))
        ++n;
    return n;
}
} // namespace

TEST (Tooltips, EveryIdOfEveryLanguageResolvesAndTheGapsFallBackToEnglish)
{
    for (const auto& t : tables)
    {
        EXPECT_EQ (getTooltipTable (t.language).size(), t.entries) << t.name;
        for (int id = 0; id < tooltipIdCount; ++id)
        {
            const auto text = getTooltipText (id, t.language);
            EXPECT_TRUE (text.isNotEmpty()) << t.name << " id " << id;
            const bool gap = id >= t.firstMissing && id <= t.lastMissing;
            // This fails both ways: for an id missing outside the gap and for one present inside
            // it.
            EXPECT_EQ (gap, getTooltipTable (t.language).count (id) == 0) << t.name << " id " << id;
            if (gap)
            {
                EXPECT_EQ (text, getTooltipText (id, english)) << t.name << " id " << id;
            }
        }
    }
}

TEST (Tooltips, TranslationsKeepLineBreaksPlaceholdersAndNames)
{
    for (const auto& t : tables)
    {
        for (const auto& [id, raw] : getTooltipTable (t.language))
        {
            const auto text = juce::String::fromUTF8 (raw);
            // This local text hides the language constant of the same name that the test above
            // uses.
            const auto english = getTooltipText (id, 1);
            EXPECT_EQ (count (text, "\n"), count (english, "\n")) << t.name << " id " << id;
            for (const char* kept : { "VAZ-1", "[R]", "ZOLT", "Saffrel Sky", "M45" })
            {
                if (english.contains (kept))
                {
                    EXPECT_TRUE (text.contains (kept)) << t.name << " id " << id << " lost " << kept;
                }
            }
            for (const char* kept : { "Normal", "Ultra" })
            {
                if (t.language != chinese && english.contains (kept))
                {
                    EXPECT_TRUE (text.contains (kept)) << t.name << " id " << id << " lost " << kept;
                }
            }
            EXPECT_FALSE (text.contains ("%")) << t.name << " id " << id;
        }
    }
}

TEST (Tooltips, LookupFollowsTheCurrentLanguage)
{
    struct Case
    {
        int language, id;
        const char* expected;
    };
    // Ids 70 in language 7 and 100 in language 3 lie in gaps, and languages 0, 9 and -3 have no
    // row above; these all expect English.
    const Case cases[] = {
        { 7, 70, "EQ 125 Hz." },
        { 3, 100, "Reverb Bell 2 Gain." },
        { 0, 29, "Power on / off." },
        { 1, 29, "Power on / off." },
        { 9, 29, "Power on / off." },
        { -3, 29, "Power on / off." },
        { 2, 10, "Hier drücken, um die Aufnahme deiner Riffs zu starten oder zu beenden. Tastaturkurzbefehl: [R]." },
        { 7, 0, "サウンドのクオリティを設定します。通常は「Normal」、妥協のないサウンドを求めるには「Ultra」に設定します" },
        { 1, 0, "Set to \"Normal\" for most uses or \"Ultra\" for a zero-compromise sound." },
        { 1, 63, "Microphone position. Drag left/right to adjust placement,\n or up/down to adjust distance. Hold SHIFT or use the mouse wheel to control the angle." },
        { 1, 107, "Reverb High Cut Q." },
    };
    for (const auto& c : cases)
    {
        const LanguageScope scope (c.language);
        EXPECT_EQ (getTooltipText (c.id), juce::String::fromUTF8 (c.expected)) << "language " << c.language << " id " << c.id;
    }

    const LanguageScope spanish (3);
    // Id 92 is the last one before the Spanish gap.
    EXPECT_NE (getTooltipText (92), getTooltipText (92, 1)); // id 92 has a Spanish text
}

TEST (Tooltips, IdsOutsideTheTableGiveAnEmptyText)
{
    EXPECT_TRUE (getTooltipText (108, 1).isEmpty());
    EXPECT_TRUE (getTooltipText (-1, 5).isEmpty());
}
