/*
 * Answers the server's requests that build and settle a merge. clientOpenMerge creates a merge
 * object and installs it under the handle the server chose, clientWriteMerge passes it chunks, and
 * clientCloseMerge takes it over, obtains a decision, applies it and replies with confirm or
 * decline. A failure while opening or writing is kept in the object's isError, so later chunks are
 * dropped and the close declines. clientActionResolve stands apart: one call holds its whole
 * dialogue and leaves no object behind.
 */
#include "client/clientmergehandlers.h"

#include <memory>

#include "client/client.h"
#include "client/clientmerge.h"
#include "client/clientresolvea.h"
#include "client/clientsvc.h"
#include "client/clientuser.h"
#include "client/lookuptype.h"
#include "msgs/msgos.h"
#include "msgs/msgsupp.h"
#include "msgs/z9tag.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "support/strdict.h"

namespace {

// The cast is unchecked, so these handlers may only be called with an Rpc that is a Client.
Client* Of(Rpc* rpc) { return static_cast<Client*>(rpc); }

// A select that keeps failing is asked again this many times in a row at
// most; then the merge is declined.
constexpr int MaxSelectRetries = 3;

// The merge under a server-chosen name. Another kind of object under the
// name is no merge: the name counts as missing.
ClientMerge* FindMerge(Client* c, const StrPtr* handle, Error* e)
{
    LastChance* l = c->GetHandles()->Get(handle, e);
    if (!l)
        return nullptr;
    ClientMerge* m = dynamic_cast<ClientMerge*>(l);
    if (!m)
        e->Set(MsgOs::NoSuch) << *handle;
    return m;
}

// A code lookup error ends the command from level 54 on; below it the
// type decoded is used.
FileSysType Lookup(Client* c, const StrPtr* code, Error* e)
{
    Error te;
    FileSysType t = LookupType(code, &te);
    if (te.Test() && c->protocolServer >= 54)
        e->Merge(te);
    return t;
}

const StrPtr* First(const StrPtr* a, const StrPtr* b, const StrPtr* c = nullptr)
{
    return a ? a : b ? b : c;
}

} // namespace

void clientOpenMerge(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    // Path, handle and func are required, so they are read with e; the variables read without it
    // are optional and may be null.
    StrPtr* path = c->TransFname()->GetVar(Z9Tag::v_path, e);
    StrPtr* handle = c->GetVar(Z9Tag::v_handle, e);
    StrPtr* func = c->GetVar(Z9Tag::v_func, e);
    if (e->Test())
        return;
    StrPtr* type = c->GetVar(Z9Tag::v_type);
    StrPtr* type2 = c->GetVar(Z9Tag::v_type2);
    StrPtr* type3 = c->GetVar(Z9Tag::v_type3);
    StrPtr* type4 = c->GetVar(Z9Tag::v_type4);
    StrPtr* showAll = c->GetVar(Z9Tag::v_showAll);
    StrPtr* diffFlags = c->GetVar(Z9Tag::v_diffFlags);
    StrPtr* noBase = c->GetVar(Z9Tag::v_noBase);
    StrPtr* digest = c->GetVar(Z9Tag::v_digest);
    StrPtr* theirTime = c->GetVar(Z9Tag::v_theirTime);

    // Only the path check matters here: the merge makes its own files.
    std::unique_ptr<FileSys> checked(ClientSvc::File(c, e));
    if (!checked) {
        // A path refused without a fatal error is reported and cleared, so the command goes on
        // with no merge under this handle. A fatal error stays in e for the caller.
        if (!e->IsFatal()) {
            c->OutputError(e);
            e->Clear();
        }
        return;
    }
    checked.reset();

    FileSysType yours = Lookup(c, type, e);
    // Missing types fall back on those that were sent: with only type and type2, result and theirs
    // use type2 while base uses type.
    FileSysType result = Lookup(c, First(type2, type), e);
    FileSysType theirs = Lookup(c, First(type3, type2, type), e);
    FileSysType base = Lookup(c, First(type4, type), e);
    if (e->Test())
        return;

    MergeType kind = CMT_3WAY;
    // The function name outranks noBase: OpenMerge2 gives a binary merge even when noBase is sent
    // as well.
    if (*func == Z9Tag::c_OpenMerge2)
        kind = CMT_BINARY;
    else if (noBase)
        kind = CMT_2WAY;
    ClientMerge* m = ClientMerge::Create(c->GetUi(), yours, result, theirs, base, kind);
    if (showAll)
        m->SetShowAll();
    if (diffFlags)
        m->SetDiffFlags(diffFlags);
    if (digest && c->protocolServer > 15)
        m->CopyDigest(digest, e);
    if (theirTime)
        m->SetTheirModTime(theirTime);

    // Installing comes before Open so that a failed Open can be remembered under the handle. If
    // installing fails, nobody else will delete the merge, so it is deleted here.
    c->GetHandles()->Install(handle, m, e);
    if (e->Test()) {
        delete m;
        return;
    }

    // Marker lines go through the result's converter together with the text, so for Unicode files
    // the names are taken as sent instead of already translated. The names are set before Open,
    // which would otherwise make nameless markers.
    StrDict* names = (yours & FST_MASK) == FST_UNICODE ? static_cast<StrDict*>(c) : c->TransFname();
    m->SetNames(names->GetVar(Z9Tag::v_baseName), names->GetVar(Z9Tag::v_theirName),
        names->GetVar(Z9Tag::v_yourName));

    m->Open(path, e, ClientSvc::XCharset(c, FromServer), c->ContentCharset());
    if (e->Test()) {
        // The merge stays installed after a failed Open: later chunks find it and are ignored, and
        // the close answers with a decline.
        m->isError = 1;
        c->OutputError(e);
    }
}

void clientWriteMerge(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* handle = c->GetVar(Z9Tag::v_handle, e);
    StrPtr* data = c->GetVar(Z9Tag::v_data, e);
    StrPtr* bits = c->GetVar(Z9Tag::v_bits);
    if (e->Test())
        return;
    ClientMerge* m = FindMerge(c, handle, e);
    // Once a merge has failed, its remaining chunks are dropped without a further message.
    if (!m || m->isError)
        return;
    m->Write(data, bits, e);
    if (e->Test()) {
        m->isError = 1;
        c->OutputError(e);
    }
}

void clientCloseMerge(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* handle = c->GetVar(Z9Tag::v_handle, e);
    StrPtr* confirm = c->GetVar(Z9Tag::v_mergeConfirm);
    StrPtr* decline = c->GetVar(Z9Tag::v_mergeDecline);
    StrPtr* perms = c->GetVar(Z9Tag::v_mergePerms);
    StrPtr* mergeAuto = c->GetVar(Z9Tag::v_mergeAuto);
    if (e->Test())
        return;
    // The merge is owned here from now on and deleted on every return, so it can be closed only
    // once.
    std::unique_ptr<ClientMerge> m(FindMerge(c, handle, e));
    if (!m)
        return;

    if (!m->isError)
        m->Close(e);
    if (e->Test())
        m->isError = 1;

    const StrPtr* answer = nullptr;
    // What the reply says of the outcome; set once the choice took effect.
    const StrPtr* digest = nullptr;
    const char* how = nullptr;
    const char* force = nullptr;

    // A failed merge is declined without asking. A good one sent without the confirm variable is
    // not resolved, leaves answer null and gets no reply.
    if (m->isError) {
        answer = decline;
    } else if (confirm) {
        int failedSelects = 0;
        for (;;) {
            // Each round starts the outcome afresh, since a failed round may have left the digest
            // or words of another choice behind.
            answer = confirm;
            digest = nullptr;
            how = nullptr;
            force = nullptr;
            // The workspace file is made writable for the dialogue and for Select; the permissions
            // the server asked for are set once Select has succeeded.
            if (perms)
                m->Chmod("rw", e);

            bool interactive = false;
            MergeStatus status;
            // An unknown mergeAuto value is treated like a missing one and opens the dialogue.
            if (mergeAuto && *mergeAuto == "safe")
                status = m->AutoResolve(CMF_SAFE);
            else if (mergeAuto && *mergeAuto == "force")
                status = m->AutoResolve(CMF_FORCE);
            else if (mergeAuto && *mergeAuto == "auto")
                status = m->AutoResolve(CMF_AUTO);
            else {
                interactive = true;
                ClientUser* ui = c->GetUi();
                status = static_cast<MergeStatus>(ui ? ui->Resolve(m.get(), e) : m->Resolve(e));
            }

            switch (status) {
            case CMS_EDIT:
                // A server at level 10 or below is told of an edit as a merge. status changes too,
                // so Select sees a merge, and the next case supplies the digest, which may be
                // null.
                if (c->protocolServer > 10) {
                    how = "edit";
                    break;
                }
                status = CMS_MERGED;
                [[fallthrough]];
            case CMS_MERGED:
                digest = m->GetMergeDigest();
                how = "merged";
                break;
            case CMS_THEIRS:
                digest = m->GetTheirDigest();
                how = "theirs";
                // Tells the server whether taking theirs cost the user anything. Yours 0,
                // conflicts 1, theirs 3 gives "yes"; yours 0, conflicts 0, theirs 3 gives
                // "theirs"; all three at 0 gives "no".
                if (m->GetYourChunks() > 0 || m->GetConflictChunks() > 0)
                    force = "yes";
                else if (m->GetTheirChunks() > 0)
                    force = "theirs";
                else
                    force = "no";
                break;
            case CMS_YOURS:
                digest = m->GetYourDigest();
                how = "yours";
                break;
            case CMS_QUIT:
            case CMS_SKIP:
            default:
                // Quit and skip get the same reply. Select is still called below, and ClientMerge3
                // leaves the workspace file alone for them.
                answer = decline;
                break;
            }

            if (!e->Test())
                m->Select(status, e);

            // Only a choice made in the dialogue is asked again, as an automatic one would come
            // out the same. With a limit of 3, the first three failures loop back and the fourth
            // ends the loop, so the user chooses at most 4 times.
            if (e->Test() && answer == confirm && interactive &&
                ++failedSelects <= MaxSelectRetries) {
                c->OutputError(e);
                e->Clear();
                continue;
            }
            if (!e->Test() && perms)
                m->Chmod(perms->Text(), e);
            // An error that still stands turns the confirm into a decline, so the server is not
            // told of a choice that did not take effect.
            if (e->Test()) {
                answer = decline;
                how = nullptr;
            }
            break;
        }
    }

    if (answer) {
        if (digest)
            c->SetVar(Z9Tag::v_digest, digest);
        if (how)
            c->SetVar(Z9Tag::v_mergeHow, how);
        if (force)
            c->SetVar(Z9Tag::v_force, force);
        c->Confirm(answer);
    }
    // The reply has gone out by now; the error is shown and cleared so that it does not reach the
    // caller as well.
    if (e->Test()) {
        m->isError = 1;
        c->OutputError(e);
        e->Clear();
    }
}

void clientActionResolve(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* actionType = c->GetVar(Z9Tag::v_rActionType, e);
    StrPtr* autoResult = c->GetVar(Z9Tag::v_rAutoResult, e);
    StrPtr* preview = c->GetVar(Z9Tag::v_preview);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm);
    StrPtr* decline = c->GetVar(Z9Tag::v_decline);
    // A preview gets no reply, so it alone may come without confirm and decline. Each check runs
    // only while e is empty, which keeps the first error.
    if (!e->Test() && !preview && (!confirm || !decline))
        e->Set(MsgSupp::NoParm) << "confirm/decline";
    if (!e->Test() && !actionType->Length())
        e->Set(MsgSupp::NoParm) << Z9Tag::v_rActionType;
    if (e->Test()) {
        c->OutputError(e);
        e->Clear();
        return;
    }

    ClientUser* ui = c->GetUi();
    ClientResolveA r(ui);
    clientResolveTexts(c, &r);
    r.suggest = clientResolveSuggestion(autoResult);

    MergeStatus status = static_cast<MergeStatus>(
        ui ? ui->Resolve(&r, preview != nullptr, e) : r.Resolve(preview != nullptr, e));

    // A failed dialogue is answered as a skip, so the server still gets its reply; a preview
    // expects none.
    if (e->Test()) {
        if (ui)
            ui->Message(e);
        e->Clear();
        if (!preview) {
            c->SetVar(Z9Tag::v_rUserResult, Z9Tag::v_rOptSkip);
            c->Confirm(decline);
        }
        return;
    }
    if (preview)
        return;
    switch (status) {
    case CMS_THEIRS:
        c->SetVar(Z9Tag::v_rUserResult, Z9Tag::v_rOptTheirs);
        c->Confirm(confirm);
        break;
    case CMS_YOURS:
        c->SetVar(Z9Tag::v_rUserResult, Z9Tag::v_rOptYours);
        c->Confirm(confirm);
        break;
    case CMS_MERGED:
        c->SetVar(Z9Tag::v_rUserResult, Z9Tag::v_rOptMerge);
        c->Confirm(confirm);
        break;
    // Statuses other than the three above, an edit among them, are declined as a skip.
    default:
        c->SetVar(Z9Tag::v_rUserResult, Z9Tag::v_rOptSkip);
        c->Confirm(decline);
        break;
    }
}

MergeStatus clientResolveSuggestion(const StrPtr* autoResult)
{
    // Maps the server's option name to a status, the reverse of the replies in
    // clientActionResolve. A missing or unknown name becomes a skip, so no side is suggested by
    // accident.
    if (!autoResult)
        return CMS_SKIP;
    if (*autoResult == Z9Tag::v_rOptTheirs)
        return CMS_THEIRS;
    if (*autoResult == Z9Tag::v_rOptMerge)
        return CMS_MERGED;
    if (*autoResult == Z9Tag::v_rOptYours)
        return CMS_YOURS;
    return CMS_SKIP;
}

void clientResolveTexts(StrDict* vars, ClientResolveA* r)
{
    // Pairs a variable with the ClientResolveA member it fills, by pointer to member, so a further
    // text needs just one more row.
    struct Text {
        const char* var;
        Error ClientResolveA::*text;
    };
    static const Text texts[] = {
        { Z9Tag::v_rActionType, &ClientResolveA::type },
        { Z9Tag::v_rActionMerge, &ClientResolveA::mergeA },
        { Z9Tag::v_rActionTheirs, &ClientResolveA::theirA },
        { Z9Tag::v_rActionYours, &ClientResolveA::yoursA },
        { Z9Tag::v_rOptAuto, &ClientResolveA::autoO },
        { Z9Tag::v_rOptHelp, &ClientResolveA::helpO },
        { Z9Tag::v_rOptMerge, &ClientResolveA::mergeO },
        { Z9Tag::v_rOptSkip, &ClientResolveA::skipO },
        { Z9Tag::v_rOptTheirs, &ClientResolveA::theirO },
        { Z9Tag::v_rOptYours, &ClientResolveA::yoursO },
        { Z9Tag::v_rPromptMerge, &ClientResolveA::mergeP },
        { Z9Tag::v_rPromptTheirs, &ClientResolveA::theirP },
        { Z9Tag::v_rPromptYours, &ClientResolveA::yoursP },
        { Z9Tag::v_rPromptType, &ClientResolveA::typeP },
        { Z9Tag::v_rUserError, &ClientResolveA::error },
        { Z9Tag::v_rUserHelp, &ClientResolveA::help },
        { Z9Tag::v_rUserPrompt, &ClientResolveA::prompt },
        { Z9Tag::v_rMoveReaddIntegConflictIgnored, &ClientResolveA::moveReaddIntegConflictIgnored },
        { Z9Tag::v_rMoveReaddIntegConflictSkip, &ClientResolveA::moveReaddIntegConflictSkip },
    };
    // A text the server did not send leaves its member as it was.
    for (const Text& t : texts)
        if (StrPtr* v = vars->GetVar(t.var))
            (r->*t.text).UnMarshall2(*v);
}
