#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

/** The stock IR grids of the two cabinets: for each, the 9 x 9 on-axis and
    off-axis impulse responses of the microphone chosen for it.

    A grid text is XML: a document element (any name) with rows "_0" .. "_8"
    (distance r / 8) whose attributes "_0" .. "_8" hold memory-block texts of
    mono WAV files; column c (X position c / 8) is attribute "_" + (8 - c).
    Every grid IR counts as 48 kHz whatever its header says.

    A microphone's grids are indexed, not decoded: where each IR's text lies
    (read straight from a text in the plain form the framework writes, or
    from the parsed document otherwise), and how many rows the grid holds.
    The index of every microphone is kept once made (the owner may make them
    ahead, indexAnotherMicrophone), and each IR is decoded the first time it
    is asked for and kept, so a microphone change costs at most the eight IRs
    of the position, and a microphone heard before costs nothing.  The IRs
    decoded for microphones that no cabinet uses are let go when all decoded
    IRs together would hold more than both cabinets' grids.

    The cabinet stage's IR-building thread owns this object: it calls
    checkForUpdate every 10 ms and reads the grids between loads.  The texts
    a GridSource hands out must outlive the manager. */
class CabIRManager
{
public:
    using IRGrid = juce::Array<juce::Array<juce::AudioBuffer<float>>>; ///< [row][column]

    static constexpr int gridColumns = 9;
    static constexpr int gridRows = 9;
    static constexpr int numStockMicrophones = 10;
    static constexpr double gridSampleRate = 48000.0;

    /** The zero-terminated on-axis and off-axis texts of a microphone (0 .. 9). */
    struct GridTexts
    {
        const char* onAxis = nullptr;
        const char* offAxis = nullptr;
    };
    using GridSource = std::function<GridTexts (int microphone)>;

    /** The IRs of one grid text by place, each decoded when first asked for.

        A block that does not decode (or is missing) ends the grid at the row
        before it; a row element that is missing counts as a row of missing
        blocks; a block that is no readable WAV file stays in its column as an
        empty IR, so the columns after it keep their places. */
    class GridIndex
    {
    public:
        /** Indexes a text in the plain form (an optional declaration, a
            document element whose children are empty elements with
            double-quoted attributes, nothing but ASCII, no references);
            false, leaving the index empty, for any other text. */
        bool readPlainText (const char* text);

        /** Indexes a parsed document (its attribute values are kept). */
        void readDocument (const juce::XmlElement& root);

        int getNumRows() const noexcept { return (int) rows.size(); }

        /** The IR at [row][column], decoded on first use; nullptr where the grid holds none. */
        const juce::AudioBuffer<float>* getIR (int row, int column);

        /** How many of its IRs are decoded, and letting them go (the index stays). */
        int getNumDecoded() const noexcept { return numDecoded; }
        void forgetDecoded();

    private:
        struct Cell
        {
            const char* text = nullptr; // the block's text, into the grid text or `kept`
            size_t length = 0;
            juce::String kept;
            juce::AudioBuffer<float> ir;
            bool decoded = false;
        };
        using Row = std::array<Cell, gridColumns>; // by attribute "_0" .. "_8"

        void keepRowsThatDecode (std::vector<Row>&& found, const std::vector<bool>& present);

        std::vector<Row> rows;
        int numDecoded = 0;
    };

    /** Reads the microphone parameters of both cabinets.  The grid texts come
        from source, or from the embedded resources when it is empty.  Loads
        nothing: the owner calls updateCabIRs for both cabinets. */
    explicit CabIRManager (juce::AudioProcessorValueTreeState& parameters, GridSource source = {});

    /** Called with the cabinet index after each load (or "External IR" choice). */
    std::function<void (int cabinet)> updateStockIR = [] (int) {};

    /** Loads the grids of every cabinet whose microphone changed since its last load. */
    void checkForUpdate();

    /** Loads the grids of the cabinet's current microphone (indexing them
        unless they are); for "External IR" only signals, keeping the grids it has. */
    void updateCabIRs (int cabinet);

    /** Indexes both texts and, when both are XML, makes them the grids of
        the cabinet's microphone (as updateCabIRs last read it) and signals.
        Returns false (keeping the previous grids) otherwise. */
    bool updateCabIRsFromXMLForBothAxes (int cabinet, const char* onAxisText, const char* offAxisText);

    /** Indexes the grids of one stock microphone that has none yet and was
        not tried ahead; false when none is left (a text that does not parse
        is tried again when its microphone is chosen). */
    bool indexAnotherMicrophone();

    /** Decodes a whole grid, with the rules of GridIndex. */
    static IRGrid decodeIRGrid (const juce::XmlElement& root);

    bool isGridReady (int cabinet) const noexcept { return gridReady[(size_t) cabinet]; }

    /** The cabinet's grid IR at [row][column] (decoded now if it was not
        yet), or nullptr when the grid holds none there. */
    const juce::AudioBuffer<float>* getIR (int cabinet, bool onAxis, int row, int column);

    /** The number of rows the cabinet's grid holds. */
    int getNumRows (int cabinet, bool onAxis) const noexcept;

    /** The grid IR at [row][column], or nullptr when the grid holds none there. */
    static const juce::AudioBuffer<float>* at (const IRGrid& grid, int row, int column) noexcept;

    /** Microphone index of each cabinet's last load. */
    int getLoadedMicrophone (int cabinet) const noexcept { return cachedMicrophone[(size_t) cabinet]; }

private:
    struct MicrophoneGrids
    {
        GridIndex onAxis, offAxis;
        bool indexed = false;
        bool triedAhead = false; // indexing ahead tries a microphone once
    };

    GridTexts textsFor (int microphone) const;
    /** Indexes both texts into `grids`; false, leaving it as it was, unless both are XML. */
    static bool index (MicrophoneGrids& grids, const char* onAxisText, const char* offAxisText);
    const MicrophoneGrids* gridsOf (int cabinet) const noexcept;
    MicrophoneGrids* gridsOf (int cabinet) noexcept;
    int stockMicrophone (int cabinet) const noexcept;
    void useGridsOf (int cabinet, int microphone);
    void forgetUnusedIRsOverTheBound();

    GridSource gridSource;
    std::array<MicrophoneGrids, numStockMicrophones> microphones;
    std::array<int, 2> inUse { -1, -1 }; // the microphone whose grids each cabinet reads
    std::array<bool, 2> gridReady { false, false };
    std::array<bool, 2> gridLoading { false, false };
    std::array<std::atomic<float>*, 2> microphoneParameters { nullptr, nullptr };
    std::array<int, 2> cachedMicrophone { 0, 0 };

    JUCE_DECLARE_NON_COPYABLE (CabIRManager)
};
