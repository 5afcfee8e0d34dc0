/*
 * Computes where two mapping patterns overlap and turns each overlap into a line of a result
 * table. MapHalf::Join walks the tokens of both patterns with a backtracking stack, gathers the
 * text their wildcards cover and calls the joiner's Insert once per solution, which expands the
 * current lines with the recorded spans. JoinTables feeds it line pairs from the highest slot
 * down, so the finished result is reversed to restore precedence. Disambiguate uses the same walk
 * between the lines of one table.
 */
#include "map/mapjoin.h"

#include <algorithm>
#include <vector>

#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/z9debug.h"
#include "support/z9tunable.h"

namespace {

enum Backup { BACKUP_NONE = 0, BACKUP_LHS = 1, BACKUP_RHS = 2 };

// An L acts on a wildcard of the first pattern, an R on one of the second. WILD opens a wildcard
// as empty, BACK lets it take one more literal of the other side, STAR meets a wildcard with a
// wildcard.
enum Action { aMATCH, aLWILD, aLBACK, aRWILD, aRBACK, aSTAR, aLSTAR, aRSTAR, aMISS, aOK };

// Indexed by Action, so both lists must keep the same order.
const char* const ActionNames[] = { "MATCH", "LHS-WILD", "LHS-NEXT", "RHS-WILD", "RHS-NEXT",
    "BOTH-STAR", "LHS-STAR", "RHS-STAR", "MISS", "OK" };

// By state, then the first pattern's token class, then the second's.
const Action Grid[3][6][6] = {
    {
        { aOK, aMISS, aMISS, aRWILD, aRWILD, aRWILD },
        { aMISS, aMATCH, aMISS, aRWILD, aRWILD, aRWILD },
        { aMISS, aMISS, aMATCH, aRWILD, aRWILD, aRWILD },
        { aLWILD, aLWILD, aLWILD, aSTAR, aSTAR, aSTAR },
        { aLWILD, aLWILD, aLWILD, aSTAR, aSTAR, aSTAR },
        { aLWILD, aLWILD, aLWILD, aSTAR, aSTAR, aSTAR },
    },
    {
        { aOK, aMISS, aMISS, aMISS, aMISS, aMISS },
        { aMISS, aMATCH, aMISS, aRBACK, aRBACK, aRBACK },
        { aMISS, aMISS, aMATCH, aMISS, aMISS, aRBACK },
        { aMISS, aLBACK, aMISS, aLSTAR, aLSTAR, aLSTAR },
        { aMISS, aLBACK, aMISS, aLSTAR, aLSTAR, aLSTAR },
        { aMISS, aLBACK, aLBACK, aLSTAR, aLSTAR, aLSTAR },
    },
    {
        { aOK, aMISS, aMISS, aMISS, aMISS, aMISS },
        { aMISS, aMATCH, aMISS, aRBACK, aRBACK, aRBACK },
        { aMISS, aMISS, aMATCH, aMISS, aMISS, aRBACK },
        { aMISS, aLBACK, aMISS, aRSTAR, aRSTAR, aRSTAR },
        { aMISS, aLBACK, aMISS, aRSTAR, aRSTAR, aRSTAR },
        { aMISS, aLBACK, aLBACK, aRSTAR, aRSTAR, aRSTAR },
    },
};

// The row is the first line's kind, the column the second's. MfUnmap on either side wins. The
// order of arguments matters: row 4, column 5 gives MfAndmap, but row 5, column 4 gives
// MfChangemap.
const MapFlag FlagGrid[6][6] = {
    { MfMap, MfUnmap, MfRemap, MfHavemap, MfChangemap, MfAndmap },
    { MfUnmap, MfUnmap, MfUnmap, MfUnmap, MfUnmap, MfUnmap },
    { MfRemap, MfUnmap, MfRemap, MfHavemap, MfChangemap, MfAndmap },
    { MfHavemap, MfUnmap, MfHavemap, MfHavemap, MfHavemap, MfAndmap },
    { MfChangemap, MfUnmap, MfChangemap, MfHavemap, MfChangemap, MfAndmap },
    { MfAndmap, MfUnmap, MfAndmap, MfAndmap, MfChangemap, MfAndmap },
};

// A place to resume: both token cursors, the span of the wildcard to lengthen, the side it belongs
// to and the joined wildcards numbered so far. The text length is not stored, since the end of the
// span gives it.
struct Retry {
    int mc1;
    int mc2;
    MapParam* param;
    Backup backup;
    int wilds;
};

constexpr int MaxRetries = 32;

void Truncate(StrBuf& s, int n)
{
    s.SetLength(static_cast<unsigned>(n));
    s.Terminate();
}

void DumpTokens(StrBuf& out, const MapHalf& h, int at, char mark)
{
    for (int i = 0; i <= h.TokenCount(); ++i) {
        if (i == at)
            out.Extend(mark);
        if (i < h.TokenCount())
            out.Extend(h.Token(i).c);
    }
}

void DumpStack(const Retry* stack, int depth, const StrBuf& j)
{
    for (int k = 0; k < depth; ++k) {
        StrBuf line;
        const MapParam* p = stack[k].param;
        for (int i = 0; i < p->start; ++i)
            line.Extend(' ');
        line.Extend('"');
        line.Append(j.Text() + p->start, static_cast<unsigned>(p->end - p->start));
        line.Extend('"');
        line.Terminate();
        z9debug.printf("\t\t\t\t%p %s\n", static_cast<const void*>(&stack[k]), line.Text());
        StrBuf stars;
        for (unsigned i = 0; i < j.Length(); ++i)
            stars.Extend('*');
        stars.Terminate();
        z9debug.printf("\t\t\t\t%p  %s\n", static_cast<const void*>(&stack[k]), stars.Text());
    }
}

} // namespace

MapFlag MapJoinFlag(MapFlag first, MapFlag second)
{
    // Only the kinds 0 to 5 join; anything else joins as a plain line.
    int a = first >= MfMap && first <= MfAndmap ? first : MfMap;
    int b = second >= MfMap && second <= MfAndmap ? second : MfMap;
    return FlagGrid[a][b];
}

// Folds case only for bytes that differ in bit 0x20 alone. That bit also separates '[' from '{',
// so mode 1 checks for a letter as well. The mode is this pattern's, so in a join the first
// pattern decides.
bool MapHalf::JoinEqual(unsigned char a, unsigned char b) const
{
    if (a == b)
        return true;
    if ((a ^ b) != 0x20)
        return false;
    if (caseMode == 1)
        return ((a | 0x20) >= 'a' && (a | 0x20) <= 'z');
    if (caseMode == 0)
        return false;
    return StrPtr::SEqualF(a, b);
}

void MapHalf::Join(MapHalf* other, Joiner& j)
{
    MapHalf& A = *this;
    MapHalf& B = *other;
    StrBuf& J = j.data;
    J.Clear();

    // A join needs a retry record per wildcard of both patterns.
    if (A.overflow || B.overflow || A.nWilds + B.nWilds > MaxRetries) {
        j.badJoin = 1;
        return;
    }
    const int m = std::min(A.fixedLen, B.fixedLen);
    for (int k = m - 1; k >= 0; --k)
        if (!JoinEqual(A.tokenBytes[k], B.tokenBytes[k]))
            return;

    // The joined positional wildcards are single digits: beyond nine a
    // "%%1" followed by "0" would read back as a different pattern.
    const int maxWild = std::min(Z9Tunable::Get(Z9TUNE_MAP_MAXWILD), 9);
    const bool debug = z9debug.Level(DT_MAP) > 3;
    if (debug)
        z9debug.printf("--- '%s','%s' ----\n", A.Text(), B.Text());

    Retry stack[MaxRetries];
    int depth = 0;
    // The record popped last still lies at stack[depth], so raising depth puts it back without a
    // copy.
    Retry* top = nullptr;
    int a = m, b = m, w = 0;
    Backup state = BACKUP_NONE;

    auto push = [&](const Retry& r) {
        // Cannot overflow: each wildcard has at most one record stacked.
        stack[depth++] = r;
    };
    // Only "..." can cross a slash. Unless both sides are "...", the overlap cannot cross one
    // either and becomes a numbered wildcard.
    auto newWild = [&]() {
        if (A.tokenClasses[a] == cDOTS && B.tokenClasses[b] == cDOTS) {
            J << "...";
        } else {
            J << "%%" << ++w;
        }
    };
    auto len = [&]() { return static_cast<int>(J.Length()); };

    // Bounds on one pattern join: patterns that are not validated can
    // combine in exponentially many ways.
    long steps = 0, joins = 0;
    constexpr long maxJoins = 1000;
    for (;;) {
        if (++steps > MapHalf::MaxSteps) {
            j.badJoin = 1;
            return;
        }
        Action act = Grid[state][A.tokenClasses[a]][B.tokenClasses[b]];
        if (debug) {
            StrBuf line;
            line << "(";
            DumpTokens(line, A, a, state == BACKUP_LHS ? '=' : '-');
            line << ") (";
            DumpTokens(line, B, b, state == BACKUP_RHS ? '=' : '-');
            line << ")";
            z9debug.printf("%s %d-> %s\n", line.Text(), depth, ActionNames[act]);
        }
        // The grid looks at classes only; two literals of one class must still agree as bytes.
        if (act == aMATCH && !JoinEqual(A.tokenBytes[a], B.tokenBytes[b]))
            act = aMISS;

        switch (act) {
        case aMATCH:
            ++a;
            ++b;
            state = BACKUP_NONE;
            break;
        // The wildcard is tried as empty first. Its record stays stacked, so a later miss returns
        // here and lets it take more.
        case aLWILD: {
            MapParam* p = &j.params[A.wildcardSlots[a]];
            push({ a, b, p, BACKUP_LHS, w });
            p->start = p->end = len();
            ++a;
            state = BACKUP_NONE;
            break;
        }
        case aRWILD: {
            MapParam* p = &j.params2[B.wildcardSlots[b]];
            push({ a, b, p, BACKUP_RHS, w });
            p->start = p->end = len();
            ++b;
            state = BACKUP_NONE;
            break;
        }
        case aSTAR: {
            MapParam* pa = &j.params[A.wildcardSlots[a]];
            MapParam* pb = &j.params2[B.wildcardSlots[b]];
            pa->start = pb->start = len();
            newWild();
            pa->end = pb->end = len();
            // Two retries remain, one lengthening each wildcard over the other pattern. They are
            // saved after newWild, so w already counts the new wildcard and the next one gets a
            // fresh number.
            push({ a, b + 1, pa, BACKUP_LHS, w });
            push({ a + 1, b, pb, BACKUP_RHS, w });
            ++a;
            ++b;
            state = BACKUP_NONE;
            break;
        }
        case aLBACK:
            J.Extend(B.tokenBytes[b]);
            J.Terminate();
            top->param->end = len();
            top->mc2 = ++b;
            // If another wildcard comes next, the record stays off the stack and the next round
            // runs aLSTAR, which rewrites it. Otherwise it is put back and the walk goes on behind
            // the wildcard.
            if (Grid[state][A.tokenClasses[a]][B.tokenClasses[b]] != aLSTAR) {
                top->mc1 = a;
                ++depth;
                ++a;
                state = BACKUP_NONE;
            }
            break;
        case aRBACK:
            J.Extend(A.tokenBytes[a]);
            J.Terminate();
            top->param->end = len();
            top->mc1 = ++a;
            if (Grid[state][A.tokenClasses[a]][B.tokenClasses[b]] != aRSTAR) {
                top->mc2 = b;
                ++depth;
                ++b;
                state = BACKUP_NONE;
            }
            break;
        // The wildcard being lengthened reaches one on the other side. Its span keeps its start
        // and grows over the new joined wildcard, where the other span begins. Rewriting its
        // record in place keeps one record per wildcard.
        case aLSTAR: {
            MapParam* pa = top->param;
            MapParam* pb = &j.params2[B.wildcardSlots[b]];
            pb->start = len();
            newWild();
            pa->end = pb->end = len();
            *top = { a, b + 1, pa, BACKUP_LHS, w };
            ++depth;
            push({ a + 1, b, pb, BACKUP_RHS, w });
            ++a;
            ++b;
            state = BACKUP_NONE;
            break;
        }
        case aRSTAR: {
            MapParam* pb = top->param;
            MapParam* pa = &j.params[A.wildcardSlots[a]];
            pa->start = len();
            newWild();
            pb->end = pa->end = len();
            *top = { a + 1, b, pb, BACKUP_RHS, w };
            ++depth;
            push({ a, b + 1, pa, BACKUP_LHS, w });
            ++a;
            ++b;
            state = BACKUP_NONE;
            break;
        }
        case aOK:
            // One solution with too many numbered wildcards ends the whole join, as does the first
            // one past maxJoins. Solutions inserted earlier stay in the result.
            if (w > maxWild || ++joins > maxJoins) {
                j.badJoin = 1;
                return;
            }
            j.Insert();
            [[fallthrough]];
        case aMISS:
            if (!depth)
                return;
            top = &stack[--depth];
            a = top->mc1;
            b = top->mc2;
            state = top->backup;
            w = top->wilds;
            // Cuts off what was written after this wildcard's span, so that the next piece it
            // takes lands right behind it.
            Truncate(J, top->param->end);
            break;
        }
        if (debug)
            DumpStack(stack, depth, J);
    }
}

void MapJoiner::Insert()
{
    MapFlag f = MapJoinFlag(map->mapFlag, map2->mapFlag);
    map->Half(LHS)->Expand(data, newLhs, params);
    map->Half(RHS)->Expand(data, newRhs, params);
    m0->InsertNoDups(newLhs, newRhs, f);
}

// 1 - dir selects the side that was not joined. Each line needs its own spans: params belongs to
// the first pattern, params2 to the second.
void MapJoiner2::Insert()
{
    MapFlag f = MapJoinFlag(map->mapFlag, map2->mapFlag);
    map->Half(static_cast<MapTableT>(1 - dir1))->Expand(data, newLhs, params);
    map2->Half(static_cast<MapTableT>(1 - dir2))->Expand(data, newRhs, params2);
    m0->InsertNoDups(newLhs, newRhs, f);
}

// Disambiguate passes the lower line as the second pattern, so the spans for map are in params2
// here.
void MapDisambiguate::Insert()
{
    map->Half(LHS)->Expand(data, newLhs, params2);
    map->Half(RHS)->Expand(data, newRhs, params2);
    m0->InsertNoDups(newLhs, newRhs, MfUnmap);
}

namespace {

// The lines of the second table's tree whose side may overlap `h1`: literal
// prefixes agreeing over the shorter, and literal tails too.
void Candidates(const MapHalf& h1, MapItem* node, MapTableT dir2, std::vector<MapItem*>& out)
{
    const bool debug = z9debug.Level(DT_MAP) > 2;
    while (node) {
        MapWhole& w = node->halves[dir2];
        int r = w.half.MatchHead(h1);
        if (debug)
            z9debug.printf("cmp %d %s %s\n", r, h1.Text(), w.half.Text());
        // When the prefixes agree, overlapping lines may sit on all three branches: left and right
        // are searched by recursion, center by the loop. When they differ, only one side is
        // followed.
        if (r == 0) {
            if (!w.half.MatchTail(h1))
                out.push_back(node);
            Candidates(h1, w.left, dir2, out);
            Candidates(h1, w.right, dir2, out);
            node = w.center;
        } else {
            node = r > 0 ? w.right : w.left;
        }
    }
}

} // namespace

// Uses the tree of m2 if an earlier call such as Better has built it, and does not build one
// itself. Both branches visit pairs from the highest slot down, so InsertNoDups can drop a line
// that one of higher precedence covers.
void MapTable::JoinTables(
    MapJoiner& j, MapTableT dir1, MapTable* m2, MapTableT dir2, const ErrorId* reason)
{
    MapTable* R = j.m0;
    if (z9debug.Level(DT_MAP) > 2) {
        Dump(dir1 == LHS ? "lhs" : "rhs");
        m2->Dump(dir2 == LHS ? "lhs" : "rhs");
    }
    if (caseMode == 0 || caseMode == 1)
        R->SetCaseSensitivity(caseMode);

    // With a first tunable of 10000, tables of 20 and 30 lines may give up to 10050 lines, unless
    // the second tunable is lower.
    const long long limit = std::min<long long>(
        static_cast<long long>(Z9Tunable::Get(Z9TUNE_MAP_JOINMAX1)) + count + m2->count,
        Z9Tunable::Get(Z9TUNE_MAP_JOINMAX2));

    if (m2->trees[dir2].tree) {
        std::vector<MapItem*> pairs;
        for (MapItem* l1 = entry; l1 && R->count < limit; l1 = l1->chain) {
            pairs.clear();
            Candidates(*l1->Half(dir1), m2->trees[dir2].tree, dir2, pairs);
            // Tree order says nothing about precedence; sorting by falling slot gives the same
            // order as walking the chain of m2.
            std::sort(pairs.begin(), pairs.end(),
                [](const MapItem* x, const MapItem* y) { return x->slot > y->slot; });
            j.map = l1;
            for (MapItem* l2 : pairs) {
                if (R->count >= limit)
                    break;
                j.map2 = l2;
                j.badJoin = 0;
                l1->Half(dir1)->Join(l2->Half(dir2), j);
            }
        }
    } else {
        for (MapItem* l1 = entry; l1 && R->count < limit; l1 = l1->chain) {
            j.map = l1;
            // The limit is looked at per pair as well, so that one line
            // cannot grow the result without bound; a result at the limit
            // is emptied below either way.
            for (MapItem* l2 = m2->entry; l2 && R->count < limit; l2 = l2->chain) {
                j.map2 = l2;
                l1->Half(dir1)->Join(l2->Half(dir2), j);
                if (j.badJoin) {
                    R->joinError = 1;
                    R->emptyReason = &MsgDb::TooWild;
                    return;
                }
            }
        }
    }

    // The pair of highest precedence was inserted first and holds slot 0; reversing gives it the
    // top slot again.
    R->Reverse();

    if (R->count < limit) {
        if (!hasMaps && emptyReason)
            R->emptyReason = emptyReason;
        else if (!m2->hasMaps && m2->emptyReason)
            R->emptyReason = m2->emptyReason;
        else if (!R->hasMaps && reason)
            R->emptyReason = reason;
    } else {
        R->emptyReason = &MsgDb::TooWild;
        // Clear leaves emptyReason alone, so the caller can still tell an oversized result from a
        // missing overlap.
        R->Clear();
    }
    if (z9debug.Level(DT_MAP) > 2)
        R->Dump("map joined");
}

// The caller owns the returned table and has to delete it, as JoinCheck does.
MapTable* MapTable::Join(MapTableT dir1, MapTable* m2, MapTableT dir2, const ErrorId* reason)
{
    auto* R = new MapTable;
    MapJoiner j(R);
    JoinTables(j, dir1, m2, dir2, reason);
    return R;
}

MapTable* MapTable::Join2(MapTableT dir1, MapTable* m2, MapTableT dir2, const ErrorId* reason)
{
    auto* R = new MapTable;
    R->join2StreamViews = join2StreamViews;
    MapJoiner2 j(R, dir1, dir2);
    JoinTables(j, dir1, m2, dir2, reason);
    return R;
}

// Joins a one-line table, with the pattern on both sides, against this one. Exclusions in the
// result do not set hasMaps, and a mapping covered by a higher exclusion within maxLookBack lines
// is dropped on insertion.
int MapTable::JoinCheck(MapTableT dir, const StrPtr& pattern)
{
    MapTable one;
    one.caseMode = caseMode;
    one.Insert(pattern, pattern, MfMap);
    MapTable* r = one.Join(LHS, this, dir);
    int maps = r->hasMaps;
    delete r;
    return maps;
}

int MapTable::JoinCheck(MapTableT dir, MapTable* c, MapTableT dir2)
{
    MapTable* r = c->Join(dir2, this, dir);
    int maps = r->hasMaps;
    delete r;
    return maps;
}

// Spells out overlaps between lines as exclusions. With "//b/x/... //c/x/..." above "//b/...
// //c/...", the lower line gets the exclusion "//b/x/... //c/x/..." placed over it. Old exclusions
// are not copied; they take part as H and come back where they cut into a lower line. Each
// exclusion enters N before L, so it ranks above L after the reversal.
void MapTable::Disambiguate(int lookBack)
{
    MapTable N;
    N.maxLookBack = lookBack;
    N.caseMode = caseMode;
    MapDisambiguate j(&N);
    for (MapItem* L = entry; L; L = L->chain) {
        if (L->mapFlag == MfUnmap)
            continue;
        j.map = L;
        for (MapItem* H = entry; H != L; H = H->chain) {
            if (IsOverlayFlag(H->mapFlag))
                continue;
            j.map2 = H;
            // A higher "&" line adds a translation without taking the left
            // side away from the lines below it.
            if (H->mapFlag != MfAndmap)
                H->Half(LHS)->Join(L->Half(LHS), j);
            H->Half(RHS)->Join(L->Half(RHS), j);
        }
        N.Insert(*L->Lhs(), *L->Rhs(), L->mapFlag);
    }
    N.Reverse();
    Clear();
    Insert(&N, 1, 0);
}
