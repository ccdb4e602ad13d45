// stage_render: renders a WAV file through one stage of the chain, for
// listening and spectrum checks.
//
//   stage_render --list                          the stages
//   stage_render STAGE --list                    the parameters a stage reads
//   stage_render STAGE IN.wav OUT.wav [options]  IN may be "guitar-di"
//
// Built twice: as stage_render, and as amp_render, which is "stage_render amp".

#include "tools/stage_render/StageRegistry.h"

#include <cstdio>

int main (int argc, char** argv)
{
    kxrender::Arguments args (argv + 1, argv + argc);
    const std::string invokedAs = argc > 0 ? argv[0] : "stage_render";
    kxrender::programName = invokedAs.substr (invokedAs.find_last_of ('/') + 1);
#ifdef KX_RENDER_STAGE
    args.insert (args.begin(), KX_RENDER_STAGE);
#endif

    if (args.empty() || args[0] == "--list" || args[0] == "--help")
    {
        std::printf ("usage: stage_render STAGE IN.wav OUT.wav [options] | STAGE --list\nstages:\n");
        for (const auto& s : kxrender::stages())
            std::printf ("  %-10s %s\n", s.name, s.description);
        return args.empty() ? 1 : 0;
    }

    for (const auto& s : kxrender::stages())
        if (args[0] == s.name)
            return s.run (kxrender::Arguments (args.begin() + 1, args.end()));
    return kxrender::fail ("unknown stage \"" + args[0] + "\" (see --list)");
}
