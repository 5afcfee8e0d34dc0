// A hash index over the names of an ordered dictionary: the position of
// the first entry with a name, found without scanning once the dictionary
// holds more than a handful of entries. The dictionary keeps its entries
// and their order; the index only remembers positions. It follows appends
// by itself (it catches up on the next lookup); after anything else that
// moves or renames entries the dictionary calls Invalidate.
#pragma once

#include <cstring>
#include <vector>

class DictIndex {
public:
    // Up to this many entries a scan is as quick as hashing.
    static constexpr int ScanEntries = 8;

    void Invalidate()
    {
        indexed = 0;
        used = 0;
        slots.clear();
    }

    // The first position below count whose name (a C string) is name, or
    // -1. nameAt(i) gives the name of entry i.
    template <class NameAt> int Find(const char* name, int count, NameAt nameAt)
    {
        if (count <= ScanEntries) {
            for (int i = 0; i < count; ++i)
                if (!strcmp(nameAt(i), name))
                    return i;
            return -1;
        }
        if (indexed > count)
            Invalidate();
        while (indexed < count) {
            Insert(indexed, nameAt);
            ++indexed;
        }
        unsigned h = Hash(name);
        for (size_t k = h & Mask();; k = (k + 1) & Mask()) {
            const Slot& s = slots[k];
            if (s.pos < 0)
                return -1;
            if (s.hash == h && !strcmp(nameAt(s.pos), name))
                return s.pos;
        }
    }

private:
    struct Slot {
        unsigned hash;
        int pos;
    };

    static unsigned Hash(const char* p)
    {
        unsigned h = 2166136261u;
        for (; *p; ++p)
            h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
        return h;
    }
    size_t Mask() const { return slots.size() - 1; }

    // A later entry of a name already indexed is not: the first one wins.
    template <class NameAt> void Insert(int pos, NameAt nameAt)
    {
        if ((used + 1) * 2 > slots.size())
            Rehash(slots.empty() ? 32 : slots.size() * 2);
        const char* name = nameAt(pos);
        unsigned h = Hash(name);
        for (size_t k = h & Mask();; k = (k + 1) & Mask()) {
            Slot& s = slots[k];
            if (s.pos < 0) {
                s.hash = h;
                s.pos = pos;
                ++used;
                return;
            }
            if (s.hash == h && !strcmp(nameAt(s.pos), name))
                return;
        }
    }
    void Rehash(size_t n)
    {
        std::vector<Slot> old(n, Slot { 0, -1 });
        old.swap(slots);
        for (const Slot& s : old) {
            if (s.pos < 0)
                continue;
            size_t k = s.hash & Mask();
            while (slots[k].pos >= 0)
                k = (k + 1) & Mask();
            slots[k] = s;
        }
    }

    std::vector<Slot> slots;
    size_t used = 0;
    int indexed = 0;
};
