// The local "trust" command over the trust file.
#include "client/clienttrust.h"

#include <string.h>

#include "client/client.h"
#include "client/clientuser.h"
#include "msgs/msgclientlocal.h"
#include "msgs/msgos.h"
#include "msgs/msgrpc.h"
#include "msgs/msgsupp.h"
#include "net/netsslcredentials.h"
#include "support/error.h"
#include "support/options.h"
#include "support/ticket.h"
#include "support/z9tunable.h"
#include "sys/errorlog.h"

// Stepping a StrPtr pointer over an array of StrRef works only while both have the same size;
// otherwise the second argument would be read from the wrong place.
static_assert(sizeof(StrRef) == sizeof(StrPtr), "received arguments are walked as StrPtr");

namespace {

// The process-wide log tag reads "trust" only while the command runs.
class LogTagScope {
public:
    // The old tag is copied before SetTag replaces it. A null tag is put back later as "Error".
    LogTagScope()
    {
        const char* t = AssertLog.GetTag();
        saved.Set(t ? t : "Error");
        AssertLog.SetTag("trust");
    }
    ~LogTagScope() { AssertLog.SetTag(saved.Text()); }
    LogTagScope(const LogTagScope&) = delete;
    LogTagScope& operator=(const LogTagScope&) = delete;

private:
    StrBuf saved;
};

void Output(Client* client, const StrPtr& text)
{
    client->GetUi()->OutputText(text.Text(), static_cast<int>(text.Length()));
}

void Output(Client* client, const char* text) { Output(client, StrRef(text)); }

void Show(Client* client, const Error& e)
{
    // Message takes a non-const Error, so it gets a copy and the caller's verdict stays unchanged
    // for the tests that follow.
    Error copy(e);
    client->GetUi()->Message(&copy);
}

// A copy: the transport reuses one buffer for every form.
StrBuf PeerAddress(Client* client, int form)
{
    StrBuf out;
    if (StrPtr* a = client->GetPeerAddress(form))
        out.Set(*a);
    return out;
}

// One run of the command. ParseOptions and then TakeAddresses fill the members, and the verdict on
// the server's key picks the rest. Install and Remove use the addresses and portText, so neither
// may run before TakeAddresses has succeeded.
class TrustCommand {
public:
    TrustCommand(Client* c, Error* err) : client(c), e(err) { }

    // Leaves failures in e; counted tells whether one was counted already.
    void Run();
    // Set by Refuse and read by clientTrust, so a refusal that also left an error in e is counted
    // once.
    bool counted = false;

private:
    bool ParseOptions();
    // False ends the command. On a connection without TLS e stays unset, so the note is shown and
    // clientTrust counts no error.
    bool TakeAddresses();
    // The trust-file keys of this server, in the order they are written.
    int Addresses(const StrPtr* out[2]);
    void Install(const StrPtr& fingerprint, bool serverKey);
    void Remove();
    void Refuse()
    {
        client->CountError();
        counted = true;
    }
    // An unknown key is shown as the key, any other verdict as it is.
    void ShowVerdict(const Error& verdict);

    Client* client;
    Error* e;
    Options opts;
    bool yes = false, no = false, del = false, force = false, list = false, help = false;
    // Null unless -i was given; Run then goes by the key the server presented.
    StrPtr* given = nullptr;
    // 0 files trust under the numeric address, 2 under the host name alone, and 1 under both when
    // the certificate carries the name.
    int byName = 0;
    StrBuf fingerprint, numeric, alternative, portText;
    const char* marker = Ticket::trustedUser;
};

bool TrustCommand::ParseOptions()
{
    static const int longOpts[] = { Options::InputValue, Options::Delete, Options::Status,
        Options::Yes, Options::No, Options::Force, Options::Replacement, 0 };
    int argc = client->GetArgc();
    StrPtr* argv = client->GetArgv();
    opts.ParseLong(argc, argv, "hyndflri:", longOpts, OPT_NONE, MsgClientLocal::trustUsage, e);
    if (e->Test())
        return false;

    help = opts.GetValue('h', 0, 0);
    yes = opts.GetValue('y', 0, 0);
    no = opts.GetValue('n', 0, 0);
    del = opts.GetValue('d', 0, 0);
    list = opts.GetValue('l', 0, 0);
    force = opts.GetValue('f', 0, 0);
    given = opts.GetValue('i', 0, 0);
    if (opts.GetValue('r', 0, 0))
        marker = Ticket::replacementUser;

    // Each flag adds 1: "-y -n" makes 2 and is refused, and "-d" with "-i" makes 1 plus a given
    // fingerprint and is refused too. -f and -r stay outside the sum, so they combine with the
    // others.
    int exclusive = yes + no + del + list + help;
    if (exclusive > 1 || (exclusive && given)) {
        e->Set(MsgSupp::TooMany);
        e->Set(MsgClientLocal::trustUsage);
        return false;
    }
    return true;
}

bool TrustCommand::TakeAddresses()
{
    NetSslCredentials* creds = client->GetPeerCredentials();
    client->GetPeerFingerprint(fingerprint);
    if (!fingerprint.Length() || !creds) {
        Error note;
        note.Set(MsgClientLocal::trustNotSSL);
        Show(client, note);
        return false;
    }

    numeric.Set(PeerAddress(client, 2));
    byName = Z9Tunable::Get(Z9TUNE_SSL_CLIENT_TRUST_NAME);
    if (byName) {
        StrBuf hostPort = PeerAddress(client, 6);
        // A self-signed certificate is not used to confirm a name. With byName 1 the command goes
        // on with the numeric address alone; with 2 no key would be left, so it fails.
        if (hostPort.Length() && !creds->IsSelfSigned()) {
            // The subject names the host without the port.
            StrBuf host(PeerAddress(client, 4));
            Error why;
            creds->ValidateSubject(&host, nullptr, &why);
            if (!why.Test()) {
                alternative.Set(hostPort);
                if (byName == 1 && why.GetSeverity() != E_EMPTY)
                    e->Merge(why);
            } else if (byName == 2) {
                // Name-only trust with a name the certificate does not
                // carry: nothing could ever match.
                e->Merge(why);
                return false;
            }
        } else if (byName == 2) {
            e->Set(MsgClientLocal::trustNoSelfSigned);
            return false;
        }
    }

    portText << "'" << client->GetPort() << "' (" << (alternative.Length() ? alternative : numeric)
             << ")";
    return true;
}

void TrustCommand::ShowVerdict(const Error& verdict)
{
    if (verdict.CheckIds(MsgRpc::HostKeyUnknown))
        ReportPeerKey(client, portText, fingerprint);
    else
        Show(client, verdict);
}

int TrustCommand::Addresses(const StrPtr* out[2])
{
    // Name-only trust keeps no entry for the numeric address: writing the
    // name's only after a numeric one would write nothing.
    int n = 0;
    if (byName != 2)
        out[n++] = &numeric;
    // With byName 1 and a name that differs from the numeric address the result is 2 keys; when
    // both texts are equal it is 1, so no entry is written twice.
    if (alternative.Length() && (byName == 2 || alternative != numeric))
        out[n++] = &alternative;
    return n;
}

void TrustCommand::Install(const StrPtr& fp, bool serverKey)
{
    const StrPtr* keys[2];
    // Stops at the first failure, and the success line below appears only when each key was
    // stored.
    for (int i = 0, n = Addresses(keys); i < n && !e->Test(); ++i)
        InstallTrust(client, *keys[i], marker, fp, e);
    if (e->Test()) {
        if (serverKey)
            Refuse();
        return;
    }
    StrBuf done;
    done << "Added trust for Z9PORT " << portText << "\n";
    Output(client, done);
}

void TrustCommand::Remove()
{
    const StrPtr* keys[2];
    // Uses the same key list as Install, so an entry is looked for where the same setting would
    // have put it.
    for (int i = 0, n = Addresses(keys); i < n && !e->Test(); ++i)
        DeleteTrust(client, *keys[i], marker, e);
    if (e->Test())
        return;
    StrBuf done;
    done << "Removed trust for Z9PORT " << portText << "\n";
    Output(client, done);
}

void TrustCommand::Run()
{
    if (!ParseOptions())
        return;

    // Answered before TakeAddresses, so help is shown on a connection without TLS as well.
    if (help) {
        Error text;
        text.Set(MsgClientLocal::trustHelp);
        Show(client, text);
        return;
    }

    if (!TakeAddresses())
        return;

    if (list) {
        StrBuf out;
        Ticket trust(&client->GetTrustFile());
        trust.ListUser(StrRef(marker), out);
        if (out.Length())
            Output(client, out);
        return;
    }

    // Kept apart from e: an unknown or mismatched key is the normal start of this command and must
    // not make it fail by itself.
    Error verdict;
    client->CheckKnownHost(&verdict, StrRef(client->GetTrustFile()));

    // An explicit fingerprint is stored without a question and without -f, even over a mismatch;
    // the verdict is only shown.
    if (given) {
        if (verdict.GetSeverity() != E_EMPTY)
            ShowVerdict(verdict);
        Install(*given, false);
        return;
    }

    // The key already matches the trust file, so -y, -n and -f change nothing here and only -d has
    // work to do.
    if (!verdict.Test()) {
        if (del)
            Remove();
        else
            Output(client, "Trust already established.\n");
        return;
    }

    ShowVerdict(verdict);
    bool mismatch = verdict.CheckIds(MsgRpc::HostKeyMismatch);
    // Placed ahead of the refusals, so an entry that no longer matches the server can be removed
    // without -f.
    if (del) {
        Remove();
        return;
    }
    if (no) {
        Refuse();
        return;
    }
    // -y alone does not accept a changed key. With -f the question below is still asked unless -y
    // is given too.
    if (mismatch && !force) {
        Output(client, "Can't trust mismatched Z9PORT key without the '-f' force option.\n");
        Refuse();
        return;
    }
    if (!yes) {
        StrBuf answer;
        Error pe;
        client->GetUi()->Prompt(
            StrRef("Are you sure you want to establish trust (yes/no)? "), answer, 0, &pe);
        // End of input or a reply other than "y" or "yes", an empty one included, counts as a
        // refusal.
        if (pe.Test() || (answer != "y" && answer != "yes")) {
            Refuse();
            return;
        }
    }
    Install(fingerprint, true);
}

} // namespace

void clientTrust(Client* client, Error* e)
{
    // Declared before the command, so it is destroyed after it and the tag covers the whole run.
    LogTagScope tag;
    TrustCommand cmd(client, e);
    cmd.Run();
    // Whatever stopped the command, the caller's count shows it failed.
    if (e->Test() && !cmd.counted)
        client->CountError();
}

void clientTrustHelp(Error* e)
{
    ClientUser ui(0, -1);
    Error text;
    text.Set(MsgClientLocal::trustHelp);
    ui.Message(&text);
    e->Clear();
}

void InstallTrust(
    Client* client, const StrPtr& address, const char* marker, const StrPtr& fingerprint, Error* e)
{
    const StrPtr& path = client->GetTrustFile();
    Ticket trust(&path);
    trust.UpdateTicket(address, StrRef(marker), fingerprint, 0, e);
    if (e->Test())
        return;
    // The tickets file skips a path it cannot use (none, or a directory)
    // without a word: that must not read as trust established.
    Ticket check(&path);
    // The lookup uses a second Ticket object, so the answer does not come from what the writing
    // object holds in memory.
    const char* stored = check.GetTicket(address, StrRef(marker));
    if (!stored || fingerprint != stored)
        e->Set(MsgOs::Sys) << "write" << path << "the entry was not stored";
}

void DeleteTrust(Client* client, const StrPtr& address, const char* marker, Error* e)
{
    Ticket trust(&client->GetTrustFile());
    // The last number tells removal (1) from storing (0); the empty fingerprint only fills its
    // place.
    trust.UpdateTicket(address, StrRef(marker), StrRef(), 1, e);
}

void ReportPeerKey(Client* client, const StrPtr& portText, const StrPtr& fingerprint)
{
    StrBuf text;
    // portText already carries the quotes and the address in parentheses that TakeAddresses gave
    // it.
    text << "The fingerprint of the server of your Z9PORT setting\n"
         << portText << " is not known.\n"
         << "That fingerprint is " << fingerprint << "\n";
    Output(client, text);
}
