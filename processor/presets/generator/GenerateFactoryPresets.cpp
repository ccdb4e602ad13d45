// Turns the factory preset table (FactoryPresets.csv) into one "VC2!" preset
// block per column, written as <Resource>.xml into the output folder.
//
//   kx_factory_preset_generator FactoryPresets.csv OUTPUT_FOLDER
//
// Each block holds what a preset written by the product holds: "PARAMETERS"
// with "PresetName", the five section switches (all on) and one "PARAM" per
// filled cell (ascending identifier order, as a parameter tree keeps them),
// and both user-IR slots: empty, or, where the rows "User-IR-0" and
// "User-IR-1" name a WAV file (beside the table), that file at 44.1 kHz with
// no name and no folder.  The "Zero" block ("Reset
// Everything") also carries "aSnapshot" and "bSnapshot" children, which a
// preset load ignores.

#include <juce_core/juce_core.h>

#include "modules/KX_core/state/StateBlock.h"

#include <iostream>
#include <array>
#include <map>

namespace
{
juce::String resourceNameFor (const juce::String& presetName)
{
    auto r = presetName.replaceCharacter (' ', '_').removeCharacters ("-'");
    if (r.isNotEmpty() && juce::CharacterFunctions::isDigit (r[0]))
        r = "_" + r;
    return r;
}

struct Column
{
    juce::String name, category, resource;
    std::map<juce::String, double> values; // ordered by identifier
    std::array<juce::String, 2> userIRFiles;
};

constexpr double userIRRate = 44100.0;

int fail (const juce::String& message)
{
    std::cerr << "kx_factory_preset_generator: " << message << std::endl;
    return 1;
}

void addParams (juce::XmlElement& parent, const Column& column)
{
    for (const auto& [id, value] : column.values)
    {
        auto* p = parent.createNewChildElement ("PARAM");
        p->setAttribute ("id", id);
        // The parameter tree keeps values as floats widened to double.
        p->setAttribute ("value", (double) (float) value);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return fail ("usage: kx_factory_preset_generator TABLE.csv OUTPUT_FOLDER");

    const juce::File table (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File outFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    juce::StringArray lines;
    table.readLines (lines);

    std::vector<Column> columns;
    juce::StringArray seenIds;

    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trimEnd();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        juce::StringArray cells;
        cells.addTokens (line, ",", {});
        const auto key = cells[0];
        cells.remove (0);

        if (key == "Preset")
        {
            for (const auto& c : cells)
                columns.push_back (Column { c, {}, {}, {}, {} });
            continue;
        }

        if (cells.size() != (int) columns.size())
            return fail ("row \"" + key + "\" has " + juce::String (cells.size()) + " cells for " + juce::String ((int) columns.size()) + " presets");

        for (size_t i = 0; i < columns.size(); ++i)
        {
            const auto cell = cells[(int) i].trim();
            if (key == "Category")
                columns[i].category = cell;
            else if (key == "Resource")
                columns[i].resource = cell;
            else if (key == "User-IR-0" || key == "User-IR-1")
                columns[i].userIRFiles[key == "User-IR-0" ? 0 : 1] = cell;
            else if (cell.isNotEmpty())
            {
                if (! cell.containsOnly ("-+.0123456789eE"))
                    return fail ("\"" + cell + "\" is not a number (" + key + ", " + columns[i].name + ")");
                columns[i].values[key] = cell.getDoubleValue();
            }
        }

        if (key != "Category" && key != "Resource" && ! key.startsWith ("User-IR-"))
        {
            if (seenIds.contains (key))
                return fail ("parameter \"" + key + "\" appears twice");
            seenIds.add (key);
        }
    }

    if (columns.empty())
        return fail ("no presets in " + table.getFullPathName());

    if (! outFolder.createDirectory())
        return fail ("cannot create " + outFolder.getFullPathName());

    for (const auto& column : columns)
    {
        const bool isReset = column.resource == "Zero";
        if (! isReset && column.resource != resourceNameFor (column.name))
            return fail ("resource \"" + column.resource + "\" does not follow from the name \"" + column.name + "\"");

        juce::XmlElement state ("STATE");
        auto* params = state.createNewChildElement ("PARAMETERS");
        params->setAttribute ("PresetName", column.name);
        for (int i = 0; i < 5; ++i)
            params->setAttribute ("section" + juce::String (i), 1);
        addParams (*params, column);

        if (isReset)
            for (auto tag : { "aSnapshot", "bSnapshot" })
                addParams (*state.createNewChildElement (tag), column);

        for (int slot = 0; slot < 2; ++slot)
        {
            juce::MemoryBlock wav;
            if (const auto& name = column.userIRFiles[(size_t) slot]; name.isNotEmpty())
            {
                const auto file = table.getSiblingFile (name);
                if (! file.loadFileAsData (wav) || wav.getSize() < 44 || wav.toString().substring (0, 4) != "RIFF")
                    return fail ("\"" + file.getFullPathName() + "\" is not a WAV file (" + column.name + ")");
            }
            const auto k = juce::String (slot);
            state.setAttribute ("irNameID" + k, juce::String());
            state.setAttribute ("irDirectoryID" + k, juce::String());
            state.setAttribute ("irSampleRateID" + k, wav.isEmpty() ? 0.0 : userIRRate);
            state.setAttribute ("irBufferID" + k, kx::state::encodeMemoryBlockText (wav));
        }

        juce::MemoryBlock block;
        kx::state::writeBlock (state, block);

        const auto file = outFolder.getChildFile (column.resource + ".xml");
        if (! file.replaceWithData (block.getData(), block.getSize()))
            return fail ("cannot write " + file.getFullPathName());
    }

    return 0;
}
