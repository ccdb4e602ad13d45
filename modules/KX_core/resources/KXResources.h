#pragma once

// Embedded resources looked up by name: fonts, pictures, SVG drawings.
//
// The program's resources live in several libraries (the fonts in one, the
// pictures in others). Each library registers a provider here when the program
// starts; the rest of the code asks one question, `kx::findResource (name)`, and
// gets the bytes and their size, or nothing.
//
// How a resource library registers its files
// ------------------------------------------
// In CMake (cmake/KxResources.cmake), either
//
//   kx_add_resource_library (my_art
//       FILES art/top_bar_bg.png art/pedal_knob.png      # names "top_bar_bg_png", "pedal_knob_png"
//       ENTRIES Delete_button_51x51 art/close.png)        # explicit name, then file
//
// which embeds the files with the assembler's .incbin (fast to build, fine for
// tens of megabytes) and registers them, or, for a library made with
// juce_add_binary_data (namespace MyArt):
//
//   kx_register_binary_data (my_art_registered DATA_TARGET my_art NAMESPACE MyArt)
//
// Then link the resulting target (my_art / my_art_registered) into the program or
// into a library of it. The registration runs before main(); both helpers link
// their registration with WHOLE_ARCHIVE so the linker cannot drop it.
//
// A file's default name is its file name with every character that is not a
// letter or a digit replaced by '_' ("Settings_Logo.png" -> "Settings_Logo_png"),
// as juce_add_binary_data names them.
//
// In C++, a provider of one's own (tests, generated data) is added with
// kx::addResourceProvider and removed with kx::removeResourceProvider; the
// KX_REGISTER_BINARY_DATA macro below registers a juce_add_binary_data namespace
// from a source file.
//
// Precedence: providers of higher priority answer first; among equal priority,
// the one registered first. Placeholder art registers at ResourcePriority::placeholder
// so the real art, once linked, replaces it without any other change.
//
// Thread safety: every function may be called from any thread (the picture
// loaders run on worker tasks). Provider data must stay valid while registered.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx
{
/** The bytes of one embedded resource; `data` is null when there is none. */
struct ResourceData
{
    const void* data = nullptr;
    size_t size = 0;

    bool isValid() const noexcept { return data != nullptr; }
    explicit operator bool() const noexcept { return isValid(); }
};

/** One library's set of named resources. */
class ResourceProvider
{
public:
    virtual ~ResourceProvider() = default;

    /** The resource of exactly this name (case included), or an invalid one. */
    virtual ResourceData find (std::string_view name) const = 0;

    /** Every name the provider answers to, in its own order. */
    virtual std::vector<std::string> names() const = 0;
};

enum class ResourcePriority : int
{
    placeholder = -100, ///< stand-in art; any real resource of the same name wins
    normal = 0,         ///< the program's resources
    override = 100      ///< tests that must see their own resources whatever is linked
};

/** Adds a provider; returns an id for removeResourceProvider. */
int addResourceProvider (std::shared_ptr<const ResourceProvider> provider,
                         ResourcePriority priority = ResourcePriority::normal);

/** Removes a provider added before; unknown ids are ignored. */
void removeResourceProvider (int id);

/** The resource of this exact name from the highest-priority provider that has it. */
ResourceData findResource (std::string_view name);

/** Every registered name, each once, in lookup order. */
std::vector<std::string> getResourceNames();

//==============================================================================
/** A row of a static resource table. */
struct NamedResource
{
    const char* name;
    const void* data;
    size_t size;
};

/** A provider over a table of rows (the .incbin libraries use it). */
class TableResourceProvider final : public ResourceProvider
{
public:
    TableResourceProvider (const NamedResource* rows, size_t count);

    ResourceData find (std::string_view name) const override;
    std::vector<std::string> names() const override;

private:
    const NamedResource* rows;
    size_t count;
};

/** A provider over the functions juce_add_binary_data generates. */
class BinaryDataResourceProvider final : public ResourceProvider
{
public:
    using Getter = const char* (*) (const char* name, int& size);

    BinaryDataResourceProvider (const char* const* nameList, int nameCount, Getter getter);

    ResourceData find (std::string_view name) const override;
    std::vector<std::string> names() const override;

private:
    const char* const* nameList;
    int nameCount;
    Getter getter;
};

/** A provider over resources held in memory (tests, generated pictures). */
class MemoryResourceProvider final : public ResourceProvider
{
public:
    void add (std::string name, std::vector<unsigned char> bytes);

    ResourceData find (std::string_view name) const override;
    std::vector<std::string> names() const override;

private:
    std::vector<std::pair<std::string, std::vector<unsigned char>>> entries;
};

/** Registers a provider for the rest of the program when constructed (use as a static). */
struct ResourceRegistration
{
    ResourceRegistration (std::shared_ptr<const ResourceProvider> provider, ResourcePriority priority);
    int id;
};

/** Keeps a provider registered for one scope (tests). */
class ScopedResourceProvider
{
public:
    explicit ScopedResourceProvider (std::shared_ptr<const ResourceProvider> provider,
                                     ResourcePriority priority = ResourcePriority::override)
        : id (addResourceProvider (std::move (provider), priority)) {}
    ~ScopedResourceProvider() { removeResourceProvider (id); }

    ScopedResourceProvider (const ScopedResourceProvider&) = delete;
    ScopedResourceProvider& operator= (const ScopedResourceProvider&) = delete;

private:
    int id;
};
} // namespace kx

/** Registers the resources of a juce_add_binary_data namespace at start-up. Put it
    in a source file that is linked whole (kx_register_binary_data does this). */
#define KX_REGISTER_BINARY_DATA(ns, priority)                                              \
    static const kx::ResourceRegistration kxResourceRegistration_##ns {                    \
        std::make_shared<kx::BinaryDataResourceProvider> (ns::namedResourceList,           \
                                                          ns::namedResourceListSize,       \
                                                          &ns::getNamedResource),          \
        priority                                                                           \
    }
