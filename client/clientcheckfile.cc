/*
 * Answers the server's question about one local file. clientCheckFile reads the request and passes
 * it through gates in a fixed order: workspace path, reverted move, digest-only comparison, agent,
 * symbolic links and ignore rules, where a gate may end the request with or without a reply. What
 * is left is either compared under the type the server named or, with no type named, detected and
 * mapped to a type name by clientCheckFileType through checkTable. A reply is built by setting
 * variables on the Client and then calling Confirm, so the variables must come first.
 */
#include "client/clientcheckfile.h"

#include <memory>
#include <string>

#include "client/client.h"
#include "client/clientaltsync.h"
#include "client/clientsvc.h"
#include "client/clientuser.h"
#include "client/lookuptype.h"
#include "msgs/msgclient.h"
#include "msgs/msgsupp.h"
#include "msgs/z9tag.h"
#include "support/error.h"
#include "support/ignore.h"
#include "support/strbuf.h"
#include "support/z9tunable.h"

namespace {

// The cast is unchecked: an Rpc handed to these handlers must really be a Client.
Client* Of(Rpc* rpc) { return static_cast<Client*>(rpc); }

// OK keeps the detected type, ASS assumes one, SUBST falls back to altType, CHKSZ chooses between
// type and cmpType by size, and CANT refuses the file.
enum ctAction { OK = 0, ASS = 1, SUBST = 2, CHKSZ = 3, CANT = 4 };

// One rule: what to do with a detected type, given the protocol level the caller passes as xfiles.
struct ctTable {
    FileSysType checkType;
    // The lowest xfiles value at which action[1] applies; below it action[0] is used. Rows with -1
    // list the same action twice, so the level makes no difference there.
    int xlevel;
    ctAction action[2];
    const char* type;
    // The name returned for SUBST and, unless a type is forced, for ASS. It may be null only in
    // rows that use neither.
    const char* altType;
    // Needed only in rows with CHKSZ, for a file larger than the size the server gave.
    const char* cmpType;
};

// The first row doubles as the default for a detected type that has no row, so it must stay first.
// The last row, with its null type, ends the search and must stay last.
const ctTable checkTable[] = {
    { FST_TEXT, 0, { OK, CHKSZ }, "text", "text", "ctext" },
    { FST_XTEXT, 0, { SUBST, CHKSZ }, "xtext", "text", "text+Cx" },
    { FST_BINARY, 0, { OK, OK }, "binary", "binary", nullptr },
    { FST_XBINARY, 0, { SUBST, OK }, "xbinary", "binary", nullptr },
    { FST_APPLEFILE, 4, { SUBST, OK }, "apple", "binary", nullptr },
    { FST_XAPPLEFILE, 4, { SUBST, OK }, "apple+x", "binary", nullptr },
    { FST_CBINARY, 3, { SUBST, OK }, "ubinary", "binary", nullptr },
    { FST_SYMLINK, 1, { CANT, OK }, "symlink", nullptr, nullptr },
    { FST_RESOURCE, 2, { CANT, OK }, "resource", nullptr, nullptr },
    { FST_SPECIAL, -1, { CANT, CANT }, "special", nullptr, nullptr },
    { FST_DIRECTORY, -1, { CANT, CANT }, "directory", nullptr, nullptr },
    { FST_MISSING, -1, { ASS, ASS }, "missing", "text", nullptr },
    { FST_CANTTELL, -1, { ASS, ASS }, "unreadable", "text", nullptr },
    { FST_EMPTY, -1, { ASS, ASS }, "empty", "text", nullptr },
    { FST_UNICODE, 5, { SUBST, CHKSZ }, "unicode", "text", "unicode+C" },
    { FST_XUNICODE, 5, { SUBST, CHKSZ }, "xunicode", "text", "xunicode+C" },
    { FST_UTF16, 6, { SUBST, CHKSZ }, "utf16", "binary", "utf16+C" },
    { FST_XUTF16, 6, { SUBST, CHKSZ }, "xutf16", "binary", "xutf16+C" },
    { FST_UTF8, 7, { SUBST, CHKSZ }, "utf8", "text", "utf8+C" },
    { FST_XUTF8, 7, { SUBST, CHKSZ }, "xutf8", "text", "xutf8+C" },
    { FST_TEXT, 0, { OK, OK }, nullptr, nullptr, nullptr },
};

// The agent answers with the type name so far: "type" when given, else
// "text".
int AgentCheck(Client* c, Error* e)
{
    StrPtr* type = c->GetVar(Z9Tag::v_type);
    return AltSyncCheckFile(
        c, c->GetVar(Z9Tag::v_confirm), nullptr, type ? type->Text() : "text", e);
}

// Starts as the built-in agent call. It may be null, in which case clientCheckFile skips the agent
// step.
CheckFileDelegate altSyncCheckFile = AgentCheck;

bool SymlinkTypemap() { return Z9Tunable::Get(Z9TUNE_FILESYS_SYMLINK_TYPEMAP) != 0; }

FileDigestType CheckDigestType(const StrPtr* name)
{
    // An unknown digest kind is computed as FS_DIGEST_GIT_BINARY_SHA1 instead of failing the
    // check.
    FileDigestType t = clientFileDigestType(name);
    return t == FS_DIGEST_UNKNOWN ? FS_DIGEST_GIT_BINARY_SHA1 : t;
}

void Tell(Client* c, Error* msg)
{
    // Without a user interface the message is dropped; Refuse still counts the error.
    if (ClientUser* ui = c->GetUi())
        ui->Message(msg);
}

// A message about the file that keeps it from being added: shown and
// counted, never sent.
void Refuse(Client* c, Error* msg)
{
    Tell(c, msg);
    c->CountError();
}

// The path or one of its parents below `stop` is a symbolic link.
bool CrossesLink(Client* c, const StrPtr& path, const StrPtr& stop, int linksN)
{
    std::unique_ptr<FileSys> f(FileSys::Create(FST_SYMLINK));
    f->Set(path);
    int st = f->Stat();
    // A link at the path itself is refused only when it also reads as a directory and linksN is 2
    // or less. A link to a plain file passes this test, and its parents are still checked below.
    if ((st & FSF_SYMLINK) && linksN <= 2 && (st & FSF_DIRECTORY)) {
        Error msg;
        msg.Set(MsgClient::CheckFileBadPath) << path << path;
        Refuse(c, &msg);
        return true;
    }
    std::string p(path.Text(), path.Length());
    for (;;) {
        size_t slash = p.find_last_of('/');
        // No parent is left, or only the root, and no link was found on the way up.
        if (slash == std::string::npos || slash == 0)
            return false;
        p.resize(slash);
        // The stop directory itself is not examined. For path /ws/a/b and stop /ws, the loop
        // checks /ws/a, then cuts down to /ws and returns false. The match is on the exact text,
        // so a stop with a trailing slash would not end the loop.
        if (!StrPtr::SCompare(p.c_str(), stop.Text()))
            return false;
        std::unique_ptr<FileSys> parent(FileSys::Create(FST_BINARY));
        parent->Set(StrRef(p.c_str(), static_cast<unsigned>(p.size())));
        if (parent->Stat() & FSF_SYMLINK) {
            Error msg;
            msg.Set(MsgClient::CheckFileBadPath) << path << p.c_str();
            Refuse(c, &msg);
            return true;
        }
    }
}

// The digest-only check: "same" when the local digest of the named kind
// equals the server's.
void DigestCheck(Client* c, const StrPtr* type, const StrPtr* digestType, const StrPtr* digest,
    const StrPtr* confirm, Error* e)
{
    // Without a file object no reply is sent; the caller reports whatever error is in e.
    std::unique_ptr<FileSys> f(ClientSvc::File(c, e));
    if (!f)
        return;
    const char* status = "missing";
    // FSF_SYMLINK is tested too, so a link counts as present even when FSF_EXISTS is not set.
    if (f->Stat() & (FSF_EXISTS | FSF_SYMLINK)) {
        status = "exists";
        StrBuf local;
        // A digest that cannot be computed goes into its own Error, so the answer stays "exists"
        // and the request does not fail.
        Error de;
        f->ComputeDigest(CheckDigestType(digestType), &local, &de);
        if (!de.Test() && local.Length() == digest->Length() &&
            !StrPtr::CCompare(local.Text(), digest->Text()))
            status = "same";
    }
    c->SetVar(Z9Tag::v_type, type);
    c->SetVar(Z9Tag::v_status, status);
    c->Confirm(confirm);
}

} // namespace

void clientSetAltSyncCheckFile(CheckFileDelegate d) { altSyncCheckFile = d; }

// The result points either into checkTable or into forceType's text, so it is valid only as long
// as forceType is. A non-null result may come with a message in e; null alone means refusal.
const char* clientCheckFileType(FileSys* f, FileSysType detected, int xfiles, int checkSize,
    int scan, const StrPtr* wildType, const StrPtr* forceType, const StrPtr* msgType, Error* e)
{
    const ctTable* rule = &checkTable[0];
    if (detected != FST_TEXT)
        for (const ctTable* r = &checkTable[1]; r->type; ++r)
            if (r->checkType == detected) {
                rule = r;
                break;
            }
    // With FST_UTF8, whose level is 7, xfiles 6 gives SUBST and the name "text", while xfiles 7
    // gives CHKSZ and "utf8" or "utf8+C".
    ctAction action = rule->action[xfiles < rule->xlevel ? 0 : 1];
    const StrPtr& path = *f->Path();
    switch (action) {
    case OK:
        // A forced type wins, except that a symbolic link stays "symlink" while the tunable is
        // off.
        if (forceType && !(detected == FST_SYMLINK && !SymlinkTypemap()))
            return forceType->Text();
        return rule->type;
    case SUBST:
        // A forced type is not considered here; the user is told which type was replaced.
        e->Set(MsgClient::CheckFileSubst) << path << rule->altType << rule->type;
        return rule->altType;
    case CHKSZ:
        if (forceType)
            return forceType->Text();
        return checkSize ? rule->cmpType : rule->type;
    case CANT:
        e->Set(MsgClient::CheckFileCant) << path << rule->type;
        return nullptr;
    case ASS: {
        // msgType changes only the name shown to the user; the type returned does not depend on
        // it.
        const char* result = forceType ? forceType->Text() : rule->altType;
        const char* shown = msgType ? msgType->Text() : result;
        if (wildType)
            e->Set(MsgClient::CheckFileAssumeWild) << path << rule->type << result << *wildType;
        else if (detected == FST_CANTTELL && FileSys::BinaryScanSize(scan) < 1)
            e->Set(MsgClient::CheckFileNoScan) << path << shown;
        else
            e->Set(MsgClient::CheckFileAssume) << path << rule->type << shown;
        return result;
    }
    }
    return "text";
}

void clientCheckFile(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    // Only path and confirm are required: their lookups get e and can fail the request. The other
    // variables are optional, and a null pointer means the server did not send them.
    StrPtr* path = c->TransFname()->GetVar(Z9Tag::v_path, e);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm, e);
    StrPtr* type = c->GetVar(Z9Tag::v_type);
    StrPtr* wildType = c->GetVar(Z9Tag::v_type2);
    StrPtr* msgType = c->GetVar(Z9Tag::v_type3);
    StrPtr* forceType = c->GetVar(Z9Tag::v_forceType);
    StrPtr* forceTypeBits = c->GetVar(Z9Tag::v_forceTypeBits);
    StrPtr* digest = c->GetVar(Z9Tag::v_digest);
    StrPtr* digestType = c->GetVar(Z9Tag::v_digestType);
    StrPtr* fileSize = c->GetVar(Z9Tag::v_fileSize);
    StrPtr* sendFileSize = c->GetVar(Z9Tag::v_sendFileSize);
    StrPtr* sendDigest = c->GetVar(Z9Tag::v_sendDigest);
    StrPtr* scanSize = c->GetVar(Z9Tag::v_scanSize);
    StrPtr* ignore = c->GetVar(Z9Tag::v_ignore);
    StrPtr* checkLinks = c->GetVar(Z9Tag::v_checkLinks);
    StrPtr* checkLinksN = c->GetVar(Z9Tag::v_checkLinksN);
    StrPtr* revertMove = c->GetVar(Z9Tag::v_revertmovecheck);
    StrPtr* revertNotEmpty = c->GetVar(Z9Tag::v_revertmovedirnotempty);
    if (e->Test())
        return;
    // Without sendFileSize the server's size is dropped from the variables and from the local
    // pointer, so the size tests further down behave as if none had come.
    if (fileSize && !sendFileSize) {
        c->RemoveVar(Z9Tag::v_fileSize);
        fileSize = nullptr;
    }

    // Nothing on a path outside the workspace is looked at, counted or
    // followed; like a refused download, it gets no reply.
    if (!ClientSvc::CheckPath(c, *path, e)) {
        c->OutputError(e);
        e->Clear();
        return;
    }

    if (revertMove) {
        int entries = clientDirectoryEntryCount(path, e);
        if (e->Test()) {
            c->OutputError(e);
            e->Clear();
        }
        // A failed count is reported but does not end the request by itself; a positive count
        // does, with no reply.
        if (entries > 0) {
            // With revertmovedirnotempty present, the user sees two messages and two errors are
            // counted.
            if (revertNotEmpty) {
                Error msg;
                msg.Set(MsgClient::DirectoryNotEmpty) << *revertNotEmpty;
                Refuse(c, &msg);
            }
            Error msg;
            msg.Set(MsgClient::CantRevertDirectoryNotEmpty) << *revertMove << *path;
            Refuse(c, &msg);
            return;
        }
    }

    // Both variables are needed for the digest-only check. A digest without a kind is handled
    // further down, where the file is read under its type.
    if (digest && digestType) {
        if (!type)
            e->Set(MsgSupp::NoParm) << Z9Tag::v_type;
        else
            DigestCheck(c, type, digestType, digest, confirm, e);
        if (e->Test()) {
            c->OutputError(e);
            e->Clear();
        }
        return;
    }

    if (c->GetVar(Z9Tag::v_altSync) && altSyncCheckFile) {
        int answered = altSyncCheckFile(c, e);
        if (e->Test()) {
            c->OutputError(e);
            e->Clear();
            return;
        }
        // The agent has already replied, so going on would confirm the same file twice.
        if (answered == 1)
            return;
    }

    // checkLinks holds the directory at which the climb through the parents ends.
    if (checkLinks && CrossesLink(c, *path, *checkLinks, checkLinksN ? checkLinksN->Atoi() : 0))
        return;

    if (ignore) {
        Ignore* ig = c->GetIgnore();
        const StrPtr* config = c->GetConfig();
        if (ig && ig->Reject(*path, c->GetIgnoreFile(), config ? config->Text() : nullptr)) {
            Error msg;
            msg.Set(MsgClient::CheckFileCant) << *path << "ignored";
            Refuse(c, &msg);
            return;
        }
        // The server wanted to know only whether the file is ignored, so the file itself is not
        // examined. An empty confirm means that no reply is expected.
        if (*ignore == Z9Tag::c_Ack) {
            if (confirm->Length())
                c->Confirm(confirm);
            return;
        }
    }

    const char* typeName = type ? type->Text() : "text";
    const char* status = "exists";
    std::unique_ptr<FileSys> f;
    if (type) {
        // A digest has to be taken under the server's type, so the typed file object is made only
        // then; for a mere existence test a plain one will do.
        bool wantDigest = sendDigest || digest;
        f.reset(wantDigest ? ClientSvc::FileFromPath(c, Z9Tag::v_path, Z9Tag::v_type, e)
                           : ClientSvc::FileFromPathNoVar(c, path, FST_TEXT, nullptr, e));
        if (!f) {
            e->Clear();
            return;
        }
        if (!(f->Stat() & (FSF_EXISTS | FSF_SYMLINK)))
            status = "missing";
        // -1 means that no digest was taken, and then the size on disk is what gets reported.
        offL_t size = -1;
        if (wantDigest) {
            long long want = fileSize ? fileSize->Atoi64() : 0;
            // Reading the contents is skipped when the sizes already differ: with want 120 and a
            // local size of 130, status is left as it was and no digest is set. A missing or zero
            // size always leads to the digest.
            if (!want || want == f->GetSize()) {
                // The translator must be in place before Digest, so that the digest and the size
                // it returns are those of the converted text.
                if ((f->type & FST_MASK) == FST_UNICODE)
                    f->Translator(ClientSvc::XCharset(c, FromClient));
                StrBuf md5;
                Error de;
                offL_t stored = f->Digest(&md5, &de);
                if (!de.Test()) {
                    size = stored;
                    if (digest && md5.Length() == digest->Length() &&
                        !StrPtr::CCompare(md5.Text(), digest->Text()))
                        status = "same";
                    if (sendDigest)
                        c->SetVar(Z9Tag::v_digest, md5);
                }
            }
        }
        // The size counted while digesting is preferred, since conversion can make it differ from
        // the size on disk.
        if (sendFileSize)
            c->SetVar(Z9Tag::v_fileSize, static_cast<long long>(size >= 0 ? size : f->GetSize()));
    } else {
        int scan = scanSize ? scanSize->Atoi() : -1;
        f.reset(ClientSvc::FileFromPathNoVar(c, path, FST_BINARY, nullptr, e));
        if (!f) {
            e->Clear();
            return;
        }
        // A forced type applies only when both of its variables came and no wildcard type did.
        bool forced = forceType && forceTypeBits && !wildType;
        FileSysType detected;
        // With the type already decided, CheckTypeStat stands in for the CheckType scan. The other
        // branch resets forced, because the test after a failed digest relies on it meaning that
        // this shorter check was used.
        if (forced && c->protocolXfiles > 6) {
            detected = f->CheckTypeStat(1);
        } else {
            forced = false;
            detected = f->CheckType(scan);
        }
        offL_t size = f->GetSize();
        if (sendFileSize) {
            // The type the file will be stored as, which decides the size to report. It starts as
            // the detected type, and a forced type that cannot be looked up leaves it so.
            FileSysType newType = detected;
            if (forceTypeBits && !(detected == FST_SYMLINK && !SymlinkTypemap())) {
                Error le;
                FileSysType t = LookupType(forceTypeBits, &le);
                if (!le.Test())
                    newType = t;
            }
            switch (detected) {
            case FST_MISSING:
            case FST_EMPTY:
            case FST_SPECIAL:
            case FST_CANTTELL:
            case FST_DIRECTORY:
                break;
            default: {
                CharSetCvt* cvt = ClientSvc::XCharset(c, FromClient);
                // If the size on disk is already the stored size, the file need not be read.
                // Symbolic links are always measured.
                if ((newType & FST_MASK) != FST_SYMLINK &&
                    ClientSvc::SizeMatchesDepot(newType, cvt))
                    break;
                ClientUser* ui = c->GetUi();
                std::unique_ptr<FileSys> stored(ui ? ui->File(newType) : FileSys::Create(newType));
                Error se;
                offL_t n = -1;
                if (stored) {
                    // The character set found on the first object is carried over before the file
                    // is read through the second.
                    stored->content_charSet = f->content_charSet;
                    stored->Set(*f->Path());
                    stored->Translator(cvt);
                    // No digest is wanted, only the count of bytes that Digest returns after
                    // conversion.
                    n = stored->Digest(nullptr, &se);
                }
                if (stored && !se.Test()) {
                    // The shorter check may have called a file binary although it cannot be read.
                    // A failure other than a conversion error turns it into FST_CANTTELL, so it is
                    // handled by the "unreadable" row of checkTable.
                    size = n;
                } else if (forced && (detected & FST_MASK) == FST_BINARY &&
                    !se.CheckId(MsgSupp::NoTrans) && !se.CheckId(MsgSupp::PartialChar)) {
                    detected = FST_CANTTELL;
                }
                break;
            }
            }
            c->SetVar(Z9Tag::v_fileSize, static_cast<long long>(size));
        }
        // Only a strictly larger file counts: against a fileSize of 1000, a text file of 1001
        // bytes becomes "ctext" and one of 1000 bytes stays "text".
        int checkSize = fileSize && size > fileSize->Atoi64();
        Error msg;
        typeName = clientCheckFileType(f.get(), detected, c->protocolXfiles, checkSize, scan,
            wildType, forceType, msgType, &msg);
        // The message is shown even when a type was found, as after a substitution or an
        // assumption.
        if (msg.GetSeverity() != E_EMPTY)
            Tell(c, &msg);
        // The reason was shown just above, so the error is only counted here, and the server gets
        // no reply.
        if (!typeName) {
            c->CountError();
            return;
        }
    }
    c->SetVar(Z9Tag::v_type, typeName);
    c->SetVar(Z9Tag::v_status, status);
    c->Confirm(confirm);
    if (e->Test()) {
        c->OutputError(e);
        e->Clear();
    }
}
