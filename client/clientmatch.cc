/*
 * Looks among candidate paths for a local file whose content matches a given one, by digest or by
 * counting shared lines. The digest route is one message: candidates are tried in order and the
 * first equal one is confirmed. The line route spans a transfer: clientOpenMatch stores the
 * request in the ClientFile's matchDict, clientCloseMatch scores the received file against the
 * candidates and adds the winner there, and clientAckMatch sends it back and deletes the
 * ClientFile. Both routes record claimed indexes in the ReconcileHandle, so a file matched once is
 * passed over later.
 */
#include "client/clientmatch.h"

#include <string.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>

#include "client/client.h"
#include "client/clientfile.h"
#include "client/clientfilehandlers.h"
#include "client/clientreconcile.h"
#include "client/clientsvc.h"
#include "client/clientuser.h"
#include "diff/diffanalyze.h"
#include "diff/diffflags.h"
#include "diff/sequence.h"
#include "msgs/msgos.h"
#include "msgs/msgsupp.h"
#include "msgs/z9tag.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "support/strbufdict.h"
#include "support/strdict.h"
#include "sys/filesys.h"
#include "sys/timer.h"

namespace {

Client* Of(Rpc* rpc) { return static_cast<Client*>(rpc); }

// The local name of a content-match candidate, kept beside the server's
// name when file names are translated: the server must get its own name
// back, the file system needs ours.
const char localFile[] = "localFile";

// Also the length of the results array in clientCloseMatch, so the requested thread count is cut
// to this before any slot is used.
constexpr int maxMatchThreads = 32;
// Keeps p * n in clientCloseMatch within 64 bits for files of up to about nine billion lines.
constexpr long long maxPercent = 1000000000;

StrPtr* Indexed(StrDict* d, const char* name, int i) { return d->GetVar(StrRef(name), i); }

FileSys* NewFile(Client* c, FileSysType type)
{
    ClientUser* ui = c->GetUi();
    return ui ? ui->File(type) : FileSys::Create(type);
}

void SetTotal(ReconcileHandle* h, StrPtr* count)
{
    if (count && h->progress)
        h->progress->Total(static_cast<long>(count->Atoi64()));
}

// One comparison on a worker, kept in start order with its candidate.
struct Running {
    std::thread worker;
    int candidate;
    // The element of results the worker writes. Slots are reused after a join, so the candidate's
    // index has to be kept separately.
    int slot;
};

} // namespace

// Confirms whether or not a candidate matched; only a match sets the plain toFile, and index when
// the server gave one. Without a confirm variable it returns with the error in e.
void clientExactMatch(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    c->NewHandler();
    StrPtr* digest = c->GetVar(Z9Tag::v_digest);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm, e);
    StrPtr* count = c->GetVar(Z9Tag::v_count);
    if (e->Test())
        return;

    ReconcileHandle* h = ReconcileHandle::GetOrCreate(c, true, e);
    if (!h)
        return;
    h->BeginStage(c, "Matching digest", 3);
    SetTotal(h, count);

    for (int i = 0; Indexed(c, Z9Tag::v_toFile, i); ++i) {
        StrPtr* index = Indexed(c, Z9Tag::v_index, i);
        if (index && h->AlreadyMatched(index->Atoi64()))
            continue;

        // Errors stay with the candidate: a path that is refused or cannot be read is passed over
        // and e is left alone.
        Error fe;
        StrVarName name(StrRef(Z9Tag::v_toFile), i);
        // Opened only once it passed the workspace checks.
        std::unique_ptr<FileSys> f(ClientSvc::FileFromPath(c, name.Text(), &fe));
        if (!f)
            continue;
        int st = f->Stat();
        // Either bit is enough, so a link passes even when it is not reported as existing.
        if (!(st & (FSF_EXISTS | FSF_SYMLINK)))
            continue;
        bool localLink = (st & FSF_SYMLINK) != 0;
        bool typeLink = (f->type & FST_MASK) == FST_SYMLINK;
        // A link on disk matches only a link type, and a plain file only a plain type. Without a
        // digest from the server each candidate ends here and the reply reports no match.
        if (localLink != typeLink || !digest || clientSpecialFile(st))
            continue;

        f->Translator(ClientSvc::XCharset(c, FromClient));
        StrBuf local;
        h->GetDigest(f.get(), local, &fe);
        if (fe.Test())
            continue;
        // An empty digest never matches, not even an empty one from the server. Letter case counts
        // in this comparison.
        if (local.Length() && !strcmp(local.Text(), digest->Text())) {
            c->SetVar(Z9Tag::v_toFile, *Indexed(c, Z9Tag::v_toFile, i));
            // Without the server's number nothing can be claimed: the
            // name alone tells the server which file it was.
            if (index) {
                c->SetVar(Z9Tag::v_index, *index);
                h->SetMatch(index->Atoi64());
            }
            h->Increment(c, 1);
            f.reset();
            c->Confirm(confirm);
            return;
        }
        h->Increment(c, 0);
    }
    c->Confirm(confirm);
}

// The values are needed again at close and at the acknowledgement, when c holds the variables of
// later messages, so they are copied into a dictionary kept with f.
void clientOpenMatch(Client* c, ClientFile* f, Error* e)
{
    StrPtr* fromFile = c->GetVar(Z9Tag::v_fromFile, e);
    StrPtr* key = c->GetVar(Z9Tag::v_key, e);
    StrPtr* diffFlags = c->GetVar(Z9Tag::v_diffFlags);
    if (e->Test())
        return;

    std::unique_ptr<StrBufDict> md(new StrBufDict);
    md->SetVar(Z9Tag::v_fromFile, *fromFile);
    md->SetVar(Z9Tag::v_key, *key);
    if (diffFlags)
        md->SetVar(Z9Tag::v_diffFlags, *diffFlags);

    StrDict* names = c->TransFname();
    for (int i = 0;; ++i) {
        StrPtr* index = Indexed(c, Z9Tag::v_index, i);
        StrPtr* to = Indexed(c, Z9Tag::v_toFile, i);
        // The list ends at the first number that lacks either part. Every stored toFile therefore
        // has its index, and clientCloseMatch relies on that when it reads the winner's index
        // without a test.
        if (!index || !to)
            break;
        md->SetVar(Z9Tag::v_index, i, *index);
        md->SetVar(Z9Tag::v_toFile, i, *to);
        // TransFname returns c itself when names are not translated; toFile then serves as the
        // local name too.
        if (names != c) {
            StrPtr* local = Indexed(names, Z9Tag::v_toFile, i);
            if (local)
                md->SetVar(localFile, i, *local);
        }
    }
    // These are optional. Where they are absent, clientCloseMatch takes 0 for matchlines and 1 for
    // threads.
    for (const char* name : { Z9Tag::v_matchlines, Z9Tag::v_threads, Z9Tag::v_count })
        if (StrPtr* v = c->GetVar(name))
            md->SetVar(name, *v);

    delete f->matchDict;
    f->matchDict = md.release();
}

int DiffMatchFiles(Sequence& s1, FileSys* f2, Sequence* s2)
{
    int common = 0;
    {
        // The inner block ends the analysis, which was given s2, before s2 is released.
        DiffAnalyze analysis(&s1, s2, 0);
        // Each snake is a run of equal lines from x up to u in s1. Runs from 0 to 4 and from 6 to
        // 9 give 4 + 3 = 7 common lines.
        for (Snake* s = analysis.FirstSnake; s; s = s->next)
            common += s->u - s->x;
    }
    s2->Release();
    delete f2;
    return common;
}

void DiffMatchFilesAsync(
    FileSys* f1, const Sequence* s1, FileSys* f2, Sequence* s2, const DiffFlags& flags, int* res)
{
    *res = 0;
    // Several workers compare against the same s1 at once, so each reads through its own copy and
    // its own file object.
    Sequence copy(*s1, flags);
    Error e;
    copy.Reuse(f1, &e);
    // Messages up to E_INFO do not stop the comparison. Anything graver leaves the score at 0,
    // which can never win in clientCloseMatch.
    if (e.GetSeverity() <= E_INFO) {
        *res = DiffMatchFiles(copy, f2, s2);
        copy.Release();
    } else {
        // The candidate was handed over: it goes here too.
        s2->Release();
        delete f2;
    }
    delete f1;
}

// Scores each remaining candidate by the lines it shares with the received file, here or on
// workers, and stores the best in matchDict under the plain names index, toFile, lower and upper.
// When nothing scores above 0 these are not set, which clientAckMatch reads as no match.
void clientCloseMatch(Client* c, ClientFile* f1, Error* e)
{
    StrBufDict* md = f1->matchDict;
    if (!md) {
        e->Set(MsgSupp::NoParm) << "clientCloseMatch";
        return;
    }

    DiffFlags flags;
    flags.Init("");
    if (StrPtr* df = md->GetVar(Z9Tag::v_diffFlags))
        flags.Init(df);
    StrPtr* matchlines = md->GetVar(Z9Tag::v_matchlines);
    long long p = matchlines ? matchlines->Atoi64() : 0;
    // Far beyond 100 per cent nothing changes but the risk of overflow.
    p = std::clamp(p, -maxPercent, maxPercent);

    ReconcileHandle* h = ReconcileHandle::GetOrCreate(c, true, e);
    if (!h)
        return;
    h->BeginStage(c, "Matching content", 3);
    SetTotal(h, md->GetVar(Z9Tag::v_count));

    FileSys* received = f1->file;
    Timer st;
    st.Start();
    Error se;
    std::unique_ptr<Sequence> from(new Sequence(received, flags, &se));
    h->LogSequenceTimer(st.Time());
    if (se.Test()) {
        // Nothing can be compared; the acknowledgement reports no match.
        from.reset();
        c->OutputError(&se);
        Error ignored;
        received->Close(&ignored);
        h->Increment(c, 1);
        return;
    }
    long long n = from->Lines();

    // Line counts outside the window cannot reach the asked percentage.
    long long low = (p * n) / 100;
    // With p = 60 and n = 50, low is 3000 / 100 = 30 and high is 5000 / 60 = 83, so candidates of
    // 25 or 90 lines are dropped without a comparison. The test on p avoids a division by zero.
    long long high = p ? (n * 100) / p : 0;
    // A bound of 0 switches the window off: without a percentage, or for p = 60 and n = 1, where
    // low rounds down to 0, no candidate is dropped for its line count.
    bool window = low && high;

    StrPtr* threadsVar = md->GetVar(Z9Tag::v_threads);
    long long t = threadsVar ? threadsVar->Atoi64() : 1;
    if (t > maxMatchThreads)
        t = maxMatchThreads;
    // A request for fewer than two threads keeps the whole comparison on this thread.
    bool threaded = t >= 2;

    int best = 0;
    int bestIndex = 0;
    auto consider = [&](int score, int candidate) {
        // Strictly greater, so the earliest of equal scores wins: scores of 5, 8 and 8 choose the
        // second candidate. A score of 0 is never chosen.
        if (score > best) {
            best = score;
            bestIndex = candidate;
        }
    };

    // Workers write here through pointers and also read from and flags, so all of them must be
    // joined before from is reset or this function returns.
    int results[maxMatchThreads] = {};
    int nextSlot = 0;
    std::deque<Running> running;
    // Joins in start order even if a later worker has finished first, so the choice among equal
    // scores does not depend on timing. The queue must not be empty.
    auto joinOldest = [&]() {
        Running& r = running.front();
        // The score may be read only after the join, which makes the worker's write visible here.
        r.worker.join();
        consider(results[r.slot], r.candidate);
        running.pop_front();
    };

    DigestTree seen;
    FileSysType type = received->type;
    for (int i = 0;; ++i) {
        StrPtr* to = Indexed(md, Z9Tag::v_toFile, i);
        if (!to)
            break;
        StrPtr* index = Indexed(md, Z9Tag::v_index, i);
        if (index && h->AlreadyMatched(index->Atoi64()))
            continue;
        StrPtr* local = Indexed(md, localFile, i);
        Error fe;
        std::unique_ptr<FileSys> cand(NewFile(c, type));
        if (!cand)
            continue;
        cand->content_charSet = received->content_charSet;
        cand->Set(local ? *local : *to, &fe);
        // By the path opened, which keys the cached sequence: one sequence
        // must never go to two workers.
        StrStr name;
        name.fileName.Set(*cand->Path());
        if (seen.Get(&name))
            continue;
        Error ignored;
        seen.Put(&name, &ignored, VVarTree::Upsert);
        // Reads are bound like writes: a candidate the workspace checks
        // refuse is never opened.
        if (fe.Test() || !ClientSvc::CheckFilePath(c, cand.get(), &fe, 0)) {
            c->OutputError(&fe);
            continue;
        }
        // A link is compared as a link, never read through: its target may
        // lie anywhere.
        int cst = cand->Stat();
        bool localLink = (cst & FSF_SYMLINK) != 0;
        if (localLink != ((type & FST_MASK) == FST_SYMLINK) || clientSpecialFile(cst))
            continue;
        Sequence* seq = h->GetSequence(cand.get(), flags, &fe);
        if (!seq || fe.Test())
            continue;

        long long lines = seq->Lines();
        if (window && (lines < low || lines > high)) {
            // Released while the file it was obtained for still exists; DiffMatchFiles keeps the
            // same order.
            seq->Release();
            cand.reset();
            h->Increment(c, 0);
            continue;
        }

        Timer dt;
        dt.Start();
        bool done = false;
        if (threaded) {
            // Joining the oldest also frees the slot used next. With t = 2, the third candidate
            // waits for the worker on slot 0 and then takes slot 0.
            if (static_cast<long long>(running.size()) >= t)
                joinOldest();
            std::unique_ptr<FileSys> mine(NewFile(c, type));
            if (mine) {
                mine->content_charSet = received->content_charSet;
                mine->Set(*received->Path());
                int slot = nextSlot;
                nextSlot = (nextSlot + 1) % static_cast<int>(t);
                results[slot] = 0;
                // The thread constructor throws if no thread can be started. Both files are still
                // owned by their unique_ptrs then, because they are released only after it
                // succeeds, and cand goes on to the comparison below.
                try {
                    std::thread w(DiffMatchFilesAsync, mine.get(), from.get(), cand.get(), seq,
                        std::cref(flags), &results[slot]);
                    mine.release();
                    cand.release();
                    running.push_back(Running { std::move(w), i, slot });
                    done = true;
                } catch (const std::system_error&) {
                }
            }
        }
        if (!done) {
            // Compared here, after those still running before it, so the
            // scores are still taken in candidate order.
            while (!running.empty())
                joinOldest();
            consider(DiffMatchFiles(*from, cand.release(), seq), i);
        }
        h->LogDiffTimer(dt.Time());
        h->Increment(c, 0);
    }

    // With workers, the timer in the loop covers little more than starting them and waiting for a
    // free slot; the remaining wait is logged here.
    Timer jt;
    jt.Start();
    while (!running.empty())
        joinOldest();
    if (threaded)
        h->LogDiffTimer(jt.Time());

    // The sequence was built on the received file, so it goes before that file is closed. No
    // worker can be reading the file any more.
    from.reset();
    Error ce;
    received->Close(&ce);
    h->Increment(c, 1);

    if (best) {
        md->SetVar(Z9Tag::v_index, *Indexed(md, Z9Tag::v_index, bestIndex));
        md->SetVar(Z9Tag::v_toFile, *Indexed(md, Z9Tag::v_toFile, bestIndex));
        // lower is the number of shared lines and upper the line count of the received file, so 40
        // shared lines out of 50 are sent as 40 and 50.
        md->SetVar(Z9Tag::v_lower, best);
        md->SetVar(Z9Tag::v_upper, n);
    }
}

void clientAckMatch(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* handle = c->GetVar(Z9Tag::v_handle, e);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm, e);
    if (e->Test())
        return;
    // Only a content match's transfer carries a result.
    ClientFile* cf = clientFindFile(c, handle, e);
    if (!cf)
        return;
    StrBufDict* md = cf->matchDict;
    if (!md) {
        e->Set(MsgOs::NoSuch) << *handle;
        return;
    }
    StrPtr* fromFile = md->GetVar(Z9Tag::v_fromFile);
    StrPtr* key = md->GetVar(Z9Tag::v_key);
    if (!fromFile || !key) {
        e->Set(MsgSupp::NoParm) << "fromFile/key";
        return;
    }
    c->SetVar(Z9Tag::v_fromFile, *fromFile);
    c->SetVar(Z9Tag::v_key, *key);

    StrPtr* toFile = md->GetVar(Z9Tag::v_toFile);
    StrPtr* index = md->GetVar(Z9Tag::v_index);
    StrPtr* lower = md->GetVar(Z9Tag::v_lower);
    StrPtr* upper = md->GetVar(Z9Tag::v_upper);
    // Without a winner the reply carries just fromFile and key.
    if (toFile && index && lower && upper) {
        c->SetVar(Z9Tag::v_toFile, *toFile);
        c->SetVar(Z9Tag::v_index, *index);
        c->SetVar(Z9Tag::v_lower, *lower);
        c->SetVar(Z9Tag::v_upper, *upper);
        ReconcileHandle* h = ReconcileHandle::Get(c);
        StrPtr* matchlines = md->GetVar(Z9Tag::v_matchlines);
        long long up = upper->Atoi64();
        // The file is claimed only if the share reaches the asked percentage. With matchlines at
        // 60, 40 of 50 lines give 80 and claim it; 29 of 50 give 58, which is still reported but
        // leaves the file open to later matches.
        if (h && matchlines && up > 0 && matchlines->Atoi64() <= lower->Atoi64() * 100 / up)
            h->SetMatch(index->Atoi64());
    }
    c->Confirm(confirm);
    // The values taken from md are used up to the reply, so cf, which holds md, is deleted last.
    delete cf;
}
