#include "client/clientreconcile.h"

#include <cstring>
#include <memory>

#include "client/client.h"
#include "client/clientfile.h"
#include "client/clientuser.h"
#include "diff/sequence.h"
#include "support/error.h"
#include "support/z9debug.h"
#include "sys/filesys.h"
#include "sys/timer.h"

namespace {

const StrRef skipAddName("skipAdd");

} // namespace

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

int StrArraySortedIndices::Compare(const void* a, const void* b) const
{
    const char* sa = array->Get(*static_cast<const int*>(a))->Text();
    const char* sb = array->Get(*static_cast<const int*>(b))->Text();
    return caseFolding ? strcmp(sa, sb) : StrPtr::CCompare(sa, sb);
}

int StrArraySortedIndices::OriginalIdx(int i) const { return *static_cast<const int*>(Get(i)); }

ReconcileHandle::ReconcileHandle() : pathArray(new StrArray) { deleteOnRelease = 0; }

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
    return dynamic_cast<ReconcileHandle*>(c->GetHandles()->Get(&skipAddName));
}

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
    if (!h->handler)
        return nullptr;
    return h.release();
}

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
    progress->Units(type == 6 ? PRU_DIRS : PRU_FILES);
    progress->DoReport(0);
}

void ReconcileHandle::Increment(Client*, long n)
{
    if (!progress)
        return;
    progress->Increment(n);
    if (progress->total && progress->total == progress->position)
        progress->DoReport(1);
}

void ReconcileHandle::StageComplete(Client*)
{
    if (progress)
        progress->DoReport(1);
}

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
        found->sequence->Reuse(f, e);
        return found->sequence;
    }
    Timer t;
    t.Start();
    auto s = std::make_unique<Sequence>(f, flags, e);
    LogSequenceTimer(t.Time());
    if (e->Test())
        return nullptr;
    key.sequence = s.get();
    if (!seqTree.Put(&key, nullptr, VVarTree::Upsert))
        return nullptr;
    return s.release();
}

void ReconcileHandle::SetMatch(long long index)
{
    Error ignored;
    matchedIndices.Insert(index, &ignored);
}

int ReconcileHandle::AlreadyMatched(long long index) const
{
    return matchedIndices.Contains(index);
}

void convertSlash(char* pathSet)
{
    for (; *pathSet; ++pathSet)
        if (*pathSet == '\\')
            *pathSet = '/';
}
