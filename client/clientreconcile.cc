/*
 * Compares a workspace with what the server knows, in answer to its reconcile requests.
 * clientReconcileEdit checks one file per request and answers "same", "exists" or "missing";
 * clientReconcileAdd walks a directory and sends back files not yet accounted for;
 * clientReconcileFlush ends the session. They share a ReconcileHandle, kept among the client's
 * handles, which carries the skip list, the count of missing files and the progress between
 * requests. Edits have to precede the add, since the skip list they fill keeps their files out of
 * its answer.
 */
#include "client/clientreconcile.h"

#include <cstring>
#include <memory>

#include "client/client.h"
#include "client/clientaltsync.h"
#include "client/clientcheckfile.h"
#include "client/clientfile.h"
#include "client/clientsvc.h"
#include "client/clientuser.h"
#include "diff/sequence.h"
#include "i18n/charcvt.h"
#include "i18n/transdict.h"
#include "msgs/msgclient.h"
#include "msgs/z9tag.h"
#include "support/error.h"
#include "support/ignore.h"
#include "support/mapapi.h"
#include "support/z9debug.h"
#include "sys/enviro.h"
#include "sys/filesys.h"
#include "sys/pathsys.h"
#include "sys/timer.h"

namespace {

const StrRef skipAddName("skipAdd");

// Variables only reconcile requests carry.
const char v_mapTable[] = "mapTable";
const char v_depotFiles[] = "depotFiles";
const char v_depotDirs[] = "depotDirs";
const char v_skipCurrent[] = "skipCurrent";
const char v_skipIgnore[] = "skipIgnore";
const char v_sendTime[] = "sendTime";
const char v_summary[] = "summary";
const char v_traverse[] = "traverse";

} // namespace

// Entries are ordered by file name alone, byte by byte, so a lookup needs a key with only the name
// filled in.
int DigestTree::Compare(const void* a, const void* b) const
{
    return strcmp(static_cast<const StrStr*>(a)->fileName.Text(),
        static_cast<const StrStr*>(b)->fileName.Text());
}

void* DigestTree::Copy(const void* src) const
{
    const StrStr* s = static_cast<const StrStr*>(src);
    StrStr* n = new StrStr;
    n->fileName.Set(s->fileName);
    n->digest.Set(s->digest);
    return n;
}

void DigestTree::Delete(void* e) const { delete static_cast<StrStr*>(e); }

void DigestTree::Dump(void*, StrBuf&) const { }

SequenceTree::~SequenceTree() { DeleteSequences(); }

int SequenceTree::Compare(const void* a, const void* b) const
{
    return strcmp(static_cast<const StrSeq*>(a)->fileName.Text(),
        static_cast<const StrSeq*>(b)->fileName.Text());
}

// The copy shares the Sequence pointer instead of duplicating the object. That is why Delete frees
// just the entry, and why the sequences themselves need DeleteSequences.
void* SequenceTree::Copy(const void* src) const
{
    const StrSeq* s = static_cast<const StrSeq*>(src);
    StrSeq* n = new StrSeq;
    n->fileName.Set(s->fileName);
    n->sequence = s->sequence;
    return n;
}

void SequenceTree::Delete(void* e) const { delete static_cast<StrSeq*>(e); }

void SequenceTree::Dump(void*, StrBuf&) const { }

// Frees the sequences first and the entries after, because Clear alone would drop the last
// pointers to them. The tree is empty afterwards and can be filled again.
void SequenceTree::DeleteSequences()
{
    for (VarTreeNode* n = FirstNode(); n; n = n->Next()) {
        StrSeq* s = static_cast<StrSeq*>(n->Value());
        delete s->sequence;
        s->sequence = nullptr;
    }
    Clear();
}

namespace {
// The tree keeps each number in the pointer itself, so nothing is allocated for an element: Copy
// hands the value back and Delete has nothing to free.
long long Int64Of(const void* p) { return reinterpret_cast<long long>(p); }
} // namespace

int Z9INT64Tree::Compare(const void* a, const void* b) const
{
    // By sign: a difference cut to 32 bits would misorder numbers far apart.
    long long x = Int64Of(a), y = Int64Of(b);
    return x < y ? -1 : x > y;
}

void* Z9INT64Tree::Copy(const void* src) const { return const_cast<void*>(src); }

void Z9INT64Tree::Delete(void*) const { }

void Z9INT64Tree::Dump(void* e, StrBuf& buf) const { buf << Int64Of(e); }

int Z9INT64Tree::Contains(long long v) const
{
    // The stored element of 0 is a null pointer: look for the node.
    return GetNode(reinterpret_cast<const void*>(v)) != nullptr;
}

void Z9INT64Tree::Insert(long long v, Error* e) { Put(reinterpret_cast<void*>(v), e, Upsert); }

// Sorts pointers into a private index array and leaves the string array untouched, so that arrays
// parallel to it can still be read by the original position. For the names "b", "a" the sorted
// order is "a", "b" and OriginalIdx(0) gives 1. The string array must outlive this object and stay
// unchanged. The sizes are kept at 1 or more for an empty array.
StrArraySortedIndices::StrArraySortedIndices(const StrArray* a, int folding)
    : VVarArray(a->Count() > 0 ? a->Count() : 1), array(a), caseFolding(folding)
{
    int n = a->Count();
    indices = new int[n > 0 ? n : 1];
    for (int i = 0; i < n; ++i) {
        indices[i] = i;
        Put(&indices[i]);
    }
    Sort();
}

StrArraySortedIndices::~StrArraySortedIndices() { delete[] indices; }

// A non-zero caseFolding selects the exact strcmp and zero selects CCompare; clientReconcileAdd
// passes 1 under ST_UNIX.
int StrArraySortedIndices::Compare(const void* a, const void* b) const
{
    const char* sa = array->Get(*static_cast<const int*>(a))->Text();
    const char* sb = array->Get(*static_cast<const int*>(b))->Text();
    return caseFolding ? strcmp(sa, sb) : StrPtr::CCompare(sa, sb);
}

int StrArraySortedIndices::OriginalIdx(int i) const { return *static_cast<const int*>(Get(i)); }

ReconcileHandle::ReconcileHandle() : pathArray(new StrArray) { deleteOnRelease = 0; }

// Prints the statistics while the counters still exist, and frees the sequences explicitly because
// clearing the tree's entries would not.
ReconcileHandle::~ReconcileHandle()
{
    delete pathArray;
    pathArray = nullptr;
    delete progress;
    progress = nullptr;
    ReportPerfStats();
    matchedIndices.Clear();
    seqTree.DeleteSequences();
    digestTree.Clear();
}

ReconcileHandle* ReconcileHandle::Get(Client* c)
{
    // Found without Handlers::Get, which would count an emptied slot as
    // an error of the name.
    Handler* h = c->GetHandles()->Find(&skipAddName);
    return h ? dynamic_cast<ReconcileHandle*>(h->lastChance) : nullptr;
}

// Returns the session's handle, making one on first use if create is set. The caller borrows the
// pointer and must not delete it; clientReconcileFlush does that. Null means there is none and
// none was asked for, or that it could not be installed.
ReconcileHandle* ReconcileHandle::GetOrCreate(Client* c, bool create, Error* e)
{
    if (ReconcileHandle* h = Get(c))
        return h;
    if (!create)
        return nullptr;
    auto h = std::make_unique<ReconcileHandle>();
    c->GetHandles()->Install(&skipAddName, h.get(), e);
    if (e && e->Test())
        return nullptr;
    // An unset handler shows that the handle did not get a slot. Later requests could not find it,
    // so it is destroyed here instead of being released.
    if (!h->handler)
        return nullptr;
    return h.release();
}

// Called for every file of a stage, so a repeated stage name returns at once and the running
// progress is kept. A new name discards the old progress even if the user interface then supplies
// no new one.
void ReconcileHandle::BeginStage(Client* c, const char* stageName, int type)
{
    if (stage == stageName)
        return;
    stage.Set(stageName);
    delete progress;
    progress = nullptr;
    ClientUser* ui = c->GetUi();
    ClientProgress* cp = ui ? ui->CreateProgress(type) : nullptr;
    if (!cp)
        return;
    progress = new ClientProgressReport(cp);
    progress->Description(stage);
    // Type 6, used by the add stage, counts directories, as the walks advance once per directory;
    // the edit stage passes 3 and counts files.
    progress->Units(type == 6 ? PRU_DIRS : PRU_FILES);
    progress->DoReport(0);
}

void ReconcileHandle::Increment(Client*, long n)
{
    if (!progress)
        return;
    progress->Increment(n);
    // Reaching the announced total forces a final report. Without a total, which leaves it at 0,
    // that is left to StageComplete.
    if (progress->total && progress->total == progress->position)
        progress->DoReport(1);
}

void ReconcileHandle::StageComplete(Client*)
{
    if (progress)
        progress->DoReport(1);
}

// Prints only when the performance tunable is set and at least one digest, sequence or diff was
// counted, so a session that did none stays silent.
void ReconcileHandle::ReportPerfStats()
{
    if (!Z9Tunable::IsSet(DT_PERF))
        return;
    if (!digestCounter && !sequenceCounter && !diffCounter)
        return;
    z9debug.printf("Reconcile performance stats:\n");
    z9debug.printf("Digest/Sequence/Diff count+time(ms):\n");
    z9debug.printf("%d+%d %d+%d %d+%d\n", static_cast<int>(digestCounter),
        static_cast<int>(digestTimer), static_cast<int>(sequenceCounter),
        static_cast<int>(sequenceTimer), static_cast<int>(diffCounter),
        static_cast<int>(diffTimer));
}

void ReconcileHandle::LogDigestTimer(int ms)
{
    ++digestCounter;
    digestTimer += ms;
}

void ReconcileHandle::LogSequenceTimer(int ms)
{
    ++sequenceCounter;
    sequenceTimer += ms;
}

void ReconcileHandle::LogDiffTimer(int ms)
{
    ++diffCounter;
    diffTimer += ms;
}

// Gives the digest of a file, computing it once per path for the life of the handle. Only a
// computed digest is counted and timed; a cached one returns before the timer starts. A file
// changed between two calls still gets its first digest.
void ReconcileHandle::GetDigest(FileSys* f, StrBuf& digest, Error* e)
{
    StrStr key;
    key.fileName.Set(f->Path());
    if (StrStr* found = static_cast<StrStr*>(digestTree.Get(&key))) {
        digest.Set(found->digest);
        return;
    }
    Timer t;
    t.Start();
    // A failed digest is cached too: the file does not match this time
    // either.
    f->Digest(&key.digest, e);
    digest.Set(key.digest);
    digestTree.Put(&key, nullptr, VVarTree::Upsert);
    LogDigestTimer(t.Time());
}

Sequence* ReconcileHandle::GetSequence(FileSys* f, const DiffFlags& flags, Error* e)
{
    StrSeq key;
    key.fileName.Set(f->Path());
    if (StrSeq* found = static_cast<StrSeq*>(seqTree.Get(&key))) {
        // The cached sequence is attached to the caller's file object again, since the one it was
        // built over may be gone.
        found->sequence->Reuse(f, e);
        return found->sequence;
    }
    Timer t;
    t.Start();
    auto s = std::make_unique<Sequence>(f, flags, e);
    LogSequenceTimer(t.Time());
    if (e->Test())
        return nullptr;
    // The tree's entry copies this pointer, so ownership passes only once Put has succeeded. If
    // Put fails, the unique_ptr still owns the sequence and frees it; releasing earlier would leak
    // it.
    key.sequence = s.get();
    if (!seqTree.Put(&key, e, VVarTree::Upsert))
        return nullptr;
    return s.release();
}

// A failed insert is dropped on purpose of the local Error: the index then simply counts as not
// matched.
void ReconcileHandle::SetMatch(long long index)
{
    Error ignored;
    matchedIndices.Insert(index, &ignored);
}

int ReconcileHandle::AlreadyMatched(long long index) const
{
    return matchedIndices.Contains(index);
}

// Links and directories are excluded even when they carry the special flag, so this is true only
// for special files that must not be opened for reading.
bool clientSpecialFile(int st)
{
    return (st & FSF_SPECIAL) && !(st & (FSF_SYMLINK | FSF_DIRECTORY));
}

void convertSlash(char* pathSet)
{
    for (; *pathSet; ++pathSet)
        if (*pathSet == '\\')
            *pathSet = '/';
}

// ---- walks ----

namespace {

Client* Of(Rpc* rpc) { return static_cast<Client*>(rpc); }

// Files and links to files are reported; directories are walked or, when
// they are links, reported as the link.
bool IsDir(int st) { return (st & FSF_DIRECTORY) && !(st & FSF_SYMLINK); }
bool IsDirLink(int st) { return (st & FSF_DIRECTORY) && (st & FSF_SYMLINK); }
bool IsFileOrLink(int st) { return !(st & FSF_DIRECTORY) && (st & (FSF_EXISTS | FSF_SYMLINK)); }

// The name a local path is reported by: in UTF-8 when file names are
// translated and the conversion works.
void ReportedName(Client* c, const StrPtr& local, StrBuf& out)
{
    // TransFname returning the client itself means that names are not translated. Only a different
    // dictionary is a TransDict, so this test has to come before the cast.
    StrDict* tf = c->TransFname();
    if (tf != c) {
        CharSetCvt* cvt = static_cast<TransDict*>(tf)->ToCvt();
        if (cvt) {
            // Clears the state left by an earlier name, so that one failed conversion does not
            // affect the next. If this one fails, the local name is used as it stands.
            cvt->ResetErr();
            int len = 0;
            if (char* p = cvt->FastCvt(local.Text(), static_cast<int>(local.Length()), &len)) {
                out.Set(p, static_cast<unsigned>(len));
                return;
            }
        }
    }
    out.Set(local);
}

// A file object of the walk: binary, with its stat cache.
FileSys* WalkFile(Client* c, const StrPtr& path)
{
    ClientUser* ui = c->GetUi();
    // The user interface may supply its own kind of file object; the plain one is the fallback.
    // Either way the caller owns the result.
    FileSys* f = ui ? ui->File(FST_BINARY) : nullptr;
    if (!f)
        f = FileSys::Create(FST_BINARY);
    f->allowStatCache = 1;
    f->content_charSet = c->ContentCharset();
    f->Set(path);
    return f;
}

// The view decides under the server's case rule; the process's own rule,
// whatever it was, comes back afterwards. A walk given no map at all
// filters nothing.
bool InView(Client* c, MapApi* map, const StrPtr& viewPath)
{
    if (!map)
        return true;
    StrBuf out;
    StrPtr::CaseUse saved = StrPtr::caseUse;
    if (static_cast<int>(saved) == c->protocolNocase)
        return map->Translate(viewPath, out, MapLeftRight) != 0;
    StrPtr::caseUse = static_cast<StrPtr::CaseUse>(c->protocolNocase);
    StrPtr::foldingSet = true;
    int mapped = map->Translate(viewPath, out, MapLeftRight);
    StrPtr::caseUse = saved;
    return mapped != 0;
}

bool Rejected(Client* c, int noIgnore, const StrPtr& path, const char* config, bool dir = false)
{
    if (noIgnore)
        return false;
    Ignore* ig = c->GetIgnore();
    if (!ig)
        return false;
    return dir ? ig->RejectDir(path, c->GetIgnoreFile(), config) != 0
               : ig->Reject(path, c->GetIgnoreFile(), config) != 0;
}

void Advance(ClientProgressReport* progress)
{
    if (progress)
        progress->Increment(1);
}

// Records one file: its name and time always, then its size alone, or its
// digest, type and size read from a file object of the detected type over
// the local path.
void SetDigestOrType(Client* client, FileSys* f, const char* fileName, StrArray* files,
    StrArray* sizes, StrArray* times, StrArray* digests, StrArray* types, Error* e)
{
    // The arrays are parallel: each file adds one entry to every array in use, on failure too.
    // clientReconcileAdd reads them all by the same index, so a skipped entry would attach later
    // facts to the wrong files.
    files->Put()->Set(fileName);
    *times->Put() << f->StatModTime();
    if (!digests && !types) {
        if (sizes)
            *sizes->Put() << static_cast<long long>(f->GetSize());
        return;
    }

    // The type is detected from the content, then a second object of that type is opened over the
    // same path with the translator set, so that digest and size are those of the translated
    // content. If none can be had, the walk's own object is used.
    FileSysType type = f->CheckType(-1);
    ClientUser* ui = client->GetUi();
    std::unique_ptr<FileSys> typed(ui ? ui->File(type) : nullptr);
    CharSetCvt* cvt = ClientSvc::XCharset(client, FromClient);
    FileSys* g = f;
    if (typed) {
        typed->content_charSet = client->ContentCharset();
        typed->Set(*f->Path());
        typed->Translator(cvt);
        g = typed.get();
    }

    StrBuf digest;
    offL_t size = 0;
    if ((type & FST_MASK) == FST_SPECIAL) {
        // Reported with no facts rather than read.
        e->Set(MsgClient::FileOpenError);
    } else if (digests) {
        size = g->Digest(&digest, e);
    } else if (ClientSvc::SizeMatchesDepot(type, cvt)) {
        size = g->GetSize();
    } else {
        // Here the size on disk may differ from the size the depot would hold, as translation can
        // change the length. The file is read through Digest just for the size it returns.
        StrBuf unused;
        size = g->Digest(&unused, e);
    }

    if (e->Test()) {
        // The error is turned into blank entries so that one unreadable file does not stop the
        // walk. Name and time were already stored, and the blanks keep the remaining arrays in
        // step.
        e->Clear();
        for (StrArray* a : { digests, types, sizes })
            if (a)
                a->Put();
        return;
    }
    if (digests)
        digests->Put()->Set(digest);
    if (types) {
        Error msg;
        const char* name = clientCheckFileType(
            g, type, client->protocolXfiles, 1, -1, nullptr, nullptr, nullptr, &msg);
        // An undetermined type is counted as an error but still stored as an empty name, again to
        // keep the arrays aligned.
        if (!name) {
            client->CountError();
            name = "";
        }
        types->Put()->Set(name);
    }
    if (sizes)
        *sizes->Put() << static_cast<long long>(size);
}

} // namespace

// Walks a directory and records every wanted file that is not in hasList. Lists and hasIndex are
// shared by the whole recursion, so the cursor continues across directories and never goes back. A
// directory must be real to be entered; a link to one is recorded as a file, which also keeps the
// walk out of link loops.
void clientTraverseDirs(Client* client, const char* dir, int traverse, int noIgnore, int getDigests,
    int getTypes, MapApi* map, StrArray* files, StrArray* sizes, StrArray* times, StrArray* digests,
    StrArray* types, int& hasIndex, StrArray* hasList, const char* config,
    ClientProgressReport* progress, Error* e)
{
    Advance(progress);
    std::unique_ptr<FileSys> f(WalkFile(client, StrRef(dir)));
    int st = f->Stat();
    StrArray* wantDigests = getDigests ? digests : nullptr;
    StrArray* wantTypes = getTypes ? types : nullptr;
    StrBuf reported;

    // Recursion only reaches real directories, so this branch serves a starting path that is a
    // file or a link. The view is not consulted for it.
    if (!IsDir(st)) {
        if ((st & (FSF_EXISTS | FSF_SYMLINK)) && !Rejected(client, noIgnore, *f->Path(), config)) {
            ReportedName(client, *f->Path(), reported);
            SetDigestOrType(
                client, f.get(), reported.Text(), files, sizes, times, wantDigests, wantTypes, e);
        }
        return;
    }
    if (Rejected(client, noIgnore, *f->Path(), config, true))
        return;

    std::unique_ptr<StrArray> list(f->ScanDir(e));
    if (!list) {
        client->OutputError(e);
        return;
    }
    list->Sort(!StrPtr::caseUse);
    PathSysUPtr p(PathSys::Create());
    p->SetCharSet(f->charSet);
    const StrRef dirRef(dir);

    for (int i = 0; i < list->Count(); ++i) {
        p->SetLocal(dirRef, *list->Get(i));

        bool known = false;
        // Steps over list entries that sort before this path and stops at the first one after it.
        // With "a", "c" in the list, path "b" passes "a", stops at "c" and is not known; "c" then
        // matches.
        while (hasList && hasIndex < hasList->Count()) {
            int cmp = StrPtr::SCompare(p->Text(), hasList->Get(hasIndex)->Text());
            if (cmp < 0)
                break;
            ++hasIndex;
            if (cmp == 0) {
                known = true;
                break;
            }
        }
        if (known)
            continue;

        f->Set(*p);
        st = f->Stat();
        StrBuf viewPath;
        if (IsDir(st)) {
            if (traverse)
                clientTraverseDirs(client, p->Text(), traverse, noIgnore, getDigests, getTypes, map,
                    files, sizes, times, digests, types, hasIndex, hasList, config, progress, e);
            continue;
        }
        ReportedName(client, *p, reported);
        if (IsDirLink(st)) {
            // A link to a directory is looked up with a trailing "/", so the view sees it as a
            // directory path, while it is recorded without one.
            viewPath.Set(reported);
            viewPath.Append("/");
        } else if (IsFileOrLink(st)) {
            viewPath.Set(reported);
        } else {
            continue;
        }
        if (!InView(client, map, viewPath))
            continue;
        if (Rejected(client, noIgnore, *p, config))
            continue;
        SetDigestOrType(
            client, f.get(), reported.Text(), files, sizes, times, wantDigests, wantTypes, e);
    }
}

// Turns a found file into the directory wildcard to report. Returns 1 when fileName has become
// one, and 0 when the file lies directly in cwd or no listed directory contains it; fileName is
// then left as its parent, so the caller must use its own copy of the name. With cwd /w,
// directories /w/a and /w/b and the file /w/b/c/x, the cursor passes /w/a and the result is
// /w/b/... with idx at 2.
int SendDir(PathSys* fileName, StrPtr* cwd, StrArray* dirs, int& idx, int skip)
{
    const StrRef dots("...");
    if (skip) {
        fileName->SetLocal(*cwd, dots);
        return 1;
    }
    fileName->ToParent();
    if (!StrPtr::SCompare(fileName->Text(), cwd->Text()))
        return 0;
    while (idx < dirs->Count()) {
        // The cursor moves on for a match as well, so each directory is reported at most once.
        StrBuf d(*dirs->Get(idx++));
        if (fileName->IsUnderRoot(d)) {
            fileName->SetLocal(d, dots);
            return 1;
        }
    }
    return 0;
}

// The summary walk: it looks for evidence of new files and reports directories as wildcards
// instead of listing everything. The initial call handles cwd itself, reporting new files there by
// name and passing each subdirectory down. A nested call returns 1 at its first new file, which is
// enough to report the subdirectory. With skipCurrent the first new file anywhere ends the whole
// walk with a single wildcard. The cursors idx and ddx are shared by all levels, so entries must
// be visited in the order of the sorted lists.
int clientTraverseShort(Client* client, StrPtr* cwd, const char* dir, int traverse, int noIgnore,
    int initial, int skipCheck, int skipCurrent, MapApi* map, StrArray* files, StrArray* dirs,
    int& idx, StrArray* depotFiles, int& ddx, const char* config, ClientProgressReport* progress,
    Error* e)
{
    Advance(progress);
    std::unique_ptr<FileSys> f(WalkFile(client, StrRef(dir)));
    int st = f->Stat();
    StrBuf reported;

    if (!IsDir(st)) {
        if ((st & (FSF_EXISTS | FSF_SYMLINK)) && !Rejected(client, noIgnore, *f->Path(), config)) {
            ReportedName(client, *f->Path(), reported);
            files->Put()->Set(reported);
            return 1;
        }
        return 0;
    }

    std::unique_ptr<StrArray> list(f->ScanDir(e));
    if (!list) {
        client->OutputError(e);
        return 0;
    }
    PathSysUPtr p(PathSys::Create());
    p->SetCharSet(f->charSet);
    const StrRef dirRef(dir);

    // Directories sort with a "/" after their name (links to them "//"),
    // so entries come in the order of the full paths of the depot lists.
    StrArray entries;
    for (int i = 0; i < list->Count(); ++i) {
        const StrBuf* name = list->Get(i);
        p->SetLocal(dirRef, *name);
        f->Set(*p);
        int est = f->Stat();
        if (IsDir(est)) {
            *entries.Put() << *name << "/";
        } else if (IsDirLink(est)) {
            *entries.Put() << *name << "//";
        } else if (est & (FSF_EXISTS | FSF_SYMLINK)) {
            entries.Put()->Set(*name);
        }
    }
    // The added slash decides the order: "a.c" sorts before "a/" because "." comes before "/",
    // just as "a.c" precedes "a/b" in the depot list. Sorted as plain "a" the directory would come
    // first and ddx would run past "a.c".
    entries.Sort(!StrPtr::caseUse);

    StrArray depotDirs;
    int dirCursor = 0;
    if (initial) {
        for (int i = 0;; ++i) {
            StrPtr* d = client->GetVar(StrRef(v_depotDirs), i);
            if (!d)
                break;
            *depotDirs.Put() << *d << "/";
        }
        depotDirs.Sort(!StrPtr::caseUse);
    }

    int result = 0;
    for (int i = 0; i < entries.Count(); ++i) {
        StrBuf name(*entries.Get(i));
        int kind = 0; // 0 file, 1 directory, 2 link to a directory
        // Takes the kind back off the name: "x/" is the directory x, and "x//" a link to a
        // directory. The longer form must be tested for, or a link would keep a slash.
        if (name.Length() > 1 && name.Text()[name.Length() - 1] == '/') {
            bool link = name.Length() > 2 && name.Text()[name.Length() - 2] == '/';
            kind = link ? 2 : 1;
            name.SetLength(name.Length() - (link ? 2 : 1));
            name.Terminate();
        }
        p->SetLocal(dirRef, name);
        ReportedName(client, *p, reported);

        if (kind == 1) {
            if (!traverse)
                continue;
            int sub = skipCheck;
            if (initial) {
                dirs->Put()->Set(reported);
                StrBuf withSlash(reported);
                withSlash.Append("/");
                // A directory is taken as unknown to the depot until its name turns up in
                // depotDirs. Inside an unknown one the first wanted file settles the matter, with
                // no comparison against depotFiles. If depotDirs holds only "a/", then directory a
                // is compared file by file and b is not.
                sub = 1;
                PathSysUPtr known(PathSys::Create());
                while (dirCursor < depotDirs.Count()) {
                    known->SetLocal(*cwd, *depotDirs.Get(dirCursor));
                    int cmp = StrPtr::SCompare(withSlash.Text(), known->Text());
                    if (cmp == 0) {
                        sub = 0;
                        ++dirCursor;
                        break;
                    }
                    if (cmp < 0)
                        break;
                    ++dirCursor;
                }
            }
            StrBuf subdir(*p);
            int r = clientTraverseShort(client, cwd, subdir.Text(), traverse, noIgnore, 0, sub,
                skipCurrent, map, files, dirs, idx, depotFiles, ddx, config, progress, e);
            if (r && (!initial || skipCurrent))
                return 1;
            continue;
        }

        StrBuf viewPath(reported);
        if (kind == 2)
            viewPath.Append("/");
        if (!InView(client, map, viewPath))
            continue;
        if (Rejected(client, noIgnore, *p, config))
            continue;

        PathSysUPtr found(PathSys::Create());
        found->Set(reported);
        // The result of SendDir is not needed: the directory being walked was added to dirs just
        // before the descent, so a match is there to be found.
        if (skipCheck) {
            SendDir(found.get(), cwd, dirs, idx, skipCurrent);
            files->Put()->Set(*found);
            return 1;
        }

        bool isNew = true;
        // The same forward merge as in clientTraverseDirs, here on reported names. An entry that
        // sorts after the file is kept for the next one.
        while (depotFiles && ddx < depotFiles->Count()) {
            int cmp = StrPtr::SCompare(depotFiles->Get(ddx)->Text(), reported.Text());
            if (cmp == 0) {
                ++ddx;
                isNew = false;
                break;
            }
            if (cmp > 0)
                break;
            ++ddx;
        }
        if (!isNew)
            continue;

        // A new file at the top level stands for the whole directory, so its parent is reported as
        // a wildcard and nothing more is looked at.
        if (initial && skipCurrent) {
            found->ToParent();
            StrBuf parent(*found);
            found->SetLocal(parent, StrRef("..."));
            files->Put()->Set(*found);
            return 1;
        }
        // At the top level SendDir returns 0 because the file's parent is cwd, and the file goes
        // out under its own name. In a nested call it gives the subdirectory's wildcard.
        if (SendDir(found.get(), cwd, dirs, idx, skipCurrent))
            files->Put()->Set(*found);
        else
            files->Put()->Set(reported);
        if (!initial)
            return 1;
        result = 1;
    }
    return result;
}

// ---- handlers ----

void clientReconcileEdit(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    c->NewHandler();
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm, e);
    if (e->Test()) {
        if (!e->IsFatal())
            c->OutputError(e);
        return;
    }
    StrPtr* type = c->GetVar(Z9Tag::v_type);
    StrPtr* digest = c->GetVar(Z9Tag::v_digest);
    StrPtr* digestType = c->GetVar(Z9Tag::v_digestType);
    StrPtr* fileSize = c->GetVar(Z9Tag::v_fileSize);
    StrPtr* time = c->GetVar(Z9Tag::v_time);
    StrPtr* count = c->GetVar(Z9Tag::v_count);
    const char* typeName = type ? type->Text() : "text";
    long long size = fileSize ? fileSize->Atoi64() : 0;

    std::unique_ptr<FileSys> f(ClientSvc::File(c, e));
    if (!f || e->Test())
        return;
    int st = f->Stat();

    ReconcileHandle* h = ReconcileHandle::GetOrCreate(c, true, e);
    if (!h)
        return;
    h->BeginStage(c, "Reconcile Edit", 3);
    if (count && h->progress)
        h->progress->Total(count->Atoi());

    // A non-zero result means that this check has dealt with the file, so no status is confirmed
    // here. The path still joins the skip list, or the later add would report it.
    if (AltSyncCheckFile(c, confirm, "exists", typeName, e)) {
        h->pathArray->Put()->Set(*f->Path());
        return;
    }
    if (e->Test())
        return;

    // "exists" is the answer unless something below proves the file missing or the same. A digest
    // that fails or cannot be taken therefore leaves it standing.
    const char* status = "exists";
    bool localLink = st & FSF_SYMLINK;
    bool typeLink = (f->type & FST_MASK) == FST_SYMLINK;
    // A missing file stays off the skip list. It is counted instead, because clientReconcileAdd
    // sends file sizes once delCount is non-zero.
    if (!(st & (FSF_EXISTS | FSF_SYMLINK))) {
        ++h->delCount;
        status = "missing";
    } else if (localLink != typeLink) {
        // A link where the server expects a file, or the reverse, cannot be the same. The content
        // is not read and the answer stays "exists".
        h->pathArray->Put()->Set(*f->Path());
    } else if (digest) {
        // Only a request with a digest reaches this point. Without one, a present file of the
        // right kind is not put on the skip list, so the add can still report it.
        h->pathArray->Put()->Set(*f->Path());
        Error de;
        if (clientSpecialFile(st)) {
            // Not read: it stays "exists".
        } else if (digestType) {
            StrBuf local;
            f->ComputeDigest(clientFileDigestType(digestType), &local, &de);
            if (!de.Test() && !strcmp(local.Text(), digest->Text()))
                status = "same";
        } else if (!size || size == f->GetSize()) {
            f->Translator(ClientSvc::XCharset(c, FromClient));
            long long modTime = f->StatModTime();
            // An equal modification time is accepted as proof, sparing the digest. If only the
            // digest matches, the local time is sent along with "same".
            if (time && time->Atoi64() == modTime) {
                status = "same";
            } else {
                StrBuf local;
                f->Digest(&local, &de);
                if (!de.Test() && !strcmp(local.Text(), digest->Text())) {
                    status = "same";
                    c->SetVar(Z9Tag::v_time, modTime);
                }
            }
        }
    }

    f.reset();
    h->Increment(c, 1);
    c->SetVar(Z9Tag::v_type, typeName);
    c->SetVar(Z9Tag::v_status, status);
    c->Confirm(confirm);
    c->OutputError(e);
}

// Builds the view from the numbered mapTable variables, stopping at the first gap. The caller owns
// the map.
MapApi* clientReconcileMap(Client* client)
{
    // The view only tells whether a local path is wanted: both sides alike.
    // Without lines nothing is in view.
    MapApi* map = new MapApi;
    for (int i = 0;; ++i) {
        StrPtr* line = client->GetVar(StrRef(v_mapTable), i);
        if (!line)
            break;
        // A leading marker names the kind of line and is not part of it.
        MapType t = MapInclude;
        const char* text = line->Text();
        unsigned n = line->Length();
        if (n && (text[0] == '-' || text[0] == '+' || text[0] == '&')) {
            // "-//w/x" gives an exclusion of "//w/x", "+" an overlay, and "&" is treated as a
            // plain inclusion. The order of the lines is kept as sent.
            t = text[0] == '-' ? MapExclude : text[0] == '+' ? MapOverlay : MapInclude;
            ++text;
            --n;
        }
        StrRef side(text, n);
        map->Insert(side, side, t);
    }
    return map;
}

void clientReconcileAdd(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    c->NewHandler();
    StrPtr* dir = c->TransFname()->GetVar(Z9Tag::v_dir, e);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm, e);
    if (e->Test())
        return;
    int traverse = c->GetVar(v_traverse) != nullptr;
    int summary = c->GetVar(v_summary) != nullptr;
    int skipIgnore = c->GetVar(v_skipIgnore) != nullptr;
    int skipCurrent = c->GetVar(v_skipCurrent) != nullptr;
    bool sendFileSize = c->GetVar(Z9Tag::v_sendFileSize) != nullptr;
    bool sendDigest = c->GetVar(Z9Tag::v_sendDigest) != nullptr;
    bool sendType = c->GetVar(Z9Tag::v_sendType) != nullptr;
    bool sendTime = c->GetVar(v_sendTime) != nullptr;

    std::unique_ptr<MapApi> map(clientReconcileMap(c));

    ReconcileHandle* h = ReconcileHandle::GetOrCreate(c, true, e);
    if (!h)
        return;
    // The walk passes this list with a forward cursor, so it has to be sorted after the last edit
    // has added to it.
    h->pathArray->Sort(!StrPtr::caseUse);
    h->BeginStage(c, "Reconcile Add", 6);
    const char* config = c->GetEnviro()->Get("Z9CONFIG");

    // Nothing outside the workspace is walked or read.
    if (!ClientSvc::CheckPath(c, *dir, e)) {
        c->OutputError(e);
        h->StageComplete(c);
        c->Confirm(confirm);
        return;
    }

    int k = 0;
    if (summary) {
        StrArray depot;
        for (int i = 0;; ++i) {
            StrPtr* d = c->GetVar(StrRef(v_depotFiles), i);
            if (!d)
                break;
            depot.Put()->Set(*d);
        }
        // The walk compares and builds reported names: the skip list and
        // the reconciled directory take part under theirs.
        for (int i = 0; i < h->pathArray->Count(); ++i)
            ReportedName(c, *h->pathArray->Get(i), *depot.Put());
        depot.Sort(!StrPtr::caseUse);
        StrArray files, dirs;
        int idx = 0, ddx = 0;
        StrBuf cwd, local(*dir);
        ReportedName(c, *dir, cwd);
        clientTraverseShort(c, &cwd, local.Text(), traverse, skipIgnore, 1, 0, skipCurrent,
            map.get(), &files, &dirs, idx, &depot, ddx, config, h->progress, e);
        for (int i = 0; i < files.Count(); ++i) {
            c->SetVar(Z9Tag::v_file, k++, *files.Get(i));
            // Sends a full batch and starts numbering again at 0; the confirm at the end of the
            // handler carries the remainder.
            if (k == 1000) {
                c->Confirm(confirm);
                k = 0;
            }
        }
    } else {
        StrArray files, sizes, times, digests, types;
        int hasIndex = 0;
        StrBuf path(*dir);
        clientTraverseDirs(c, path.Text(), traverse, skipIgnore, sendDigest, sendType, map.get(),
            &files, &sizes, &times, &digests, &types, hasIndex, h->pathArray, config, h->progress,
            e);
        // The walk visits "a/b" before "a.c", while the skip list has "a.c" first, so its cursor
        // may already have passed "a.c". Sorting the full names and merging once more drops such
        // files.
        StrArraySortedIndices order(&files, StrPtr::caseUse == StrPtr::ST_UNIX ? 1 : 0);
        // Files are listed by their reported names, the skip list by local
        // paths: with translated names the merge needs both alike.
        const StrArray* skip = h->pathArray;
        StrArray skipNames;
        if (c->TransFname() != c) {
            for (int i = 0; i < skip->Count(); ++i)
                ReportedName(c, *skip->Get(i), *skipNames.Put());
            skipNames.Sort(!StrPtr::caseUse);
            skip = &skipNames;
        }
        int j = 0;
        for (int i = 0; i < files.Count();) {
            int fi = order.OriginalIdx(i);
            const StrBuf* name = files.Get(fi);
            // An exhausted skip list yields -1, so all remaining files are sent. With files a, b,
            // d and skip entries b, c: a is sent, b is dropped, c is passed over, and d is sent as
            // number 1.
            int cmp = j < skip->Count() ? StrPtr::SCompare(name->Text(), skip->Get(j)->Text()) : -1;
            if (cmp == 0) {
                ++i;
                ++j;
            } else if (cmp > 0) {
                ++j;
            } else {
                c->SetVar(Z9Tag::v_file, k, *name);
                if (sendFileSize) {
                    c->SetVar(Z9Tag::v_fileSize, k, *sizes.Get(fi));
                    if (sendDigest)
                        c->SetVar(Z9Tag::v_digest, k, *digests.Get(fi));
                } else if (sendDigest) {
                    c->SetVar(Z9Tag::v_digest, k, *digests.Get(fi));
                } else if (h->delCount) {
                    c->SetVar(Z9Tag::v_fileSize, k, *sizes.Get(fi));
                }
                if (sendType)
                    c->SetVar(Z9Tag::v_type, k, *types.Get(fi));
                if (sendTime)
                    c->SetVar(Z9Tag::v_time, k, *times.Get(fi));
                ++k;
                ++i;
            }
            // Full batches hold 999 entries.
            if ((k + 1) % 1000 == 0) {
                c->Confirm(confirm);
                k = 0;
            }
        }
    }

    h->StageComplete(c);
    c->Confirm(confirm);
}

// Ends the session: caches, skip list and counters go with the handle, and the next request starts
// with a new one. If there is no handle, Get returns null and the delete does nothing.
void clientReconcileFlush(Rpc* rpc, Error*)
{
    Client* c = Of(rpc);
    // The statistics are printed as the handle goes; its slot is freed.
    delete ReconcileHandle::Get(c);
}
