/*
 * Carries out requests that the server sends over a connection: asking the user for input, showing
 * messages and progress, answering the login challenge, storing tickets and collecting variables
 * sent in pieces. A handler reads its arguments from the connection with GetVar, does its work
 * and, where a reply is due, sets variables and calls Confirm or Invoke. The login handlers share
 * state on the Client: clientPrompt leaves the typed reply in PBuf and its hash in SecretKey,
 * clientSetPassword unmasks with that hash, and clientHandleError clears both. clientCrypto
 * records the ServerID against which clientSetPassword later checks a ticket's address. Progress
 * indicators and partial variables outlive a single request, so they are kept in the handle table
 * under a name the server chooses.
 */
#include "client/clienthandlers.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "client/client.h"
#include "client/clientdelta.h"
#include "client/clientprogress.h"
#include "client/clientuser.h"
#include "i18n/charcvt.h"
#include "i18n/transdict.h"
#include "msgs/msgclient.h"
#include "msgs/z9tag.h"
#include "support/digester.h"
#include "support/error.h"
#include "support/mangle.h"
#include "support/strops.h"
#include "support/ticket.h"
#include "sys/filesys.h"

namespace {

// The cast is unchecked, so these handlers may only be registered on connections whose Rpc really
// is a Client.
Client* Of(Rpc* rpc) { return static_cast<Client*>(rpc); }

// A ticket may only be stored for the server this connection talks to.
const ErrorId TicketElsewhere = { ErrorOf(ES_CLIENT, 0x3e1, E_FAILED, EV_CLIENT, 2),
    "Refused to store a ticket for %address%: this connection is to %port%." };

// Stands for an empty password in the login challenge; the server hashes
// the same word.
const char emptyPasswordWord[] = "blank";

// A failure that is not fatal is shown and the command goes on.
void Report(Client* c, Error* e)
{
    // A fatal error is not printed here; it stays in e for the caller of the handler.
    if (!e->IsFatal())
        c->OutputError(e);
}

// Hashes the parts in the given order with no separator between them, so order matters and {a, b}
// gives the same digest as the joined text ab. Null entries are skipped, which lets callers pass
// optional parts directly.
void Md5Of(StrBuf& out, std::initializer_list<const StrPtr*> parts)
{
    MD5 md5;
    for (const StrPtr* p : parts)
        if (p)
            md5.Update(*p);
    md5.Final(out);
}

// The server's character set, when the connection translates.
void ToServer(Client* c, StrBuf& text)
{
    // Translated() returns the client itself when no translation is active. The cast below depends
    // on this test: any other value is taken to be a TransDict.
    if (c->Translated() == c)
        return;
    CharSetCvt* cvt = static_cast<TransDict*>(c->Translated())->ToCvt();
    if (!cvt)
        return;
    cvt->ResetErr();
    int len = 0;
    // If the conversion yields null, the text keeps its original bytes and the caller carries on
    // with those.
    if (char* p = cvt->FastCvt(text.Text(), text.Length(), &len))
        text.Set(p, len);
}

} // namespace

// The handle owns its progress object, so code that deletes a handle must not delete the progress
// as well.
ProgressHandle::~ProgressHandle() { delete progress; }

void clientInputData(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    c->NewHandler();
    // Without a confirm there is nobody to reply to, so the user is not asked at all.
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm, e);
    if (!confirm)
        return;
    StrBuf buf;
    Error local;
    if (ClientUser* ui = c->GetUi())
        ui->InputData(&buf, &local);
    // Set through Translated() so that the user's text takes the same character set path as other
    // translated variables.
    c->Translated()->SetVar(Z9Tag::v_data, buf);
    c->Confirm(confirm);
    // The server learns of the failure from the empty data; the user from
    // the report.
    c->OutputError(&local);
}

// Passes the server's text through a temporary file and the user's editor, then sends back what
// the file holds. A failure at any step skips the later steps and turns the reply from confirm
// into decline.
void clientEditData(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* data = c->GetVar(Z9Tag::v_data, e);
    if (!data)
        return;
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm);
    StrPtr* decline = c->GetVar(Z9Tag::v_decline);
    StrPtr* compare = c->GetVar(Z9Tag::v_compare);
    ClientUser* ui = c->GetUi();
    if (!ui)
        return;

    // The original is kept beside the edited text because the compare reply needs both.
    StrBuf text(*data);
    StrBuf edited;
    std::unique_ptr<FileSys> f(ui->File(FST_UNICODE));
    if (f) {
        f->content_charSet = c->ContentCharset();
        f->SetDeleteOnClose();
        f->MakeGlobalTemp();
        // The file is made writable only when the server named a confirm, that is, when it wants
        // the edited text back.
        if (confirm)
            f->perms = FPM_RWO;
        f->Translator(c->FromTransDialog());
        f->WriteFile(&text, e);
        if (!e->Test())
            ui->Edit(f.get(), e);
        // The translator is swapped between writing and reading: the file is written with the one
        // from the server's side and read back with the one towards it. Reading with the first
        // would convert in the wrong direction.
        f->Translator(c->ToTransDialog());
        if (!e->Test())
            f->ReadFile(&edited, e);
        // Releases the temporary file before the reply goes out.
        f.reset();
    }

    // Either name may be missing. Then nothing is sent, and only the error report below remains.
    StrPtr* reply = e->Test() ? decline : confirm;
    if (reply) {
        if (compare)
            c->SetVar(Z9Tag::v_compare, edited == text ? "same" : "diff");
        c->SetVar(Z9Tag::v_data, edited);
        c->Confirm(reply);
    }
    c->OutputError(e);
}

// Asks the user a question and returns the answer in one of three forms: salted hash when digest
// is given, encrypted when mangle is given, otherwise as text. The question comes either as plain
// data or as a marshalled message.
void clientPrompt(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    c->FstatPartialClear();
    c->NewHandler();

    StrPtr* data = c->Translated()->GetVar(Z9Tag::v_data);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm, e);
    StrPtr* truncate = c->GetVar(Z9Tag::v_truncate);
    StrPtr* noecho = c->GetVar(Z9Tag::v_noecho);
    StrPtr* noprompt = c->GetVar(Z9Tag::v_noprompt);
    StrPtr* digest = c->GetVar(Z9Tag::v_digest);
    StrPtr* mangle = c->GetVar(Z9Tag::v_mangle);
    StrPtr* user = c->GetVar(Z9Tag::v_user);

    Error msg;
    if (!data) {
        // With translation on, the message parameters are read through a converting dictionary. It
        // is held in ques, outside the inner block, because source still points to it during the
        // unmarshalling.
        StrDict* source = c;
        std::unique_ptr<TransDictQues> ques;
        if (c->Translated() != c) {
            TransDict* td = static_cast<TransDict*>(c->Translated());
            ques = std::make_unique<TransDictQues>(td->Other(), td->FromCvt());
            source = ques.get();
        }
        msg.UnMarshall1(*source);
        // An empty message means the server sent neither form of the question. Asking for data
        // again, this time with e, records the missing argument.
        if (msg.GetSeverity() == E_EMPTY)
            c->GetVar(Z9Tag::v_data, e);
    }
    // Also catches a missing confirm from above, so confirm is not null from here on.
    if (e->Test()) {
        Report(c, e);
        return;
    }

    StrBuf rsp;
    if (noprompt) {
        // Reuses the answer kept by an earlier prompt, so the user need not type it twice.
        rsp.Set(c->PBuf());
    } else if (ClientUser* ui = c->GetUi()) {
        if (data)
            ui->Prompt(*data, rsp, noecho != nullptr, e);
        else
            ui->Prompt(&msg, rsp, noecho != nullptr, e);
    }
    if (e->Test())
        return;
    // Saved before any conversion, shortening or hashing below, so that a later noprompt request
    // starts from the text as typed.
    c->PBuf().Set(rsp);

    // An empty answer skips hashing and encryption even if they were requested and is sent as it
    // is.
    if ((digest || mangle) && rsp.Length()) {
        ToServer(c, rsp);
        // Cut after the conversion, so the limit counts bytes in the server's character set: a
        // 20-byte answer keeps its first 16.
        if (truncate && rsp.Length() > 16)
            rsp.SetLength(16);
        if (digest) {
            StrBuf hash;
            Md5Of(hash, { &rsp });
            // The secret is the plain hash of the answer, so it must be stored before the salt and
            // address are mixed in. clientSetPassword uses it as the key for unmasking.
            if (c->protocolServer > 19)
                c->SecretKey().Set(hash);
            if (digest->Length()) {
                StrBuf h2;
                Md5Of(h2, { &hash, digest });
                hash.Set(h2);
            }
            // The hash is built in layers: MD5(answer), then MD5(that + digest) if the digest is
            // not empty, then MD5(that + peer address) for server levels above 28. The address
            // itself is sent at lower levels too, but is not mixed in there.
            if (StrPtr* peer = c->GetPeerAddress(2)) {
                c->SetVar(Z9Tag::v_daddr, *peer);
                if (c->protocolServer > 28) {
                    StrBuf h3;
                    Md5Of(h3, { &hash, peer });
                    hash.Set(h3);
                }
            }
            c->SetVar(Z9Tag::v_data, hash);
        } else {
            bool withSecret = c->protocolServer > 19 && c->SecretKey().Length();
            StrBuf key;
            // A copy, because SecretKey may be cleared below. Without a usable secret the key
            // depends on mangle and the user alone.
            StrBuf secret(withSecret ? StrRef(c->SecretKey()) : StrRef::Null());
            Md5Of(key, { mangle, user ? user : &StrRef::Null(), &secret });
            // When data2 is present the secret is dropped once the key has been derived from it.
            if (withSecret && c->GetVar(Z9Tag::v_data2))
                c->SecretKey().Clear();
            StrBuf out;
            Mangle m;
            m.In(rsp, key, out, e);
            if (e->Test())
                return;
            c->SetVar(Z9Tag::v_data, out);
        }
    } else {
        StrBuf shown;
        if (data)
            shown.Set(*data);
        else
            msg.Fmt(shown);
        StrOps::Lower(shown);
        // A reply to a hidden prompt, or to one whose text mentions "pass" in any case, such as
        // "Enter Password:", is hashed. Other answers go out as typed.
        if (rsp.Length() && (noecho || shown.Contains(StrRef("pass")))) {
            StrBuf hash;
            Md5Of(hash, { &rsp });
            rsp.Set(hash);
        }
        c->Translated()->SetVar(Z9Tag::v_data, rsp);
    }
    c->Confirm(confirm);
}

void clientErrorPause(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    c->FstatPartialClear();
    c->NewHandler();
    StrPtr* data = c->Translated()->GetVar(Z9Tag::v_data, e);
    // A missing text stays in e for the caller; a missing user interface ends the request quietly.
    ClientUser* ui = c->GetUi();
    if (!data || !ui)
        return;
    StrBuf text(*data);
    ui->ErrorPause(text.Text(), e);
}

void clientHandleError(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    c->FstatPartialClear();
    c->NewHandler();
    StrPtr* data = c->Translated()->GetVar(Z9Tag::v_data, e);
    if (!data) {
        Report(c, e);
        return;
    }
    Error err;
    err.UnMarshall0(*data);
    // Warnings and milder messages are shown but do not add to the command's error count.
    if (err.GetSeverity() > E_WARN)
        c->CountError();
    if (ClientUser* ui = c->GetUi())
        ui->HandleError(&err);
    // Done for every message, whatever its severity: a later noprompt request finds no saved
    // answer, and clientSetPassword falls back to the stored password.
    c->SecretKey().Clear();
    c->PBuf().Clear();
}

// One request may create, update and finish an indicator. The first one for a name needs a type;
// later ones find the object through its handle.
void clientProgress(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    c->NewHandler();
    StrPtr* name = c->GetVar(Z9Tag::v_handle, e);
    if (!name)
        return;

    Handlers* handles = c->GetHandles();
    ProgressHandle* handle = nullptr;
    if (handles->Find(name))
        handle = dynamic_cast<ProgressHandle*>(handles->Get(name));
    // Null when the name is new or belongs to a handle of another kind, since the dynamic_cast
    // fails for those.
    ClientProgress* progress = handle ? handle->progress : nullptr;
    if (!handle) {
        StrPtr* type = c->GetVar(Z9Tag::v_type, e);
        if (!type)
            return;
        ClientUser* ui = c->GetUi();
        progress = ui ? ui->CreateProgress(type->Atoi()) : nullptr;
        if (!progress)
            return;
    }

    if (StrPtr* desc = c->GetVar(Z9Tag::v_desc)) {
        StrPtr* units = c->GetVar("units");
        progress->Description(desc, units ? units->Atoi() : 0);
    }
    if (StrPtr* total = c->GetVar(Z9Tag::v_total))
        progress->Total(static_cast<long>(total->Atoi64()));
    if (StrPtr* update = c->GetVar("update"))
        progress->Update(static_cast<long>(update->Atoi64()));
    if (StrPtr* done = c->GetVar("done")) {
        // A nonzero done value is passed on as 2 and zero as 1; the presence of the variable alone
        // ends the indicator.
        progress->Done(done->Atoi() ? 2 : 1);
        // Deleting the handle also deletes its progress. An indicator that starts and ends in the
        // same request never got a handle and is deleted directly.
        if (handle)
            delete handle;
        else
            delete progress;
        return;
    }
    if (!handle) {
        auto* h = new ProgressHandle(progress);
        handles->Install(name, h, e);
        // The new handle already owns the progress, so this frees both when the name could not be
        // installed.
        if (e->Test())
            delete h;
    }
}

void clientOpenUrl(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* url = c->GetVar(Z9Tag::v_url, e);
    // The prefix is compared over its own length.
    if (url && StrRef("http://").SCompareN(*url) && StrRef("https://").SCompareN(*url))
        e->Set(MsgClient::InvalidUrl);
    // Covers both a missing address and one with neither prefix, so HandleUrl gets only http and
    // https addresses.
    if (e->Test()) {
        Report(c, e);
        return;
    }
    if (ClientUser* ui = c->GetUi())
        ui->HandleUrl(url);
}

void clientPing(Rpc* rpc, Error*)
{
    Client* c = Of(rpc);
    StrPtr* fileSize = c->GetVar(Z9Tag::v_fileSize);
    if (fileSize) {
        // Limits the payload to 1000000 bytes: a request for 5000000 gets 1000000, and zero or a
        // negative size gets an empty payload.
        long long n = std::min(fileSize->Atoi64(), 1000000LL);
        StrBuf payload;
        if (n > 0) {
            payload.Alloc(static_cast<int>(n));
            std::fill(payload.Text(), payload.Text() + n, 'b');
        }
        c->SetVar(Z9Tag::v_desc, payload);
    }
    // The received values are read before any is set again.
    const char* const echoed[] = { Z9Tag::v_fileSize, Z9Tag::v_value, Z9Tag::v_blockCount,
        Z9Tag::v_token, Z9Tag::v_tag, Z9Tag::v_time };
    StrBuf values[6];
    bool present[6] = {};
    for (int i = 0; i < 6; ++i)
        if (StrPtr* v = c->GetVar(echoed[i])) {
            values[i].Set(*v);
            present[i] = true;
        }
    // Variables the server left out stay out of the reply. The file size goes back as requested,
    // not as limited above.
    for (int i = 0; i < 6; ++i)
        if (present[i])
            c->SetVar(echoed[i], values[i]);
    c->Invoke("dm-Ping");
}

void clientAck(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm, e);
    if (!confirm)
        return;
    StrPtr* decline = c->GetVar(Z9Tag::v_decline);
    StrPtr* handle = c->GetVar(Z9Tag::v_handle);
    // An earlier failure recorded under this handle turns the acknowledgement into a decline. If
    // the server gave no decline, nothing is sent.
    if (handle && c->GetHandles()->AnyErrors(handle)) {
        if (decline)
            c->Confirm(decline);
    } else {
        if (c->GetSyncTime())
            c->SetVar("syncTime", c->GetSyncTime());
        if (c->protocolDeltaStats)
            clientReportDeltaStats(c);
        c->Confirm(confirm);
    }
    // Cleared after either outcome, so the time is not reported again with a later
    // acknowledgement.
    c->SetSyncTime(0);
}

// Assembles one variable from several requests. The first piece fixes the total size and part
// count; these values in later pieces must be present but are not used.
void clientWriteVarPartial(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    // Each lookup runs only if the one before it succeeded, so e names the first missing argument
    // and testing countV covers all six.
    StrPtr* name = c->GetVar(Z9Tag::v_handle, e);
    StrPtr* data = name ? c->GetVar(Z9Tag::v_data, e) : nullptr;
    StrPtr* offsetV = data ? c->GetVar(Z9Tag::v_offset, e) : nullptr;
    StrPtr* sizeV = offsetV ? c->GetVar(Z9Tag::v_size, e) : nullptr;
    StrPtr* sequenceV = sizeV ? c->GetVar(Z9Tag::v_sequence, e) : nullptr;
    StrPtr* countV = sequenceV ? c->GetVar(Z9Tag::v_count, e) : nullptr;
    if (!countV)
        return;

    Handlers* handles = c->GetHandles();
    ClientVarHandle* h = nullptr;
    if (handles->Find(name))
        h = dynamic_cast<ClientVarHandle*>(handles->Get(name));
    if (!h) {
        h = new ClientVarHandle;
        long long size = sizeV->Atoi64();
        long long count = countV->Atoi64();
        // Brought into the unsigned 32-bit range: -1 becomes 0, and anything above 4294967295
        // becomes 4294967295.
        h->parts = count < 0 ? 0 : static_cast<unsigned>(std::min(count, 4294967295LL));
        if (size < 0 || size > 4294967295LL) {
            e->Set(MsgClient::DataOutOfBounds);
            // The handle is still installed after a bad size, so that later pieces find it marked
            // and are dropped instead of starting afresh.
            h->isError = 1;
        } else {
            h->bytes = static_cast<unsigned long long>(size);
        }
        // Kept apart from e, which may already hold the size error; that first error takes
        // precedence over a failed install.
        Error installErr;
        handles->Install(name, h, &installErr);
        if (installErr.Test()) {
            delete h;
            if (!e->Test())
                e->Merge(installErr);
            return;
        }
        if (e->Test())
            return;
    }
    if (h->isError)
        return;

    long long sequence = sequenceV->Atoi64();
    long long offset = offsetV->Atoi64();
    unsigned long long len = data->Length();
    // Example: with 10 bytes announced and 8 stored, a piece at offset 8 may bring 2 bytes. With 3
    // it would end at 11 and is refused, and offset 9 is refused because byte 8 would be missing.
    bool bad = h->partsRecved > h->parts || sequence < 0 ||
        static_cast<unsigned long long>(sequence) > h->parts || offset < 0 ||
        static_cast<unsigned long long>(offset) > h->bytes ||
        static_cast<unsigned long long>(offset) + len > h->bytes
        // A piece may not leave a hole: the store never holds more than
        // what has arrived.
        || static_cast<unsigned long long>(offset) > h->memStore.Length();
    if (bad) {
        e->Set(MsgClient::DataOutOfBounds);
        // The mark is permanent: one bad piece makes all later pieces for this name be ignored.
        h->isError = 1;
        return;
    }
    unsigned long long end = static_cast<unsigned long long>(offset) + len;
    // Grows the store only by what lies past its end. A piece that falls wholly within stored data
    // overwrites it in place.
    if (end > h->memStore.Length()) {
        h->memStore.Alloc(static_cast<int>(end - h->memStore.Length()));
    }
    // Text() is fetched after the growth, since Alloc may move the buffer.
    std::copy(data->Text(), data->Text() + len, h->memStore.Text() + offset);
    ++h->partsRecved;
    h->bytesRecved += len;
}

// Answers the server's login challenge: the token is hashed together with each password, so the
// password itself is not sent. When ipaddr and svrname are both set, a second hash and address
// details are added.
void clientCrypto(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm, e);
    StrPtr* token = confirm ? c->GetVar(Z9Tag::v_token, e) : nullptr;
    if (!token)
        return;
    bool truncate = c->GetVar(Z9Tag::v_truncate) != nullptr;
    StrPtr* serverAddress = c->GetVar(Z9Tag::v_serverAddress);
    StrPtr* userV = c->GetVar(Z9Tag::v_user);

    StrPtr* ipaddr = c->GetEVar(StrRef("ipaddr"));
    StrPtr* svrname = c->GetEVar(StrRef("svrname"));
    StrPtr* epassword = c->GetEVar(StrRef("password"));
    StrPtr* eport = c->GetEVar(StrRef("port"));
    bool extra = ipaddr && svrname;

    // This copy keeps the challenge for every hash below, even after v_token has been set to the
    // answer.
    StrBuf tokenV(*token);
    StrBuf confirmV(*confirm);
    StrBuf user;
    if (userV) {
        user.Set(*userV);
        if (c->protocolNocase)
            StrOps::Lower(user);
    }
    StrBuf serverName(svrname ? StrRef(*svrname) : StrRef::Null());
    if (c->protocolNocase)
        StrOps::Lower(serverName);
    // Emptied when the server reports no address, so an identity from an earlier challenge does
    // not linger for the check in clientSetPassword.
    c->ServerID().Set(serverAddress ? StrRef(*serverAddress) : StrRef::Null());

    StrBuf peer;
    bool havePeer = false;
    // With the extra variables in use, a configured port value takes the place of the connection's
    // peer address, both in daddr and in the hash.
    if (extra && eport) {
        peer.Set(*eport);
        havePeer = true;
    } else if (StrPtr* p = c->GetPeerAddress(2)) {
        peer.Set(*p);
        havePeer = true;
    }
    if (havePeer)
        c->SetVar(Z9Tag::v_daddr, peer);

    StrBuf password(c->GetPassword(userV ? &user : nullptr, 0));
    StrBuf password2(c->GetPassword2());

    bool sentToken = false;
    if (c->protocolAccessToken && c->AccessToken().Length()) {
        // The access token is encrypted under a key made from this challenge, so what is sent
        // differs from one challenge to the next.
        Sha256Digester sha;
        sha.Update(tokenV);
        StrBuf key, out;
        sha.Final(key);
        Mangle m;
        m.In(c->AccessToken(), key, out, e);
        if (e->Test())
            return;
        c->SetVar(Z9Tag::v_accessToken, out);
        sentToken = true;
    }
    if (extra)
        c->SetVar(Z9Tag::v_caddr, *ipaddr);

    // With nothing to prove identity, an empty token is the answer. It is sent at once unless the
    // extra details must still be added.
    if (!password.Length() && !sentToken) {
        c->SetVar(Z9Tag::v_token, StrRef::Null());
        if (!extra) {
            c->Invoke(confirmV.Text());
            return;
        }
    } else {
        // A second answer is sent only if another, different password is known; the server then
        // receives token and token2.
        int rounds = password2.Length() && password2 != password ? 2 : 1;
        for (int i = 0; i < rounds; ++i) {
            // An empty password gets this far only when an access token was sent.
            StrBuf value(!password.Length() ? StrRef(emptyPasswordWord)
                    : i == 0                ? StrRef(password)
                                            : StrRef(password2));
            // A value already in digest form is used unchanged. Plain text is first converted to
            // the server's character set, or, without translation, cut to 16 bytes if asked, and
            // then hashed.
            if (!StrOps::IsDigest(value)) {
                if (c->Translated() != c)
                    ToServer(c, value);
                else if (truncate && value.Length() > 16)
                    value.SetLength(16);
                StrBuf h;
                Md5Of(h, { &value });
                value.Set(h);
            }
            // The answer is MD5(token + password digest). Levels above 28 hash that again with the
            // address sent as daddr, so both sides must use the same address.
            StrBuf h;
            Md5Of(h, { &tokenV, &value });
            if (c->protocolServer > 28 && havePeer) {
                StrBuf h2;
                Md5Of(h2, { &h, &peer });
                h.Set(h2);
            }
            c->SetVar(i == 0 ? Z9Tag::v_token : Z9Tag::v_token2, h);
        }
    }

    if (extra) {
        StrBuf second;
        // The secret for the second hash is the password variable if set, otherwise the password
        // looked up under the lowercased svrname.
        if (epassword) {
            second.Set(*epassword);
        } else {
            StrBuf lowered(*svrname);
            StrOps::Lower(lowered);
            second.Set(c->GetPassword(&lowered, 1));
        }
        // This hash uses the connection's real peer address, even where the port value replaced it
        // above. It goes out under index 0, apart from the plain daddr.
        if (StrPtr* p = c->GetPeerAddress(2)) {
            StrBuf daddr(*p);
            StrBuf dhash;
            Md5Of(dhash,
                { svrname->Length() ? svrname : nullptr, second.Length() ? &second : nullptr,
                    &tokenV, &daddr });
            if (svrname->Length())
                c->SetVar(Z9Tag::v_svrname, 0, *svrname);
            c->SetVar(Z9Tag::v_daddr, 0, daddr);
            c->SetVar(Z9Tag::v_dhash, 0, dhash);
            for (const char* name :
                { Z9Tag::v_serverType, Z9Tag::v_serverID, Z9Tag::v_serverVersion })
                if (StrPtr* v = c->GetEVar(StrRef(name)))
                    c->SetVar(name, 0, *v);
        }
        if (eport)
            c->SetVar(Z9Tag::v_laddr, *eport);
    }
    c->Invoke(confirmV.Text());
}

// Receives a password or ticket from the server, unmasks it if needed, and then prints it, defines
// it as the password, or updates the ticket file.
void clientSetPassword(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    c->NewHandler();
    StrPtr* data = c->GetVar(Z9Tag::v_data, e);
    if (!data)
        return;
    StrPtr* serverAddress = c->GetVar(Z9Tag::v_serverAddress);
    StrPtr* user = c->GetVar(Z9Tag::v_user);
    StrPtr* digest = c->GetVar(Z9Tag::v_digest);
    StrPtr* data2 = c->GetVar(Z9Tag::v_data2);
    // Decides which key unmasks the value. SecretKey came from an answer typed for the current
    // user, so it is not used for another user unless the server says the user changed.
    bool userMatches = !user || *user == c->GetUser() || c->GetVar(Z9Tag::v_userChanged) != nullptr;

    StrBuf value(*data);
    if (digest) {
        StrBuf key;
        if (userMatches && c->SecretKey().Length()) {
            key.Set(c->SecretKey());
        } else {
            key.Set(c->GetPassword());
            // The stored password may be plain text or already a digest; hashing a digest again
            // would give a different key.
            if (!StrOps::IsDigest(key)) {
                StrBuf h;
                Md5Of(h, { &key });
                key.Set(h);
            }
        }
        StrBuf pad;
        Mangle m;
        // The pad is derived from the server's digest and the key, then XORed over the value. On
        // failure the handler stops before anything is stored.
        m.DoIt(*digest, key, pad, 0, 1, e);
        if (!e->Test())
            m.XOR(value, pad, e);
        if (e->Test())
            return;
    }

    // The secret serves for one unmasking only and is dropped even if it was not needed.
    c->SecretKey().Clear();
    if (c->GetVar(Z9Tag::v_noprompt))
        c->PBuf().Clear();

    if (c->GetVar(Z9Tag::v_output)) {
        Error msg;
        msg.Set(MsgClient::LoginPrintTicket) << value;
        if (ClientUser* ui = c->GetUi())
            ui->Message(&msg);
        // A printed ticket is not written to the ticket file.
        return;
    }

    // Without a user from the server the ticket is filed under this fixed name. A real name is
    // lowercased when the server ignores case, so that login and logout reach the same entry.
    StrBuf ticketUser(user ? StrRef(*user) : StrRef("******"));
    if (user && c->protocolNocase)
        StrOps::Lower(ticketUser);

    bool login = data2 && *data2 == "login";
    bool logout = data2 && *data2 == "logout";
    // Any other data2 value, or none, means an ordinary password; a failure to define it is not
    // reported.
    if (!login && !logout) {
        Error ignored;
        c->DefinePassword(value.Text(), &ignored);
        return;
    }

    // A server may only place or remove a ticket under its own name: its
    // port, or the identity it reported for itself.
    if (serverAddress && *serverAddress != c->GetPort() && *serverAddress != c->ServerID()) {
        // A separate error keeps e clear: the refusal is shown to the user, but the caller sees no
        // failure.
        Error refused;
        refused.Set(TicketElsewhere) << *serverAddress << c->GetPort();
        c->OutputError(&refused);
        return;
    }

    Ticket tickets(&c->GetTicketFile());
    StrBuf address(serverAddress ? StrRef(*serverAddress) : StrRef(c->GetPort()));
    if (login) {
        tickets.UpdateTicket(address, ticketUser, value, 0, e);
        if (e->Test()) {
            Report(c, e);
            return;
        }
        // The connection takes up the new ticket only after the file was updated.
        c->SetTicketCredentials(address, ticketUser, value);
    } else {
        // Login may have filed the ticket under the reported address or under the port, so logout
        // removes both entries. If the first removal fails, the second is not tried.
        if (serverAddress)
            tickets.UpdateTicket(*serverAddress, ticketUser, value, 1, e);
        if (!e->Test())
            tickets.UpdateTicket(c->GetPort(), ticketUser, value, 1, e);
        Report(c, e);
    }
}
