#pragma once

#include <cstddef>

/** One embedded grid text: zero-terminated, size without the terminator. */
struct StockCabIRResource
{
    const char* name;
    const char* data;
    std::size_t size;
};

/** The two grids (off axis and on axis) of one stock microphone. */
struct StockCabIRPair
{
    StockCabIRResource offAxis;
    StockCabIRResource onAxis;
};

/** Number of microphone choices that have grids: 0-4 the modern cabinet's
    microphones, 5-9 the vintage cabinet's. */
constexpr int numStockCabMicrophones = 10;

/** The grids by microphone choice. */
extern const StockCabIRPair stockCabIRResources[numStockCabMicrophones];
