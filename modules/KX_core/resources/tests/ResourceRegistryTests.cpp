/*
 * Exercises the shared registry through its public functions: exact names, priority and
 * registration order, duplicates, empty resources and lookups during concurrent changes. The tests
 * rely on hello_txt and Binary_sample being registered already when they start. They all share one
 * registry, so what a test adds is taken out again, by a scoped object or by its id, to keep it
 * from affecting later tests.
 */
#include <modules/KX_core/resources/KXResources.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace
{
std::string text (const kx::ResourceData& r)
{
    return { static_cast<const char*> (r.data), r.size };
}

std::shared_ptr<kx::MemoryResourceProvider> memoryProvider (const std::string& name, const std::string& content)
{
    auto p = std::make_shared<kx::MemoryResourceProvider>();
    p->add (name, { content.begin(), content.end() });
    return p;
}
} // namespace

TEST (ResourceRegistry, FilesEmbeddedByTheLibraryAreFoundUnderTheirNames)
{
    const auto hello = kx::findResource ("hello_txt");
    ASSERT_TRUE (hello.isValid());
    EXPECT_EQ (text (hello), "hello, resources\n");

    const auto bytes = kx::findResource ("Binary_sample");
    ASSERT_TRUE (bytes.isValid());
    // Asserted before the loop, which reads exactly this many bytes. The expected pattern wraps at
    // 256: byte 36 is 252, byte 37 is 259 - 256 = 3.
    ASSERT_EQ (bytes.size, 1000u);
    const auto* b = static_cast<const unsigned char*> (bytes.data);
    for (size_t i = 0; i < bytes.size; ++i)
        ASSERT_EQ (b[i], (i * 7) % 256) << "byte " << i;
}

TEST (ResourceRegistry, NamesAreComparedExactly)
{
    EXPECT_FALSE (kx::findResource ("Hello_txt").isValid());
    EXPECT_FALSE (kx::findResource ("hello").isValid());
    EXPECT_FALSE (kx::findResource ("hello_txt ").isValid());
    EXPECT_FALSE (kx::findResource ("").isValid());
}

TEST (ResourceRegistry, HigherPriorityAnswersFirstAndRemovalRestoresTheOthers)
{
    // At -100 this sorts behind the embedded hello_txt, which therefore still answers.
    const auto placeholder = kx::addResourceProvider (memoryProvider ("hello_txt", "placeholder"),
                                                      kx::ResourcePriority::placeholder);
    EXPECT_EQ (text (kx::findResource ("hello_txt")), "hello, resources\n");

    {
        // The default priority is override (100), so this one answers first until the closing
        // brace destroys it and removes its registration.
        const kx::ScopedResourceProvider overrideProvider (memoryProvider ("hello_txt", "override"));
        EXPECT_EQ (text (kx::findResource ("hello_txt")), "override");
    }
    EXPECT_EQ (text (kx::findResource ("hello_txt")), "hello, resources\n");

    // A name only the placeholder has is still found.
    const auto onlyPlaceholder = kx::addResourceProvider (memoryProvider ("only_here", "stand-in"),
                                                          kx::ResourcePriority::placeholder);
    EXPECT_EQ (text (kx::findResource ("only_here")), "stand-in");

    kx::removeResourceProvider (placeholder);
    kx::removeResourceProvider (onlyPlaceholder);
    kx::removeResourceProvider (12345); // unknown ids are ignored
    EXPECT_FALSE (kx::findResource ("only_here").isValid());
}

TEST (ResourceRegistry, EqualPriorityKeepsRegistrationOrder)
{
    const kx::ScopedResourceProvider first (memoryProvider ("dup", "first"), kx::ResourcePriority::normal);
    const kx::ScopedResourceProvider second (memoryProvider ("dup", "second"), kx::ResourcePriority::normal);
    EXPECT_EQ (text (kx::findResource ("dup")), "first");
}

TEST (ResourceRegistry, NamesListsEveryNameOnce)
{
    // Two providers now offer hello_txt, so a count of 1 shows that the repeated name was skipped.
    const kx::ScopedResourceProvider shadow (memoryProvider ("hello_txt", "x"));
    const auto names = kx::getResourceNames();
    EXPECT_EQ (std::count (names.begin(), names.end(), "hello_txt"), 1);
    EXPECT_EQ (std::count (names.begin(), names.end(), "Binary_sample"), 1);
}

TEST (ResourceRegistry, EmptyResourceIsValidWithSizeZero)
{
    auto p = std::make_shared<kx::MemoryResourceProvider>();
    // With no bytes, find must still return a non-null pointer, or the resource would look like a
    // missing one.
    p->add ("empty", {});
    const kx::ScopedResourceProvider scoped (p);
    const auto r = kx::findResource ("empty");
    EXPECT_TRUE (r.isValid());
    EXPECT_EQ (r.size, 0u);
}

TEST (ResourceRegistry, LookupsFromWorkerThreadsWhileProvidersComeAndGo)
{
    std::atomic<bool> stop { false };
    std::atomic<int> misses { 0 };
    std::vector<std::thread> readers;
    // The provider of Binary_sample stays registered throughout, so each copy of the list a reader
    // takes should include it, and a miss means that adding or removing disturbed a lookup.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back ([&] {
            while (! stop)
                if (! kx::findResource ("Binary_sample").isValid())
                    ++misses;
        });

    for (int i = 0; i < 2000; ++i)
    {
        const kx::ScopedResourceProvider temporary (memoryProvider ("temp" + std::to_string (i), "t"));
        ASSERT_TRUE (kx::findResource ("temp" + std::to_string (i)).isValid());
    }
    // Readers loop until this is set, so it has to come before the joins; checking after the joins
    // makes the count final.
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ (misses.load(), 0);
}
