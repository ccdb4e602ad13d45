/*
 * Turns a tooltip id and a language into the text to show. The rows of the language .inc files
 * become one map per language during static initialisation, and lookups only read them after that.
 * A text missing in the chosen language comes from the English map. Static initialisers in other
 * source files must not ask for texts, as the maps may not exist yet.
 */
#include "Tooltips.h"

int currentTooltipLanguage = TooltipLanguage::english;
// Not owned here: whoever sets it keeps the font alive and resets this to null before the font
// goes.
juce::Font* tooltipCjkFont = nullptr;

namespace
{
struct TooltipRow
{
    int id;
    const char* text;
};

#include "TooltipsEnglish.inc"
#include "TooltipsGerman.inc"
#include "TooltipsSpanish.inc"
#include "TooltipsFrench.inc"
#include "TooltipsPolish.inc"
#include "TooltipsPortuguese.inc"
#include "TooltipsJapanese.inc"
#include "TooltipsChinese.inc"

// N is deduced from the array, so a new row needs no count. If an id occurs twice, emplace keeps
// the first row. The map holds the text's pointer, not a copy.
template <size_t N>
TooltipTable makeTable (const TooltipRow (&rows)[N])
{
    TooltipTable table;
    for (const auto& row : rows)
        table.emplace (row.id, row.text);
    return table;
}

// Built once at start-up, read-only afterwards.
const TooltipTable englishTable = makeTable (englishRows);
const TooltipTable germanTable = makeTable (germanRows);
const TooltipTable spanishTable = makeTable (spanishRows);
const TooltipTable frenchTable = makeTable (frenchRows);
const TooltipTable polishTable = makeTable (polishRows);
const TooltipTable portugueseTable = makeTable (portugueseRows);
const TooltipTable japaneseTable = makeTable (japaneseRows);
const TooltipTable chineseTable = makeTable (chineseRows);
} // namespace

const TooltipTable& getEnglishTooltips() { return englishTable; }
const TooltipTable& getGermanTooltips() { return germanTable; }
const TooltipTable& getSpanishTooltips() { return spanishTable; }
const TooltipTable& getFrenchTooltips() { return frenchTable; }
const TooltipTable& getPolishTooltips() { return polishTable; }
const TooltipTable& getPortugueseTooltips() { return portugueseTable; }
const TooltipTable& getJapaneseTooltips() { return japaneseTable; }
const TooltipTable& getChineseTooltips() { return chineseTable; }

const TooltipTable& getTooltipTable (int language)
{
    switch (language)
    {
        case TooltipLanguage::german:     return germanTable;
        case TooltipLanguage::spanish:    return spanishTable;
        case TooltipLanguage::french:     return frenchTable;
        case TooltipLanguage::polish:     return polishTable;
        case TooltipLanguage::portuguese: return portugueseTable;
        case TooltipLanguage::japanese:   return japaneseTable;
        case TooltipLanguage::chinese:    return chineseTable;
        default:                          return englishTable;
    }
}

juce::String getTooltipText (int id, int language)
{
    const auto& table = getTooltipTable (language);
    auto found = table.find (id);
    if (found == table.end())
    {
        found = englishTable.find (id);
        // The iterator now belongs to the English map, so it must be compared with that map's end.
        if (found == englishTable.end())
            return {}; // ids outside 0..107 are a caller's mistake; show nothing rather than crash
    }
    // The bytes are decoded explicitly as UTF-8, which accented letters, kana and Chinese
    // characters need.
    return juce::String::fromUTF8 (found->second);
}

juce::String getTooltipText (int id)
{
    return getTooltipText (id, currentTooltipLanguage);
}
