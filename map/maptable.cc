/*
 * Keeps an ordered list of mapping lines and finds the one that applies to a path. The chain runs
 * from the highest slot to the lowest, and a higher slot normally takes precedence. For lookups
 * each side is sorted on demand and built into a tree over literal prefixes, whose links live
 * inside the lines; Search walks it for Check, Translate, Explode and MatchAll. Adding, removing
 * or reordering lines goes through Changed, which discards the sorted lists, trees and slot index.
 */
#include "map/maptable.h"

#include <algorithm>
#include <cstring>

#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/z9debug.h"
#include "support/z9tunable.h"

namespace {

const char FlagChars[] = " -+$@&    123456789";

inline bool SameText(const StrPtr& a, const StrPtr& b)
{
    return a.Length() == b.Length() && memcmp(a.Text(), b.Text(), a.Length()) == 0;
}

// Folds a subtree's limits into its parent, where Search reads them to see whether anything below
// can still win. The child must be finished first.
void Attach(MapItem* parent, MapItem* child, MapTableT d)
{
    if (!child)
        return;
    MapWhole& p = parent->halves[d];
    const MapWhole& c = child->halves[d];
    p.maxSlot = std::max(p.maxSlot, c.maxSlot);
    p.maxSlotNoAnds = std::max(p.maxSlotNoAnds, c.maxSlotNoAnds);
    if (child->IsAnd() || c.hasands)
        p.hasands = 1;
}

// hasands covers only the lines below, so it starts at 0 even for an "&" line and readers ask
// IsAnd about the node itself. The -1 for an "&" line lies under any real slot.
void StartNode(MapItem* m, MapTableT d, int overlap)
{
    MapWhole& w = m->halves[d];
    w.left = w.center = w.right = nullptr;
    w.overlap = overlap;
    w.hasands = 0;
    w.maxSlot = m->slot;
    w.maxSlotNoAnds = m->IsAnd() ? -1 : m->slot;
}

// The search tree over a sorted range: a range whose lines all start with
// the first line's literal prefix becomes a chain through `center`; any
// other range is split near its middle on a line whose prefix the lines of
// its center share.
MapItem* Tree(MapItem** b, MapItem** e, MapTableT d, MapItem* parent, int& depth)
{
    depth = 0;
    if (b == e)
        return nullptr;
    const MapHalf* parentHalf = parent ? parent->Half(d) : nullptr;
    const MapHalf& fh = *(*b)->Half(d);
    const int fl = fh.FixedLen();
    const long n = e - b;

    // In a sorted range, if the last line starts with the first line's prefix, so do those
    // between. Otherwise the range is split: for prefixes "a/", "b/", "b/c", "b/d", "e/" the
    // middle is "b/c", but "b/" begins it too and becomes the node, with "a/" left, "b/c" and
    // "b/d" in the center and "e/" right.
    if (n > 1 && fh.GetCommonLen(e[-1]->Half(d)) != fl) {
        MapItem** mid = b + n / 2;
        MapItem** lo = mid;
        for (MapItem** q = b; q < mid; ++q) {
            const MapHalf& qh = *(*q)->Half(d);
            if (qh.GetCommonLen((*mid)->Half(d)) == qh.FixedLen()) {
                lo = q;
                break;
            }
        }
        const MapHalf& loh = *(*lo)->Half(d);
        MapItem** hi = mid;
        while (hi < e && loh.GetCommonLen((*hi)->Half(d)) == loh.FixedLen())
            ++hi;
        // Keeps the node out of the right range, which would otherwise contain it again and
        // recurse without end.
        if (hi == lo)
            ++hi;

        MapItem* node = *lo;
        StartNode(node, d, parentHalf ? loh.GetCommonLen(parentHalf) : 0);
        MapWhole& w = node->halves[d];
        int dl, dc, dr;
        w.left = Tree(b, lo, d, node, dl);
        Attach(node, w.left, d);
        w.center = Tree(lo + 1, hi, d, node, dc);
        Attach(node, w.center, d);
        w.right = Tree(hi, e, d, node, dr);
        Attach(node, w.right, d);
        depth = 1 + std::max(dl, std::max(dc, dr));
        return node;
    }

    MapItem** k = b;
    // Finds the last line whose prefix is exactly as long as the first one's. The lines behind it
    // have longer prefixes and form a subtree of their own under it.
    for (MapItem** q = e - 1; q > b; --q) {
        if ((*q)->Half(d)->FixedLen() == fl) {
            k = q;
            break;
        }
    }
    const int overlap = parentHalf ? fh.GetCommonLen(parentHalf) : 0;
    StartNode(*k, d, overlap);
    int below = 0;
    MapWhole& kw = (*k)->halves[d];
    kw.center = Tree(k + 1, e, d, *k, below);
    Attach(*k, kw.center, d);
    // Linked from the back, so next already carries complete totals when they are folded in.
    for (MapItem** q = k - 1; q >= b; --q) {
        MapItem* m = *q;
        MapItem* next = q[1];
        StartNode(m, d, overlap);
        MapWhole& w = m->halves[d];
        const MapWhole& nw = next->halves[d];
        w.center = next;
        w.maxSlot = std::max(w.maxSlot, nw.maxSlot);
        w.maxSlotNoAnds = std::max(w.maxSlotNoAnds, nw.maxSlotNoAnds);
        // Any "&" line further down counts, not only the next one: the
        // search prunes on it and must still reach such a line.
        w.hasands = next->IsAnd() || nw.hasands;
    }
    depth = static_cast<int>(k - b + 1) + below;
    return *b;
}

void DumpNode(const MapItem* m, MapTableT d, const char* name, int level)
{
    if (!m)
        return;
    const MapWhole& w = m->halves[d];
    DumpNode(w.left, d, "<<<", level + 1);
    char indent[9];
    // Eight tabs and the terminator fill the buffer, so deeper levels share one indentation.
    int tabs = std::min(level, 8);
    memset(indent, '\t', tabs);
    indent[tabs] = 0;
    z9debug.printf("%s%s %c%s <-> %s%s (maxslot %d (%d))\n", indent, name, MapFlagChar(m->mapFlag),
        m->halves[d].half.Text(), m->halves[1 - d].half.Text(), w.hasands ? " (has &)" : "",
        w.maxSlot, w.maxSlotNoAnds);
    DumpNode(w.center, d, "===", level + 1);
    DumpNode(w.right, d, ">>>", level + 1);
}

// The stream-view order of one side: the "/" ranks last on the left side
// and first on the right.
int StreamCompare(const StrPtr& x, const StrPtr& y, MapTableT d)
{
    // A text starting with '%' or a digit is compared from its first slash on. "%%1/a" and "7/a"
    // therefore tie, and Sort falls back to the slot.
    auto skip = [](const StrPtr& s) {
        const char* p = s.Text();
        const char* end = s.End();
        if (p < end && (*p == '%' || (*p >= '0' && *p <= '9'))) {
            while (p < end && *p != '/')
                ++p;
        }
        return p;
    };
    const char *a = skip(x), *ae = x.End();
    const char *b = skip(y), *be = y.End();
    while (a < ae && b < be && *a == *b) {
        ++a;
        ++b;
    }
    if (a == ae || b == be)
        return (a == ae ? 0 : 1) - (b == be ? 0 : 1);
    // At the first difference a final "..." sorts ahead of "*", and "*" ahead of literals.
    auto dots = [](const char* p, const char* end) { return end - p == 3 && !memcmp(p, "...", 3); };
    if (dots(a, ae))
        return -1;
    if (dots(b, be))
        return 1;
    if (*a == '*' || *b == '*')
        return *a == '*' ? -1 : 1;
    if (*a == '/' || *b == '/') {
        int r = *a == '/' ? 1 : -1;
        return d == LHS ? r : -r;
    }
    if (Z9Tunable::Get(Z9TUNE_STREAMVIEW_DOTS_LOW) && (*a == '.' || *b == '.'))
        return *a == '.' ? 1 : -1;
    // Bytes above 127 count as negative and sort first, whatever the sign of plain char on the
    // platform.
    return static_cast<signed char>(*a) - static_cast<signed char>(*b);
}

} // namespace

char MapFlagChar(int flag)
{
    if (flag < 0 || flag >= static_cast<int>(sizeof FlagChars - 1))
        return ' ';
    return FlagChars[flag];
}

MapItem::MapItem(MapItem* c, const StrPtr& l, const StrPtr& r, MapFlag f, int s, int caseMode)
    : chain(c), mapFlag(f), slot(s)
{
    if (caseMode == 0 || caseMode == 1) {
        halves[LHS].half.SetCaseMode(caseMode);
        halves[RHS].half.SetCaseMode(caseMode);
    }
    halves[LHS].half = l;
    halves[RHS].half = r;
}

// Match1 checks the literal prefix, Match2 records the wildcard spans found in the path, and
// Expand puts those spans into the other side. When the answer is 0, Expand has not run and the
// output is untouched.
int MapItem::Translate(MapTableT d, const StrPtr& from, StrBuf& to) const
{
    const MapHalf& h = halves[d].half;
    const MapHalf& other = halves[1 - d].half;
    if (other.Overflows())
        return 0;
    int coff = 0;
    MapParams params;
    if (h.Match1(from, coff) != 0 || !h.Match2(from, params))
        return 0;
    other.Expand(from, to, params);
    return 1;
}

// MapItemArray

MapItemArray::~MapItemArray()
{
    // The array owns the wrappers but not the lines they point to, which belong to the table.
    for (int i = 0; i < array.Count(); ++i)
        delete static_cast<MapWrap*>(array.Get(i));
}

void MapItemArray::Insert(MapWrap* w)
{
    // Lines arrive mostly in descending slot order; place from the end.
    int i = array.Count();
    // Makes room at the end first, then shifts lower slots up. With 9 and 4 present and a new 6,
    // the 4 moves to the end and 6 lands between.
    array.Put(w);
    while (i > 0 && static_cast<MapWrap*>(array.Get(i - 1))->map->slot < w->map->slot) {
        array.Replace(i, array.Get(i - 1));
        --i;
    }
    array.Replace(i, w);
}

void MapItemArray::Put(MapItem* m, const StrPtr* trans)
{
    MapWrap* w = new MapWrap { m, StrBuf() };
    if (trans && trans->Text() != StrRef::Null().Text())
        w->to = *trans;
    Insert(w);
}

MapItem* MapItemArray::Get(int i) const
{
    MapWrap* w = static_cast<MapWrap*>(array.Get(i));
    return w ? w->map : nullptr;
}

const StrPtr* MapItemArray::GetTranslation(int i) const
{
    MapWrap* w = static_cast<MapWrap*>(array.Get(i));
    return w ? &w->to : nullptr;
}

// Returns the number of lines added. Insert orders them by slot, so the order of this walk does
// not matter.
int MapItemArray::PutTree(MapItem* root, MapTableT d)
{
    int n = 0;
    for (MapItem* m = root; m; m = m->halves[d].right) {
        Put(m);
        ++n;
        n += PutTree(m->halves[d].left, d);
        n += PutTree(m->halves[d].center, d);
    }
    return n;
}

void MapItemArray::Dump(const char* name) const
{
    for (int i = 0; i < Count(); ++i) {
        const MapItem* m = Get(i);
        z9debug.printf("%s %c%s <-> %s (slot %d)\n", name, MapFlagChar(m->mapFlag),
            m->Lhs()->Text(), m->Rhs()->Text(), m->slot);
    }
}

// MapStrings

void MapStrings::Get(int n, StrRef& prefix, int& hasSubDirs) const
{
    const MapString& s = entries[n];
    prefix.Set(s.mapHalf->Text(), static_cast<unsigned>(s.mapHalf->FixedLen()));
    hasSubDirs = s.hasSubDirs;
}

void MapStrings::Dump() const
{
    z9debug.printf("strings for map:\n");
    for (int i = 0; i < Count(); ++i)
        z9debug.printf("\t-> %d: %.*s (%d)\n", i, entries[i].mapHalf->FixedLen(),
            entries[i].mapHalf->Text(), entries[i].hasSubDirs);
}

// MapTable

MapTable::MapTable() = default;

MapTable::~MapTable() { Clear(); }

// Must follow a change to the chain, the slots or the case mode. Trees are pointers through the
// lines themselves, so a stale root could lead to a deleted line.
void MapTable::Changed()
{
    for (MapTree& t : trees) {
        t.sort.clear();
        t.sorted = false;
        t.tree = nullptr;
        t.depth = 0;
    }
    bySlot.clear();
}

// emptyReason, joinError and caseMode survive; JoinTables counts on that when it empties an
// oversized result.
void MapTable::Clear()
{
    while (entry) {
        MapItem* next = entry->chain;
        delete entry;
        entry = next;
    }
    count = 0;
    hasMaps = hasOverlays = hasHavemaps = hasAndmaps = 0;
    Changed();
}

// The new line becomes the head with the next free slot. This keeps the rule that Get, Remove and
// Reverse depend on: slots run without gaps from count - 1 at the head down to 0.
void MapTable::Insert(const StrPtr& lhs, const StrPtr& rhs, MapFlag f)
{
    entry = new MapItem(entry, lhs, rhs, f, count++, caseMode);
    if (f != MfUnmap)
        hasMaps = 1;
    if (IsOverlayFlag(f))
        hasOverlays = 1;
    if (f == MfHavemap)
        hasHavemaps = 1;
    if (f == MfAndmap)
        hasAndmaps = 1;
    Changed();
}

// Adds the line on top and then moves it down. With lines at 2, 1 and 0 and slot 1 requested, the
// new line starts at 3; the old 2 and 1 become 3 and 2, and it settles at 1. A slot at or beyond
// the top leaves it there.
void MapTable::Insert(const StrPtr& lhs, int slot, const StrPtr& rhs, MapFlag f)
{
    Insert(lhs, rhs, f);
    if (slot < 0)
        slot = 0;
    MapItem* m = entry;
    if (slot >= m->slot)
        return;
    // Unhook the new line and put it back below the lines that keep
    // precedence over it; those from `slot` upward move up by one.
    entry = m->chain;
    MapItem** link = &entry;
    while (*link && (*link)->slot >= slot) {
        ++(*link)->slot;
        link = &(*link)->chain;
    }
    m->slot = slot;
    m->chain = *link;
    *link = m;
}

// With both fwd and rev set, each line goes in twice, once per direction. Reading from the other
// table's head inserts its lines upside down, which Reverse corrects. Reverse turns the whole
// table, so operator= and Disambiguate empty it first.
void MapTable::Insert(MapTable* other, int fwd, int rev)
{
    for (MapItem* m = other->entry; m; m = m->chain) {
        if (fwd)
            Insert(*m->Lhs(), *m->Rhs(), m->mapFlag);
        if (rev)
            Insert(*m->Rhs(), *m->Lhs(), m->mapFlag);
    }
    Reverse();
}

// Skips a line when an earlier one covers both its sides. Joins insert in falling precedence, so
// the covering line would win anyway. Only the newest maxLookBack lines are examined, which bounds
// the work but can let a covered line in.
void MapTable::InsertNoDups(const StrPtr& lhs, const StrPtr& rhs, MapFlag f)
{
    MapHalf l, r;
    if (caseMode == 0 || caseMode == 1) {
        l.SetCaseMode(caseMode);
        r.SetCaseMode(caseMode);
    }
    l = lhs;
    r = rhs;
    int looked = 0;
    for (MapItem* m = entry; m && looked < maxLookBack; m = m->chain, ++looked) {
        // If either line is an overlay, covering is not enough: only identical texts on both sides
        // count as a duplicate.
        if (IsOverlayFlag(f) || IsOverlayFlag(m->mapFlag)) {
            if (SameText(*m->Lhs(), lhs) && SameText(*m->Rhs(), rhs))
                return;
            continue;
        }
        if (m->Half(LHS)->Match(l) && m->Half(RHS)->Match(r)) {
            // The covered line is not added, but its plain kind passes to the "&" line that stands
            // for it.
            if (join2StreamViews && m->mapFlag == MfAndmap && f == MfMap)
                m->mapFlag = MfMap;
            return;
        }
    }
    Insert(lhs, rhs, f);
}

// Generalizes a pair of paths by replacing their common tail with a wildcard. "//depot/a/x/f.c"
// and "//ws/b/x/f.c" share "/x/f.c"; its first slash stays literal and "x/f.c" still contains one,
// so "//depot/a/..." and "//ws/b/..." go in. Text up to the third slash is not taken into the
// tail.
void MapTable::InsertByPattern(const StrPtr& lhs, const StrPtr& rhs, MapFlag f)
{
    auto pastThirdSlash = [](const StrPtr& s) {
        unsigned i = 0;
        for (int slashes = 0; i < s.Length() && slashes < 3; ++i)
            if (s[i] == '/')
                ++slashes;
        return i;
    };
    const unsigned ls = pastThirdSlash(lhs), rs = pastThirdSlash(rhs);
    if (ls >= lhs.Length() || rs >= rhs.Length()) {
        InsertNoDups(lhs, rhs, f);
        return;
    }
    const unsigned char* lp = lhs.UText();
    const unsigned char* rp = rhs.UText();
    unsigned li = lhs.Length(), ri = rhs.Length();
    int slashes = 0;
    while (li > ls && ri > rs) {
        unsigned char a = lp[li - 1], b = rp[ri - 1];
        if (a != b && !((a ^ b) == 0x20 && StrPtr::SEqualF(a, b)))
            break;
        if (a == '/')
            ++slashes;
        --li;
        --ri;
    }
    // [li, end) and [ri, end) are the common tail.
    if (li < lhs.Length() && lp[li] == '/') {
        // The slash that opens the tail stays literal, so the wildcard starts at a name and this
        // slash alone does not call for "...".
        ++li;
        ++ri;
        --slashes;
    }
    // A literal dot just before "..." would put four dots in a row, so one more byte is kept
    // literal.
    if (slashes > 0 && ((li > 0 && lp[li - 1] == '.') || (ri > 0 && rp[ri - 1] == '.'))) {
        if (li < lhs.Length()) {
            ++li;
            ++ri;
        }
    }
    const unsigned tail = lhs.Length() - li;
    const char* wild = slashes > 0 ? "..." : "*";
    // The tail must be longer than the wildcard that replaces it: at least 4 bytes for "..." and 2
    // for "*".
    if (tail < (slashes > 0 ? 4u : 2u)) {
        InsertNoDups(lhs, rhs, f);
        return;
    }
    StrBuf l, r;
    l.Set(lhs.Text(), li);
    l << wild;
    r.Set(rhs.Text(), ri);
    r << wild;
    InsertNoDups(l, r, f);
}

// Counts n from the head of the chain, as Get does. The lines passed on the way rank above the
// removed one and drop by a slot, which closes the gap.
void MapTable::Remove(int n)
{
    if (n < 0 || n >= count)
        return;
    MapItem** link = &entry;
    for (int i = 0; i < n; ++i) {
        --(*link)->slot;
        link = &(*link)->chain;
    }
    MapItem* gone = *link;
    *link = gone->chain;
    delete gone;
    --count;
    Changed();
}

// Without the self test, Clear would delete the source. Only the lines are taken over; the case
// mode stays this table's own.
MapTable& MapTable::operator=(MapTable& f)
{
    if (this == &f)
        return *this;
    Clear();
    Insert(&f, 1, 0);
    return *this;
}

bool MapTable::operator==(MapTable& other)
{
    if (count != other.count)
        return false;
    for (MapItem *a = entry, *b = other.entry; a && b; a = a->chain, b = b->chain) {
        if (a->Half(LHS)->Compare(*b->Half(LHS), true) != 0 ||
            a->Half(RHS)->Compare(*b->Half(RHS), true) != 0)
            return false;
    }
    return true;
}

// Turns the slots along with the chain, so the head holds the highest slot again: with three
// lines, 2 becomes 0 and 0 becomes 2.
void MapTable::Reverse()
{
    const int top = entry ? entry->slot : 0;
    MapItem* reversed = nullptr;
    while (entry) {
        MapItem* next = entry->chain;
        entry->chain = reversed;
        entry->slot = top - entry->slot;
        reversed = entry;
        entry = next;
    }
    entry = reversed;
    Changed();
}

void MapTable::SetCaseSensitivity(int mode)
{
    if (mode != 0 && mode != 1)
        return;
    caseMode = mode;
    for (MapItem* m = entry; m; m = m->chain) {
        m->Half(LHS)->SetCaseMode(mode);
        m->Half(RHS)->SetCaseMode(mode);
    }
    Changed();
}

void MapTable::Validate(const StrPtr& lhs, const StrPtr& rhs, Error* e)
{
    MapHalf l(lhs), r(rhs);
    l.Validate(&r, e);
}

void MapTable::ValidHalf(MapTableT d, Error* e)
{
    for (MapItem* m = entry; m; m = m->chain)
        m->Half(d)->Validate(nullptr, e);
}

// Ownership depends on the flag: the stream order is a new vector for the caller to delete, the
// other is the table's cache, valid until the next Changed. On ties the lower slot comes first in
// stream order, the higher slot in the cache.
std::vector<MapItem*>* MapTable::Sort(MapTableT d, int streamFlag)
{
    if (streamFlag) {
        auto* v = new std::vector<MapItem*>();
        for (MapItem* m = entry; m; m = m->chain)
            v->push_back(m);
        std::stable_sort(v->begin(), v->end(), [d](MapItem* a, MapItem* b) {
            int c = StreamCompare(*a->Half(d), *b->Half(d), d);
            return c ? c < 0 : a->slot < b->slot;
        });
        return v;
    }
    MapTree& t = trees[d];
    if (!t.sorted) {
        t.sort.clear();
        t.sort.reserve(count);
        for (MapItem* m = entry; m; m = m->chain)
            t.sort.push_back(m);
        std::sort(t.sort.begin(), t.sort.end(), [d](MapItem* a, MapItem* b) {
            int c = a->Half(d)->Compare(*b->Half(d), false);
            return c ? c < 0 : a->slot > b->slot;
        });
        t.sorted = true;
    }
    return &t.sort;
}

void MapTable::MakeTree(MapTableT d)
{
    MapTree& t = trees[d];
    if (t.tree || !count)
        return;
    Sort(d, 0);
    t.tree = Tree(t.sort.data(), t.sort.data() + t.sort.size(), d, nullptr, t.depth);
}

// Builds both trees on the way, which lets a later JoinTables use its tree branch.
int MapTable::Better(MapTable& other, MapTableT d)
{
    if (emptyReason == &MsgDb::TooWild)
        return 0;
    MakeTree(d);
    other.MakeTree(d);
    return trees[d].depth < other.trees[d].depth;
}

// Goes left or right where the literal prefix differs and through center where it agrees, since
// more matching lines may follow there. The tree must have been built; without one the answer is
// null. The lists, if given, receive the matches in falling slot order.
MapItem* MapTable::Search(MapTableT d, const StrPtr& path, MapItemArray* ands, MapItemArray* all)
{
    MapItem* root = trees[d].tree;
    if (!root)
        return nullptr;
    // One-to-many lookups stop at the first unmap line below the "&" lines,
    // which may sit in a subtree the pruning would skip: they walk the
    // whole path.
    const bool prune = !ands && !all;
    MapItemArray own;
    // With "&" lines in the tree the highest slot alone does not settle the answer, so the matches
    // are gathered here too.
    if (!ands && (root->halves[d].hasands || root->IsAnd()))
        ands = &own;

    MapParams params;
    int coff = 0, best = -1, bestNoAnds = -1;
    MapItem* bestLine = nullptr;
    const bool lists = ands || all;
    for (MapItem* m = root; m;) {
        const MapWhole& w = m->halves[d];
        // Stops once the rest holds only lower slots and no "&" line.
        if (prune && w.maxSlot < best && !w.hasands && !m->IsAnd() && w.maxSlotNoAnds < bestNoAnds)
            break;
        // coff is how much of the path is known to agree with the literals passed so far. A node
        // sharing only overlap bytes with its parent can rely on no more than that; if its whole
        // prefix is already covered, Match1 is skipped.
        if (w.overlap < coff)
            coff = w.overlap;
        if (coff < w.half.FixedLen()) {
            int r = w.half.Match1(path, coff);
            if (r < 0) {
                m = w.left;
                continue;
            }
            if (r > 0) {
                m = w.right;
                continue;
            }
        }
        const bool beats = m->slot > best;
        if ((beats || lists) && w.half.Match2(path, params)) {
            if (beats) {
                best = m->slot;
                bestLine = m;
            }
            if (ands)
                ands->Put(m);
            if (all)
                all->Put(m);
            if (!m->IsAnd())
                bestNoAnds = std::max(bestNoAnds, m->slot);
        }
        m = w.center;
    }

    if (!ands)
        return bestLine && bestLine->mapFlag != MfUnmap ? bestLine : nullptr;

    MapItem* candidate = nullptr;
    for (int i = 0; i < ands->Count(); ++i) {
        MapItem* m = ands->Get(i);
        if (m->IsAnd()) {
            if (i == 0)
                candidate = m;
            continue;
        }
        return m->mapFlag == MfUnmap ? candidate : m;
    }
    return candidate;
}

MapItem* MapTable::Check(MapTableT d, const StrPtr& path)
{
    MakeTree(d);
    return Search(d, path, nullptr, nullptr);
}

MapItem* MapTable::Translate(MapTableT d, const StrPtr& from, StrBuf& to)
{
    MakeTree(d);
    MapItem* m = Search(d, from, nullptr, nullptr);
    if (!m || !m->Translate(d, from, to))
        return nullptr;
    if (z9debug.Level(DT_MAP) > 4)
        z9debug.printf("MapTrans: %s (%d) -> %s\n", from.Text(), m->slot, to.Text());
    return m;
}

MapItemArray* MapTable::Explode(MapTableT d, const StrPtr& from)
{
    MakeTree(d);
    MapItemArray ands;
    Search(d, from, &ands, nullptr);
    auto* result = new MapItemArray;
    bool plain = false;
    StrBuf to;
    for (int i = 0; i < ands.Count(); ++i) {
        MapItem* m = ands.Get(i);
        if (m->mapFlag == MfUnmap)
            break;
        if (!m->IsAnd()) {
            if (plain)
                continue;
            plain = true;
        }
        if (!m->Translate(d, from, to))
            break;
        if (z9debug.Level(DT_MAP) > 4)
            z9debug.printf("MapTrans: %s (%d) -> %s\n", from.Text(), m->slot, to.Text());
        result->Put(m, &to);
    }
    return result;
}

// The list includes exclusions, and the caller owns it.
MapItemArray* MapTable::MatchAll(MapTableT d, const StrPtr& from)
{
    MakeTree(d);
    auto* all = new MapItemArray;
    Search(d, from, nullptr, all);
    return all;
}

int MapTable::Translate(MapItem* m, MapTableT d, const StrPtr& from, StrBuf& to)
{
    if (!m || m->mapFlag == MfUnmap)
        return 0;
    return m->Translate(d, from, to);
}

int MapTable::Match(MapHalf* l, const StrPtr& path)
{
    int coff = 0;
    MapParams params;
    return l->Match1(path, coff) == 0 && l->Match2(path, params);
}

int MapTable::Match(const StrPtr& pattern, const StrPtr& path)
{
    MapHalf h(pattern);
    return Match(&h, path);
}

int MapTable::ValidDepotMap(const StrPtr& pattern)
{
    MapHalf h(pattern);
    return h.WildCount() == 1 && h.HasEndSlashEllipses();
}

// Changed empties bySlot, so a size equal to count means it is current. Slots serve as indexes and
// must stay gapless.
void MapTable::IndexSlots()
{
    if (static_cast<int>(bySlot.size()) == count)
        return;
    bySlot.assign(count, nullptr);
    for (MapItem* m = entry; m; m = m->chain)
        bySlot[m->slot] = m;
}

// Position 0 is the line of highest precedence: with three lines, Get(0) reads slot 2.
MapItem* MapTable::Get(int n)
{
    if (n < 0 || n >= count)
        return nullptr;
    IndexSlots();
    return bySlot[count - 1 - n];
}

int MapTable::CountByFlag(MapFlag f) const
{
    int n = 0;
    for (MapItem* m = entry; m; m = m->chain)
        n += m->mapFlag == f;
    return n;
}

int MapTable::HasWild() const
{
    for (MapItem* m = entry; m; m = m->chain)
        if (m->Half(LHS)->IsWild() || m->Half(RHS)->IsWild())
            return 1;
    return 0;
}

int MapTable::IsSingle() const
{
    return count == 1 && !entry->Half(LHS)->IsWild() && !entry->Half(RHS)->IsWild();
}

// Covers line order, texts and kinds. Unsigned arithmetic lets overflow wrap, and the signed cast
// gives the same value where plain char is unsigned.
int MapTable::GetHash() const
{
    unsigned h = 0;
    for (MapItem* m = entry; m; m = m->chain) {
        for (const StrPtr* s : { m->Lhs(), m->Rhs() })
            for (unsigned i = 0; i < s->Length(); ++i)
                h = h * 293 + static_cast<unsigned>(static_cast<signed char>(s->Text()[i]));
        h = h * 293 + static_cast<unsigned>(m->mapFlag);
    }
    return static_cast<int>(h);
}

// Passing MfNull as the new kind drops the matching lines. Inserting from the lowest slot up keeps
// the order without a Reverse. The caller owns the copy.
MapTable* MapTable::ConvertMap(MapFlag from, MapFlag to) const
{
    auto* t = new MapTable;
    t->caseMode = caseMode;
    std::vector<MapItem*> lines;
    for (MapItem* m = entry; m; m = m->chain)
        lines.push_back(m);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        MapFlag f = (*it)->mapFlag;
        if (f == from) {
            if (to == MfNull)
                continue;
            f = to;
        }
        t->Insert(*(*it)->Lhs(), *(*it)->Rhs(), f);
    }
    return t;
}

// Exchanges the sides of the table passed in; this one is not touched.
MapTable* MapTable::Swap(MapTable* a) const
{
    auto* t = new MapTable;
    t->caseMode = a->caseMode;
    std::vector<MapItem*> lines;
    for (MapItem* m = a->entry; m; m = m->chain)
        lines.push_back(m);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        t->Insert(*(*it)->Rhs(), *(*it)->Lhs(), (*it)->mapFlag);
    return t;
}

MapStrings* MapTable::Strings(MapTableT d)
{
    auto* out = new MapStrings;
    const std::vector<MapItem*>& sorted = *Sort(d, 0);
    const MapHalf* o = nullptr;
    int flag = 0;
    const bool debug = z9debug.Level(DT_MAP) > 2;
    for (MapItem* m : sorted) {
        if (m->mapFlag == MfUnmap)
            continue;
        const MapHalf* h = m->Half(d);
        if (!o) {
            o = h;
            flag = h->HasSubDirs(h->FixedLen());
            continue;
        }
        int common = o->GetCommonLen(h);
        if (debug)
            z9debug.printf("MapStrings: %s match %d fixed %d\n", h->Text(), common, h->FixedLen());
        // h lies under the pending prefix and adds no entry, though its subdirectories still
        // count.
        if (common == o->FixedLen()) {
            if (h->HasSubDirs(common))
                flag = 1;
            continue;
        }
        // A line whose prefix is a prefix of o's replaces o.
        if (common < h->FixedLen())
            out->entries.push_back({ flag, o });
        o = h;
        flag = h->HasSubDirs(h->FixedLen());
    }
    if (o)
        out->entries.push_back({ flag, o });
    if (debug)
        out->Dump();
    return out;
}

// Prints from the highest slot down, or from the lowest up when fmt is not 0.
void MapTable::Dump(const char* trace, int fmt) const
{
    z9debug.printf("map %s: %d items, joinError %d, emptyReason %d\n", trace, count, joinError,
        emptyReason ? emptyReason->code & 0x3ff : 0);
    std::vector<MapItem*> lines;
    for (MapItem* m = entry; m; m = m->chain)
        lines.push_back(m);
    if (fmt)
        std::reverse(lines.begin(), lines.end());
    for (MapItem* m : lines)
        z9debug.printf(
            "\t%c %s -> %s\n", MapFlagChar(m->mapFlag), m->Lhs()->Text(), m->Rhs()->Text());
}

void MapTable::DumpTree(MapTableT d, const char* trace)
{
    MakeTree(d);
    z9debug.printf("MapTree\n");
    DumpNode(trees[d].tree, d, trace ? trace : "", 0);
}
