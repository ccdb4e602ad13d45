#include <gtest/gtest.h>

#include "dsp/cabinet/stockirs/StockCabIRResources.h"
#include "dsp/cabinet/tests/CabTestSupport.h"

using namespace cabtest;

namespace
{
std::unique_ptr<juce::XmlElement> parse (const std::string& text)
{
    return juce::XmlDocument::parse (juce::String (text));
}

float named (const juce::AudioBuffer<float>* ir)
{
    return ir != nullptr && ir->getNumSamples() > 0 ? ir->getSample (0, 0) : -1.0f;
}

float named (const CabIRManager::IRGrid& grid, int row, int column)
{
    return named (CabIRManager::at (grid, row, column));
}
} // namespace

TEST (CabIRManager, ColumnsRunFromTheLastAttributeToTheFirst)
{
    const auto grid = CabIRManager::decodeIRGrid (*parse (gridText ([] (int r, int c) { return namedIR (r, c, false); })));
    ASSERT_EQ (grid.size(), 9);
    for (int r = 0; r < 9; ++r)
    {
        ASSERT_EQ (grid[r].size(), 9);
        for (int c = 0; c < 9; ++c)
            EXPECT_NEAR (named (grid, r, c), (float) (r * 10 + c + 1) / 200.0f, 1.0e-6f) << r << " " << c;
    }
}

TEST (CabIRManager, ABlockThatDoesNotDecodeEndsTheGridAtTheRowBefore)
{
    // Attribute "_5" of row "_3" is missing: rows 0 to 2 stay, nothing after.
    const auto text = gridText ([] (int r, int c) { return namedIR (r, c, false); },
                                [] (int r, int a, juce::String&) { return ! (r == 3 && a == 5); });
    const auto grid = CabIRManager::decodeIRGrid (*parse (text));
    EXPECT_EQ (grid.size(), 3);
    EXPECT_NEAR (named (grid, 2, 8), 0.145f, 1.0e-6f);
    EXPECT_EQ (CabIRManager::at (grid, 3, 0), nullptr);
}

TEST (CabIRManager, AMissingRowElementEndsTheGridThere)
{
    auto root = parse (gridText ([] (int r, int c) { return namedIR (r, c, false); }));
    root->removeChildElement (root->getChildByName ("_6"), true);
    const auto grid = CabIRManager::decodeIRGrid (*root);
    EXPECT_EQ (grid.size(), 6);
}

TEST (CabIRManager, ABlockThatIsNoWavKeepsTheFollowingColumnsInPlace)
{
    // Regression: the unreadable block used to be dropped, moving every later column down by one.
    const auto text = gridText ([] (int r, int c) { return namedIR (r, c, false); },
                                [] (int r, int a, juce::String& value) {
                                    if (r == 4 && a == 6) // column 2
                                        value = juce::MemoryBlock ("not a wav file", 14).toBase64Encoding();
                                    return true;
                                });
    const auto grid = CabIRManager::decodeIRGrid (*parse (text));
    ASSERT_EQ (grid.size(), 9);
    ASSERT_EQ (grid[4].size(), 9);
    EXPECT_EQ (grid[4][2].getNumSamples(), 0);
    EXPECT_NEAR (named (grid, 4, 3), 0.22f, 1.0e-6f);
    EXPECT_NEAR (named (grid, 4, 8), 0.245f, 1.0e-6f);
}

namespace
{
/** The grid a text gives through the index read from it where it lies, and through its parsed document. */
void expectTheSameGrid (const char* text, const std::string& what)
{
    CabIRManager::GridIndex plain;
    ASSERT_TRUE (plain.readPlainText (text)) << what;
    const auto document = CabIRManager::decodeIRGrid (*parse (text));
    ASSERT_EQ (plain.getNumRows(), document.size()) << what;
    for (int r = 0; r < document.size(); ++r)
    {
        for (int c = 0; c < 9; ++c)
        {
            const auto* a = plain.getIR (r, c);
            const auto* b = CabIRManager::at (document, r, c);
            ASSERT_TRUE (a != nullptr && b != nullptr) << what << " " << r << " " << c;
            ASSERT_EQ (a->getNumSamples(), b->getNumSamples()) << what << " " << r << " " << c;
            for (int n = 0; n < a->getNumSamples(); ++n)
                ASSERT_EQ (a->getSample (0, n), b->getSample (0, n)) << what << " " << r << " " << c << " " << n;
        }
    }
    EXPECT_EQ (plain.getIR (document.size(), 0), nullptr) << what;
}
} // namespace

// A text in the plain form the framework writes (the stock grids are) is
// indexed where it lies, and each IR decoded when it is first asked for; it
// gives the grid its parsed document gives, with the same rules for blocks
// that do not decode, missing rows and blocks that are no WAV file.
TEST (CabIRManager, ATextInThePlainFormGivesTheGridItsDocumentGives)
{
    const auto named = [] (int r, int c) { return namedIR (r, c, false); };
    auto withoutRow6 = parse (gridText (named));
    withoutRow6->removeChildElement (withoutRow6->getChildByName ("_6"), true);
    const std::pair<std::string, std::string> texts[] = {
        { "whole", gridText (named) },
        { "a block missing", gridText (named, [] (int r, int a, juce::String&) { return ! (r == 3 && a == 5); }) },
        { "a row missing", withoutRow6->toString().toStdString() },
        { "a block that is no WAV", gridText (named,
                                              [] (int r, int a, juce::String& value) {
                                                  if (r == 4 && a == 6)
                                                      value = juce::MemoryBlock ("not a wav file", 14).toBase64Encoding();
                                                  return true;
                                              }) },
        { "a block whose byte count is no number", gridText (named,
                                                             [] (int r, int a, juce::String& value) {
                                                                 if (r == 7 && a == 1)
                                                                     value = "x" + value;
                                                                 return true;
                                                             }) },
    };
    for (const auto& [what, text] : texts)
        expectTheSameGrid (text.c_str(), what);
    expectTheSameGrid (stockCabIRResources[3].onAxis.data, stockCabIRResources[3].onAxis.name);
}

// Any other text is parsed as a document: single quotes, references, comments.
TEST (CabIRManager, ATextOutsideThePlainFormIsParsed)
{
    const auto plain = gridText ([] (int r, int c) { return namedIR (r, c, false); });
    const auto changed = [&] (const std::function<void (std::string&)>& change) {
        auto text = plain;
        change (text);
        return text;
    };
    const std::string texts[] = {
        changed ([] (std::string& t) { t.insert (t.find ("<_0 "), "<!-- the first row -->"); }),
        changed ([] (std::string& t) {
            const auto open = t.find ("_4=\"") + 3;
            t[open] = t[t.find ('"', open + 1)] = '\'';
        }),
        changed ([] (std::string& t) { t.replace (t.find ("_8=\"") + 4, 1, "&#" + std::to_string ((int) t[t.find ("_8=\"") + 4]) + ";"); }),
    };
    for (const auto& text : texts)
    {
        CabIRManager::GridIndex index;
        EXPECT_FALSE (index.readPlainText (text.c_str())) << text.substr (0, 200);

        Tree tree;
        CabIRManager manager (tree.parameters, [&] (int) { return CabIRManager::GridTexts { text.c_str(), text.c_str() }; });
        EXPECT_TRUE (manager.updateCabIRsFromXMLForBothAxes (0, text.c_str(), text.c_str())) << text.substr (0, 200);
        EXPECT_EQ (manager.getNumRows (0, true), 9);
        EXPECT_NEAR (named (manager.getIR (0, true, 4, 4)), 0.225f, 1.0e-6f);
    }
}

TEST (CabIRManager, LoadsTheMicrophonesGridsAndKeepsThemWhenATextDoesNotParse)
{
    Tree tree;
    NamedGrids good;
    const std::string broken = "<buffers><_0";
    bool useBroken = false;
    std::vector<int> loaded;
    CabIRManager manager (tree.parameters, [&] (int) {
        return CabIRManager::GridTexts { good.onAxis.c_str(), useBroken ? broken.c_str() : good.offAxis.c_str() };
    });
    manager.updateStockIR = [&] (int cabinet) { loaded.push_back (cabinet); };

    manager.updateCabIRs (0);
    manager.updateCabIRs (1);
    EXPECT_EQ (loaded, (std::vector<int> { 0, 1 }));
    EXPECT_TRUE (manager.isGridReady (0));
    EXPECT_NEAR (named (manager.getIR (1, false, 8, 8)), 0.945f, 1.0e-6f);

    useBroken = true;
    tree.setPlain ("Speaker-Left-Microphone", 3.0f);
    manager.checkForUpdate();
    EXPECT_EQ (loaded.size(), 2u);
    EXPECT_TRUE (manager.isGridReady (0));
    EXPECT_EQ (manager.getNumRows (0, true), 9);
}

TEST (CabIRManager, ChoosingExternalIRSignalsAndKeepsTheGrids)
{
    Tree tree;
    NamedGrids grids;
    std::vector<int> loaded;
    CabIRManager manager (tree.parameters, grids.source());
    manager.updateStockIR = [&] (int cabinet) { loaded.push_back (cabinet); };
    manager.updateCabIRs (1);

    tree.setPlain ("Speaker-Right-Microphone", 10.0f);
    manager.checkForUpdate();
    EXPECT_EQ (loaded, (std::vector<int> { 1, 0, 1 })); // cabinet 0 differed from its first value too
    EXPECT_EQ (manager.getLoadedMicrophone (1), 10);
    EXPECT_TRUE (manager.isGridReady (1));
    EXPECT_EQ (manager.getNumRows (1, true), 9);

    // Nothing changed: no load.
    manager.checkForUpdate();
    EXPECT_EQ (loaded.size(), 3u);
}

TEST (CabIRManager, ReadsTheGridsOfTheChosenMicrophone)
{
    Tree tree;
    std::vector<int> asked;
    NamedGrids grids;
    CabIRManager manager (tree.parameters, [&] (int microphone) {
        asked.push_back (microphone);
        return CabIRManager::GridTexts { grids.onAxis.c_str(), grids.offAxis.c_str() };
    });
    tree.setPlain ("Speaker-Left-Microphone", 7.0f);
    tree.setPlain ("Speaker-Right-Microphone", 9.0f);
    manager.updateCabIRs (0);
    manager.updateCabIRs (1);
    EXPECT_EQ (asked, (std::vector<int> { 7, 9 }));
}

// A microphone's grids are indexed once and kept, and so are the IRs decoded
// from them: a microphone chosen again reads no text and decodes nothing it
// decoded before (a preset change back to it costs nothing).  The owner may
// index every microphone ahead.  The IRs of microphones no cabinet uses are
// let go when all decoded IRs would hold more than both cabinets' grids.
TEST (CabIRManager, KeepsEachMicrophonesGridsAndTheIRsDecodedFromThem)
{
    Tree tree;
    NamedGrids grids;
    std::vector<int> asked;
    CabIRManager manager (tree.parameters, [&] (int microphone) {
        asked.push_back (microphone);
        return CabIRManager::GridTexts { grids.onAxis.c_str(), grids.offAxis.c_str() };
    });
    const auto choose = [&] (int microphone) {
        tree.setPlain ("Speaker-Left-Microphone", (float) microphone);
        manager.checkForUpdate();
    };
    const auto decodeWholeGrid = [&] {
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 9; ++c)
                for (const bool onAxis : { true, false })
                    ASSERT_NE (manager.getIR (0, onAxis, r, c), nullptr);
    };

    tree.setPlain ("Speaker-Left-Microphone", 0.0f);
    tree.setPlain ("Speaker-Right-Microphone", 2.0f);
    manager.updateCabIRs (0);
    manager.updateCabIRs (1);
    const auto* first = manager.getIR (0, true, 4, 4);
    choose (3);
    choose (0);
    EXPECT_EQ (asked, (std::vector<int> { 0, 2, 3 })) << "each microphone's texts read once";
    EXPECT_EQ (manager.getIR (0, true, 4, 4), first) << "decoded once and kept";

    while (manager.indexAnotherMicrophone())
    {
    }
    EXPECT_EQ (asked.size(), (size_t) CabIRManager::numStockMicrophones) << "the other eight indexed ahead";
    choose (7);
    EXPECT_EQ (asked.size(), (size_t) CabIRManager::numStockMicrophones);
    EXPECT_EQ (manager.getLoadedMicrophone (0), 7);

    // Three whole grids decoded (microphones 1, 4 and 0): more than both
    // cabinets hold, so those no cabinet uses are let go at the next change.
    for (const int microphone : { 1, 4, 0 })
    {
        choose (microphone);
        decodeWholeGrid();
    }
    choose (5);
    choose (0);
    EXPECT_NE (manager.getIR (0, true, 4, 4), nullptr) << "decoded again when it is asked for";
}

// A microphone whose text does not parse is tried ahead once: indexing ahead
// goes on to the others and ends, and choosing that microphone tries again.
TEST (CabIRManager, IndexingAheadTriesATextThatDoesNotParseOnce)
{
    Tree tree;
    NamedGrids grids;
    constexpr int broken = 2;
    std::vector<int> asked;
    CabIRManager manager (tree.parameters, [&] (int microphone) {
        asked.push_back (microphone);
        if (microphone == broken)
            return CabIRManager::GridTexts { "<not xml", "<not xml" };
        return CabIRManager::GridTexts { grids.onAxis.c_str(), grids.offAxis.c_str() };
    });

    int passes = 0;
    while (passes < 100 && manager.indexAnotherMicrophone())
        ++passes;
    EXPECT_FALSE (manager.indexAnotherMicrophone()) << "indexing ahead ends";
    std::vector<int> everyMicrophone;
    for (int m = 0; m < CabIRManager::numStockMicrophones; ++m)
        everyMicrophone.push_back (m);
    EXPECT_EQ (asked, everyMicrophone) << "each microphone asked once";

    tree.setPlain ("Speaker-Left-Microphone", (float) broken);
    manager.updateCabIRs (0);
    EXPECT_EQ (asked.back(), broken) << "choosing it tries its text again";
    EXPECT_EQ (asked.size(), everyMicrophone.size() + 1);
}
