/*
 * Compiles the two-channel meter in one place and binds its channels 0 and 1 to two peak
 * properties of a tree.
 */
#include "modules/KX_core/meter/TreeConnectedLevelMeterProcessor.h"

#include "modules/KX_core/ids/KXIdentifiers.h"

namespace kx
{
template class TreeConnectedLevelMeterProcessor<2>;

void bindToGuiState (InputLevelMeter& meter, juce::ValueTree& guiState)
{
    meter.bindDisplayValue (0, guiState, GuiStateIDs::inputPeakL);
    meter.bindDisplayValue (1, guiState, GuiStateIDs::inputPeakR);
}
} // namespace kx
