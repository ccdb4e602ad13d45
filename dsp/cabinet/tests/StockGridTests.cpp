// The generated stock grids: their exact form, and the physics a guitarist
// hears in them.

#include <gtest/gtest.h>

#include "dsp/cabinet/CabProcessor.h"
#include "dsp/cabinet/stockirs/StockCabIRResources.h"
#include "dsp/cabinet/tests/CabTestSupport.h"

#include <array>
#include <iostream>
#include <map>
#include <mutex>

using namespace cabtest;

namespace
{
struct DecodedMicrophone
{
    CabIRManager::IRGrid onAxis, offAxis;
};

/** Every stock microphone's grids, decoded once for all tests. */
const std::vector<DecodedMicrophone>& decoded()
{
    // The static runs the lambda on the first call and lives until the program ends, so the
    // returned references stay valid. The order is that of stockCabIRResources, so index m means
    // the same microphone here and in nameOf().
    static const std::vector<DecodedMicrophone> all = [] {
        std::vector<DecodedMicrophone> result;
        for (const auto& pair : stockCabIRResources)
        {
            const auto on = juce::XmlDocument::parse (juce::String::fromUTF8 (pair.onAxis.data, (int) pair.onAxis.size));
            const auto off = juce::XmlDocument::parse (juce::String::fromUTF8 (pair.offAxis.data, (int) pair.offAxis.size));
            result.push_back ({ CabIRManager::decodeIRGrid (*on), CabIRManager::decodeIRGrid (*off) });
        }
        return result;
    }();
    return all;
}

/** Spectral centroids of every grid IR: [microphone][axis: 0 on, 1 off][row][column]. */
using CentroidTable = std::array<std::array<std::array<double, 9>, 9>, 2>;
const std::vector<CentroidTable>& centroids()
{
    static const std::vector<CentroidTable> all = [] {
        std::vector<CentroidTable> result (decoded().size());
        for (size_t m = 0; m < decoded().size(); ++m)
            for (int axis = 0; axis < 2; ++axis)
                for (int r = 0; r < 9; ++r)
                    for (int c = 0; c < 9; ++c)
                        result[m][(size_t) axis][(size_t) r][(size_t) c] =
                            spectralCentroid ((axis == 0 ? decoded()[m].onAxis : decoded()[m].offAxis)[r][c]);
        return result;
    }();
    return all;
}

std::string nameOf (int microphone, bool onAxis)
{
    const auto& pair = stockCabIRResources[microphone];
    return onAxis ? pair.onAxis.name : pair.offAxis.name;
}

// FNV-1a: XOR first, then multiply, wrapping modulo 2^64. Swapping the two steps gives a different
// hash, and the manifest values would no longer match.
std::uint64_t fnv1a64 (const char* data, size_t size)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i)
    {
        h ^= (unsigned char) data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Assembled byte by byte, so neither the host's byte order nor alignment matters. The bytes 44 AC
// 00 00 give 0xAC44 = 44,100. The caller must know that at + 4 stays within the block.
std::uint32_t le32 (const juce::MemoryBlock& b, size_t at)
{
    const auto* p = static_cast<const unsigned char*> (b.getData()) + at;
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

std::uint16_t le16 (const juce::MemoryBlock& b, size_t at)
{
    const auto* p = static_cast<const unsigned char*> (b.getData()) + at;
    return (std::uint16_t) (p[0] | (p[1] << 8));
}
} // namespace

TEST (StockGrids, AreTheTwentyResourcesInTheFrameworksOwnXmlForm)
{
    const std::array<const char*, 10> expectedOffAxis {
        "cab_irs_Brix_SM57_OffAxis_9x9_cab", "cab_irs_Brix_U67_OffAxis_9x9_cab", "cab_irs_Brix_SM7B_OffAxis_9x9_cab",
        "cab_irs_Brix_R121_OffAxis_9x9_cab", "cab_irs_Brix_RE20_OffAxis_9x9_cab", "cab_irs_HT250_SM57_OffAxis_9x9_cab",
        "cab_irs_HT250_U67_OffAxis_9x9_cab", "cab_irs_HT250_SM7B_OffAxis_9x9_cab", "cab_irs_HT250_R121_OffAxis_9x9_cab",
        "cab_irs_HT250_RE20_OffAxis_9x9_cab",
    };

    for (int m = 0; m < numStockCabMicrophones; ++m)
    {
        // The order is part of the contract: indices 0 to 4 are one cabinet and 5 to 9 the other,
        // with the microphones in the same sequence. The tests below rely on it when they use m %
        // 5 or add 5.
        EXPECT_STREQ (stockCabIRResources[m].offAxis.name, expectedOffAxis[(size_t) m]);
        EXPECT_EQ (nameOf (m, true), juce::String (expectedOffAxis[(size_t) m]).replace ("OffAxis", "OnAxis").toStdString());

        for (const auto* resource : { &stockCabIRResources[m].onAxis, &stockCabIRResources[m].offAxis })
        {
            SCOPED_TRACE (resource->name);
            ASSERT_EQ (resource->size, 3900881u);
            // The terminator sits just past the counted size. irAt() further down depends on it,
            // since it passes the data pointer without a length.
            EXPECT_EQ (resource->data[resource->size], '\0');
            EXPECT_EQ (std::string (resource->data, 40), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");

            int bareLineFeeds = 0, lines = 0;
            for (size_t i = 0; i < resource->size; ++i)
            {
                if (resource->data[i] == '\n')
                {
                    ++lines;
                    if (i == 0 || resource->data[i - 1] != '\r')
                        ++bareLineFeeds;
                }
            }
            EXPECT_EQ (bareLineFeeds, 0);
            EXPECT_EQ (lines, 2 + 9 * 9 + 2); // after the declaration 2, per row 9, around the closing tag 2

            // Written as the framework's XML writer writes (one grid of each cabinet checked
            // in full; the manifest pins the bytes of every grid): parsing and writing again
            // gives the same text.
            const juce::String text = juce::String::fromUTF8 (resource->data, (int) resource->size);
            const auto root = juce::XmlDocument::parse (text);
            ASSERT_NE (root, nullptr);
            EXPECT_EQ (root->getTagName(), "buffers");
            if (m % 5 == 0 && resource == &stockCabIRResources[m].onAxis)
            {
                // EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both texts of almost
                // four million characters.
                EXPECT_TRUE (root->toString() == text);
            }

            // Each attribute: the framework's memory-block text of a 36,104-byte WAV file.
            const auto* row = root->getChildByName ("_4");
            ASSERT_NE (row, nullptr);
            EXPECT_EQ (row->getNumAttributes(), 9);
            const auto value = row->getStringAttribute ("_4");
            juce::MemoryBlock block;
            ASSERT_TRUE (block.fromBase64Encoding (value));
            // JUCE's memory-block text is its own format, a byte count and a dot before the
            // characters, not standard Base64. Encoding again must give the same text.
            EXPECT_EQ (block.toBase64Encoding(), value);
            ASSERT_EQ (block.getSize(), 36104u);
            // The terms are the RIFF header (12), the JUNK chunk (8 + 52), the fmt chunk (8 + 16)
            // and the data chunk (8 + 36,000). They give the offsets used below: fmt starts at 72,
            // its fields at 80, the data chunk at 96 and its size field at 100.
            EXPECT_EQ (block.getSize(), 12 + 8 + 52 + 8 + 16 + 8 + 36000u);
            EXPECT_EQ (juce::String ((const char*) block.getData(), 4), "RIFF");
            EXPECT_EQ (juce::String ((const char*) block.getData() + 12, 4), "JUNK");
            EXPECT_EQ (le32 (block, 16), 52u);
            EXPECT_EQ (juce::String ((const char*) block.getData() + 72, 4), "fmt ");
            EXPECT_EQ (le16 (block, 80), 1);        // PCM
            EXPECT_EQ (le16 (block, 82), 1);        // mono
            // The header says 44,100, yet the tests below analyse the samples at 48,000 and expect
            // the stage to pass all 12,000 unchanged at 48 kHz. The stated rate is therefore not
            // the one to resample from.
            EXPECT_EQ (le32 (block, 84), 44100u);   // the stated rate
            EXPECT_EQ (le16 (block, 94), 24);       // bits
            // A mono 24-bit sample takes 3 bytes, so 36,000 / 3 = 12,000 samples, a quarter of a
            // second at 48 kHz.
            EXPECT_EQ (le32 (block, 100), 36000u);  // 12,000 samples
        }
    }
}

// A manifest line holds the name, the size in decimal and the FNV-1a hash in hexadecimal,
// separated by spaces. A grid regenerated with different bytes needs a new line.
TEST (StockGrids, MatchTheManifestByteForByte)
{
    juce::StringArray lines;
    lines.addLines (juce::File (KX_CAB_GRID_MANIFEST).loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 20);

    std::map<std::string, std::pair<size_t, std::uint64_t>> expected;
    for (const auto& line : lines)
    {
        const auto parts = juce::StringArray::fromTokens (line, " ", "");
        expected[parts[0].toStdString()] = { (size_t) parts[1].getLargeIntValue(), (std::uint64_t) parts[2].getHexValue64() };
    }

    for (const auto& pair : stockCabIRResources)
    {
        for (const auto* resource : { &pair.onAxis, &pair.offAxis })
        {
            // For a name the manifest lacks, operator[] inserts a zero size and hash, so the
            // comparisons below fail and report the name.
            const auto& e = expected[resource->name];
            EXPECT_EQ (resource->size, e.first) << resource->name;
            EXPECT_EQ (fnv1a64 (resource->data, resource->size), e.second) << resource->name;
        }
    }
}

TEST (StockGrids, EveryIRIsFiniteAudibleAndTheLoudestOfAMicrophonePeaksAtMinusOneDb)
{
    for (int m = 0; m < numStockCabMicrophones; ++m)
    {
        // Taken over both axes, 162 IRs, so the two grids of a microphone share one peak reference
        // and either of them may be the quieter one.
        float loudest = 0.0f;
        for (const auto* grid : { &decoded()[(size_t) m].onAxis, &decoded()[(size_t) m].offAxis })
        {
            ASSERT_EQ (grid->size(), 9) << nameOf (m, true);
            for (const auto& row : *grid)
            {
                ASSERT_EQ (row.size(), 9);
                for (const auto& ir : row)
                {
                    ASSERT_EQ (ir.getNumSamples(), 12000);
                    for (int n = 0; n < ir.getNumSamples(); ++n)
                        ASSERT_TRUE (std::isfinite (ir.getSample (0, n)));
                    loudest = juce::jmax (loudest, ir.getMagnitude (0, 0, 12000));
                    // Loud enough for the stage's energy normalisation to apply.
                    EXPECT_GT (energy (ir), 1.0e-4);
                }
            }
        }
        EXPECT_NEAR (juce::Decibels::gainToDecibels (loudest), -1.0f, 0.01f) << nameOf (m, true);
    }
}

// Brightness is the spectral centroid along a row. Strict growth from column to column catches a
// reversal, and the final ratio catches a nearly flat row: with 2,000 Hz at column 8, column 0 has
// to lie below 1,700 Hz.
TEST (StockGrids, TheSoundDarkensFromTheConeCentreToTheEdge)
{
    // Column c is X position c / 8; X = 1 is in front of the dust cap, X = 0 at the surround.
    for (int m = 0; m < numStockCabMicrophones; ++m)
    {
        for (int axis = 0; axis < 2; ++axis)
        {
            const auto& table = centroids()[(size_t) m][(size_t) axis];
            for (int r = 0; r < 9; ++r)
            {
                for (int c = 0; c < 8; ++c)
                    EXPECT_LT (table[(size_t) r][(size_t) c], table[(size_t) r][(size_t) c + 1])
                        << nameOf (m, axis == 0) << " row " << r << " column " << c;
                EXPECT_LT (table[(size_t) r][0], 0.85 * table[(size_t) r][8]) << nameOf (m, axis == 0) << " row " << r;
            }
        }
    }
}

TEST (StockGrids, DistanceTakesAwayProximityBass)
{
    for (int m = 0; m < numStockCabMicrophones; ++m)
    {
        const auto& grid = decoded()[(size_t) m].onAxis;

        // Bass (80-250 Hz) against the mids (0.8-2.5 kHz) in front of the cone: falls with
        // distance, except for the microphone built to avoid proximity bass (Dynamic R20).
        const auto bass = [&] (int row) {
            // Column 4 is X = 0.5. Rows are the distance, so bass (0) and bass (8) are the nearest
            // and the farthest place.
            const auto power = powerSpectrum (grid[row][4]);
            // The difference of two levels of one IR cancels its overall gain, so the level lost
            // with distance does not count.
            return bandLevelDb (power, 48000.0, 80.0, 250.0) - bandLevelDb (power, 48000.0, 800.0, 2500.0);
        };
        // Indices 4 and 9 are the RE20 entries. Their balance may move by 2 dB either way; the
        // others have to lose more than 1 dB between row 0 and row 8.
        if (m % 5 == 4)
            EXPECT_NEAR (bass (8), bass (0), 2.0) << nameOf (m, true);
        else
            EXPECT_GT (bass (0), bass (8) + 1.0) << nameOf (m, true);
    }
}

TEST (StockGrids, NeighboursMixWithoutCombing)
{
    // Half of one grid IR and half of its neighbour (what the stage makes midway
    // between two points) keeps the neighbours' mean level in every third-octave
    // band up to 10 kHz: within 1 dB below 5 kHz, 2 dB above; no comb notch.
    const auto thirdOctaves = [] (const juce::AudioBuffer<float>& ir) {
        const auto power = powerSpectrum (ir);
        std::vector<double> levels;
        // Band centres are 100 Hz times 2^(k/3) for k = 0 to 19, the last at about 8,063 Hz. A
        // band reaches a sixth of an octave to both sides, so the first spans about 89 to 112 Hz.
        for (double hz = 100.0; hz <= 10000.0; hz *= std::pow (2.0, 1.0 / 3.0))
            levels.push_back (bandLevelDb (power, 48000.0, hz / std::pow (2.0, 1.0 / 6.0), hz * std::pow (2.0, 1.0 / 6.0)));
        return levels;
    };

    double worstBelow5k = 0.0, worstAbove5k = 0.0;
    for (int m = 0; m < numStockCabMicrophones; ++m)
    {
        for (const bool onAxis : { true, false })
        {
            const auto& grid = onAxis ? decoded()[(size_t) m].onAxis : decoded()[(size_t) m].offAxis;
            std::array<std::array<std::vector<double>, 9>, 9> levels;
            for (int r = 0; r < 9; ++r)
                for (int c = 0; c < 9; ++c)
                    levels[(size_t) r][(size_t) c] = thirdOctaves (grid[r][c]);

            for (int r = 0; r < 9; ++r)
            {
                for (int c = 0; c < 9; ++c)
                {
                    // Looking only down and right visits each adjacent pair once, 144 pairs per
                    // grid. At the last row or column the partner would be index 9 and is skipped.
                    for (const auto& [r2, c2] : { std::pair { r + 1, c }, std::pair { r, c + 1 } })
                    {
                        if (r2 > 8 || c2 > 8)
                            continue;
                        juce::AudioBuffer<float> mix (1, 12000);
                        // A new AudioBuffer is not zeroed and addFrom accumulates, so the clear
                        // has to come first.
                        mix.clear();
                        mix.addFrom (0, 0, grid[r][c], 0, 0, 12000, 0.5f);
                        mix.addFrom (0, 0, grid[r2][c2], 0, 0, 12000, 0.5f);
                        const auto& a = levels[(size_t) r][(size_t) c];
                        const auto& b = levels[(size_t) r2][(size_t) c2];
                        const auto mid = thirdOctaves (mix);
                        for (size_t k = 0; k < a.size(); ++k)
                        {
                            // The average is taken in power, not in dB: 0 dB and -10 dB give 10
                            // log10 (0.55), about -2.6 dB. Equal signals in phase mix at this
                            // level, while unrelated ones at half amplitude fall about 3 dB short,
                            // so the limits demand that neighbours line up in time.
                            const auto mean = 10.0 * std::log10 (0.5 * (std::pow (10.0, a[k] / 10.0) + std::pow (10.0, b[k] / 10.0)));
                            // Recomputes the band centre from its index: k = 16 is about 4,032 Hz
                            // and keeps the 1 dB limit, k = 17 is about 5,080 Hz and gets 2 dB.
                            const bool high = 100.0 * std::pow (2.0, (double) k / 3.0) > 5000.0;
                            auto& worst = high ? worstAbove5k : worstBelow5k;
                            worst = std::max (worst, mean - mid[k]);
                            EXPECT_GT (mid[k], mean - (high ? 2.0 : 1.0))
                                << nameOf (m, onAxis) << " row " << r << " column " << c << " to " << r2 << ", " << c2 << " band " << k;
                        }
                    }
                }
            }
        }
    }
    std::cout << "midway dip below 5 kHz at most " << worstBelow5k << " dB, 5-10 kHz at most " << worstAbove5k << " dB\n";
}

TEST (StockGrids, OffAxisIsDarkerThanOnAxisEverywhere)
{
    for (int m = 0; m < numStockCabMicrophones; ++m)
        for (size_t r = 0; r < 9; ++r)
            for (size_t c = 0; c < 9; ++c)
                EXPECT_LT (centroids()[(size_t) m][1][r][c], centroids()[(size_t) m][0][r][c])
                    << nameOf (m, true) << " row " << r << " column " << c;
}

TEST (StockGrids, SoundLikeAGuitarSpeakerInAClosedBox)
{
    for (int m = 0; m < numStockCabMicrophones; ++m)
    {
        // Row 2, column 5 is distance 0.25 and X = 0.625. The limits below compare bands of this
        // one spectrum, so its overall level does not matter.
        const auto power = powerSpectrum (decoded()[(size_t) m].onAxis[2][5]);
        const auto level = [&] (double lo, double hi) { return bandLevelDb (power, 48000.0, lo, hi); };
        const auto mids = level (1000.0, 4000.0);
        SCOPED_TRACE (nameOf (m, true));

        // The closed box's resonance near 80-120 Hz, and the fall below it (12 dB per
        // octave, less the proximity boost of gradient microphones).
        EXPECT_GT (level (80.0, 160.0), level (30.0, 45.0) + 6.0);
        // The cone's steep roll-off above 5-6 kHz.
        EXPECT_LT (level (8000.0, 10000.0), mids - 20.0);
        EXPECT_LT (level (12000.0, 16000.0), mids - 40.0);
        EXPECT_LT (level (6000.0, 8000.0), level (3000.0, 5000.0));
    }

    // Ribbon darkness: the ribbon's top is below the Dynamic 57's at the same place.
    for (int cabinet : { 0, 5 })
        EXPECT_LT (spectralCentroid (decoded()[(size_t) cabinet + 3].onAxis[2][5]), spectralCentroid (decoded()[(size_t) cabinet].onAxis[2][5]));
}

TEST (StockGrids, TheTwoCabinetsSoundDifferent)
{
    // The same microphone at the same place, modern against vintage: third-octave
    // levels (relative to their own mean) differ by more than 2 dB RMS between 100 Hz and 6 kHz.
    for (int mic = 0; mic < 5; ++mic)
    {
        const auto modern = powerSpectrum (decoded()[(size_t) mic].onAxis[2][5]);
        const auto vintage = powerSpectrum (decoded()[(size_t) mic + 5].onAxis[2][5]);
        std::vector<double> difference;
        // Here hz is the lower edge of the band, not its centre. The last of the 18 bands runs
        // from about 5,080 to 6,400 Hz.
        for (double hz = 100.0; hz < 6000.0; hz *= std::pow (2.0, 1.0 / 3.0))
        {
            const auto hi = hz * std::pow (2.0, 1.0 / 3.0);
            difference.push_back (bandLevelDb (modern, 48000.0, hz, hi) - bandLevelDb (vintage, 48000.0, hz, hi));
        }
        // Removing the mean leaves the difference in tone: a cabinet that is simply 3 dB louder in
        // all bands gives an RMS of 0, while bands alternating between +3 and -3 dB give 3.
        double mean = 0.0;
        for (auto d : difference)
            mean += d / (double) difference.size();
        double rms = 0.0;
        for (auto d : difference)
            rms += (d - mean) * (d - mean) / (double) difference.size();
        EXPECT_GT (std::sqrt (rms), 2.0) << nameOf (mic, true);
    }
}

TEST (StockGrids, TheStageReadsRowFourAttributeFourAtTheMiddlePosition)
{
    // X = distance = 0.5 at angle 0 and 48 kHz: exactly the on-axis IR of row "_4",
    // attribute "_4"; X = distance = 0: row "_0", attribute "_8".  Read here
    // straight from the text, independently of the stage's decoder.
    const auto irAt = [] (int microphone, int row, int attribute) {
        const auto root = juce::XmlDocument::parse (juce::String::fromUTF8 (stockCabIRResources[microphone].onAxis.data));
        juce::MemoryBlock block;
        block.fromBase64Encoding (root->getChildByName ("_" + juce::String (row))->getStringAttribute ("_" + juce::String (attribute)));
        juce::WavAudioFormat wav;
        // The stream reads from block without a copy, so block must outlive the reader, which the
        // order of declaration ensures. The reader owns the stream; true has it deleted if opening
        // fails.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (block, false), true));
        juce::AudioBuffer<float> ir (1, (int) reader->lengthInSamples);
        reader->read (&ir, 0, ir.getNumSamples(), 0, true, true);
        return ir;
    };

    struct Case
    {
        float position;
        int row, attribute;
    };
    // Rows grow with distance, 0.5 x 8 = 4. Attributes run against X, since X = 0 gives attribute
    // 8, although the decoded grids above have column c at X = c / 8. The middle position alone
    // could not tell the two directions apart; the second case does.
    for (const auto c : { Case { 0.5f, 4, 4 }, Case { 0.0f, 0, 8 } })
    {
        Tree tree;
        tree.setPlain ("Speaker-Left-Microphone", 0.0f);
        tree.setPlain ("Speaker-Left-Mic-X-Position", c.position);
        tree.setPlain ("Speaker-Left-Mic-Distance", c.position);
        tree.setPlain ("Speaker-Left-Mic-Angle", 0.0f);
        // Built on the calling thread, so the IR can be read right after prepareWithSpec without
        // waiting.
        CabProcessor cab (tree.parameters, CabProcessor::BuildThread::caller);
        cab.sampleRate = 48000.0;
        cab.prepareWithSpec ({ 48000.0, 256, 2 });

        const auto expected = irAt (0, c.row, c.attribute);
        const auto stock = cab.getStockIR (0);
        ASSERT_EQ (stock.getNumSamples(), 12000);
        // Exact equality: at a grid point and 48 kHz, neither interpolation nor resampling nor a
        // gain may change a sample.
        for (int n = 0; n < 12000; ++n)
            ASSERT_EQ (stock.getSample (0, n), expected.getSample (0, n)) << n;
    }
}

TEST (StockGrids, TheStageConvertsThemToItsRate)
{
    struct Case
    {
        double rate;
        int length;
    };
    // One processor goes through the rates in turn, so the later passes also check that a new
    // prepare replaces the IRs of the rate before.
    Tree tree;
    CabProcessor cab (tree.parameters, CabProcessor::BuildThread::caller);
    // From 12,000 samples at 48 kHz, 96 kHz gives exactly 24,000. At 44.1 and 88.2 kHz the plain
    // ratio would be 11,025 and 22,050, and the expected lengths are one sample shorter.
    for (const auto c : { Case { 44100.0, 11024 }, Case { 48000.0, 12000 }, Case { 88200.0, 22049 }, Case { 96000.0, 24000 } })
    {
        cab.sampleRate = c.rate;
        cab.prepareWithSpec ({ c.rate, 256, 2 });
        EXPECT_EQ (cab.getStockIR (0).getNumSamples(), c.length) << c.rate;
        EXPECT_EQ (cab.getStockIR (1).getNumSamples(), c.length) << c.rate;
        EXPECT_EQ (cab.getLatestMix().getNumSamples(), c.length) << c.rate;
        EXPECT_TRUE (cab.isReady());
    }
}
