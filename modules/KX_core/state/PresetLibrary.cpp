// The user presets: the shared lists of the presets folder, its scan, and
// loading and saving preset files.

#include "modules/KX_core/state/StateAndPresetManager.h"

#include "modules/KX_core/ids/KXFiles.h"
#include "modules/KX_core/ids/KXIdentifiers.h"
#include "modules/KX_core/ids/KXText.h"
#include "modules/KX_core/state/StateBlock.h"
#include "modules/KX_core/state/StateManagerShared.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <sys/stat.h>

namespace kx::state::detail
{
SharedPresetFolder& sharedFolder()
{
    static SharedPresetFolder folder;
    return folder;
}
} // namespace kx::state::detail

using kx::state::detail::RawPresetPaths;
using kx::state::detail::sharedFolder;

namespace
{
namespace fs = std::filesystem;

// Folders deeper than this below the presets folder are not walked.
constexpr int maxFolderDepth = 16;

struct PresetWalk
{
    fs::path root;                 // the presets folder, links resolved
    std::set<std::string> walked;  // real folders already walked
    juce::Array<juce::File> files;
    RawPresetPaths& rawPaths;      // of the files listed whose names are no UTF-8 text
};

// The file as the list holds it. A name that is no UTF-8 text (written on a
// system with another encoding) is listed with U+FFFD for each stray byte and
// its bytes are kept, so that loading it opens that very file; two such names
// that read alike are told apart by a number.
juce::File listedFile (const fs::path& path, RawPresetPaths& rawPaths)
{
    const auto& raw = path.native();
    if (kx::text::isWellFormedUtf8 (raw.data(), raw.size()))
        return juce::File (juce::String::fromUTF8 (raw.data(), (int) raw.size()));

    const auto readable = kx::text::withReplacementCharacters (raw.data(), raw.size());
    const juce::File shownAs (juce::String::fromUTF8 (readable.data(), (int) readable.size()));
    auto shown = shownAs;
    for (int n = 2; rawPaths.count (shown.getFullPathName()) != 0 && rawPaths[shown.getFullPathName()] != raw; ++n)
        shown = shownAs.getSiblingFile (shownAs.getFileNameWithoutExtension() + " (" + juce::String (n) + ")"
                                        + shownAs.getFileExtension());
    rawPaths[shown.getFullPathName()] = raw;
    return shown;
}

// The bytes of a listed file's path (see listedFile).
std::string rawPathOf (const juce::File& file, const RawPresetPaths& rawPaths)
{
    const auto found = rawPaths.find (file.getFullPathName());
    return found != rawPaths.end() ? found->second : file.getFullPathName().toStdString();
}

std::string rawPathOf (const juce::File& file)
{
    auto& shared = sharedFolder();
    const juce::ScopedLock sl (shared.lock);
    return rawPathOf (file, shared.rawPaths);
}

// As juce::File::getCreationTime on this platform (the status change time, in
// whole seconds), for the path's own bytes.
juce::int64 creationMillis (const std::string& rawPath)
{
    struct stat info {};
    return ::stat (rawPath.c_str(), &info) == 0 ? (juce::int64) info.st_ctime * 1000 : 0;
}

// Newest creation time first; ties by preset name, then by path.
void sortByCreation (juce::Array<juce::File>& files, const RawPresetPaths& rawPaths)
{
    struct Keyed
    {
        juce::int64 created;
        juce::String name, path;
        juce::File file;
    };

    // The keys are worked out once per file, not once per comparison.
    std::vector<Keyed> keyed;
    keyed.reserve ((size_t) files.size());
    for (const auto& f : files)
        keyed.push_back ({ creationMillis (rawPathOf (f, rawPaths)), f.getFileNameWithoutExtension(), f.getFullPathName(), f });

    std::stable_sort (keyed.begin(), keyed.end(), [] (const Keyed& x, const Keyed& y)
    {
        if (x.created != y.created)
            return x.created > y.created;
        if (const auto byName = x.name.compare (y.name); byName != 0)
            return byName < 0;
        return x.path.compare (y.path) < 0;
    });

    files.clearQuick();
    for (auto& k : keyed)
        files.add (std::move (k.file));
}

using kx::files::liesInside;

// Where a link inside the presets folder leads; empty when it leads out of
// the folder (or nowhere), which the scan never follows.
fs::path insideTarget (const fs::path& link, const fs::path& root)
{
    std::error_code error;
    auto target = fs::canonical (link, error);
    return ! error && liesInside (target, root) ? target : fs::path();
}

bool isPresetFileName (const std::string& name)
{
    // Hidden files are skipped: a save writes its temporary as one.
    return ! name.empty() && name[0] != '.' && juce::String (name).endsWithIgnoreCase (".xml");
}

// Removes what an interrupted save left in the folder: our own hidden
// temporaries that nobody has written to for a while.
void removeStaleTemporary (const fs::path& path, const std::string& name)
{
    const auto file = juce::File (path.string());
    if (name[0] == '.' && kx::files::isAnyTemporary (juce::String (name), ".xml") && kx::files::isStale (file))
        file.deleteFile();
}

// Each real folder is walked once, so a link back to a parent folder cannot
// list its presets over and over or walk without end; a link that leads out
// of the presets folder is not followed at all (a link to "/" would walk the
// whole disk before the window appears).
void collectPresetFiles (PresetWalk& walk, const fs::path& folder, const fs::path& realFolder, int depth)
{
    if (depth > maxFolderDepth || ! walk.walked.insert (realFolder.string()).second)
        return;

    std::error_code error;
    for (fs::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
    {
        const auto& entry = *it;
        const auto name = entry.path().filename().string();
        std::error_code typeError;

        if (entry.is_symlink (typeError))
        {
            const auto target = insideTarget (entry.path(), walk.root);
            if (target.empty())
                continue;
            if (fs::is_directory (target, typeError))
                collectPresetFiles (walk, entry.path(), target, depth + 1);
            else if (fs::is_regular_file (target, typeError) && isPresetFileName (name))
                walk.files.add (listedFile (entry.path(), walk.rawPaths));
        }
        else if (entry.is_directory (typeError))
        {
            if (name[0] != '.')
                collectPresetFiles (walk, entry.path(), realFolder / entry.path().filename(), depth + 1);
        }
        else if (entry.is_regular_file (typeError))
        {
            if (isPresetFileName (name))
                walk.files.add (listedFile (entry.path(), walk.rawPaths));
            else if (name[0] == '.')
                removeStaleTemporary (entry.path(), name);
        }
    }
}

fs::path realPresetsFolder()
{
    std::error_code error;
    auto real = fs::canonical (presetsFolder().getFullPathName().toStdString(), error);
    return error ? fs::path() : real;
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder, RawPresetPaths& rawPaths)
{
    PresetWalk walk { realPresetsFolder(), {}, {}, rawPaths };
    std::error_code error;
    const auto realFolder = fs::canonical (folder.getFullPathName().toStdString(), error);
    if (! walk.root.empty() && ! error && liesInside (realFolder, walk.root))
        collectPresetFiles (walk, fs::path (folder.getFullPathName().toStdString()), realFolder, 0);
    return walk.files;
}

// The presets folder's direct subfolders (the user categories); a link among
// them counts only when it leads to a folder inside the presets folder.
juce::Array<juce::File> findPresetSubfolders (const juce::File& folder)
{
    juce::Array<juce::File> result;
    const auto root = realPresetsFolder();
    if (root.empty())
        return result;

    for (const auto& sub : folder.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        std::error_code error;
        const auto real = fs::canonical (sub.getFullPathName().toStdString(), error);
        if (! error && real != root && liesInside (real, root))
            result.add (sub);
    }
    return result;
}
} // namespace

StateAndPresetManager::SharedPresetLists StateAndPresetManager::getSharedPresetLists()
{
    auto& shared = sharedFolder();
    const juce::ScopedLock sl (shared.lock);
    return shared.lists;
}

juce::CriticalSection& StateAndPresetManager::getPresetFilesLock()
{
    return sharedFolder().lock;
}

void StateAndPresetManager::sortNewestFirst (juce::Array<juce::File>& files)
{
    RawPresetPaths rawPaths;
    {
        auto& shared = sharedFolder();
        const juce::ScopedLock sl (shared.lock);
        rawPaths = shared.rawPaths;
    }
    sortByCreation (files, rawPaths);
}

void StateAndPresetManager::scanPresetFolder()
{
    factoryPresetNames.clear();
    fillFactoryPresetNames();

    const auto& folder = presetsFolder();
    if (! folder.isDirectory())
        folder.createDirectory();

    SharedPresetLists fresh;
    RawPresetPaths rawPaths;
    fresh.presetSubfolders = findPresetSubfolders (folder);
    sortByCreation (fresh.presetSubfolders, rawPaths);

    for (const auto& sub : fresh.presetSubfolders)
    {
        fresh.presetSubfolderNames.add (sub.getFileName());
        auto files = findPresetFiles (sub, rawPaths);
        sortByCreation (files, rawPaths);
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getFileNameWithoutExtension());
        fresh.presetSubfolderPresetNames.push_back (names);
    }

    auto allFiles = findPresetFiles (folder, rawPaths);
    sortByCreation (allFiles, rawPaths);

    // The shared lock is never held while a manager's preset-list lock is
    // taken: saves hold their preset-list lock and then take the shared one,
    // so the other order here could deadlock against them.
    juce::Array<StateAndPresetManager*> toRebuild;
    {
        auto& shared = sharedFolder();
        const juce::ScopedLock sl (shared.lock);
        shared.lists.presetSubfolders = fresh.presetSubfolders;
        shared.lists.presetSubfolderNames = fresh.presetSubfolderNames;
        shared.lists.presetSubfolderPresetNames = fresh.presetSubfolderPresetNames;
        shared.rawPaths = std::move (rawPaths);

        if (allFiles != shared.lists.presetFiles)
        {
            shared.lists.presetFiles = allFiles;
            for (auto* manager : shared.liveManagers)
                if (manager != this)
                    toRebuild.add (manager);
        }

        shared.liveManagers.addIfNotAlreadyThere (this);
    }

    for (auto* manager : toRebuild)
        manager->rebuildPresetList();

    rebuildPresetList();
}

void StateAndPresetManager::rebuildPresetList()
{
    juce::Array<juce::File> files;
    {
        auto& shared = sharedFolder();
        const juce::ScopedLock sl (shared.lock);
        files = shared.lists.presetFiles;
    }

    const juce::ScopedLock sl (presetListLock);
    userPresets.clear();
    for (const auto& f : files)
        userPresets.push_back ({ f.getFileNameWithoutExtension(), f });

    if (presetManagerComponent != nullptr)
        presetManagerComponent->rebuildPresetList (false);
}

juce::StringArray StateAndPresetManager::getUserPresetNames() const
{
    const juce::ScopedLock sl (presetListLock);
    juce::StringArray names;
    for (const auto& p : userPresets)
        names.add (p.name);
    return names;
}

std::vector<StateAndPresetManager::UserPreset> StateAndPresetManager::getUserPresets() const
{
    const juce::ScopedLock sl (presetListLock);
    return userPresets;
}

juce::String StateAndPresetManager::makeLegalPresetFileName (const juce::String& name)
{
    auto legal = juce::File::createLegalFileName (name.removeCharacters ("/\\").replaceCharacters ("\t\r\n", "   "));
    legal = legal.trimStart();
    while (legal.startsWithChar ('.'))
        legal = legal.substring (1).trimStart();
    return legal.trimEnd();
}

bool StateAndPresetManager::loadUserPreset (const juce::String& name)
{
    juce::String whyNot;
    return loadUserPreset (name, whyNot);
}

bool StateAndPresetManager::loadUserPreset (const juce::String& name, juce::String& whyNot)
{
    const juce::ScopedLock sl (presetListLock);

    auto refuse = [&whyNot] (const juce::String& why)
    {
        whyNot = why;
        return false;
    };

    auto find = [this] (const juce::String& n)
    {
        return std::find_if (userPresets.begin(), userPresets.end(), [&n] (const UserPreset& p) { return p.name == n; });
    };

    auto it = find (name);
    if (it == userPresets.end())
        it = find (makeLegalPresetFileName (name));
    if (it == userPresets.end())
        return refuse ("its file is no longer in the presets folder");

    // By the bytes of its path: the name may be no UTF-8 text.
    const fs::path path (rawPathOf (it->file));
    std::error_code error;
    if (! fs::is_regular_file (path, error))
        return refuse ("its file is no longer in the presets folder");

    const auto size = (juce::int64) fs::file_size (path, error);
    if (error || size <= 0)
        return refuse ("its file is empty");
    if (size > (juce::int64) kx::state::maxBlockBytes)
        return refuse ("its file is larger than any preset (" + juce::File::descriptionOfSizeInBytes (size) + ")");

    juce::MemoryBlock bytes ((size_t) size);
    std::ifstream in (path, std::ios::binary);
    if (! in.read (static_cast<char*> (bytes.getData()), (std::streamsize) size) || in.gcount() != (std::streamsize) size)
        return refuse ("its file could not be read");

    const auto kept = isLoadingPresetFile;
    isLoadingPresetFile = true;
    auto presetName = it->name;
    const auto result = setState (bytes.getData(), bytes.getSize(), false, presetName);
    isLoadingPresetFile = kept;

    if (! result.documentRead)
        return refuse ("its file is damaged or is no preset of this program (" + result.problems.joinIntoString ("; ") + ")");
    return true;
}

juce::Result StateAndPresetManager::writeBlockToFile (const juce::MemoryBlock& block, const juce::File& fileOrLink)
{
    const auto file = kx::files::replacementTarget (fileOrLink);
    const auto parent = file.getParentDirectory();
    if (! parent.isDirectory() && ! parent.createDirectory())
        return juce::Result::fail ("its folder could not be created");
    if (file.isDirectory())
        return juce::Result::fail ("a folder of that name is in the way");

    // Written beside the target as a hidden file, flushed to disk, then moved
    // over it, so a failed or interrupted write (even a power loss) leaves the
    // old file whole or the new one, and the folder scan never lists the
    // half-written one.
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return juce::Result::fail (out.getStatus().getErrorMessage().isNotEmpty() ? out.getStatus().getErrorMessage()
                                                                                     : juce::String ("the folder cannot be written to"));
        if (! out.write (block.getData(), block.getSize()))
            return juce::Result::fail ("the disk refused the data (is it full?)");
        out.flush(); // also writes the file to disk
        if (out.getStatus().failed())
            return juce::Result::fail (out.getStatus().getErrorMessage());
    }

    // A listed file whose name is no UTF-8 text is replaced under its own bytes.
    const auto rawTarget = rawPathOf (file);
    const bool replaced = rawTarget == file.getFullPathName().toStdString()
                              ? temp.overwriteTargetFileWithTemporary()
                              : std::rename (temp.getFile().getFullPathName().toRawUTF8(), rawTarget.c_str()) == 0;
    if (! replaced)
        return juce::Result::fail ("the old file could not be replaced");

    kx::files::syncFolder (parent);
    return juce::Result::ok();
}

namespace
{
PresetSaveResult notSaved (const juce::String& why) { return { false, why }; }

juce::String writeFailure (const juce::String& name, const juce::File& file, const juce::Result& result)
{
    return "The preset \"" + name + "\" could not be written to \"" + file.getFullPathName() + "\": "
         + result.getErrorMessage() + ".";
}

const juce::String busyMessage { "The settings were being changed while saving; nothing was saved. Please try again." };
} // namespace

PresetSaveResult StateAndPresetManager::saveUserPreset (const juce::String& name, bool onlyIfNew)
{
    const juce::ScopedLock sl (presetListLock);

    if (presetWasModified)
        return notSaved (busyMessage);

    const auto legalName = makeLegalPresetFileName (name);
    if (legalName.isEmpty())
        return notSaved ("\"" + name + "\" can't be used as a preset name: it has no letters, digits or other characters a file name may hold.");

    const auto existing = std::find_if (userPresets.begin(), userPresets.end(),
                                        [&legalName] (const UserPreset& p) { return p.name == legalName; });
    const bool isNew = existing == userPresets.end();

    if (! isNew && onlyIfNew)
        return notSaved ("A preset named \"" + legalName + "\" already exists.");

    const auto& folder = presetsFolder();
    const auto file = isNew ? folder.getChildFile (legalName + ".xml") : existing->file;
    if (isNew && file.getParentDirectory() != folder)
        return notSaved ("\"" + name + "\" can't be used as a preset name.");

    const auto keptName = liveSnapshotName();
    liveSnapshotName() = legalName;
    juce::MemoryBlock block;
    getState (block, false);

    if (const auto written = writeBlockToFile (block, file); written.failed())
    {
        // Nothing was saved: the snapshot keeps the name it had.
        liveSnapshotName() = keptName;
        return notSaved (writeFailure (legalName, file, written));
    }

    if (isNew)
    {
        {
            auto& shared = sharedFolder();
            const juce::ScopedLock fl (shared.lock);
            shared.lists.presetFiles.add (file);
        }
        rebuildPresetList();
    }

    return { true, {} };
}

PresetSaveResult StateAndPresetManager::saveStateToFile (const juce::File& file, bool addToList)
{
    const juce::ScopedLock sl (presetListLock);

    if (presetWasModified)
        return notSaved (busyMessage);

    const auto name = file.getFileNameWithoutExtension();
    if (name.trim().isEmpty() || name.startsWithChar ('.'))
        return notSaved ("\"" + file.getFileName() + "\" can't be used as a preset name: a preset's file name must not be "
                         "empty or start with a dot (the preset list never shows hidden files).");

    const auto keptA = aSnapshotPresetName, keptB = bSnapshotPresetName;
    const auto keptId = presetId;

    liveSnapshotName() = name;
    juce::MemoryBlock block;
    getState (block, false);
    presetId = -1;

    const auto nameWasListed = std::any_of (userPresets.begin(), userPresets.end(),
                                            [&name] (const UserPreset& p) { return p.name == name; });

    if (const auto written = writeBlockToFile (block, file); written.failed())
    {
        aSnapshotPresetName = keptA;
        bSnapshotPresetName = keptB;
        presetId = keptId;
        return notSaved (writeFailure (name, file, written));
    }

    if (addToList && ! nameWasListed)
    {
        {
            auto& shared = sharedFolder();
            const juce::ScopedLock fl (shared.lock);
            shared.lists.presetFiles.add (file);
        }
        scanPresetFolder();

        for (int i = (int) userPresets.size(); --i >= 0;)
            if (userPresets[(size_t) i].name == name)
            {
                presetId = 3 + i;
                break;
            }
    }
    else if (! addToList)
    {
        aSnapshotPresetName = keptA;
        bSnapshotPresetName = keptB;
    }

    return { true, {} };
}
