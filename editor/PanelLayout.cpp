/*
 * Turns the embedded JSON resource into two maps keyed by slash-joined names and answers the
 * lookups from them. The first lookup parses the whole resource through table(); later ones read
 * the same constant Table. A missing or unparsable resource leaves both maps empty and the editor
 * reference at its defaults, so callers get empty results instead of a failure. Controls and
 * screen children share one rectangle map, where the "screens/" prefix keeps them apart.
 */
#include "editor/PanelLayout.h"

#include <modules/KX_core/gui/ImageAssets.h>
#include <modules/KX_core/resources/KXResources.h>

#include <map>
#include <string>

namespace kx::layout
{
namespace
{
struct Table
{
    std::map<std::string, juce::Rectangle<float>> rectangles; // "panel/id" and "screens/screen/id"
    std::map<std::string, std::vector<int>> positions;        // "panel/id"
    juce::Point<int> editorReference { 2560, 66 };
};

// Reads the array as x, y, width, height. Any other value, such as an array of three numbers,
// gives an empty rectangle that is still stored under its key, so find() later returns it without
// logging.
juce::Rectangle<float> toRectangle (const juce::var& value)
{
    if (auto* a = value.getArray(); a != nullptr && a->size() == 4)
        return { (float) (*a)[0], (float) (*a)[1], (float) (*a)[2], (float) (*a)[3] };
    return {};
}

Table parse()
{
    Table table;
    const auto resource = kx::findResource ("panels_json");
    if (! resource.isValid())
    {
        kx::logOnce ("panels_json", "Error, can't get file - panels_json");
        return table;
    }
    const auto root = juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (resource.data), (int) resource.size));
    auto* panels = root.getDynamicObject();
    if (panels == nullptr)
    {
        kx::logOnce ("panels_json", "The layout table panels_json does not parse");
        return table;
    }

    for (const auto& panel : panels->getProperties())
    {
        const auto panelName = panel.name.toString().toStdString();
        if (panelName == "screens")
        {
            auto* screens = panel.value.getDynamicObject();
            if (screens == nullptr)
                continue;
            for (const auto& screen : screens->getProperties())
            {
                // The two editor settings sit beside the screens in the same object, so their
                // names are tested first; another entry counts as a screen only if its value is an
                // array.
                if (screen.name.toString() == "reference_width")
                    table.editorReference.x = (int) screen.value;
                else if (screen.name.toString() == "vertical_offset")
                    table.editorReference.y = (int) screen.value;
                else if (auto* children = screen.value.getArray())
                    for (const auto& child : *children)
                        table.rectangles["screens/" + screen.name.toString().toStdString() + "/" + child["id"].toString().toStdString()] =
                            toRectangle (child["rect"]);
            }
            continue;
        }
        if (auto* controls = panel.value["controls"].getArray())
        {
            for (const auto& c : *controls)
            {
                // If an id occurs twice in a panel, the later rectangle replaces the earlier one,
                // but the frames of both are appended to one list.
                const auto key = panelName + "/" + c["id"].toString().toStdString();
                table.rectangles[key] = toRectangle (c["rect"]);
                if (auto* frames = c["positions"].getArray())
                    for (const auto& f : *frames)
                        table.positions[key].push_back ((int) f);
            }
        }
    }
    return table;
}

const Table& table()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the table is constant afterwards, so the lookups need no lock.
    static const Table parsed = parse();
    return parsed;
}

juce::Rectangle<float> find (const std::string& key)
{
    const auto& rectangles = table().rectangles;
    if (const auto it = rectangles.find (key); it != rectangles.end())
        return it->second;
    kx::logOnce ("layout/" + juce::String (key), "The layout table has no rectangle " + juce::String (key));
    return {};
}
} // namespace

juce::Rectangle<float> control (const juce::String& panel, const juce::String& id)
{
    return find ((panel + "/" + id).toStdString());
}

std::vector<int> positions (const juce::String& panel, const juce::String& id)
{
    // Unlike find(), a missing key is not logged: a control without "positions" has no entry here
    // and simply yields an empty vector.
    const auto& all = table().positions;
    const auto it = all.find ((panel + "/" + id).toStdString());
    return it != all.end() ? it->second : std::vector<int> {};
}

juce::Rectangle<float> screenChild (const juce::String& screen, const juce::String& id)
{
    return find (("screens/" + screen + "/" + id).toStdString());
}

juce::Point<int> editorReference()
{
    return table().editorReference;
}
} // namespace kx::layout
