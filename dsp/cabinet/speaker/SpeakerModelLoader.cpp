// Reads a speaker-model file into a SpeakerLstmNetwork.
//
// The files are Keras-style JSON: "in_shape", then "layers" with an LSTM layer
// and a dense layer.  The LSTM's "weights" are the kernel (1 row of 4N), the
// recurrent kernel (N rows of 4N) and the bias (4N); in every row of 4N the
// gates stand in blocks of N: input, forget, candidate, output.  The dense
// layer's "weights" are its kernel (N rows of 1) and its bias (1).  Only the
// weights are read: the architecture is fixed by the code.  A file that does
// not fit is reported, never thrown.

#include "dsp/cabinet/speaker/SpeakerLstmNetwork.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace kx::speaker
{
namespace
{
    using Json = nlohmann::json;

    /** Fills table[row][column] from rows of numbers (booleans count as 1
        and 0); missing elements keep their value, extra ones are an error. */
    template <size_t Rows, size_t Columns>
    void readTable (const Json& rows, std::array<std::array<float, Columns>, Rows>& table, const char* what)
    {
        if (! rows.is_array())
            throw std::invalid_argument (std::string (what) + " is not an array of rows");
        if (rows.size() > Rows)
            throw std::out_of_range (std::string (what) + " has " + std::to_string (rows.size()) + " rows, at most "
                                     + std::to_string (Rows) + " fit this network");
        for (size_t r = 0; r < rows.size(); ++r)
        {
            const auto& row = rows[r];
            if (! row.is_array())
                throw std::invalid_argument (std::string (what) + " row " + std::to_string (r) + " is not an array");
            if (row.size() > Columns)
                throw std::out_of_range (std::string (what) + " row " + std::to_string (r) + " has " + std::to_string (row.size())
                                         + " numbers, at most " + std::to_string (Columns) + " fit this network");
            for (size_t e = 0; e < row.size(); ++e)
                table[r][e] = row[e].get<float>();
        }
    }

    template <size_t Size>
    void readList (const Json& list, std::array<float, Size>& values, const char* what)
    {
        if (! list.is_array())
            throw std::invalid_argument (std::string (what) + " is not an array");
        if (list.size() < Size)
            throw std::out_of_range (std::string (what) + " has " + std::to_string (list.size()) + " numbers, "
                                     + std::to_string (Size) + " are needed");
        for (size_t i = 0; i < Size; ++i)
            values[i] = list[i].get<float>();
    }
} // namespace

template <int N>
juce::Result SpeakerLstmNetwork<N>::loadFromJson (const char* text, size_t numBytes, double trainedRate)
{
    modelRate = trainedRate;
    loaded = false;

    if (text == nullptr || numBytes == 0)
        return juce::Result::fail ("the model file is empty");

    auto weights = std::make_unique<Weights>();
    try
    {
        const auto document = Json::parse (text, text + numBytes);
        const auto& layers = document.at ("layers");
        if (! layers.is_array() || layers.size() < 2)
            throw std::invalid_argument ("\"layers\" must hold the LSTM layer and the dense layer");
        const auto& lstmWeights = layers[0].at ("weights");
        const auto& denseWeights = layers[1].at ("weights");

        std::array<std::array<float, 4 * N>, 1> kernelRow {};
        readTable (lstmWeights.at (0), kernelRow, "LSTM kernel");
        weights->kernel = kernelRow[0];
        readTable (lstmWeights.at (1), weights->recurrent, "LSTM recurrent kernel");
        readList (lstmWeights.at (2), weights->bias, "LSTM bias");

        std::array<std::array<float, 1>, N> denseKernel {};
        readTable (denseWeights.at (0), denseKernel, "dense kernel");
        for (size_t k = 0; k < (size_t) N; ++k)
            weights->dense[k] = denseKernel[k][0];
        std::array<float, 1> denseBiasList {};
        readList (denseWeights.at (1), denseBiasList, "dense bias");
        weights->denseBias = denseBiasList[0];

        // The dense layer's activation is read for its type only: it has none.
        if (layers[1].contains ("activation"))
            (void) layers[1].at ("activation").get<std::string>();
    }
    catch (const std::exception& e)
    {
        return juce::Result::fail (e.what());
    }

    setWeights (*weights);
    loaded = true;
    return juce::Result::ok();
}

template juce::Result SpeakerLstmNetwork<20>::loadFromJson (const char*, size_t, double);
template juce::Result SpeakerLstmNetwork<12>::loadFromJson (const char*, size_t, double);

} // namespace kx::speaker
