#pragma once

// Small sequence containers of the filter framework.  Elements are trivially
// copyable values whose default is all-zero bytes (the framework stores raw
// pointers in them), so moves inside a block are plain byte moves and vacated
// slots are reset to zero.

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace kxdsp
{

/** Base of classes that are never copied or assigned. */
class Uncopyable
{
public:
    Uncopyable() = default;
    Uncopyable (const Uncopyable&) = delete;
    Uncopyable& operator= (const Uncopyable&) = delete;
};

/** Allocation policy of HeapBlock: zero-filled allocation, reallocation, release. */
struct StandardAllocator
{
    static void* allocateZeroed (std::size_t bytes)
    {
        void* p = std::calloc (bytes == 0 ? 1 : bytes, 1);
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }

    static void* reallocate (void* p, std::size_t bytes)
    {
        void* q = std::realloc (p, bytes == 0 ? 1 : bytes);
        if (q == nullptr)
            throw std::bad_alloc();
        return q;
    }

    static void release (void* p) noexcept { std::free (p); }
};

template <typename T, typename Allocator = StandardAllocator>
class HeapBlock : private Uncopyable
{
    static_assert (std::is_trivially_copyable<T>::value, "HeapBlock holds trivially copyable elements");

public:
    HeapBlock() = default;
    virtual ~HeapBlock() { release(); }

    /** Reallocates to newCount slots, keeping the old elements and zero-filling the new ones;
        a count of 0 releases the block. */
    void reallocate (long long newCount)
    {
        if (newCount == allocated)
            return;

        if (newCount <= 0)
        {
            release();
            return;
        }

        const auto bytes = static_cast<std::size_t> (newCount) * sizeof (T);
        data = static_cast<T*> (data == nullptr ? Allocator::allocateZeroed (bytes)
                                                : Allocator::reallocate (data, bytes));
        if (newCount > allocated)
            std::memset (static_cast<void*> (data + allocated), 0,
                         static_cast<std::size_t> (newCount - allocated) * sizeof (T));
        allocated = newCount;
    }

    void release() noexcept
    {
        Allocator::release (data);
        data = nullptr;
        allocated = 0;
    }

    T* data = nullptr;
    long long allocated = 0;
};

/** A growable array of trivially copyable elements.  Indices are not validated: callers keep
    0 <= index < size() (index <= size() for insert). */
template <typename T>
class Array
{
public:
    explicit Array (int initialCapacity = 0)
    {
        if (initialCapacity > 0)
            block.reallocate (initialCapacity);
    }

    Array (const Array&) = delete;
    Array& operator= (const Array&) = delete;
    virtual ~Array() = default;

    int size() const noexcept { return count; }
    int getCapacity() const noexcept { return static_cast<int> (block.allocated); }
    const T& operator[] (int index) const noexcept { return block.data[index]; }
    T& operator[] (int index) noexcept { return block.data[index]; }

    int indexOf (const T& value) const noexcept
    {
        for (int i = 0; i < count; ++i)
            if (block.data[i] == value)
                return i;
        return -1;
    }

    bool contains (const T& value) const noexcept { return indexOf (value) >= 0; }

    virtual bool equals (const Array& other) const
    {
        if (count != other.count)
            return false;
        for (int i = 0; i < count; ++i)
            if (! (block.data[i] == other.block.data[i]))
                return false;
        return true;
    }

    virtual bool set (int index, const T& value)
    {
        block.data[index] = value;
        return true;
    }

    virtual void removeValuesIn (const Array& other)
    {
        for (int i = 0; i < other.count; ++i)
        {
            const T value = other.block.data[i]; // a copy: the removal moves the elements
            removeAllInstances (value);
        }
    }

    virtual void removeValuesNotIn (const Array& other)
    {
        for (int i = 0; i < count;)
        {
            const T value = block.data[i]; // a copy: the removal moves the elements
            if (other.contains (value))
                ++i;
            else
                removeAllInstances (value);
        }
    }

    virtual void clear()
    {
        resetElements();
        block.release();
        count = 0;
    }

    virtual void resetElements()
    {
        if (count > 0)
            zeroSlots (0, count);
    }

    virtual bool insert (int index, const T& value)
    {
        ensureRoom (count + 1);
        moveSlots (index + 1, index, count - index);
        block.data[index] = value;
        ++count;
        return true;
    }

    virtual void addFirst (const T& value) { insert (0, value); }
    virtual void add (const T& value) { insert (count, value); }

    virtual bool insertArray (int index, const Array& other)
    {
        const int n = other.count;
        ensureRoom (count + n);
        moveSlots (index + n, index, count - index);
        for (int i = 0; i < n; ++i)
            block.data[index + i] = other.block.data[i];
        count += n;
        return true;
    }

    virtual T remove (int index)
    {
        const T value = block.data[index];
        moveSlots (index, index + 1, count - index - 1);
        --count;
        zeroSlots (count, 1);
        return value;
    }

    /** Removes the elements from first up to, not including, base + number. */
    virtual void removeRange (int first, int base, int number)
    {
        const int end = base + number;
        if (end <= first)
            return;
        const int removed = end - first;
        moveSlots (first, end, count - end);
        count -= removed;
        zeroSlots (count, removed);
    }

    virtual void resize (int newCount)
    {
        if (newCount < count)
            zeroSlots (newCount, count - newCount);
        else
            ensureRoom (newCount);
        count = newCount;
    }

    virtual bool removeFirstInstance (const T& value)
    {
        const int i = indexOf (value);
        if (i < 0)
            return false;
        remove (i);
        return true;
    }

    virtual bool removeLastInstance (const T& value)
    {
        for (int i = count - 1; i >= 0; --i)
        {
            if (block.data[i] == value)
            {
                remove (i);
                return true;
            }
        }
        return false;
    }

    virtual bool removeAllInstances (const T& value)
    {
        bool removedAny = false;
        for (int i = indexOf (value); i >= 0; i = indexOf (value))
        {
            remove (i);
            removedAny = true;
        }
        return removedAny;
    }

    virtual T removeFirst() { return remove (0); }
    virtual T removeLast() { return remove (count - 1); }
    virtual void append (const T& value) { add (value); }

    virtual bool addIfNotAlreadyThere (const T& value)
    {
        if (contains (value))
            return false;
        append (value);
        return true;
    }

    virtual bool addArray (const Array& other)
    {
        if (other.count == 0)
            return false;
        return insertArray (count, other);
    }

    virtual void move (int from, int to)
    {
        if (from == to)
            return;
        const T value = block.data[from];
        if (from < to)
            moveSlots (from, from + 1, to - from);
        else
            moveSlots (to + 1, to, from - to);
        block.data[to] = value;
    }

    virtual void swap (int i, int j)
    {
        const T value = block.data[i];
        block.data[i] = block.data[j];
        block.data[j] = value;
    }

    virtual int countOccurrences (const T& value) const
    {
        int n = 0;
        for (int i = 0; i < count; ++i)
            if (block.data[i] == value)
                ++n;
        return n;
    }

protected:
    /** Growth rule: room for m elements; a new capacity is 3m/2 + 1. */
    void ensureRoom (int m)
    {
        if (block.allocated >= m)
            return;
        block.reallocate ((3LL * m) / 2 + 1);
    }

    void moveSlots (int destination, int source, int n) noexcept
    {
        if (n > 0)
            std::memmove (static_cast<void*> (block.data + destination), block.data + source,
                          static_cast<std::size_t> (n) * sizeof (T));
    }

    void zeroSlots (int first, int n) noexcept
    {
        if (n > 0)
            std::memset (static_cast<void*> (block.data + first), 0, static_cast<std::size_t> (n) * sizeof (T));
    }

    int count = 0;
    HeapBlock<T> block;
};

/** A list of non-owned pointers; the pointed-to objects are never deleted by the list. */
template <typename T>
class PointersArray : public Array<T*>
{
public:
    using Array<T*>::Array;

    /** As move(); with useEmptySlot, the null slot nearest to 'to' between the two positions
        (destination included, source excluded) absorbs the shift and the source becomes null. */
    virtual void moveUsingEmptySlot (int from, int to, bool useEmptySlot)
    {
        if (! useEmptySlot || from == to)
        {
            this->move (from, to);
            return;
        }

        T** d = this->block.data;
        const int towardSource = to > from ? -1 : 1;
        int empty = -1;
        for (int k = to; k != from; k += towardSource)
        {
            if (d[k] == nullptr)
            {
                empty = k;
                break;
            }
        }

        if (empty < 0)
        {
            this->move (from, to);
            return;
        }

        T* const moved = d[from];
        if (empty < to)
            for (int p = empty; p < to; ++p)
                d[p] = d[p + 1];
        else
            for (int p = empty; p > to; --p)
                d[p] = d[p - 1];
        d[to] = moved;
        d[from] = nullptr;
    }

    /** Makes room for n elements and sets the count; the pointers are neither deleted nor reset. */
    virtual void setCount (int n)
    {
        this->ensureRoom (n);
        this->count = n;
    }
};

} // namespace kxdsp
