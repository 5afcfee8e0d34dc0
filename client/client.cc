/*
 * Takes a client's connection from Init through its commands to Final. Init connects, shakes hands
 * and, while the character set is undecided or extensions can load, runs a silent "discover". Run
 * sends one command, waits for it and, when retries are allowed, reconnects and sends it again
 * from the saved buffer; RunTag queues commands in a four-slot ring that WaitTag completes oldest
 * first. Variables go through translated and transfname, which are the client itself until
 * SetTrans puts converting dictionaries there. Failures are added to errors, which Init zeroes and
 * Final turns into its result.
 */
#include "client/client.h"

#include <time.h>

#include <cstdlib>
#include <cstring>

#include "client/clientaltsync.h"
#include "client/clientdispatch.h"
#include "client/clientscript.h"
#include "client/clienttrust.h"
#include "client/clientuser.h"
#include "i18n/charcvt.h"
#include "i18n/charset.h"
#include "i18n/globalcharset.h"
#include "i18n/transdict.h"
#include "msgs/msgclient.h"
#include "msgs/msgrpc.h"
#include "msgs/msgscript.h"
#include "msgs/msgserver.h"
#include "msgs/msgsupp.h"
#include "msgs/z9tag.h"
#include "rpc/rpcbuffer.h"
#include "support/ignore.h"
#include "support/strbuftree.h"
#include "support/z9tunable.h"
#include "sys/enviro.h"
#include "sys/errorlog.h"
#include "sys/signaler.h"

namespace {

const char buildIdent[] = "@(#)Z9API/LINUX26X86_64/2026.1/main";

// Only subsystem and subcode are compared. A null a, as from an error without that id, counts as
// different.
bool SameMessage(const ErrorId* a, const ErrorId& b)
{
    return a && a->Subsystem() == b.Subsystem() && a->SubCode() == b.SubCode();
}

// One value per name, kept at the place where the name was first set.
void SetOne(StrBufDict& d, const StrPtr& name, const StrPtr& value)
{
    if (!d.GetVar(name)) {
        d.SetVar(name, value);
        return;
    }
    // The dictionary is rebuilt so that a replaced value keeps its position: with a=1, b=2, c=3,
    // setting b to 9 gives a=1, b=9, c=3. The copy must be complete before d is cleared.
    StrBufDict rebuilt;
    StrRef var, val;
    for (int i = 0; d.GetVar(i, var, val); ++i)
        rebuilt.SetVar(var, var == name ? value : StrRef(val));
    d.Clear();
    for (int i = 0; rebuilt.GetVar(i, var, val); ++i)
        d.SetVar(var, val);
}

// Waits the full time even when signals arrive: an interrupted nanosleep writes the remaining time
// back into ts, and the loop continues with that. Zero or negative seconds return at once.
void Sleep(int seconds)
{
    struct timespec ts {
        seconds, 0
    };
    while (seconds > 0 && nanosleep(&ts, &ts) != 0) { }
}

} // namespace

// ---- construction ----

Client::Client(Enviro* e) : Rpc(&service)
{
    // Pointing both at the client means "no translation", so the rest of the code can set
    // variables through them without testing for null.
    translated = this;
    transfname = this;
    gCharSetCvtCache = new CharSetCvtCache;
    argv = new StrArray;
    // The offset of 4 skips the "@(#)" marker, so the build string starts at "Z9API/".
    buildInfo = StrRef(buildIdent + 4);

    if (e) {
        enviro = e;
    } else {
        enviro = new Enviro;
        // Marks the Enviro as created here, so the destructor deletes it; one passed in stays with
        // the caller.
        ownEnviro = 1;
        enviro->Config(GetCwd());
    }

    service.Dispatcher(clientDispatch);

    // These go out with an empty value: the presence of the name is the message.
    protocolVars.SetVar(Z9Tag::v_cmpfile, StrRef::Null());
    if (ClientAltSyncHandler::IsSupported())
        protocolVars.SetVar(Z9Tag::v_altSync, StrRef::Null());
    protocolVars.SetVar(Z9Tag::v_calculateDigest, StrRef::Null());
    protocolVars.SetVar(Z9Tag::v_client, StrRef(Z9Tag::l_client));
    // The default API level is the client's own protocol level, until the first "api" given to
    // SetProtocol or SetProtocolV replaces it.
    apiVer = atoi(Z9Tag::l_client);

    exts = ClientScript::Create(this);
    ownExts = true;
    ignore = new Ignore;
}

// The order matters: CleanupTrans still calls enviro->SetCharSet, so it has to run before an owned
// enviro is deleted.
Client::~Client()
{
    Disconnect();
    CleanupTrans();
    delete gCharSetCvtCache;
    if (ownEnviro)
        delete enviro;
    delete fstatPartial;
    delete extraVars;
    delete argv;
    if (ownExts)
        delete exts;
    DeleteIgnoreState();
    delete ignore;
}

void Client::VSetVar(const StrPtr& var, const StrPtr& val)
{
    // A value set on the client outdates whatever the translating dictionary may hold under that
    // name, so the name is removed there first.
    if (is_unicode && translated != this)
        translated->RemoveVar(var);
    Rpc::VSetVar(var, val);
}

// ---- connecting ----

void Client::HandOverProtocol()
{
    // The service appends: start from nothing so every name goes once.
    service.GetProtocolBuffer()->Clear();
    StrRef var, val;
    for (int i = 0; protocolVars.GetVar(i, var, val); ++i)
        service.SetProtocol(var.Text(), val);
}

// Starts or restarts a connection; Run also calls it between retries. An error from connecting
// returns early, while an error left after the silent command goes through Final, which closes the
// connection.
void Client::Init(Error* e)
{
    finalized = false;
    errors = 0;
    hostprotoset = 0;
    pubKeyChecked = 0;

    // Only while no character set has been chosen. A configured but unknown name stops here,
    // before anything is sent.
    if (unknownUnicode) {
        SetupUnicode(e);
        if (e->Test())
            return;
    }

    // The address is announced only when the embedding program has set both ipaddr and svrname
    // through SetEVar.
    StrPtr* ipaddr = GetEVar(StrRef("ipaddr"));
    if (ipaddr && GetEVar(StrRef("svrname")))
        SetProtocolDynamic(Z9Tag::v_ipaddr, *ipaddr);

    if (Z9Tunable::Get(Z9TUNE_NET_DELTA_TRANSFER_MINSIZE))
        SetProtocol(Z9Tag::v_chunking);

    service.SetEndpoint(GetPort().Text(), e);
    if (!e->Test())
        Connect(e);
    if (e->Test()) {
        // Added to the error that is already there, so the cause stays in the list beside the
        // general connect message.
        e->Set(MsgClient::Connect);
        return;
    }

    // Must precede the silent command below, because RunTag refuses everything while this is
    // false.
    initialized = true;
    DoHandshake(e);
    if (e->Test())
        return;

    // The extra round trip is needed only to learn whether the server is in Unicode mode or to
    // load extension scripts.
    if (!unknownUnicode && !(extsEnabled && exts->CanLoad()))
        return;

    // The silent "discover": RunTag sets "prog" for it as for any command.
    bool savedExts = extsEnabled;
    int savedAuth = authenticated;
    // With extensions off, the preCommand and postCommand hooks do not run for the silent command.
    // The saved values go back afterwards, so the first real command is still treated as
    // unauthenticated if it was so before.
    extsEnabled = false;
    authenticated = 0;
    {
        ClientUserNULL silent(e);
        Run("discover", &silent);
    }
    authenticated = savedAuth;
    extsEnabled = savedExts;

    // A server that does not know "discover" is no failure; its error and its count are dropped
    // and the connection goes on.
    if (e->CheckIds(MsgServer::BadCommand)) {
        e->Clear();
        errors = 0;
    }
    if (e->CheckIds(MsgRpc::HostKeyMismatch) || e->CheckIds(MsgRpc::HostKeyUnknown) ||
        e->CheckIds(MsgRpc::SslCertBad) || e->CheckIds(MsgRpc::SslCertBadChain)) {
        // The first real command checks again and tells its own user.
        e->Clear();
        errors = 0;
        return;
    }
    // A warning of the silent command is nobody's failure.
    if (!e->IsError())
        e->Clear();

    if (!e->Test()) {
        // Scripts load only when the server has announced support in its protocol reply as well.
        if (extsEnabled && protocolClientExts)
            exts->LoadScripts(true, e);
        if (unknownUnicode && !e->Test())
            LearnUnicode(e);
    }

    if (e->Test())
        Final(e);
}

// Closes the connection and returns 1 if an error is set or errors were counted, else 0. An error
// the caller already holds is kept; otherwise se is taken before re. A null e is allowed, and then
// only the result tells of failure.
int Client::Final(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    finalized = true;
    initialized = false;
    ReleaseFinal();
    Disconnect();
    if (!e->Test()) {
        if (se.Test())
            *e = se;
        else if (re.Test())
            *e = re;
    }
    if (e->Test())
        return 1;
    return errors != 0;
}

// Returns 1 for an re above E_INFO. Otherwise se decides, but it is disregarded while duplexFrecv
// is set.
int Client::Dropped()
{
    if (re.GetSeverity() > E_INFO)
        return 1;
    if (duplexFrecv)
        return 0;
    return se.Test() ? 1 : 0;
}

// ---- running commands ----

void Client::RefuseDev(ClientUser* ui, const char* what)
{
    Error e;
    e.Set(MsgClient::DevErr) << what;
    // Counted even without a ClientUser; the report then goes to AssertLog, so a misuse by the
    // embedding program still leaves a trace.
    ++errors;
    if (ui)
        ui->HandleError(&e);
    else
        AssertLog.Report(&e);
}

void Client::RunOnce(const char* func, ClientUser* ui, bool wait)
{
    // Signals are masked while a sync is being sent and unmasked before the wait for what is still
    // pending. A null func is allowed.
    bool sync = func && !strcmp(func, "sync");
    if (sync)
        signaler.Mask();
    RunTag(func, ui);
    if (sync)
        signaler.Unmask();
    if (wait)
        WaitTag(nullptr);
}

void Client::RunNested(const char* func, ClientUser* ui)
{
    // Completes its own command only: the outer one is still being
    // dispatched and keeps its place at the front of the ring.
    if ((upperTag + 1) % 4 == lowerTag) {
        RefuseDev(ui, "Run() nested while three commands are pending");
        VClear();
        return;
    }
    // The slot that the nested command will take. With lowerTag 0 and upperTag 1 it is slot 1;
    // upperTag becomes 2 during the dispatch and goes back to 1 at the end.
    int slot = upperTag;
    nestedRun = true;
    RunOnce(func, ui, false);
    nestedRun = false;
    // An unchanged upperTag means that nothing was queued: RunTag refused the command, handled it
    // locally or let a script replace it. There is no reply to wait for.
    if (upperTag == slot)
        return;
    Dispatch(DfComplete, service.GetDispatcher());
    // Its "release" must not end the outer command's dispatch too.
    endDispatch = 0;
    if (re.Test() || (se.Test() && !duplexFrecv)) {
        Error* err = se.Test() ? &se : &re;
        if (!SameMessage(err->GetId(0), MsgRpc::Break))
            ui->Message(err);
    }
    ui->Finished();
    upperTag = slot;
}

// Runs a command to its end. The arguments must be set before the call, since a refusal clears
// them. Calls made from handlers during another Run are passed on to RunNested.
void Client::Run(const char* func, ClientUser* ui)
{
    if (!ui) {
        RefuseDev(nullptr, "Run() without a ClientUser");
        VClear();
        return;
    }
    if (finalized) {
        RefuseDev(ui, "Run() after Final()");
        VClear();
        return;
    }

    // A command run by a handler while another runs: no retries, and the
    // outer run's retry state and saved message stay as they are.
    if (runInProgress) {
        RunNested(func, ui);
        return;
    }

    runInProgress = true;
    rpcRetriesUsed = 0;
    rateLimitPending = false;
    rateLimitSeconds = 0;
    int errorsAtEntry = errors;
    // Saved before the first attempt sends the message, so that RestoreSendBuffer can supply the
    // same variables to a later attempt.
    if (rpcMaxRetries)
        SaveSendBuffer();

    RunOnce(func, ui);

    // The first attempt is not counted: with rpcMaxRetries at 2, the command is sent at most three
    // times. Zero turns off both kinds of retry.
    while (rpcMaxRetries && rpcRetriesUsed < rpcMaxRetries) {
        if (rateLimitPending) {
            ++rpcRetriesUsed;
            rateLimitPending = false;
            // The connection is closed before the pause, so none is held open during the wait;
            // Init opens a new one afterwards.
            ReleaseFinal();
            Disconnect();
            Sleep(rateLimitSeconds);
        } else {
            Error* failed = nullptr;
            if (re.Test())
                failed = se.Test() ? &se : &re;
            else if (se.Test() && !duplexFrecv)
                failed = &se;
            if (!failed)
                break;
            // The user broke the command off: that is no connection
            // failure to recover from.
            if (re.CheckIds(MsgRpc::Break) || se.CheckIds(MsgRpc::Break))
                break;
            // The whole error list is searched, because an RPC error can sit below a more general
            // one. Failures without any RPC error would only repeat, so they are not retried.
            bool rpcFailure = false;
            for (int i = failed->GetErrorCount() - 1; i >= 0 && !rpcFailure; --i)
                rpcFailure = failed->GetId(i)->Subsystem() == ES_RPC;
            if (!rpcFailure)
                break;
            ++rpcRetriesUsed;
            ReleaseFinal();
            Disconnect();
        }

        Error ie;
        Init(&ie);
        // Init has set errors to zero. Adding the count from entry drops only what the failed
        // attempt added: 2 at entry and 3 after the attempt gives 2 again.
        errors += errorsAtEntry;
        // A failed reconnect ends the run at once, even with retries left.
        if (ie.Test()) {
            ++errors;
            ui->Message(&ie);
            rateLimitPending = false;
            runInProgress = false;
            return;
        }
        RestoreSendBuffer();
        RunOnce(func, ui);
    }

    rateLimitPending = false;
    runInProgress = false;
}

// Sends a command and queues its ClientUser without necessarily waiting. Refusals, the trust
// command and a script's REPLACE return before upperTag moves, so they leave nothing for WaitTag.
void Client::RunTag(const char* func, ClientUser* ui)
{
    if (!ui) {
        RefuseDev(nullptr, "RunTag() without a ClientUser");
        VClear();
        return;
    }
    if (finalized || !initialized) {
        RefuseDev(ui, finalized ? "RunTag() after Final()" : "RunTag() before Init()");
        VClear();
        return;
    }

    // Done once per connection, before its first command, because Init resets the flag. Host is
    // sent only without an initroot, as in GetEnv.
    if (!hostprotoset) {
        hostprotoset = 1;
        HandOverProtocol();
        if (!GetInitRoot().Length())
            SetProtocolDynamic(Z9Tag::v_host, GetHost());
        SetProtocolDynamic(Z9Tag::v_port, GetPort());
    }

    tags[upperTag] = ui;
    ui->SetVarList(this);
    ui->SetEnviro(enviro);
    if (output_charset)
        ui->SetOutputCharset(output_charset);

    // ---- the local trust command ----
    if (func && !strcmp(func, "trust")) {
        // It reports through GetUi(), which names the oldest pending
        // command: that slot lends itself for the while, and the ring
        // stays as it was.
        ClientUser* front = tags[lowerTag];
        tags[lowerTag] = ui;
        Error te;
        if (argvErr.Test()) {
            te = argvErr;
            argvErr.Clear();
            VClear();
            ++errors;
        } else {
            Loopback(&te);
            if (te.Test())
                ++errors;
            else
                clientTrust(this, &te);
        }
        tags[lowerTag] = front;
        if (te.Test())
            ui->Message(&te);
        return;
    }
    // ---- end of the local trust command ----

    if (!pubKeyChecked) {
        Error te;
        CheckTrust(&te);
        // pubKeyChecked stays 0 after a failure, so the next command checks again. The trust
        // command is handled above this point and can therefore run while the key is still
        // refused.
        if (te.Test()) {
            te << "z9 trust";
            ui->Message(&te);
            ++errors;
            VClear();
            return;
        }
        pubKeyChecked = 1;
    }

    Error e;
    if (argvErr.Test()) {
        // Never run a command on only the arguments that converted.
        e = argvErr;
        argvErr.Clear();
        VClear();
        ++errors;
        ++fatals;
        ui->Message(&e);
        return;
    }

    SetVar(Z9Tag::v_prog, GetProg());
    StrBuf name;
    // The server function is the command name with a prefix: "sync" becomes "user-sync", and a
    // null func becomes "user-help".
    name << "user-" << (func ? func : "help");
    GetEnv();

    if (extsEnabled) {
        ClientScriptAction a = exts->Run("preCommand", func, ui, false, &e).first;
        // The script has done the command's work, so its variables are dropped and nothing is
        // sent.
        if (a == REPLACE && !e.Test()) {
            VClear();
            return;
        }
        if (e.Test() || a == FAIL) {
            VClear();
            ++errors;
            ++fatals;
            ui->Message(&e);
            return;
        }
    }

    Invoke(name.Text());
    int next = (upperTag + 1) % 4;
    if (nestedRun) {
        // The caller completes a nested command; its hooks still pair up.
        upperTag = next;
    } else {
        // One slot always stays free, because equal tags mean an empty ring. With lowerTag 0 and
        // upperTag 3, next is 0, so the command in slot 0 is completed first; lowerTag becomes 1
        // and upperTag 0, leaving three pending.
        if (next == lowerTag)
            WaitTag(tags[lowerTag]);
        upperTag = next;
        // Until a first command has completed on the client, commands are not overlapped: each is
        // waited for here.
        if (!authenticated)
            WaitTag(nullptr);
    }

    if (extsEnabled) {
        ClientScriptAction a = exts->Run("postCommand", func, ui, true, &e).first;
        if (e.Test() || a == FAIL) {
            ++errors;
            ++fatals;
            ui->Message(&e);
        }
    }
}

// Completes pending commands from the oldest on. With a ClientUser it stops after the first
// command that belongs to it; with null it empties the ring, since RunTag never queues a null one.
void Client::WaitTag(ClientUser* ui)
{
    if (finalized) {
        if (ui)
            RefuseDev(ui, "WaitTag() after Final()");
        else
            ++errors;
        return;
    }

    while (lowerTag != upperTag) {
        Dispatch(DfComplete, service.GetDispatcher());
        authenticated = 1;
        ClientUser* u = tags[lowerTag];
        if (re.Test() || (se.Test() && !duplexFrecv)) {
            Error* err = se.Test() ? &se : &re;
            // A break was the user's own wish and is not reported; the command still gets its
            // Finished call.
            if (!SameMessage(err->GetId(0), MsgRpc::Break))
                u->Message(err);
        }
        u->Finished();
        // Advanced only after Finished, so GetUi() still names this command while its ClientUser
        // winds up.
        lowerTag = (lowerTag + 1) % 4;
        if (u == ui)
            break;
    }
}

// ---- the handlers' toolkit ----

void Client::Confirm(const StrPtr* func)
{
    // Servers with a protocol level of 5 or lower are sent the environment again with each
    // confirmation.
    if (protocolServer <= 5)
        GetEnv();
    CopyVars();
    Invoke(func->Text());
}

void Client::NewHandler()
{
    // Empties the translating dictionaries between handlers. The tests keep the client's own
    // variables from being cleared and a shared dictionary from being cleared twice.
    if (translated != this)
        translated->Clear();
    if (transfname != this && transfname != translated)
        transfname->Clear();
}

// Reports a handler's error and leaves e empty for further use. secretKey and pBuf are cleared as
// well, so leftovers of the failed exchange do not reach a later handler. Without a ClientUser the
// error is only counted.
void Client::OutputError(Error* e)
{
    if (!e->Test())
        return;
    ++errors;
    if (ClientUser* ui = GetUi())
        ui->HandleError(e);
    e->Clear();
    secretKey.Clear();
    pBuf.Clear();
}

// Adds the client's environment to the outgoing message: names and language through translated,
// paths through transfname. Values such as os and locale are set directly, without translation.
void Client::GetEnv()
{
    translated->SetVar(Z9Tag::v_client, GetClient());
    transfname->SetVar(Z9Tag::v_cwd, GetCwd());
    // When transErr is set and the two dictionaries differ, the path is also set through the
    // output translation.
    if (transErr.Test() && translated != transfname)
        translated->SetVar(Z9Tag::v_cwd, GetCwd());
    if (GetInitRoot().Length()) {
        transfname->SetVar(Z9Tag::v_initroot, GetInitRoot());
        if (transErr.Test() && translated != transfname)
            translated->SetVar(Z9Tag::v_initroot, GetInitRoot());
    } else {
        SetVar(Z9Tag::v_host, GetHost());
    }
    if (GetLanguage().Length())
        translated->SetVar(Z9Tag::v_language, GetLanguage());
    SetVar(Z9Tag::v_os, GetOs());
    SetVar(Z9Tag::v_locale, GetLocale());
    translated->SetVar(Z9Tag::v_user, GetUser());
    if (is_unicode) {
        SetVar(Z9Tag::v_unicode, StrRef::Null());
        SetVar(Z9Tag::v_charset, content_charset);
    } else if (int cs = GuessCharset()) {
        SetVar(Z9Tag::v_charset, cs);
    }
    SetVar(Z9Tag::v_utf8bom, Z9Tunable::Get(Z9TUNE_FILESYS_UTF8BOM));
    SetVar(Z9Tag::v_clientCase, static_cast<int>(StrPtr::caseUse));
    ClientUser* ui = GetUi();
    if (int progress = ui ? ui->ProgressIndicator() : 0)
        SetVar(Z9Tag::v_progress, progress);
}

void Client::SetRateLimitPending(int seconds)
{
    rateLimitPending = true;
    // Clamped to 0 through 300 seconds: -5 becomes 0 and 900 becomes 300. Run waits this long
    // before its next attempt.
    rateLimitSeconds = seconds < 0 ? 0 : seconds > 300 ? 300 : seconds;
}

// Sends the transfer totals to statCallback and starts them again from zero. Only positive totals
// are sent, and with none at all the call is skipped. Without a callback name the totals are left
// as they are.
void Client::ConditionalInvokeStats(Error*)
{
    if (!statCallback.Length())
        return;
    if (sendClientTotal > 0)
        SetVar("sendFileCount", sendClientTotal);
    if (recvClientTotal > 0)
        SetVar("recvFileCount", recvClientTotal);
    if (sendClientBytes > 0)
        SetVar("sendFileBytes", sendClientBytes);
    if (recvClientBytes > 0)
        SetVar("recvFileBytes", recvClientBytes);
    if (sendClientTotal || recvClientTotal || sendClientBytes || recvClientBytes)
        Invoke(statCallback.Text());
    else
        VClear();
    sendClientTotal = recvClientTotal = 0;
    sendClientBytes = recvClientBytes = 0;
}

// Gathers the parts of one fstat result over several calls; FstatPartialClear ends the collection.
void Client::FstatPartialAppend(StrDict* part)
{
    if (!fstatPartial)
        fstatPartial = new StrBufTreeIdx;
    StrRef var, val;
    for (int i = 0; part->GetVar(i, var, val); ++i)
        fstatPartial->SetVar(var, val);
}

void Client::FstatPartialClear()
{
    delete fstatPartial;
    // Reset because FstatPartialAppend and the destructor both rely on the pointer being null or
    // valid.
    fstatPartial = nullptr;
}

// ---- extra variables ----

void Client::VSetVarV(const char* text)
{
    // Split at the first '=', so "a=b=c" sets a to "b=c". Text without '=' becomes a name with an
    // empty value.
    const char* eq = strchr(text, '=');
    if (!eq) {
        Rpc::VSetVar(StrRef(text), StrRef::Null());
        return;
    }
    StrBuf name;
    name.Set(text, static_cast<unsigned>(eq - text));
    Rpc::VSetVar(name, StrRef(eq + 1));
}

void Client::SetEVar(const StrPtr& var, const StrPtr& val)
{
    if (!extraVars)
        extraVars = new StrBufDict;
    extraVars->ReplaceVar(var, val);
}

StrPtr* Client::GetEVar(const StrPtr& var) { return extraVars ? extraVars->GetVar(var) : nullptr; }

// ---- translation ----

void Client::SetArgv(int argc, const char* const* args)
{
    argv->Clear();
    argvErr.Clear();
    char* const* av = const_cast<char* const*>(args);
    // The cast holds because SetTrans puts nothing but a TransDict in translated.
    TransDict* td = translated != this ? static_cast<TransDict*>(translated) : nullptr;
    if (!td) {
        for (int i = 0; i < argc; ++i)
            argv->Put()->Set(args[i]);
        StrDict::SetArgv(argc, av);
        return;
    }

    CharSetCvt* cvt = td->ToCvt();
    for (int i = 0; i < argc; ++i) {
        // Reset for each argument, so that one failed conversion does not affect the next.
        cvt->ResetErr();
        int len = 0;
        char* p = cvt->FastCvt(args[i], static_cast<int>(strlen(args[i])), &len);
        if (p) {
            argv->Put()->Set(p, static_cast<unsigned>(len));
            continue;
        }
        // The placeholder keeps the positions: GetSendArgc() still equals argc, and later
        // arguments keep their index. Only the first failure is kept, and RunTag reports it and
        // refuses the command.
        argv->Put()->Set("?");
        if (!argvErr.Test())
            argvErr.Set(MsgSupp::NoTransVar) << "arg" << args[i];
    }
    // None of the arguments go out when one of them cannot.
    if (!argvErr.Test())
        td->SetArgv(argc, av);
}

// Sets up the four charsets; -2 means "not given" and 0 means none. Dialog and content fall back
// to output, and fnames to content, which is why content is settled first. With output 5, fnames 0
// and the others -2, content and dialog become 5 and file names stay untranslated.
void Client::SetTrans(int output, int content, int fnames, int dialog)
{
    unknownUnicode = 0;
    if (dialog == -2)
        dialog = output;
    if (content == -2)
        content = output;
    if (fnames == -2)
        fnames = content;

    // The earlier dictionaries and converters are freed before new ones replace their pointers.
    if (is_unicode)
        CleanupTrans();

    if (!output && !content && !fnames && !dialog) {
        content_charset = 0;
        GlobalCharSet::Set(0);
        return;
    }

    is_unicode = 1;
    enviro->SetCharSet(fnames);
    GlobalCharSet::Set(fnames);
    content_charset = content;
    output_charset = output;
    // Cleared after enviro has the new charset and before Config asks for the directory, so the
    // old cached text is not used again.
    if (ownCwd)
        cwd.Clear();
    enviro->Config(GetCwd());

    // Tells whether output really got a converter. If it did and fnames is the same charset, both
    // share one dictionary; if not, translated stays the client itself and fnames is looked up on
    // its own.
    bool outputWrapped = false;
    if (output) {
        CharSetCvt* cvt = CharSetCvt::FindCvt(CharSetCvt::UTF_8, CharSetApi::CharSet(output));
        if (cvt) {
            translated = new TransDict(this, cvt, &transErr);
            outputWrapped = true;
            if (fnames == output)
                transfname = translated;
        }
    }
    if (fnames && (fnames != output || !outputWrapped)) {
        CharSetCvt* cvt = CharSetCvt::FindCvt(CharSetCvt::UTF_8, CharSetApi::CharSet(fnames));
        if (cvt)
            transfname = new TransDict(this, cvt, &transErr);
    }
    if (dialog) {
        fromTransDialog = CharSetCvt::FindCvt(CharSetCvt::UTF_8, CharSetApi::CharSet(dialog));
        toTransDialog = fromTransDialog ? fromTransDialog->ReverseCvt() : nullptr;
    }
}

void Client::CleanupTrans()
{
    // Compared before translated is deleted: a shared dictionary must be freed only once.
    if (transfname != this && transfname != translated)
        delete transfname;
    if (translated != this)
        delete translated;
    translated = transfname = this;
    delete fromTransDialog;
    delete toTransDialog;
    fromTransDialog = toTransDialog = nullptr;
    is_unicode = content_charset = output_charset = 0;
    enviro->SetCharSet(0);
}

void Client::SetupUnicode(Error* e)
{
    if (GetCharset().Length())
        LateUnicodeSetup(GetCharset().Text(), e);
}

void Client::LateUnicodeSetup(const char* value, Error* e)
{
    // Cleared even when the lookup fails, so the charset counts as decided and Init does not try
    // to learn it.
    unknownUnicode = 0;
    CharSetApi::CharSet cs = CharSetApi::Lookup(value, enviro);
    if (cs != CharSetApi::CSLOOKUP_ERROR) {
        SetTrans(cs, -2, -2, -2);
        return;
    }
    if (e)
        e->Set(MsgClient::UnknownCharset) << value;
}

// Turns what the server said in its protocol reply into a charset setting: "auto" for a Unicode
// server, "none" otherwise. A failure to store it in the environment stays in se2 and is dropped,
// and the setting still applies to this client.
void Client::LearnUnicode(Error* e)
{
    const char* value = protocolUnicode ? "auto" : "none";
    GetCharset();
    if (charsetVar.Length()) {
        Error se2;
        enviro->Set(charsetVar.Text(), value, &se2);
    }
    e->Clear();
    errors = 0;
    LateUnicodeSetup(value, e);
}

int Client::ContentCharset()
{
    // A charset variable at hand wins over the one chosen in SetTrans.
    StrPtr* cs = GetVar(Z9Tag::v_charset);
    return cs ? cs->Atoi() : content_charset;
}

int Client::GuessCharset() { return CharSetApi::Discover(enviro); }

// ---- protocol ----

void Client::SetProtocol(const char* name, const char* value)
{
    // Only the first "api" value changes apiVer; the protocol variable itself is replaced each
    // time.
    if (!apiSet && !strcmp(name, "api")) {
        apiVer = atoi(value);
        apiSet = 1;
    }
    SetOne(protocolVars, StrRef(name), StrRef(value));
}

// Takes "name=value" and splits at the first '='. A bare "api" has no number and leaves apiVer
// alone.
void Client::SetProtocolV(const char* text)
{
    const char* eq = strchr(text, '=');
    if (!eq) {
        SetOne(protocolVars, StrRef(text), StrRef::Null());
        return;
    }
    StrBuf name;
    name.Set(text, static_cast<unsigned>(eq - text));
    if (!apiSet && name == "api") {
        apiVer = atoi(eq + 1);
        apiSet = 1;
    }
    SetOne(protocolVars, name, StrRef(eq + 1));
}

// Returns null for unknown names and for nocase when it is off, while the others return "0". The
// result lives in protocolBuf, so the next successful call overwrites it.
StrPtr* Client::GetProtocol(const StrPtr& name)
{
    int value;
    if (name == "server2" || name == "server")
        value = protocolServer;
    else if (name == "nocase") {
        if (!protocolNocase)
            return nullptr;
        value = protocolNocase;
    } else if (name == "security")
        value = protocolSecurity;
    else if (name == "unicode")
        value = protocolUnicode;
    else if (name == "extensionsEnabled")
        value = protocolClientExts;
    else
        return nullptr;
    protocolBuf.Clear();
    protocolBuf << value;
    return &protocolBuf;
}

// ---- extensions ----

void Client::EnableExtensions(Error* e)
{
    if (exts && exts->BuildCheck())
        extsEnabled = true;
    else
        e->Set(MsgScript::ExtScriptNotInBuild);
}

void Client::SetExtension(ClientScript* cs, Error* e, bool callerOwns)
{
    Error local;
    if (!e)
        e = &local;
    // The object being installed decides whether scripting is built in,
    // not the one it replaces.
    ClientScript* old = exts;
    exts = cs;
    EnableExtensions(e);
    // On failure the old object is put back with its ownership unchanged, and the caller keeps cs.
    if (e->Test()) {
        exts = old;
        return;
    }
    // Installing the object that is already there must not delete it.
    if (ownExts && old != cs)
        delete old;
    ownExts = !callerOwns;
}
