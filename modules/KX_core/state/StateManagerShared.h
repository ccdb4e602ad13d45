#pragma once

// What the parts of the state manager (serialisation, snapshots, preset
// library) share inside the module. Not for use outside modules/KX_core/state.

#include "modules/KX_core/state/StateAndPresetManager.h"

#include <map>
#include <string>

namespace kx::state::detail
{
/** The bytes of the paths of preset files whose names are no UTF-8 text, by
    the path under which they are listed (each such byte shown as U+FFFD):
    juce::File would turn such a name into other bytes, a file that is not there. */
using RawPresetPaths = std::map<juce::String, std::string>;

/** The preset folder's lists, shared by every manager of the process. */
struct SharedPresetFolder
{
    juce::CriticalSection lock;
    StateAndPresetManager::SharedPresetLists lists;
    RawPresetPaths rawPaths;
    juce::Array<StateAndPresetManager*> liveManagers;
};

SharedPresetFolder& sharedFolder();
} // namespace kx::state::detail
