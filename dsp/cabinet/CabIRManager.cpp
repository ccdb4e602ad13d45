/*
 * Turns the grid texts of the stock microphones into impulse responses in two stages. A load first
 * indexes a text, either where it lies or through a parsed XML document, and both ways end in the
 * same check that cuts the grid at its first bad block. Audio is decoded only when getIR asks for
 * a place. A cabinet points to a microphone's grids through inUse, so two cabinets on one
 * microphone share what is decoded, and updateStockIR tells the owner about each load that
 * succeeds. The grids and flags have no lock, so the calls belong on one thread.
 */
#include "dsp/cabinet/CabIRManager.h"

#include "dsp/cabinet/stockirs/StockCabIRResources.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{
const char* const microphoneIDs[2] { "Speaker-Left-Microphone", "Speaker-Right-Microphone" };

// Larger than any grid block; a block text that claims more is not decoded.
constexpr int maxGridBlockBytes = 1 << 22;
constexpr juce::int64 maxGridIRSamples = 1 << 20;

/** Whether a block's text is one the framework's decoder takes: a byte count
    of digits before the first '.', no larger than a grid block. */
bool blockTextDecodes (const char* text, size_t length)
{
    // The search is bounded by length because a value indexed in place ends at its closing quote,
    // not at a zero. In "512.abc" the dot is at offset 3 and the digits before it give 512.
    const auto* dot = text != nullptr ? static_cast<const char*> (std::memchr (text, '.', length)) : nullptr;
    if (dot == nullptr || dot == text)
        return false;
    juce::int64 bytes = 0;
    for (const auto* c = text; c < dot; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        bytes = bytes * 10 + (*c - '0');
        // Testing after every digit keeps the sum small: at most 4194304 enters the
        // multiplication, so no run of digits, however long, can overflow.
        if (bytes > maxGridBlockBytes)
            return false;
    }
    return true;
}

// Both a WAV without samples and a block that is no WAV give an IR of zero samples; readable tells
// them apart, so that only the second is logged as an error.
juce::AudioBuffer<float> readWav (const juce::MemoryBlock& block, bool& readable)
{
    readable = false;
    juce::WavAudioFormat wav;
    // The stream keeps its own copy of the block. The reader takes the stream over, and the last
    // argument deletes it when no reader can be made, so nothing leaks on either path.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (block, true), true));

    // The length is checked before it is cast to int and allocated, so a header that claims a huge
    // file costs no memory. The bound of 1048576 samples is about 21.8 seconds at 48 kHz.
    if (reader == nullptr || reader->lengthInSamples < 0 || reader->lengthInSamples > maxGridIRSamples
        || reader->numChannels < 1)
        return {};

    readable = true;
    juce::AudioBuffer<float> ir (1, (int) reader->lengthInSamples);
    reader->read (&ir, 0, ir.getNumSamples(), 0, true, true);
    return ir;
}

// The plain form of a grid text, as the framework writes it.
bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// None of these character tests accepts a zero, so the loops built on them stop at the terminator
// without needing a length.
bool isNameStart (char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool isNameChar (char c) noexcept { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

/** "_0" .. "_8": the index, else -1. */
int placeIndex (const char* name, size_t length) noexcept
{
    // Only one digit from 0 to 8 counts: "_3" gives 3, while "_9" and "_10" give -1 and are
    // treated as names without a place.
    return length == 2 && name[0] == '_' && name[1] >= '0' && name[1] <= '8' ? name[1] - '0' : -1;
}

/** Reads a text in the plain form from its start; every step returns false
    at the first thing outside that form. */
struct PlainReader
{
    // A failed step may leave this one past the terminator, since some tests advance as they
    // compare. After a false or TagEnd::none the reader must not be used again.
    const char* p;

    void skipSpace() noexcept
    {
        while (isSpace (*p))
            ++p;
    }

    // Hands out a pointer into the text and a length instead of a copy. When no name starts here,
    // neither the position nor the outputs change.
    bool name (const char*& start, size_t& length) noexcept
    {
        if (! isNameStart (*p))
            return false;
        start = p;
        while (isNameChar (*p))
            ++p;
        length = (size_t) (p - start);
        return true;
    }

    enum class TagEnd
    {
        none,
        open,  // '>'
        empty  // '/>'
    };

    /** The attributes of a start tag up to its end; each goes to onAttribute (name, length, value, length). */
    template <typename OnAttribute>
    TagEnd attributes (OnAttribute&& onAttribute) noexcept
    {
        for (;;)
        {
            // White space is required before an attribute but not before the end of the tag, so
            // a="1"b="2" is refused while a="1"/> is accepted.
            const bool spaced = isSpace (*p);
            skipSpace();
            if (*p == '>')
                return ++p, TagEnd::open;
            if (p[0] == '/' && p[1] == '>')
                return p += 2, TagEnd::empty;

            const char* attribute = nullptr;
            size_t attributeLength = 0;
            if (! spaced || ! name (attribute, attributeLength))
                return TagEnd::none;
            skipSpace();
            if (*p++ != '=')
                return TagEnd::none;
            skipSpace();
            if (*p++ != '"')
                return TagEnd::none;
            // The search runs to the terminator at worst, so a value without a closing quote is
            // refused instead of being read past the end of the text.
            const char* close = std::strchr (p, '"');
            if (close == nullptr)
                return TagEnd::none;
            // A value holding a reference differs from its raw bytes and so could not be used
            // where it lies; refusing it sends the text to the full parser. The loop gathers one
            // flag over the whole value and tests it once at the end.
            unsigned bad = 0; // a reference, a '<' or a byte outside ASCII
            for (const auto* c = p; c < close; ++c)
                bad |= (unsigned) (*c == '&') | (unsigned) (*c == '<') | ((unsigned) (unsigned char) *c & 0x80u);
            if (bad != 0)
                return TagEnd::none;
            onAttribute (attribute, attributeLength, p, (size_t) (close - p));
            p = close + 1;
        }
    }
};
} // namespace

//==============================================================================
bool CabIRManager::GridIndex::readPlainText (const char* text)
{
    // Emptied before the first test, so that every early return leaves an index without rows.
    rows.clear();
    if (text == nullptr)
        return false;

    PlainReader in { text };
    in.skipSpace();
    if (std::strncmp (in.p, "<?xml", 5) == 0)
    {
        const char* end = std::strstr (in.p, "?>");
        if (end == nullptr)
            return false;
        in.p = end + 2;
        in.skipSpace();
    }

    const char* root = nullptr;
    size_t rootLength = 0;
    if (*in.p++ != '<' || ! in.name (root, rootLength))
        return false;
    const auto rootEnd = in.attributes ([] (const char*, size_t, const char*, size_t) {});
    if (rootEnd == PlainReader::TagEnd::none)
        return false;

    // Row elements may stand in any order, so they are gathered by index and judged only when the
    // whole document has been read to its end.
    std::vector<Row> found ((size_t) gridRows);
    std::vector<bool> present ((size_t) gridRows, false);
    if (rootEnd == PlainReader::TagEnd::open)
    {
        for (;;)
        {
            in.skipSpace();
            if (in.p[0] == '<' && in.p[1] == '/')
            {
                in.p += 2;
                // The closing name is compared over the root's length only. A longer name is
                // caught by the test for '>' below: for a root "grid", the text "</grids>" leaves
                // an 's' there.
                if (std::strncmp (in.p, root, rootLength) != 0)
                    return false;
                in.p += rootLength;
                in.skipSpace();
                if (*in.p++ != '>')
                    return false;
                break;
            }

            const char* element = nullptr;
            size_t elementLength = 0;
            if (*in.p++ != '<' || ! in.name (element, elementLength))
                return false;
            // The first element of each row's name is the row, as in the document.
            const auto r = placeIndex (element, elementLength);
            // An element with another name, or a repeated row, must still be read through to move
            // the position on; its blocks are simply not kept.
            const bool wanted = r >= 0 && ! present[(size_t) r];
            Row row;
            const auto end = in.attributes ([&] (const char* attribute, size_t attributeLength, const char* value, size_t valueLength) {
                const auto a = placeIndex (attribute, attributeLength);
                // The first attribute of a name wins. An empty value still has a non-null pointer
                // with length 0, so it counts as found and later fails as a block.
                if (wanted && a >= 0 && row[(size_t) a].text == nullptr)
                {
                    row[(size_t) a].text = value;
                    row[(size_t) a].length = valueLength;
                }
            });
            if (end != PlainReader::TagEnd::empty)
                return false;
            if (wanted)
            {
                found[(size_t) r] = std::move (row);
                present[(size_t) r] = true;
            }
        }
    }
    // Anything but white space after the root, even a comment, sends the text to the full parser.
    in.skipSpace();
    if (*in.p != 0)
        return false;

    keepRowsThatDecode (std::move (found), present);
    return true;
}

void CabIRManager::GridIndex::readDocument (const juce::XmlElement& root)
{
    std::vector<Row> found ((size_t) gridRows);
    std::vector<bool> present ((size_t) gridRows, false);
    for (int r = 0; r < gridRows; ++r)
    {
        // getChildByName returns the first child of that name, which is the same choice
        // readPlainText makes among repeated rows.
        const auto* element = root.getChildByName ("_" + juce::String (r));
        if (element == nullptr)
            continue;
        present[(size_t) r] = true;
        for (int a = 0; a < gridColumns; ++a)
        {
            const auto name = "_" + juce::String (a);
            if (! element->hasAttribute (name))
                continue;
            auto& cell = found[(size_t) r][(size_t) a];
            cell.kept = element->getStringAttribute (name);
            // The pointer goes into the storage of kept. A juce::String holds its characters on
            // the heap, so moving the row leaves them where they are and the pointer still fits.
            cell.text = cell.kept.toRawUTF8();
            cell.length = cell.kept.getNumBytesAsUTF8();
        }
    }
    keepRowsThatDecode (std::move (found), present);
}

// Rows are read from the first; within a row the blocks from attribute "_8"
// (column 0) to "_0".  The first block that does not decode ends the grid.
void CabIRManager::GridIndex::keepRowsThatDecode (std::vector<Row>&& found, const std::vector<bool>& present)
{
    rows.clear();
    for (int r = 0; r < gridRows; ++r)
    {
        for (int a = gridColumns - 1; a >= 0; --a)
        {
            const auto& cell = found[(size_t) r][(size_t) a];
            if (! present[(size_t) r] || ! blockTextDecodes (cell.text, cell.length))
            {
                // Rows after the bad one are dropped even when they are good, so row numbers have
                // no gaps. A bad block anywhere in row 3 leaves rows 0 to 2 and a row count of 3.
                juce::Logger::writeToLog ("ir xml loading - ERROR BASE 64 DECODING _" + juce::String (a) + " X BUFFER IN _" + juce::String (r));
                return;
            }
        }
        rows.push_back (std::move (found[(size_t) r]));
    }
}

const juce::AudioBuffer<float>* CabIRManager::GridIndex::getIR (int row, int column)
{
    if (! juce::isPositiveAndBelow (row, getNumRows()) || ! juce::isPositiveAndBelow (column, gridColumns))
        return nullptr;

    // The attributes run against the columns: column 0 is attribute "_8", column 2 is "_6" and
    // column 8 is "_0".
    const auto attribute = gridColumns - 1 - column;
    auto& cell = rows[(size_t) row][(size_t) attribute];
    if (! cell.decoded)
    {
        juce::MemoryBlock block;
        // kept is filled only for a parsed document. For a text indexed in place the string is
        // made here from the pointer and the length, because no terminator follows the block.
        block.fromBase64Encoding (cell.kept.isNotEmpty() ? cell.kept : juce::String (cell.text, cell.length));
        bool readable = false;
        cell.ir = readWav (block, readable);
        if (! readable)
            juce::Logger::writeToLog ("ir xml loading - ERROR IN READER _" + juce::String (attribute) + " X BUFFER IN _" + juce::String (row));
        // Set for an unreadable block too, so that the failure is logged once and later calls
        // return the same empty IR without decoding again.
        cell.decoded = true;
        ++numDecoded;
    }
    return &cell.ir;
}

// The text pointers and lengths stay, so the next getIR for a place decodes it afresh. The
// pointers getIR gave out earlier then refer to emptied buffers.
void CabIRManager::GridIndex::forgetDecoded()
{
    for (auto& row : rows)
    {
        for (auto& cell : row)
        {
            cell.ir = {};
            cell.decoded = false;
        }
    }
    numDecoded = 0;
}

//==============================================================================
CabIRManager::CabIRManager (juce::AudioProcessorValueTreeState& parameters, GridSource source)
    : gridSource (std::move (source))
{
    // A parameter the state does not know gives a null pointer here; checkForUpdate skips it and
    // updateCabIRs reads it as 0.
    for (int c = 0; c < 2; ++c)
        microphoneParameters[(size_t) c] = parameters.getRawParameterValue (microphoneIDs[c]);
}

CabIRManager::GridTexts CabIRManager::textsFor (int microphone) const
{
    if (gridSource)
        return gridSource (microphone);

    const auto& pair = stockCabIRResources[juce::jlimit (0, numStockCabMicrophones - 1, microphone)];
    return { pair.onAxis.data, pair.offAxis.data };
}

void CabIRManager::checkForUpdate()
{
    for (int c = 0; c < 2; ++c)
    {
        auto* parameter = microphoneParameters[(size_t) c];
        // The cached value changes at the start of a load, so a text that fails is not loaded
        // again on every call, only once the choice changes. The loading flag keeps out a call
        // made from within updateStockIR.
        if (parameter != nullptr && parameter->load() != (float) cachedMicrophone[(size_t) c] && ! gridLoading[(size_t) c])
        {
            if (c == 0)
                juce::Logger::writeToLog ("CabManager: checkForUpdate - updating cab 0");
            updateCabIRs (c);
        }
    }
}

void CabIRManager::updateCabIRs (int cabinet)
{
    // Each way out has to clear this again, or checkForUpdate would pass over the cabinet for
    // good: useGridsOf does so, as do the failed text load and the external choice.
    gridLoading[(size_t) cabinet] = true;

    const auto* parameter = microphoneParameters[(size_t) cabinet];
    const auto value = parameter != nullptr ? parameter->load() : 0.0f;
    // The value is limited before the cast because converting a float outside the range of int is
    // undefined. A value that is not finite becomes 10 and so takes the path of the external
    // choice.
    const auto microphone = std::isfinite (value) ? (int) juce::jlimit (-1.0e6f, 1.0e6f, value) : numStockMicrophones;
    cachedMicrophone[(size_t) cabinet] = microphone;

    if (microphone < numStockMicrophones)
    {
        const auto stock = stockMicrophone (cabinet);
        if (microphones[(size_t) stock].indexed)
        {
            useGridsOf (cabinet, stock);
        }
        else
        {
            const auto texts = textsFor (stock);
            updateCabIRsFromXMLForBothAxes (cabinet, texts.onAxis, texts.offAxis);
        }
        return;
    }

    if (cabinet == 0)
        juce::Logger::writeToLog ("CabManager: updateCabIRs - cab 0 updated");
    // inUse is left alone, so the cabinet still has grids to read; the signal lets the owner
    // rebuild what depends on the choice.
    updateStockIR (cabinet);
    gridLoading[(size_t) cabinet] = false;
}

bool CabIRManager::index (MicrophoneGrids& grids, const char* onAxisText, const char* offAxisText)
{
    // A text in the plain form is indexed where it lies; any other is parsed.
    const auto read = [] (const char* text, GridIndex& grid) {
        if (text == nullptr)
            return false;
        if (grid.readPlainText (text))
            return true;
        // The document lives only inside this lambda. The cells keep strings of their own, so
        // nothing points into it afterwards.
        const auto document = juce::XmlDocument::parse (juce::String::fromUTF8 (text));
        if (document == nullptr)
            return false;
        grid.readDocument (*document);
        return true;
    };

    // Both axes are read into locals and moved over together, so a bad off-axis text cannot leave
    // a new on-axis grid beside an old off-axis one.
    GridIndex onAxis, offAxis;
    if (! read (onAxisText, onAxis) || ! read (offAxisText, offAxis))
        return false;
    grids.onAxis = std::move (onAxis);
    grids.offAxis = std::move (offAxis);
    grids.indexed = true;
    return true;
}

bool CabIRManager::updateCabIRsFromXMLForBothAxes (int cabinet, const char* onAxisText, const char* offAxisText)
{
    const auto microphone = stockMicrophone (cabinet);
    MicrophoneGrids loaded;
    if (! index (loaded, onAxisText, offAxisText))
    {
        juce::Logger::writeToLog ("ir xml loading - ERROR GETTING XML");
        gridLoading[(size_t) cabinet] = false;
        return false;
    }
    microphones[(size_t) microphone] = std::move (loaded);
    useGridsOf (cabinet, microphone);
    return true;
}

// Any other value than a stock microphone's (never a choice) reads as the last one.
int CabIRManager::stockMicrophone (int cabinet) const noexcept
{
    const auto microphone = cachedMicrophone[(size_t) cabinet];
    return juce::isPositiveAndBelow (microphone, numStockMicrophones) ? microphone : numStockMicrophones - 1;
}

// The cabinet reads the microphone's grids from now on, and says so; the load ends.
void CabIRManager::useGridsOf (int cabinet, int microphone)
{
    // The grid counts as not ready until the signal has returned, so the callback can note the
    // change but not build from it.
    gridReady[(size_t) cabinet] = false;
    inUse[(size_t) cabinet] = microphone;
    // This must follow the change of inUse: the microphone just chosen is then spared, and the one
    // just left may be let go.
    forgetUnusedIRsOverTheBound();
    if (cabinet == 0)
        juce::Logger::writeToLog ("CabManager: updateCabIRsFromXMLForBothAxes - cab 0 updated");
    updateStockIR (cabinet);
    gridReady[(size_t) cabinet] = true;
    gridLoading[(size_t) cabinet] = false;
}

bool CabIRManager::indexAnotherMicrophone()
{
    for (int m = 0; m < numStockMicrophones; ++m)
    {
        auto& grids = microphones[(size_t) m];
        if (grids.indexed || grids.triedAhead)
            continue;
        // Marked before the attempt, so a text that does not parse is not tried again on every
        // idle pass. One microphone per call keeps each pass short.
        grids.triedAhead = true;
        const auto texts = textsFor (m);
        if (! index (grids, texts.onAxis, texts.offAxis))
            juce::Logger::writeToLog ("ir xml loading - ERROR GETTING XML");
        return true;
    }
    return false;
}

// The grids of both cabinets decoded whole are the bound; the IRs of the
// microphones in use always stay.
void CabIRManager::forgetUnusedIRsOverTheBound()
{
    // Two cabinets, two axes and 81 places make 324 IRs. At exactly 324 nothing is dropped.
    constexpr int bound = 2 * 2 * gridRows * gridColumns;
    int decoded = 0;
    for (const auto& grids : microphones)
        decoded += grids.onAxis.getNumDecoded() + grids.offAxis.getNumDecoded();
    if (decoded <= bound)
        return;
    for (int m = 0; m < numStockMicrophones; ++m)
    {
        // An inUse of -1, a cabinet that has loaded nothing, matches no index here.
        if (m == inUse[0] || m == inUse[1])
            continue;
        microphones[(size_t) m].onAxis.forgetDecoded();
        microphones[(size_t) m].offAxis.forgetDecoded();
    }
}

const CabIRManager::MicrophoneGrids* CabIRManager::gridsOf (int cabinet) const noexcept
{
    // Before a cabinet's first successful load this is -1, which callers see as no rows and no
    // IRs.
    const auto microphone = inUse[(size_t) cabinet];
    return microphone >= 0 ? &microphones[(size_t) microphone] : nullptr;
}

CabIRManager::MicrophoneGrids* CabIRManager::gridsOf (int cabinet) noexcept
{
    return const_cast<MicrophoneGrids*> (std::as_const (*this).gridsOf (cabinet));
}

int CabIRManager::getNumRows (int cabinet, bool onAxis) const noexcept
{
    const auto* grids = gridsOf (cabinet);
    return grids == nullptr ? 0 : (onAxis ? grids->onAxis : grids->offAxis).getNumRows();
}

const juce::AudioBuffer<float>* CabIRManager::getIR (int cabinet, bool onAxis, int row, int column)
{
    auto* grids = gridsOf (cabinet);
    return grids == nullptr ? nullptr : (onAxis ? grids->onAxis : grids->offAxis).getIR (row, column);
}

CabIRManager::IRGrid CabIRManager::decodeIRGrid (const juce::XmlElement& root)
{
    GridIndex index;
    index.readDocument (root);

    IRGrid grid;
    for (int r = 0; r < index.getNumRows(); ++r)
    {
        juce::Array<juce::AudioBuffer<float>> irs;
        // Row and column are both inside the index here, so getIR returns a pointer. The IRs are
        // copied, because the index ends with this function.
        for (int c = 0; c < gridColumns; ++c)
            irs.add (*index.getIR (r, c));
        grid.add (std::move (irs));
    }
    return grid;
}

const juce::AudioBuffer<float>* CabIRManager::at (const IRGrid& grid, int row, int column) noexcept
{
    if (! juce::isPositiveAndBelow (row, grid.size()))
        return nullptr;
    const auto& irs = grid.getReference (row);
    if (! juce::isPositiveAndBelow (column, irs.size()))
        return nullptr;
    return &irs.getReference (column);
}
