// Arrays and pointer lists of the filter framework.

#include "dsp/framework/core/Containers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kxdsp
{
namespace
{
struct Item
{
    char name;
};

class PointerListTest : public ::testing::Test
{
protected:
    // The fixture holds the items by value, so the lists under test must not delete what they
    // point to.
    Item a { 'a' }, b { 'b' }, c { 'c' }, d { 'd' };

    /** The list as text, '.' for a null slot. */
    static std::string text (const PointersArray<Item>& list)
    {
        std::string s;
        for (int i = 0; i < list.size(); ++i)
            s += list[i] == nullptr ? '.' : list[i]->name;
        return s;
    }

    // Null pointers are added like the others, which is how the tests build lists with gaps.
    void fill (PointersArray<Item>& list, std::initializer_list<Item*> items)
    {
        for (auto* item : items)
            list.add (item);
    }
};

TEST_F (PointerListTest, SeventeenthElementGrowsTheCapacityFrom16To26)
{
    PointersArray<Item> list (16);
    EXPECT_EQ (list.getCapacity(), 16);
    // Sized up front so that the element addresses stay fixed while the list stores them.
    std::vector<Item> items (17);
    for (auto& item : items)
        list.add (&item);
    EXPECT_EQ (list.getCapacity(), 26);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ (list[i], &items[static_cast<std::size_t> (i)]) << i;
}

TEST_F (PointerListTest, RemovalByValue)
{
    PointersArray<Item> list;
    fill (list, { &a, &b, &c });
    EXPECT_TRUE (list.removeLastInstance (&a)) << "the only occurrence at index 0 is found";
    EXPECT_EQ (text (list), "bc");
    EXPECT_FALSE (list.removeLastInstance (&d));

    // The two adjacent matches at the end would expose a scan that skips the element sliding into
    // a freed slot.
    PointersArray<Item> many;
    fill (many, { &a, &b, &a, &a });
    EXPECT_TRUE (many.removeAllInstances (&a));
    EXPECT_EQ (text (many), "b");
    EXPECT_FALSE (many.removeAllInstances (&a));

    // Removing the last occurrence instead would leave "ab", so the order of the result tells the
    // two removals apart.
    PointersArray<Item> first;
    fill (first, { &a, &b, &a });
    EXPECT_TRUE (first.removeFirstInstance (&a));
    EXPECT_EQ (text (first), "ba");
    EXPECT_EQ (first.countOccurrences (&a), 1);
}

TEST_F (PointerListTest, AddingArraysAndUniqueValues)
{
    PointersArray<Item> list, empty, other;
    fill (list, { &a, &b });
    fill (other, { &c, &d });
    EXPECT_FALSE (list.addArray (empty));
    EXPECT_EQ (text (list), "ab");
    EXPECT_FALSE (list.addIfNotAlreadyThere (&a));
    EXPECT_EQ (text (list), "ab");
    EXPECT_TRUE (list.addIfNotAlreadyThere (&c));
    EXPECT_TRUE (list.addArray (other));
    // The second c shows that addArray, unlike addIfNotAlreadyThere, does not look for duplicates.
    EXPECT_EQ (text (list), "abccd");
    // The inserted run lands before the old element 1: a, then cd, then bccd.
    list.insertArray (1, other);
    EXPECT_EQ (text (list), "acdbccd");
    list.addFirst (&d);
    EXPECT_EQ (text (list), "dacdbccd");
}

TEST_F (PointerListTest, MovesAndSwaps)
{
    // The target is the index the element has after the move: taking a out of abcd and placing it
    // at 3 gives bcda. The elements between shift by one.
    const struct
    {
        int from, to;
        const char* expected;
    } cases[] = { { 0, 3, "bcda" }, { 3, 0, "dabc" }, { 1, 1, "abcd" }, { 2, 1, "acbd" } };
    for (const auto& m : cases)
    {
        PointersArray<Item> list;
        fill (list, { &a, &b, &c, &d });
        list.move (m.from, m.to);
        EXPECT_EQ (text (list), m.expected) << m.from << " -> " << m.to;
    }

    PointersArray<Item> list;
    fill (list, { &a, &b, &c, &d });
    // Only the two ends change places, whereas move (0, 3) would also shift b and c.
    list.swap (0, 3);
    EXPECT_EQ (text (list), "dbca");
}

TEST_F (PointerListTest, MoveUsingAnEmptySlot)
{
    PointersArray<Item> withGap;
    fill (withGap, { &a, &b, nullptr, &d });
    // Only the elements between the gap and the target shift: d slides into slot 2, a lands in
    // slot 3, and b stays while slot 0 becomes null.
    withGap.moveUsingEmptySlot (0, 3, true);
    EXPECT_EQ (text (withGap), ".bda");

    PointersArray<Item> full;
    fill (full, { &a, &b, &c, &d });
    full.moveUsingEmptySlot (0, 3, true);
    EXPECT_EQ (text (full), "bcda") << "without a null slot it is an ordinary move";

    // The mirror case: a slides right into the gap at 1, d lands at 0, c keeps its place and slot
    // 3 is left null.
    PointersArray<Item> backwards;
    fill (backwards, { &a, nullptr, &c, &d });
    backwards.moveUsingEmptySlot (3, 0, true);
    EXPECT_EQ (text (backwards), "dac.");
}

TEST_F (PointerListTest, ShrunkSlotsComeBackNull)
{
    PointersArray<Item> list;
    fill (list, { &a, &b, &c, &d });
    EXPECT_EQ (list.remove (1), &b);
    list.resize (2);
    EXPECT_EQ (text (list), "ac");
    // Growing again must not bring back the pointer to d that the shrink to two cut off.
    list.resize (4);
    EXPECT_EQ (text (list), "ac..");

    // Takes the list from four slots to two, with c among those removed.
    list.removeRange (1, 1, 2);
    EXPECT_EQ (text (list), "a.");
    list.removeRange (1, 0, 1); // ends before it starts: nothing
    EXPECT_EQ (text (list), "a.");

    list.setCount (3);
    EXPECT_EQ (list.size(), 3);
    EXPECT_EQ (text (list), "a..");
}

TEST_F (PointerListTest, EqualityAndValueSets)
{
    PointersArray<Item> x, y;
    EXPECT_TRUE (x.equals (y)) << "two empty arrays are equal";
    fill (x, { &a, &b });
    // The same items in another order, so equality depends on position as well as content.
    fill (y, { &b, &a });
    EXPECT_FALSE (x.equals (y));

    PointersArray<Item> list, keep, drop;
    fill (list, { &a, &b, &c, &a, &d });
    fill (keep, { &a, &d });
    fill (drop, { &d });
    // Both occurrences of a survive and the order is kept; only b and c go.
    list.removeValuesNotIn (keep);
    EXPECT_EQ (text (list), "aad");
    list.removeValuesIn (drop);
    EXPECT_EQ (text (list), "aa");

    // Nulls the slots but keeps the size, while clear() also gives up the size and the capacity.
    list.resetElements();
    EXPECT_EQ (text (list), "..");
    list.clear();
    EXPECT_EQ (list.size(), 0);
    EXPECT_EQ (list.getCapacity(), 0);
}

} // namespace
} // namespace kxdsp
