// Arbitrary bytes read as the chunks of a text merge, the way the server
// streams them: the first byte picks the kind of merge and whether every
// change is marked; then each chunk is a bits byte (0xff: sent without
// bits), a length byte and that many bytes of text. The merge is closed,
// decided automatically and inspected; a result without markers must read
// back as the merge that was received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/clientmerge3.h"
#include "client/clientuser.h"
#include "fuzz/fuzzdir.h"
#include "msgs/msgclient.h"
#include "support/error.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

// Says nothing and answers nothing.
class QuietUser : public ClientUser {
public:
    using ClientUser::Prompt;
    void Message(Error*) override { }
    void Prompt(const StrPtr&, StrBuf&, int, int, Error* e) override { e->Set(MsgClient::Eof); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 16))
        return 0;
    if (fuzzdir::Dir().empty())
        fuzzdir::Make();
    const std::string ws = fuzzdir::Path("file.txt");
    fuzzdir::Write("file.txt", "yours\n");

    QuietUser ui;
    MergeType kind = data[0] & 1 ? CMT_2WAY : CMT_3WAY;
    bool showAll = data[0] & 2;
    std::unique_ptr<ClientMerge3> m(
        static_cast<ClientMerge3*>(ClientMerge::Create(&ui, FST_TEXT, FST_TEXT, kind)));
    StrBuf b("base"), t("theirs"), y("yours");
    if (data[0] & 4)
        m->SetNames(&b, &t, &y);
    if (showAll)
        m->SetShowAll();

    StrBuf path(ws.c_str());
    Error e;
    m->Open(&path, &e);
    Check(!e.Test());

    int chunks = 0;
    for (size_t i = 1; i + 2 <= size;) {
        int bits = data[i];
        size_t len = data[i + 1];
        i += 2;
        if (len > size - i)
            len = size - i;
        StrBuf text, bitsText;
        text.Set(reinterpret_cast<const char*>(data) + i, static_cast<unsigned>(len));
        bitsText << bits;
        m->Write(&text, bits == 0xff ? nullptr : &bitsText, &e);
        Check(!e.Test());
        i += len;
        ++chunks;
    }
    m->Close(&e);
    Check(!e.Test());

    Check(m->GetYourChunks() + m->GetTheirChunks() + m->GetBothChunks() + m->GetConflictChunks() <=
        chunks);
    for (MergeForce f : { CMF_AUTO, CMF_SAFE, CMF_FORCE }) {
        MergeStatus s = m->AutoResolve(f);
        Check(s >= CMS_SKIP && s <= CMS_YOURS);
        // Without a base, the differences are all the merge counts.
        if (kind == CMT_3WAY && m->GetConflictChunks())
            Check(s == CMS_SKIP || s == CMS_EDIT);
    }
    MergeStatus detected = m->DetectResolve();
    if (!m->MarkersInFile() && !showAll) {
        Check(detected != CMS_EDIT);
        Check(m->GetConflictChunks() || m->GetMergeDigest());
    }

    m->IsAcceptable();
    Check(m->Resolve(&e) == CMS_QUIT);
    m->Select(CMS_MERGED, &e);
    Check(!e.Test());
    Check(m->GetResultFile() == nullptr);
    return 0;
}
