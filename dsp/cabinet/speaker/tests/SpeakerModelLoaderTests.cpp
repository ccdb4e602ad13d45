/*
 * Tests that loading a JSON model text into a fixed-size LSTM network puts each number at the
 * right gate and unit, and that unusable texts come back as a failed result rather than an
 * exception. Inputs are either the embedded model files or a generated model with recognisable
 * weights, which tests alter as a JSON tree and dump back to text before loading. A shared checker
 * then compares the network's getters with the JSON tree, using the file's column order as the
 * reference.
 */
#include "dsp/cabinet/speaker/SpeakerDynamicsModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace kx::speaker;
using Json = nlohmann::json;

namespace
{
// The order here is the order of the gate blocks in a file row: entry g owns columns g N to g N +
// N - 1. Reordering it would make the checker read the wrong columns.
constexpr Gate gates[] = { Gate::input, Gate::forget, Gate::candidate, Gate::output };

/** A model file for N units whose every weight is distinct: column c of
    row r of the recurrent kernel holds 0.001 (r 4N + c) + 1, and so on. */
Json makeModel (int n)
{
    Json kernel = Json::array(), recurrent = Json::array(), bias = Json::array(), denseKernel = Json::array();
    Json row = Json::array();
    for (int c = 0; c < 4 * n; ++c)
        row.push_back (0.5 + 0.001 * c);
    // The kernel has one row because the network has one input, but it is still stored as an array
    // of rows.
    kernel.push_back (row);
    for (int r = 0; r < n; ++r)
    {
        Json recurrentRow = Json::array();
        // With n = 12, row 2 and column 41 give 1.0 + 0.001 * (2 * 48 + 41) = 1.137, so a weight
        // read from a wrong row or column shows up as a different number.
        for (int c = 0; c < 4 * n; ++c)
            recurrentRow.push_back (1.0 + 0.001 * (r * 4 * n + c));
        recurrent.push_back (recurrentRow);
    }
    for (int c = 0; c < 4 * n; ++c)
        bias.push_back (-0.25 - 0.001 * c);
    for (int k = 0; k < n; ++k)
        denseKernel.push_back (Json::array ({ 2.0 + 0.01 * k }));
    // nlohmann turns a braced list into an object only when each element is a pair starting with a
    // string. The shapes and weights therefore become arrays, and the lone 0.125 a one-element
    // array.
    return Json { { "in_shape", { nullptr, 8192, 1 } },
                  { "layers",
                    { { { "type", "lstm" }, { "activation", "tanh" }, { "shape", { nullptr, 8192, n } }, { "weights", { kernel, recurrent, bias } } },
                      { { "type", "dense" }, { "activation", "" }, { "shape", { nullptr, 8192, 1 } }, { "weights", { denseKernel, { 0.125 } } } } } } };
}

template <int N>
juce::Result load (SpeakerLstmNetwork<N>& network, const std::string& text, double rate = 96000.0)
{
    // The length is passed explicitly, so an empty string reaches the loader as zero bytes.
    return network.loadFromJson (text.data(), text.size(), rate);
}

/** Every weight of the network against the file's column g N + k layout. */
template <int N>
void expectWeightsFromFile (const SpeakerLstmNetwork<N>& network, const Json& model, const std::string& name)
{
    // The model is const, so indexing must not go past what it holds: pass a tree with full rows,
    // not a shortened one.
    const auto& lstm = model["layers"][0]["weights"];
    const auto& dense = model["layers"][1]["weights"];
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < N; ++k)
        {
            // For N = 12, gate 2 and unit 3 land in column 2 * 12 + 3 = 27.
            const auto col = (size_t) (g * N + k);
            // Exact equality works because the expected number is narrowed to float too. A failing
            // ASSERT leaves only this helper; the calling test carries on.
            ASSERT_EQ (network.getKernelWeight (gates[g], k), lstm[0][0][col].get<float>()) << name << " gate " << g << " unit " << k;
            ASSERT_EQ (network.getBias (gates[g], k), lstm[2][col].get<float>()) << name;
            // The row is the unit the signal comes from, the column the gate and unit it feeds.
            for (int j = 0; j < N; ++j)
                ASSERT_EQ (network.getRecurrentWeight (gates[g], j, k), lstm[1][(size_t) j][col].get<float>())
                    << name << " gate " << g << " from " << j << " into " << k;
        }
    for (int k = 0; k < N; ++k)
        ASSERT_EQ (network.getDenseWeight (k), dense[0][(size_t) k][0].get<float>()) << name;
    ASSERT_EQ (network.getDenseBias(), dense[1][0].get<float>()) << name;
}

std::string text (const SpeakerModelText& file) { return { file.data, file.numBytes }; }
} // namespace

TEST (SpeakerModelLoader, EachEmbeddedFileLoadsIntoTheNetworkOfItsSize)
{
    const auto files = SpeakerModelFiles::embedded();
    struct Case
    {
        const char* name;
        SpeakerModelText file;
        int units;
    };
    for (const auto& c : { Case { "Brixd_LSTM20.json", files.large96k, 20 }, Case { "Brixd_LSTM20_88k.json", files.large88k, 20 },
                           Case { "Brixd_LSTM12.json", files.small96k, 12 }, Case { "Brixd_LSTM12_88k.json", files.small88k, 12 } })
    {
        const auto model = Json::parse (text (c.file));
        EXPECT_EQ (model["in_shape"], Json::parse ("[null, 8192, 1]")) << c.name;
        // Fatal, because the lines below index both layers.
        ASSERT_EQ (model["layers"].size(), 2u) << c.name;
        EXPECT_EQ (model["layers"][0]["type"], "lstm") << c.name;
        EXPECT_EQ (model["layers"][0]["shape"], Json::parse ("[null, 8192, " + std::to_string (c.units) + "]")) << c.name;
        EXPECT_EQ (model["layers"][1]["type"], "dense") << c.name;
        EXPECT_EQ (model["layers"][1]["activation"], "") << c.name;
        // The files are written as the program's own: four-space indentation,
        // one number a line, no newline after the closing brace.
        EXPECT_EQ (text (c.file).substr (0, 20), "{\n    \"in_shape\": [\n") << c.name;
        EXPECT_EQ (text (c.file).back(), '}') << c.name;

        // N is a template argument, so the unit count has to be turned into a type by branching.
        if (c.units == 20)
        {
            SpeakerLstmNetwork<20> network;
            ASSERT_TRUE (network.loadFromJson (c.file.data, c.file.numBytes, 88200.0).wasOk()) << c.name;
            EXPECT_TRUE (network.isLoaded());
            // The model rate is the one the caller passes: the 96k file is also loaded with 88200
            // here and must report 88200.
            EXPECT_EQ (network.getModelRate(), 88200.0);
            expectWeightsFromFile (network, model, c.name);
        }
        else
        {
            SpeakerLstmNetwork<12> network;
            ASSERT_TRUE (network.loadFromJson (c.file.data, c.file.numBytes, 96000.0).wasOk()) << c.name;
            expectWeightsFromFile (network, model, c.name);
            // Unit 0's input-gate kernel weight is element 0 of the row, its forget-gate weight element 12.
            EXPECT_EQ (network.getKernelWeight (Gate::input, 0), model["layers"][0]["weights"][0][0][0].get<float>());
            EXPECT_EQ (network.getKernelWeight (Gate::forget, 0), model["layers"][0]["weights"][0][0][12].get<float>());
        }
    }
}

TEST (SpeakerModelLoader, FileWeightsReachTheirGateAndUnit)
{
    const auto model = makeModel (12);
    SpeakerLstmNetwork<12> network;
    ASSERT_TRUE (load (network, model.dump()).wasOk());
    expectWeightsFromFile (network, model, "made");
    EXPECT_FLOAT_EQ (network.getKernelWeight (Gate::candidate, 3), 0.5f + 0.001f * 27);
    // Row 2, column 3 * 12 + 5 = 41 gives 1.137. With source and target swapped it would be row 5,
    // column 38, or 1.278.
    EXPECT_FLOAT_EQ (network.getRecurrentWeight (Gate::output, 2, 5), 1.0f + 0.001f * (2 * 48 + 36 + 5));
}

TEST (SpeakerModelLoader, ShortKernelRowLeavesTheRestAtZero)
{
    auto model = makeModel (12);
    auto& row = model["layers"][0]["weights"][0][0];
    // Columns 0 to 29 remain. Candidate starts at column 24, so its unit 5 (column 29) is the last
    // one filled and unit 6 the first left at zero. The reference makes the erase act on the model
    // itself.
    row.erase (row.begin() + 30, row.end());
    SpeakerLstmNetwork<12> network;
    ASSERT_TRUE (load (network, model.dump()).wasOk());
    EXPECT_FLOAT_EQ (network.getKernelWeight (Gate::candidate, 5), 0.5f + 0.001f * 29);
    EXPECT_EQ (network.getKernelWeight (Gate::candidate, 6), 0.0f);
    EXPECT_EQ (network.getKernelWeight (Gate::output, 11), 0.0f);
}

TEST (SpeakerModelLoader, BooleansLoadAsOneAndZero)
{
    auto model = makeModel (12);
    // The replaced numbers were 0.504, -0.257 and 2.03, so a boolean that was skipped would not
    // pass as 1 or 0.
    model["layers"][0]["weights"][0][0][4] = true;
    model["layers"][0]["weights"][2][7] = false;
    model["layers"][1]["weights"][0][3][0] = true;
    SpeakerLstmNetwork<12> network;
    ASSERT_TRUE (load (network, model.dump()).wasOk());
    EXPECT_EQ (network.getKernelWeight (Gate::input, 4), 1.0f);
    EXPECT_EQ (network.getBias (Gate::input, 7), 0.0f);
    EXPECT_EQ (network.getDenseWeight (3), 1.0f);
}

TEST (SpeakerModelLoader, DenseLayerWithoutActivationLoadsTheSameWeights)
{
    auto model = makeModel (20);
    SpeakerLstmNetwork<20> withActivation, without;
    ASSERT_TRUE (load (withActivation, model.dump()).wasOk());
    model["layers"][1].erase ("activation");
    ASSERT_TRUE (load (without, model.dump()).wasOk());
    // Compared with a fresh model, since the local one has lost its activation entry.
    expectWeightsFromFile (without, makeModel (20), "without activation");
}

TEST (SpeakerModelLoader, DamagedFilesAreReportedNotThrown)
{
    const auto good = makeModel (12);
    const auto embedded = text (SpeakerModelFiles::embedded().small96k);
    // Each change is applied to a copy of the good model, so a case holds exactly one defect.
    const auto with = [&] (auto change)
    {
        auto model = good;
        change (model);
        return model.dump();
    };
    struct Case
    {
        const char* name;
        std::string text;
        const char* expectedInMessage;
    };
    // For 12 units a row has 48 columns: 49 in a recurrent row or 47 biases must fail, although a
    // short kernel row loads. The "type must be" texts are nlohmann's own wording, so the
    // library's message has to survive into the result.
    const Case cases[] = {
        { "empty", "", "empty" },
        { "not JSON", "speaker model, version 2", "parse" },
        { "truncated", embedded.substr (0, embedded.size() / 2), "parse" },
        { "20-unit file", text (SpeakerModelFiles::embedded().large96k), "fit this network" },
        { "extra kernel row", with ([] (Json& m) { m["layers"][0]["weights"][0].push_back (m["layers"][0]["weights"][0][0]); }), "rows" },
        { "long recurrent row", with ([] (Json& m) { m["layers"][0]["weights"][1][3].push_back (0.5); }), "at most 48" },
        { "short bias", with ([] (Json& m) { m["layers"][0]["weights"][2].erase (47); }), "48 are needed" },
        { "two dense outputs", with ([] (Json& m) { m["layers"][1]["weights"][0][2].push_back (0.5); }), "dense kernel" },
        { "no dense bias", with ([] (Json& m) { m["layers"][1]["weights"][1] = Json::array(); }), "dense bias" },
        { "text weight", with ([] (Json& m) { m["layers"][0]["weights"][1][2][9] = "0.5"; }), "type must be number, but is string" },
        { "null weight", with ([] (Json& m) { m["layers"][0]["weights"][2][0] = nullptr; }), "type must be number, but is null" },
        { "no layers", with ([] (Json& m) { m.erase ("layers"); }), "layers" },
        { "one layer", with ([] (Json& m) { m["layers"].erase (1); }), "dense layer" },
        { "activation not text", with ([] (Json& m) { m["layers"][1]["activation"] = 3; }), "type must be string" },
    };
    for (const auto& c : cases)
    {
        // A new network for each case, so that isLoaded() cannot reflect an earlier one.
        SpeakerLstmNetwork<12> network;
        juce::Result result = juce::Result::ok();
        // An exception ends the whole test here, and the remaining cases do not run.
        ASSERT_NO_THROW (result = load (network, c.text)) << c.name;
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_TRUE (result.getErrorMessage().contains (c.expectedInMessage)) << c.name << ": " << result.getErrorMessage();
        EXPECT_FALSE (network.isLoaded()) << c.name;
    }
}
