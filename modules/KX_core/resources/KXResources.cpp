/*
 * Keeps one process-wide list of resource providers and answers a name lookup by asking them in
 * turn until one returns valid data. Adding and removing edit the list under its mutex, while
 * lookups and name listings copy the provider pointers first and then work on that copy unlocked.
 * The provider classes search a table of rows, a generated name list with its getter, or entries
 * held in memory. Results are bare pointers that own nothing, so the bytes must outlive their use.
 */
#include "KXResources.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kx
{
namespace
{
struct Entry
{
    int id;
    int priority;
    std::shared_ptr<const ResourceProvider> provider;
};

struct Registry
{
    std::mutex mutex;
    std::vector<Entry> entries; // sorted: higher priority first, then registration order
    // Starts at 1 so that 0, returned when a null provider is refused, matches no entry.
    int nextId = 1;
};

// Function-local so that registrations made before main() find it constructed.
Registry& registry()
{
    static Registry instance;
    return instance;
}

std::vector<std::shared_ptr<const ResourceProvider>> providersInOrder()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);
    std::vector<std::shared_ptr<const ResourceProvider>> result;
    result.reserve (r.entries.size());
    for (const auto& e : r.entries)
        result.push_back (e.provider);
    return result;
}
} // namespace

int addResourceProvider (std::shared_ptr<const ResourceProvider> provider, ResourcePriority priority)
{
    if (provider == nullptr)
        return 0;

    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);
    const int id = r.nextId++;
    const Entry entry { id, static_cast<int> (priority), std::move (provider) };
    // Finds the first entry of strictly lower priority, so a newcomer lands behind its equals:
    // with 100, 0, 0, -100 registered, another 0 goes in at index 3.
    const auto position = std::find_if (r.entries.begin(), r.entries.end(),
                                        [&] (const Entry& e) { return e.priority < entry.priority; });
    r.entries.insert (position, entry);
    return id;
}

void removeResourceProvider (int id)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);
    // remove_if keeps the survivors in order, so lookup order holds. The entry's pointer is
    // released with the lock held, and std::mutex is not recursive, so a provider's destructor
    // must not call back into the registry.
    r.entries.erase (std::remove_if (r.entries.begin(), r.entries.end(),
                                     [id] (const Entry& e) { return e.id == id; }),
                     r.entries.end());
}

// An empty resource with a non-null pointer counts as found and hides those behind it. The copied
// pointers are dropped on return, so bytes a provider owns last only while something else still
// holds it.
ResourceData findResource (std::string_view name)
{
    // Providers are asked outside the lock: a lookup may be slow (a linear scan),
    // and the shared pointers keep each provider alive meanwhile.
    for (const auto& provider : providersInOrder())
        if (const auto found = provider->find (name))
            return found;

    return {};
}

// A name keeps the place where it was first seen; the search through the result makes the cost
// quadratic in the number of names.
std::vector<std::string> getResourceNames()
{
    std::vector<std::string> result;
    for (const auto& provider : providersInOrder())
        for (auto& name : provider->names())
            if (std::find (result.begin(), result.end(), name) == result.end())
                result.push_back (std::move (name));
    return result;
}

//==============================================================================
TableResourceProvider::TableResourceProvider (const NamedResource* rowsIn, size_t countIn)
    : rows (rowsIn), count (countIn)
{
}

ResourceData TableResourceProvider::find (std::string_view name) const
{
    for (size_t i = 0; i < count; ++i)
        if (name == rows[i].name)
            return { rows[i].data, rows[i].size };
    return {};
}

std::vector<std::string> TableResourceProvider::names() const
{
    std::vector<std::string> result;
    for (size_t i = 0; i < count; ++i)
        result.emplace_back (rows[i].name);
    return result;
}

//==============================================================================
BinaryDataResourceProvider::BinaryDataResourceProvider (const char* const* nameListIn, int nameCountIn, Getter getterIn)
    : nameList (nameListIn), nameCount (nameCountIn), getter (getterIn)
{
}

ResourceData BinaryDataResourceProvider::find (std::string_view name) const
{
    // The generated getter hashes the name; compare whole names first so that
    // only exact matches are asked for.
    for (int i = 0; i < nameCount; ++i)
    {
        if (name != nameList[i])
            continue;

        int size = 0;
        // A negative size is refused before the cast, which would turn it into a huge length.
        if (const char* data = getter (nameList[i], size); data != nullptr && size >= 0)
            return { data, static_cast<size_t> (size) };
        return {};
    }
    return {};
}

std::vector<std::string> BinaryDataResourceProvider::names() const
{
    return { nameList, nameList + nameCount };
}

//==============================================================================
void MemoryResourceProvider::add (std::string name, std::vector<unsigned char> bytes)
{
    // Takes no lock, so finish adding before other threads can search this provider.
    entries.emplace_back (std::move (name), std::move (bytes));
}

// An empty vector's data() may be null, which would read as "not found", so the address of the
// vector object stands in; with size 0 nothing may be read through it. Among duplicate names the
// first added wins.
ResourceData MemoryResourceProvider::find (std::string_view name) const
{
    for (const auto& [entryName, bytes] : entries)
        if (entryName == name)
            return { bytes.empty() ? static_cast<const void*> (&bytes) : bytes.data(), bytes.size() };
    return {};
}

std::vector<std::string> MemoryResourceProvider::names() const
{
    std::vector<std::string> result;
    for (const auto& e : entries)
        result.push_back (e.first);
    return result;
}

//==============================================================================
ResourceRegistration::ResourceRegistration (std::shared_ptr<const ResourceProvider> provider, ResourcePriority priority)
    : id (addResourceProvider (std::move (provider), priority))
{
}
} // namespace kx
