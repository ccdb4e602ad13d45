#pragma once

// What the parts of the state manager (serialisation, snapshots, preset
// library) share inside the module. Not for use outside modules/KX_core/state.

#include "modules/KX_core/state/StateAndPresetManager.h"

namespace kx::state::detail
{
/** The preset folder's lists, shared by every manager of the process. */
struct SharedPresetFolder
{
    juce::CriticalSection lock;
    StateAndPresetManager::SharedPresetLists lists;
    juce::Array<StateAndPresetManager*> liveManagers;
};

SharedPresetFolder& sharedFolder();
} // namespace kx::state::detail
