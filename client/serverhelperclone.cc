// Clone and fetch: discovering the other server, reading or building the
// remote mapping, the first fetch, and the tagged records of those steps.
// Everything the other server sends is read within its length, and no
// value may carry a line break into a one-line field of the "origin" form.
#include <cctype>
#include <climits>
#include <cstring>

#include "client/client.h"
#include "client/remotespecline.h"
#include "client/serverhelper.h"
#include "msgs/msgclient.h"
#include "support/strdict.h"

namespace {

bool HasPrefix(const StrPtr& s, const char* prefix)
{
    size_t n = strlen(prefix);
    return s.Length() >= n && !memcmp(s.Text(), prefix, n);
}

// The text with a tab after every newline that more text follows.
void AppendIndented(StrBuf& out, const StrPtr& text)
{
    // The search is bounded by the remaining length, so the text needs no terminator. "one\ntwo\n"
    // comes out as "one\n\ttwo\n": nothing follows the last newline, so it gets no tab.
    const char* p = text.Text();
    const char* end = p + text.Length();
    while (p < end) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', end - p));
        if (!nl) {
            out.Append(p, static_cast<unsigned>(end - p));
            break;
        }
        out.Append(p, static_cast<unsigned>(nl + 1 - p));
        p = nl + 1;
        if (p < end)
            out.Append("\t");
    }
}

// A field name of a form: letters, digits and underscores only, so a name
// from a server can neither hold a colon nor start a field of its own.
bool PlainName(const StrPtr& name)
{
    if (!name.Length())
        return false;
    for (unsigned i = 0; i < name.Length(); ++i) {
        // isalnum is undefined for negative values, which a plain char can hold for bytes above
        // 127; the cast keeps them in range.
        unsigned char c = static_cast<unsigned char>(name.Text()[i]);
        if (!isalnum(c) && c != '_')
            return false;
    }
    return true;
}

bool AnyLineBreak(StrBufDict& dict)
{
    StrRef var, val;
    for (int i = 0; dict.GetVar(i, var, val); ++i)
        if (RemoteSpecLine::HasLineBreak(val))
            return true;
    return false;
}

int Decimal(const StrPtr& s)
{
    // Parsed as 64 bits and then clamped, so a large number cannot wrap into a small or negative
    // one: "5000000000" gives INT_MAX, 2147483647.
    long long v = s.Atoi64();
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

} // namespace

// ---- the shared text helpers ---------------------------------------------

int ServerHelper::InvalidChars(const char* text, int n)
{
    return RemoteSpecLine::InvalidChars(text, n);
}

int ServerHelper::TooWide(const char* path, int levels, int exact)
{
    return RemoteSpecLine::TooWide(StrRef(path ? path : ""), levels, exact);
}

void ServerHelper::GetStreamName(StrBuf* out, const StrPtr& line)
{
    RemoteSpecLine::GetStreamName(*out, line);
}

void ServerHelper::Trim(const StrPtr& stream, const StrPtr& line, StrBuf& out)
{
    RemoteSpecLine::Trim(stream, line, out);
}

// ---- the other server ------------------------------------------------------

int ServerHelper::Discover(const StrPtr* port, ClientUser* ui, Error* e)
{
    // A caller may pass no Error; the local one then takes its place, because the steps below test
    // and fill e without checking it.
    Error local;
    if (!e)
        e = &local;
    WarningAside aside(e);
    if (port)
        z9port.Set(*port);
    Client client;
    InitClient(&client, 0, e);
    if (Failed(e)) {
        commandError = *e;
        return 0;
    }
    RunLabel(&client, "info", "info", 0, nullptr, ui);
    // From here on PrepareClone neither asks again nor takes another port.
    state |= DISCOVERED;
    client.Final(e);
    return 1;
}

// On 1 the client is connected, the info step has been done, and the caller must finish the client
// with Final or Refuse. On 0 the reason is in both commandError and *e, and the caller just
// returns.
int ServerHelper::PrepareClone(const StrPtr* port, Client* client, ClientUser* ui, Error* e)
{
    // Once discovered, the other server stays the one that was asked.
    if (state & DISCOVERED) {
        if (fetchAllowed == 0)
            commandError.Set(MsgClient::CloneCantFetch) << z9port;
    } else if (port) {
        z9port.Set(*port);
    }
    if (remoteName.Length())
        commandError.Set(MsgClient::RemoteAlreadySet) << remoteName;
    // commandError is not cleared here, so an error kept from an earlier step also ends the call,
    // and is handed back again.
    if (commandError.Test()) {
        *e = commandError;
        return 0;
    }

    InitClient(client, 0, e);
    if (Failed(e)) {
        commandError = *e;
        return 0;
    }
    if (!(state & DISCOVERED)) {
        RunLabel(client, "info", "info", 0, nullptr, ui);
        state |= DISCOVERED;
        if (fetchAllowed == 0) {
            commandError.Set(MsgClient::CloneCantFetch) << z9port;
            return Refuse(client, e);
        }
    }
    return 1;
}

// Tells whether the other server wants a login first. After 1 the client has already been finished
// by Refuse, so the caller must return without using it again.
int ServerHelper::LoginNeeded(Client* client, Error* e)
{
    if (!needLogin)
        return 0;
    commandError.Set(MsgClient::CloneNeedLogin2) << z9user << z9port;
    commandError.Set(MsgClient::CloneNeedLogin1) << z9user << z9port;
    Refuse(client, e);
    return 1;
}

int ServerHelper::Refuse(Client* client, Error* e)
{
    *e = commandError;
    client->Final(e);
    return 0;
}

int ServerHelper::LoadRemote(const StrPtr* port, const StrPtr* name, ClientUser* ui, Error* e)
{
    // Asks two questions on one connection: "remotes" settles whether the remote exists and what
    // it is called, "remote -o" brings its mapping. Both answers come in through OutputStat and
    // land in fields of this object.
    Error local;
    if (!e)
        e = &local;
    WarningAside aside(e);
    Client client;
    if (!PrepareClone(port, &client, ui, e))
        return 0;

    const StrPtr& spec = name ? *name : StrRef::Null();
    const char* list[] = { "-E", spec.Text() };
    RunLabel(&client, "remotes", "remotes", 2, list, ui);
    if (LoginNeeded(&client, e))
        return 0;
    if (!remoteName.Length()) {
        commandError.Set(MsgClient::CloneNoRemote) << z9port << spec;
        return Refuse(&client, e);
    }

    const char* out[] = { "-o", spec.Text() };
    RunLabel(&client, "remote-out", "remote", 2, out, ui);
    client.Final(e);
    // ReadRemoteSpec has no error parameter and leaves its refusals in commandError, so they are
    // picked up here, once the connection is finished.
    if (commandError.Test()) {
        *e = commandError;
        return 0;
    }
    state |= WITHREMOTE;
    return 1;
}

int ServerHelper::MakeRemote(const StrPtr* port, const StrPtr* path, ClientUser* ui, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    WarningAside aside(e);
    Client client;
    if (!PrepareClone(port, &client, ui, e))
        return 0;

    StrBuf stream;
    // A changed default without a slash is a bare name: "main" becomes "//stream/main", while
    // "//depot/main" is kept as it stands.
    if (defaultStreamChanged && !strchr(defaultStream.Text(), '/')) {
        stream.Set("//stream/");
        stream.Append(&defaultStream);
    } else {
        stream.Set(defaultStream);
    }
    const StrPtr& depotPath = path ? *path : StrRef::Null();
    StrBuf line;
    if (const ErrorId* refusal = RemoteSpecLine::CloneLine(depotPath, stream, line)) {
        commandError.Set(*refusal) << depotPath;
        return Refuse(&client, e);
    }

    // The mapping was built without asking the other server about it, so this step is where a
    // missing login shows, before the remote is recorded.
    const char* check[] = { "-s" };
    RunLabel(&client, "login-s", "login", 1, check, ui);
    if (LoginNeeded(&client, e))
        return 0;
    client.Final(e);

    // The key matters little: FirstFetch writes only the value, and the whole dictionary is
    // replaced before RebuildOrigin looks at names.
    remoteMap.SetVar("depotMap", line);
    description.Set("auto-generated from clone command");
    remoteName.Set("origin");
    state |= WITHREMOTE;
    return 1;
}

// ---- the personal server -----------------------------------------------------

int ServerHelper::FirstFetch(
    int depth, int noArchives, const StrPtr* debugFlag, ClientUser* ui, Error* e)
{
    // The steps share one connection and a fixed order: store the form, fetch, read the counter,
    // read the form back, store it again with the new LastPush. They need the remote name that
    // LoadRemote or MakeRemote leaves behind.
    Error local;
    if (!e)
        e = &local;
    WarningAside aside(e);
    if (!remoteName.Length()) {
        commandError.Set(MsgClient::NoRemoteToSet);
        e->Set(MsgClient::NoRemoteToSet);
        return 0;
    }
    // Each of these lands in a one-line field of the form.
    if (RemoteSpecLine::HasLineBreak(z9port) || RemoteSpecLine::HasLineBreak(z9user) ||
        RemoteSpecLine::HasLineBreak(remoteOptions) || AnyLineBreak(remoteMap) ||
        AnyLineBreak(archiveLimits)) {
        commandError.Set(MsgClient::CloneRemoteInvalid);
        *e = commandError;
        return 0;
    }

    inputData.Clear();
    Client client;
    InitClient(&client, 1, e);
    if (Failed(e)) {
        commandError = *e;
        return 0;
    }

    // Each field opens with a newline, which ends the value before it. A line break inside a
    // one-line value would likewise let its remainder pass for a new field.
    inputData.Append("\nRemoteID: origin\nAddress: ");
    inputData.Append(&z9port);
    inputData.Append("\nOwner: ");
    inputData.Append(&z9user);
    inputData.Append("\nOptions: ");
    inputData.Append(&remoteOptions);
    inputData.Append("\nDescription: ");
    AppendIndented(inputData, description);
    inputData.Append("\nDepotMap:\n");
    StrRef var, val;
    for (int i = 0; remoteMap.GetVar(i, var, val); ++i) {
        inputData.Append("\t");
        inputData.Append(&val);
        inputData.Append("\n");
    }
    if (archiveLimits.GetCount()) {
        inputData.Append("\nArchiveLimits:\n");
        for (int i = 0; archiveLimits.GetVar(i, var, val); ++i) {
            inputData.Append("\t");
            inputData.Append(&val);
            inputData.Append("\n");
        }
    }

    const char* in[] = { "-i" };
    RunLabel(&client, "remote-in", "remote", 1, in, ui);
    if (commandError.Test()) {
        if (ui)
            ui->Message(&commandError);
        return Refuse(&client, e);
    }

    // commandError only carries the notice to ui here, and is cleared so that later checks do not
    // see it.
    commandError.Set(MsgClient::CloneStart) << z9port;
    if (ui)
        ui->Message(&commandError);
    commandError.Clear();

    // args keeps a pointer into depthText, so the buffer must live until the fetch has run.
    StrBuf depthText;
    depthText << depth;
    const char* args[4];
    int argc = 0;
    if (debugFlag)
        args[argc++] = "-v";
    if (depth) {
        args[argc++] = "-m";
        args[argc++] = depthText.Text();
    }
    if (noArchives)
        args[argc++] = "-A";
    RunLabel(&client, "fetch", "fetch", argc, args, ui);

    const char* counter[] = { "maxCommitChange" };
    RunLabel(&client, "counter", "counter", 1, counter, ui);
    // With the counter at 0 there is no change number to record as LastPush, so the form stays as
    // first stored and the result is 0.
    if (!maxCommitChange) {
        client.Final(e);
        return 0;
    }

    // The label differs from LoadRemote's "remote-out" for the same command, so OutputStat keeps
    // the whole record instead of filtering and checking its mapping.
    const char* out[] = { "-o", "origin" };
    RunLabel(&client, "remote-out2", "remote", 2, out, ui);
    if (!RebuildOrigin(e)) {
        client.Final(e);
        return 0;
    }
    RunLabel(&client, "remote-in", "remote", 1, in, ui);
    client.Final(e);
    return 1;
}

// Turns the record kept by the "remote-out2" step back into form text in inputData. After a 0
// inputData may hold half a form and must not be sent.
int ServerHelper::RebuildOrigin(Error* e)
{
    inputData.Clear();
    bool depotMap = false, limits = false;
    StrRef var, val;
    for (int i = 0; remoteMap.GetVar(i, var, val); ++i) {
        if (var == "specFormatted" || var == "func")
            continue;
        // Names and values are copied into the form as text, so one bad entry refuses the whole
        // record. Only Description may span lines, as its later lines get indented.
        if (!PlainName(var) || (var != "Description" && RemoteSpecLine::HasLineBreak(val))) {
            e->Set(MsgClient::CloneRemoteInvalid);
            return 0;
        }
        if (var == "Description") {
            inputData.Append("Description: ");
            AppendIndented(inputData, val);
            // The next field must start a line of its own.
            if (!val.Length() || val.Text()[val.Length() - 1] != '\n')
                inputData.Append("\n");
            continue;
        }
        // Map and limit lines are matched by prefix, so entries such as "DepotMap0" and
        // "DepotMap1" land under one "DepotMap:" heading, written at the first of them.
        bool isMap = HasPrefix(var, "DepotMap");
        bool isLimit = !isMap && HasPrefix(var, "ArchiveLimits");
        if (isMap || isLimit) {
            bool& started = isMap ? depotMap : limits;
            if (!started)
                inputData.Append(isMap ? "DepotMap:\n" : "ArchiveLimits:\n");
            started = true;
            inputData.Append("\t");
            inputData.Append(&val);
            inputData.Append("\n");
            continue;
        }
        inputData.Append(&var);
        inputData.Append(":\n\t");
        // LastPush is replaced only where the record has that field: with maxCommitChange at 42,
        // the old number gives way to 42.
        if (var == "LastPush")
            inputData << maxCommitChange;
        else
            inputData.Append(&val);
        inputData.Append("\n");
    }
    return 1;
}

// ---- the tagged records, by the running step's label ---------------------

void ServerHelper::ReadInfo(StrDict* record)
{
    unicode = record->GetVar("unicode") ? 1 : 0;
    security = record->GetVar("security") ? 1 : 0;
    if (StrPtr* v = record->GetVar("userName"))
        userName.Set(*v);
    if (StrPtr* v = record->GetVar("serverAddress"))
        serverAddress.Set(*v);
    // A server that says nothing about case counts as sensitive; a word not listed here leaves
    // caseFlag as it was.
    StrPtr* caseHandling = record->GetVar("caseHandling");
    if (!caseHandling || *caseHandling == "sensitive")
        caseFlag.Set("-C0");
    else if (*caseHandling == "insensitive")
        caseFlag.Set("-C1");
    else if (*caseHandling == "hybrid")
        caseFlag.Set("-C2");
    // A missing value, "0" and "1" all give 0, while "2" gives 1. PrepareClone refuses to go on
    // when fetchAllowed is 0.
    StrPtr* allow = record->GetVar("allowFetch");
    fetchAllowed = allow && Decimal(*allow) > 1 ? 1 : 0;
}

void ServerHelper::ReadRemoteSpec(StrDict* record)
{
    // The first mapping line sets depotName and the later ones must match it. If remoteMap already
    // has lines, even the first is compared with the depot known so far.
    bool first = !remoteMap.GetCount();
    StrRef var, val;
    for (int i = 0; record->GetVar(i, var, val); ++i) {
        if (HasPrefix(var, "ArchiveLimits")) {
            archiveLimits.SetVar(var, val);
            continue;
        }
        if (var == "Description") {
            description.Append(&val);
            continue;
        }
        if (var == "Options") {
            remoteOptions.Append(&val);
            continue;
        }
        if (!HasPrefix(var, "DepotMap"))
            continue;

        StrBuf depot, path;
        RemoteSpecLine::GetDepotName(val, depot);
        if (HasPrefix(depot, "...") || !RemoteSpecLine::LeftPath(val, path) ||
            RemoteSpecLine::HasLineBreak(val)) {
            commandError.Set(MsgClient::CloneRemoteInvalid);
            return;
        }
        if (first) {
            depotName.Set(depot);
            first = false;
        } else if (depot != depotName) {
            StrBuf all;
            StrRef n, v;
            for (int j = 0; record->GetVar(j, n, v); ++j) {
                if (HasPrefix(n, "DepotMap")) {
                    all.Append("\n");
                    all.Append(&v);
                }
            }
            commandError.Set(MsgClient::CloneTooManyDepots) << all;
            return;
        }
        // Unlike the refusals above, this does not leave the loop: the line is still stored, and
        // commandError makes LoadRemote fail afterwards.
        if (RemoteSpecLine::TooWide(path, 2, 0)) {
            // Shown as the line has it: the markers of an unquoted side
            // belong to its path.
            unsigned m = RemoteSpecLine::Markers(val);
            StrBuf shown;
            if (!memchr(val.Text(), '"', m))
                shown.Set(val.Text(), m);
            shown.Append(&path);
            commandError.Set(MsgClient::CloneTooWide) << shown;
        }
        remoteMap.SetVar(var, val);
    }
}

// Several steps run the same command for different purposes, so the choice goes by label. Records
// of a step not listed here are dropped.
void ServerHelper::OutputStat(StrDict* record)
{
    if (command == "info") {
        ReadInfo(record);
    } else if (command == "remotes") {
        if (StrPtr* id = record->GetVar("RemoteID"))
            remoteName.Set(*id);
    } else if (command == "remote-out") {
        ReadRemoteSpec(record);
    } else if (command == "fetch") {
        StrPtr* changes = record->GetVar("changeCount");
        StrPtr* revs = record->GetVar("totalFileCount");
        if (changes && revs && !quiet && slaveUi) {
            commandError.Set(MsgClient::CloneFetchCounts) << *changes << *revs;
            slaveUi->Message(&commandError);
        }
    } else if (command == "counter") {
        if (StrPtr* v = record->GetVar("value"))
            maxCommitChange = Decimal(*v);
    } else if (command == "remote-out2") {
        // From here the dictionary holds the whole form, not just mapping lines. It is cleared
        // first so that the lines sent earlier do not mix with the stored ones.
        remoteMap.Clear();
        StrRef var, val;
        for (int i = 0; record->GetVar(i, var, val); ++i)
            remoteMap.SetVar(var, val);
    }
}
