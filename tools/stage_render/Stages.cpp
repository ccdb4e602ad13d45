// The stages stage_render can render through.  To add one: include its
// header, add a line to the table, and link its library in CMakeLists.txt.

#include "tools/stage_render/StageRegistry.h"

#include "dsp/stages/overdrive/DO808Processor.h"
#include "dsp/stages/overdrive/MaxonDO808XImpl.h"
#include "dsp/stages/overdrive/SaffrelProcessor.h"

namespace kxrender
{

namespace
{
    std::string vazSolverReport (DO808Processor& stage)
    {
        auto stats = stage.getModel (0).getImpl().newtonStatistics();
        stats += stage.getModel (1).getImpl().newtonStatistics();
        return "Newton iterations per solve " + std::to_string (stats.solves > 0 ? (double) stats.iterations / (double) stats.solves : 0.0)
             + ", failures " + std::to_string (stats.failures) + ", step limit reached " + std::to_string (stats.unconverged);
    }
} // namespace

const std::vector<StageEntry>& stages()
{
    static const std::vector<StageEntry> table {
        { "amp", "the amp model alone with its 45 controls (amp --list)", runAmpModel },
        { "vaz1", "VAZ-1 overdrive pedal (OVD1-Drive, -Tone, -Level)", treeStage<DO808Processor> ({ "OVD1-" }, vazSolverReport) },
        { "saffrel", "Saffrel Sky overdrive pedal (Saffrel-Sky-Drive, -Blue, -White, -Level)", treeStage<SaffrelProcessor> ({ "Saffrel-Sky-" }) },
        { "cabinet", "the two cabinets and their microphones, or user IRs (Speaker-*)", runCabinet },
    };
    return table;
}

} // namespace kxrender
