/*
 * Carries out file operations for the server by handing them to an outside agent as one JSON line
 * each and turning the one-line answer into client variables and a confirm. clientAltSync is the
 * entry: it finds or installs the handler kept among the client's handles, then either gathers an
 * "add" or "added" into a batch or sends a single request through AltSync. AltSync starts the
 * agent on demand; a successful "check" answer sets the protocol level and may turn batching on.
 * FlushSyncBatch sends the gathered files in one line and runs each confirmed file's own callback
 * afterwards. Ending the agent drops the negotiated level, the batching switch and unsent entries,
 * so a new agent has to be checked again.
 */
#include "client/clientaltsync.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <string>

#include "client/client.h"
#include "client/clientdispatch.h"
#include "client/clientfilehandlers.h"
#include "client/clienthandlers.h"
#include "client/clientuser.h"
#include "msgs/msgclient.h"
#include "msgs/msgrpc.h"
#include "msgs/z9tag.h"
#include "support/error.h"
#include "support/strbuftree.h"
#include "support/strjson.h"
#include "support/strops.h"

using json = nlohmann::json;

const StrRef ClientAltSyncHandler::altSyncHandleName("altSyncHandle");

namespace {

const int maxVarNames = 128;
const int batchCapacity = 1000;
// 786432 bytes, the batch limit used when the agent's "check" answer gives no usable limit above
// 4095.
const int defaultBatchBytes = 0xC0000;
// Holds its own newline because End writes it straight to the agent, without AltSyncEncode, which
// would add one.
const char quitLine[] = "{\"altSync\":\"quit\"}\n";

std::string Str(const StrPtr& s) { return std::string(s.Text(), s.Length()); }

bool IsOneOf(const StrPtr& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

// The four members that the client fills in itself.
bool IsClientMember(const StrPtr& name)
{
    return IsOneOf(name, { Z9Tag::v_port, Z9Tag::v_client, Z9Tag::v_user, Z9Tag::v_server });
}

void DumpRawString(StrBuf& out, const std::string& s)
{
    out.Append("\"", 1);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    int len = static_cast<int>(s.size());
    for (int i = 0; i < len;) {
        unsigned char b = p[i];
        if (b < 0x80) {
            const char* esc = nullptr;
            switch (b) {
            case '"':
                esc = "\\\"";
                break;
            case '\\':
                esc = "\\\\";
                break;
            case '\b':
                esc = "\\b";
                break;
            case '\t':
                esc = "\\t";
                break;
            case '\n':
                esc = "\\n";
                break;
            case '\f':
                esc = "\\f";
                break;
            case '\r':
                esc = "\\r";
                break;
            default:
                break;
            }
            if (esc)
                out.Append(esc, 2);
            else if (b < 0x20 || b == 0x7F)
                JsonWriteEscape(out, b);
            else
                out.Append(reinterpret_cast<const char*>(p + i), 1);
            ++i;
            continue;
        }
        // The decoder returns the length of the sequence at i, or 0 if none starts there. Stepping
        // a single byte after a 0 lets the next well-formed sequence be picked up again right
        // behind a bad byte.
        unsigned cp = 0;
        int n = JsonDecodeUtf8(p + i, len - i, &cp);
        if (!n) {
            // Kept as it is: the agent sees the very bytes of the name.
            out.Append(reinterpret_cast<const char*>(p + i), 1);
            ++i;
            continue;
        }
        // Code points above 0xFFFF need a surrogate pair. For U+1F600 the remainder is 0xF600: its
        // top bits give 0xD800 + 0x3D = 0xD83D and its low ten bits 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            JsonWriteEscape(out, 0xD800 + (cp >> 10));
            JsonWriteEscape(out, 0xDC00 + (cp & 0x3FF));
        } else {
            JsonWriteEscape(out, cp);
        }
        i += n;
    }
    out.Append("\"", 1);
}

bool ValidUtf8(const std::string& s)
{
    return JsonStringIsValidUtf8(s.data(), static_cast<int>(s.size())) != 0;
}

// A JSON number of any kind as an int, out-of-range values pinned to the
// nearest end so that a large value never wraps to a small one.
int ClampInt(const json& v)
{
    // Unsigned has to be tested first: the library's is_number_integer is also true for unsigned
    // values, and reading one above the signed 64-bit range as long long would turn it negative.
    if (v.is_number_unsigned()) {
        auto u = v.get<unsigned long long>();
        return u > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(u);
    }
    if (v.is_number_integer()) {
        auto i = v.get<long long>();
        return i > INT_MAX ? INT_MAX : i < INT_MIN ? INT_MIN : static_cast<int>(i);
    }
    double d = v.get<double>();
    // NaN is the one value unequal to itself. It fails both range tests below, and converting it
    // to int would be undefined, so it is given 0 here.
    if (!(d == d))
        return 0;
    return d >= INT_MAX ? INT_MAX : d <= INT_MIN ? INT_MIN : static_cast<int>(d);
}

// A number, or a string of digits, as an int (clamped); false otherwise.
bool LevelValue(const json& v, int* out)
{
    if (v.is_number()) {
        *out = ClampInt(v);
        return true;
    }
    if (!v.is_string())
        return false;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty())
        return false;
    long long n = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9')
            return false;
        // Accumulation stops once n has passed INT_MAX, so a digit string of any length cannot
        // overflow long long. "99999999999" stops at 9999999999 and ends as INT_MAX; the remaining
        // characters are still checked for being digits.
        if (n <= INT_MAX)
            n = n * 10 + (ch - '0');
    }
    *out = n > INT_MAX ? INT_MAX : static_cast<int>(n);
    return true;
}

// An answer member as the text handed back to the caller; false for the
// kinds that are not returned.
bool AnswerText(const json& v, std::string& out)
{
    if (v.is_string())
        out = v.get<std::string>();
    else if (v.is_number_unsigned())
        out = std::to_string(v.get<unsigned long long>());
    else if (v.is_number_integer())
        out = std::to_string(v.get<long long>());
    else if (v.is_boolean())
        out = v.get<bool>() ? "true" : "false";
    else
        return false;
    return true;
}

StrRef Ref(const std::string& s) { return StrRef(s.data(), static_cast<unsigned>(s.size())); }

// The last argument turns parse exceptions off: malformed text comes back as a discarded value,
// which callers must test with is_discarded before using it.
json Parse(const StrPtr& line)
{
    return json::parse(line.Text(), line.Text() + line.Length(), nullptr, false);
}

// Walks the client's dispatch table up to the entry with a null name; null means that no such
// function is registered.
RpcCallback LookupFunction(const StrPtr& name)
{
    for (const RpcDispatch* d = clientDispatch; d->opName; ++d)
        if (name == d->opName)
            return d->function;
    return nullptr;
}

} // namespace

// ---- JSON helpers ----

void JsonDumpRaw(StrBuf& out, const json& v)
{
    switch (v.type()) {
    case json::value_t::object: {
        out.Append("{", 1);
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out.Append(",", 1);
            first = false;
            DumpRawString(out, it.key());
            out.Append(":", 1);
            JsonDumpRaw(out, it.value());
        }
        out.Append("}", 1);
        break;
    }
    case json::value_t::array: {
        out.Append("[", 1);
        bool first = true;
        for (const json& e : v) {
            if (!first)
                out.Append(",", 1);
            first = false;
            JsonDumpRaw(out, e);
        }
        out.Append("]", 1);
        break;
    }
    case json::value_t::string:
        DumpRawString(out, v.get_ref<const std::string&>());
        break;
    default:
        out.Append(v.dump().c_str());
        break;
    }
}

// Member names are checked as well as values, at every depth, and the search stops at the first
// malformed string.
bool JsonHasRawBytes(const json& v)
{
    if (v.is_string())
        return !ValidUtf8(v.get_ref<const std::string&>());
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if (!ValidUtf8(it.key()) || JsonHasRawBytes(it.value()))
                return true;
    } else if (v.is_array()) {
        for (const json& e : v)
            if (JsonHasRawBytes(e))
                return true;
    }
    return false;
}

// Gives an upper bound, not the exact growth. A control byte really goes from 1 to 6 bytes, but a
// two-byte character is counted as 2 + 10 = 12 while its escape takes 6, and a malformed byte is
// counted as 6 though it is copied as 1.
int JsonEscapeExtra(const char* s, int len)
{
    int extra = 0;
    for (int i = 0; i < len; ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        switch (b) {
        case '"':
        case '\\':
        case '\b':
        case '\t':
        case '\n':
        case '\f':
        case '\r':
            extra += 1;
            break;
        default:
            // 0x7F too: the dump writes it as \u007f.
            if (b < 0x20 || b >= 0x7F)
                extra += 5;
        }
    }
    return extra;
}

json AltSyncValue(const StrPtr& v)
{
    if (v == "true")
        return true;
    if (v == "false")
        return false;
    const char* p = v.Text();
    unsigned n = v.Length();
    // The exact decimal form only: the agent gets back the text it would
    // print, never " 12" for "12", "5" for "+5" or 0 for "-0".
    unsigned d = (n && p[0] == '-') ? 1 : 0;
    bool digits = n > d;
    for (unsigned i = d; i < n && digits; ++i)
        digits = p[i] >= '0' && p[i] <= '9';
    // A leading zero is allowed only for "0" itself, so "007" and "-0" stay strings. A lone "-"
    // has no digits and has already been ruled out.
    if (digits && (p[d] != '0' || (n == 1))) {
        long long x = 0;
        // A value past 64 bits, such as 9223372036854775808, gives a range error here and falls
        // through to the string form with all its digits.
        auto [end, ec] = std::from_chars(p, p + n, x);
        if (ec == std::errc() && end == p + n)
            return x;
    }
    return Str(v);
}

// Starts from failure and moves to 0 only on an explicit success, so malformed or unknown answers
// count as failed. The result may be a string ("success", "pass", "error"), a boolean (true is
// success) or an integer (0 is success). The parsed answer is handed back in a so that AltSync can
// read further members of a "check".
int AltSyncDecodeAnswer(
    const StrPtr& line, const std::string& opName, StrDict* results, bool* pass, Error* e, json& a)
{
    if (pass)
        *pass = false;
    a = Parse(line);
    int result = 1;
    if (a.is_discarded()) {
        e->Set(MsgClient::AltSyncBadJSON) << line;
    } else if (!a.is_object() || !a.contains("result") ||
        !(a["result"].is_string() || a["result"].is_boolean() || a["result"].is_number_integer())) {
        e->Set(MsgClient::AltSyncNoResult) << line;
    } else {
        const json& r = a["result"];
        if (r.is_string()) {
            const std::string& s = r.get_ref<const std::string&>();
            if (s == "success") {
                result = 0;
            } else if (s == "pass") {
                result = 0;
                if (pass)
                    *pass = true;
            } else if (s != "error") {
                e->Set(MsgClient::AltSyncBadResult) << line;
            }
        } else {
            // Clamping keeps a failing value from wrapping to 0.
            result = r.is_boolean() ? (r.get<bool>() ? 0 : 1) : ClampInt(r);
            // With a boolean or integer result, a pass is told by the member named after the
            // operation, as in {"result":0,"check":"pass"}.
            auto m = a.find(opName);
            if (pass && m != a.end() && m->is_string() && m->get<std::string>() == "pass")
                *pass = true;
        }
        auto err = a.find("error");
        // An "error" member counts only for a failed result. On success it is an ordinary member
        // and goes into results with the others; a failure without one also fills results and
        // leaves e unset here.
        if (result && err != a.end()) {
            std::string text;
            if (!AnswerText(*err, text))
                text = err->dump();
            e->Set(MsgClient::AltSyncErr) << Ref(text);
        } else if (results) {
            for (auto it = a.begin(); it != a.end(); ++it) {
                std::string text;
                if (AnswerText(it.value(), text))
                    results->SetVar(Ref(it.key()), Ref(text));
            }
        }
    }
    return result;
}

void AltSyncEncode(StrBuf& out, const json& v, int agentProtocol)
{
    out.Clear();
    // Below level 2 the line must be valid UTF-8, so each malformed sequence is replaced by U+FFFD
    // and other characters go out unescaped. From level 2 on, malformed bytes are kept and the
    // rest is ASCII.
    if (agentProtocol < 2)
        out.Set(v.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    else
        // The same text as an ASCII dump wherever every string is
        // well-formed; otherwise the odd bytes go out unchanged.
        JsonDumpRaw(out, v);
    out.Append("\n", 1);
}

// ---- the handler ----

ClientAltSyncHandler::ClientAltSyncHandler(Client* c) : client(c) { deleteOnRelease = 0; }

// Ends a running agent with the handler; there is no caller left to take an error, so it stays in
// the local one.
ClientAltSyncHandler::~ClientAltSyncHandler()
{
    Error local;
    End(&local);
}

// Looks without creating. The cast also gives null if the handle of that name holds some other
// kind of handler.
ClientAltSyncHandler* ClientAltSyncHandler::PeekAltSyncHandler(Client* c)
{
    return dynamic_cast<ClientAltSyncHandler*>(c->GetHandles()->Get(&altSyncHandleName));
}

// Null with e clear means the trigger is "unset" and no agent is configured; null with e set means
// the install failed. e has to be clear on entry, since an error already in it would be taken for
// a failed install.
ClientAltSyncHandler* ClientAltSyncHandler::GetAltSyncHandler(Client* c, Error* e)
{
    if (ClientAltSyncHandler* h = PeekAltSyncHandler(c))
        return h;
    if (c->GetAltSyncTrigger() == "unset")
        return nullptr;
    Error local;
    if (!e)
        e = &local;
    auto* h = new ClientAltSyncHandler(c);
    c->GetHandles()->Install(&altSyncHandleName, h, e);
    if (e->Test()) {
        delete h;
        return nullptr;
    }
    return h;
}

// Turns a comma-separated list into a set: only the keys matter and the values are null. A null
// list leaves names as it was; at most 128 names are taken.
void ClientAltSyncHandler::SplitAltSyncVars(const StrPtr* list, StrBufTree& names)
{
    if (!list)
        return;
    StrBuf tmp;
    char* vec[maxVarNames];
    int n = StrOps::Words(tmp, list->Text(), vec, maxVarNames, ',');
    for (int i = 0; i < n; ++i)
        names.SetVar(StrRef(vec[i]), StrRef::Null());
}

// When the server sent a list, that list alone decides. Without one everything passes except the
// callback and message variables named here and names ending in "Rec" or "Rec2".
int ClientAltSyncHandler::AltSyncVarWanted(const StrPtr& name, int haveVarList, StrBufTree& names)
{
    if (haveVarList)
        return names.GetVar(name) != nullptr;
    if (IsOneOf(name,
            { Z9Tag::v_func, Z9Tag::v_func2, Z9Tag::v_state, Z9Tag::v_handle, Z9Tag::v_decline,
                Z9Tag::v_confirm, Z9Tag::v_message, Z9Tag::v_message2 }))
        return 0;
    unsigned n = name.Length();
    const char* t = name.Text();
    // The length tests come first so that memcmp does not read before the start of a short name.
    if ((n >= 3 && !memcmp(t + n - 3, "Rec", 3)) || (n >= 4 && !memcmp(t + n - 4, "Rec2", 4)))
        return 0;
    return 1;
}

// Collects what the agent may see. The first of several variables with the same name wins, and the
// four client members are skipped in the loop and set last from the client itself, so values sent
// by the server under those names do not reach the agent.
void ClientAltSyncHandler::FillDict(StrDict& d)
{
    StrPtr* list = client->GetVar(Z9Tag::v_altSyncVars);
    StrBufTree names;
    SplitAltSyncVars(list, names);
    StrRef var, val;
    for (int i = 0; client->GetVar(i, var, val); ++i) {
        if (!var.Length() || IsClientMember(var) || d.GetVar(var))
            continue;
        if (AltSyncVarWanted(var, list != nullptr, names))
            d.SetVar(var, val);
    }
    d.SetVar(StrRef(Z9Tag::v_port), client->GetPort());
    d.SetVar(StrRef(Z9Tag::v_client), client->GetClient());
    d.SetVar(StrRef(Z9Tag::v_user), client->GetUser());
    d.SetVar(Z9Tag::v_server, client->protocolServer);
}

// Each value goes through AltSyncValue, so a port of "1666" is the number 1666 here, whereas
// FlushSyncBatch sends the port as a string.
json ClientAltSyncHandler::RequestObject()
{
    StrBufDict d;
    FillDict(d);
    json o = json::object();
    StrRef var, val;
    for (int i = 0; d.GetVar(i, var, val); ++i)
        o[Str(var)] = AltSyncValue(val);
    return o;
}

// Whether pipe is set decides the transport, here and in the other methods: set means the named
// pipe, null means the child's standard streams.
void ClientAltSyncHandler::WriteLine(const json& v, Error* e)
{
    StrBuf line;
    AltSyncEncode(line, v, agentProtocol);
    if (pipe)
        pipe->Write(line, e);
    else
        rc.Write(line, e);
}

bool ClientAltSyncHandler::ReadAnswer(StrBuf& line, Error* e)
{
    // Both readers answer 0 (or -1) with nothing once the agent's output
    // has ended; a line is never made up for it.
    int n = pipe ? pipe->ReadLine(line, readBuf, e) : rc.ReadLine(line, readBuf, e);
    if (n <= 0 || e->Test())
        return false;
    // The newline is only the frame of the message, so it is removed before the text is parsed or
    // quoted in an error.
    if (line.Length() && line.Text()[line.Length() - 1] == '\n') {
        line.SetLength(line.Length() - 1);
        line.Terminate();
    }
    return true;
}

// End runs first because it supplies the exit status for the message. An error it sets itself is
// kept in place of the general one.
int ClientAltSyncHandler::AgentEnded(Error* e)
{
    int status = End(e);
    if (!e->Test()) {
        StrBuf why;
        why << "the AltSync agent ended without answering (exit status " << status << ")";
        e->Set(MsgClient::AltSyncErr) << why;
    }
    // Nothing was done: an agent that ended cleanly must not read as one
    // that did the work.
    return status ? status : 1;
}

// Shows the error to the user and clears it, so callers of AltSync learn of an agent failure from
// the return value and not from e.
void ClientAltSyncHandler::Report(Error* e)
{
    if (!e->Test())
        return;
    if (ClientUser* ui = client->GetUi())
        ui->Message(e);
    e->Clear();
}

void ClientAltSyncHandler::Start(Error* e)
{
    // A restart goes through End first, which also puts the protocol level and batching back to
    // their defaults for the new agent.
    if (started) {
        End(e);
        if (e->Test())
            return;
    }
    StrBufDict dict;
    FillDict(dict);
    // These two names exist only for expanding the words of the trigger; requests are built from a
    // fresh FillDict and do not carry them.
    dict.SetVar(StrRef("Z9PORT"), client->GetPort());
    dict.SetVar(StrRef("Z9CLIENT"), client->GetClient());

    const StrPtr& trigger = client->GetAltSyncTrigger();
    Error se;
    // "pipe:" is five characters long, and what follows is the name of the pipe. Any other trigger
    // is a command line to run as a child.
    if (!strncmp(trigger.Text(), "pipe:", 5)) {
        pipe.reset(new PipeIo(StrRef(trigger.Text() + 5)));
        pipe->Open(&se);
    } else {
        // Split first, expand inside each word: a value from the server
        // stays one argument and never meets a shell.
        StrBuf tmp;
        char* words[1025];
        int n = StrOps::Words(tmp, trigger.Text(), words, 1025);
        RunArgv argv;
        for (int i = 0; i < n; ++i) {
            StrBuf w;
            StrOps::Expand(w, StrRef(words[i]), dict);
            argv.AddArg(w);
        }
        rc.RunChild(argv, RCO_AS_SHELL | RCO_Z9_RPC, rc.fds, &se);
    }
    // The cause is copied into e before the start failure is set on it, and the half-opened
    // transport is then closed.
    if (se.Test()) {
        *e = se;
        e->Set(MsgClient::AltSyncFailStart);
        if (pipe) {
            Error ignored;
            pipe->Close(&ignored);
            pipe.reset();
        } else {
            rc.StopChild();
            rc.CloseInput();
            rc.CloseOutput();
        }
    }
    started = 1;
}

// A pipe counts as alive while it is open and can be peeked without an error; a child, while it
// has a process id and polling does not find it finished.
int ClientAltSyncHandler::IsAlive()
{
    if (!started)
        return 0;
    if (pipe) {
        Error pe;
        return pipe->open && pipe->Peek(&pe) >= 0 && !pe.Test();
    }
    return rc.pid && !rc.PollChild(1);
}

// Returns the child's exit status, or for a pipe 1 if closing it failed and 0 otherwise. It does
// nothing when no agent was started, so the destructor can call it at any time.
int ClientAltSyncHandler::End(Error* e)
{
    if (!started)
        return 0;
    int result = 0;
    if (IsAlive()) {
        // A failed "quit" is ignored: the agent may have gone since the test above, and the
        // closing below has to happen either way.
        Error we;
        StrRef quit(quitLine, sizeof quitLine - 1);
        if (pipe)
            pipe->Write(quit, &we);
        else
            rc.Write(quit, &we);
    }
    if (pipe) {
        pipe->Close(e);
        result = e->Test() ? 1 : 0;
        pipe.reset();
    } else {
        // The input is closed before waiting so that a child still reading sees the end of it.
        // With the order reversed, such a child and the client could wait for each other.
        rc.CloseInput();
        result = rc.WaitChild();
        rc.CloseOutput();
    }
    started = 0;
    // Text left over from this agent must not be read as an answer of the next one. Batch entries
    // not yet sent are dropped by the reset.
    readBuf.Clear();
    ResetSyncBatch();
    agentProtocol = 1;
    syncBatchEnabled = 0;
    return result;
}

// Sends one request and reads its one answer. -1 with e set means there was no operation or no
// agent; once a request has been sent, errors have been reported and e is clear on return.
int ClientAltSyncHandler::AltSync(Error* e, StrDict* results, bool* pass)
{
    if (results)
        results->Clear();
    if (pass)
        *pass = false;

    StrPtr* op = client->GetVar(Z9Tag::v_altSync, e);
    if (op && !IsAlive())
        Start(e);
    if (!op || e->Test())
        return -1;
    std::string opName = Str(*op);

    WriteLine(RequestObject(), e);
    // A write error is dropped because a vanished agent shows up in the read that follows, where
    // its exit status can be reported as well.
    e->Clear();

    StrBuf line;
    if (!ReadAnswer(line, e)) {
        int r = AgentEnded(e);
        Report(e);
        return r;
    }

    json a;
    int result = AltSyncDecodeAnswer(line, opName, results, pass, e, a);
    // Anything the agent wrote beyond its one line is thrown away, which keeps requests and
    // answers paired.
    readBuf.Clear();

    if (opName == "check" && result == 0 && a.is_object()) {
        if (StrPtr* root = client->GetVar(Z9Tag::v_clientRoot))
            clientRoot.Set(*root);
        // The level is taken afresh from each successful "check", falling back to 1 if the answer
        // names none.
        agentProtocol = 1;
        auto p = a.find(Z9Tag::v_altSyncProtocol);
        int level = 0;
        if (p != a.end() && LevelValue(*p, &level))
            agentProtocol = level;
        // The byte limit is settled only when batching is first turned on; later checks of the
        // same agent leave it alone. An offered limit of 4096 is accepted, while 4095 or less
        // keeps the default.
        if (agentProtocol >= 2 && !syncBatchEnabled) {
            syncBatchEnabled = 1;
            syncBatchMaxBytes = defaultBatchBytes;
            auto m = a.find(Z9Tag::v_altSyncMaxBatchBytes);
            int max = 0;
            if (m != a.end() && LevelValue(*m, &max) && max > 4095)
                syncBatchMaxBytes = max;
        }
    }
    Report(e);
    return result;
}

// ---- batches ----

void ClientAltSyncHandler::ResetSyncBatch()
{
    syncBatch.reset();
    syncBatchCount = 0;
    syncBatchCapacity = 0;
    syncBatchBytes = 0;
}

// Gathers one file and flushes when the batch would grow past the byte limit or has reached 1000
// entries. -1 means that batching is off or that a flush failed.
int ClientAltSyncHandler::SyncBatchFile(Client* c, Error* e)
{
    if (!syncBatchEnabled)
        return -1;
    if (syncBatch && syncBatchCount >= syncBatchCapacity) {
        FlushSyncBatch(e);
        if (!syncBatchEnabled)
            return -1;
    }
    if (!syncBatch) {
        syncBatch.reset(new SyncBatchEntry[batchCapacity]);
        syncBatchCapacity = batchCapacity;
        syncBatchCount = 0;
        syncBatchBytes = 0;
    }

    StrPtr* list = c->GetVar(Z9Tag::v_altSyncVars);
    StrBufTree names;
    SplitAltSyncVars(list, names);
    // Starts with 2 for the braces. Each member adds 6 for four quotes, a colon and a comma:
    // "path" with the value "a.txt" counts 4 + 5 + 6 = 15, plus whatever escaping adds.
    long long estimate = 2;
    StrRef var, val;
    for (int i = 0; c->GetVar(i, var, val); ++i) {
        if (!var.Length() || IsClientMember(var) || !AltSyncVarWanted(var, list != nullptr, names))
            continue;
        estimate += var.Length() + val.Length() + 6 +
            JsonEscapeExtra(var.Text(), static_cast<int>(var.Length())) +
            JsonEscapeExtra(val.Text(), static_cast<int>(val.Length()));
    }
    StrBuf server;
    server << c->protocolServer;
    const StrPtr* own[] = { &c->GetPort(), &c->GetClient(), &c->GetUser(), &server };
    const char* ownNames[] = { Z9Tag::v_port, Z9Tag::v_client, Z9Tag::v_user, Z9Tag::v_server };
    for (int i = 0; i < 4; ++i)
        estimate += strlen(ownNames[i]) + own[i]->Length() + 6 +
            JsonEscapeExtra(own[i]->Text(), static_cast<int>(own[i]->Length()));
    // The cap makes the estimate fit an int. The sum below is formed in long long, so it cannot
    // overflow either.
    int est = estimate > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(estimate);

    int result = 0;
    // The estimate covers the entries alone, so 64 bytes are held back from the limit. With a
    // limit of 4096, a batch at 4000 and a file of 40 give 4040, above 4032, and the batch goes
    // first. An empty batch takes a file of any size, so an oversized one is still sent.
    if (syncBatchBytes && static_cast<long long>(syncBatchBytes) + est > syncBatchMaxBytes - 64LL) {
        result = FlushSyncBatch(e);
        if (!syncBatchEnabled)
            return -1;
        // The flush moved the old array out of the handler, so the entry below needs a new one.
        syncBatch.reset(new SyncBatchEntry[batchCapacity]);
        syncBatchCapacity = batchCapacity;
    }

    syncBatchBytes += est;
    SyncBatchEntry& entry = syncBatch[syncBatchCount++];
    entry.dict.Clear();
    // All variables are copied, unwanted ones too, because the client's own will have changed by
    // the time of the flush and the confirm callback needs this file's values. Filtering for the
    // agent waits until then.
    for (int i = 0; c->GetVar(i, var, val); ++i)
        if (var.Length())
            entry.dict.SetVar(var, val);
    entry.confirmed = 0;
    // Kept apart from varList because an empty list and no list differ: the first admits no names,
    // the second nearly all.
    entry.haveVarList = list != nullptr;
    if (list)
        entry.varList.Set(*list);
    else
        entry.varList.Clear();

    if (syncBatchCount >= batchCapacity && FlushSyncBatch(e) != 0)
        result = -1;
    return result;
}

// Sends the gathered files as one "syncBatch" request. Returns 0 when there was nothing to send or
// when every file was confirmed and the overall result was good, otherwise -1; files that were
// confirmed get their callbacks in both cases.
int ClientAltSyncHandler::FlushSyncBatch(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (!syncBatchEnabled || !syncBatchCount)
        return 0;
    int n = syncBatchCount;
    syncBatchCount = 0;
    syncBatchBytes = 0;
    // The entries leave the handler first: a restart below, or the end of
    // the agent's output, frees the handler's batch.
    std::unique_ptr<SyncBatchEntry[]> batch = std::move(syncBatch);
    syncBatchCapacity = 0;

    if (!IsAlive()) {
        Start(e);
        if (e->Test())
            return -1;
    }

    json files = json::array();
    for (int k = 0; k < n; ++k) {
        SyncBatchEntry& entry = batch[k];
        StrBufTree names;
        SplitAltSyncVars(entry.haveVarList ? &entry.varList : nullptr, names);
        json o = json::object();
        StrRef var, val;
        for (int i = 0; entry.dict.GetVar(i, var, val); ++i)
            if (!IsClientMember(var) && AltSyncVarWanted(var, entry.haveVarList, names))
                o.emplace(Str(var), AltSyncValue(val));
        o[Z9Tag::v_port] = Str(client->GetPort());
        o[Z9Tag::v_client] = Str(client->GetClient());
        o[Z9Tag::v_user] = Str(client->GetUser());
        o[Z9Tag::v_server] = client->protocolServer;
        // A file's position in this array is the index by which the agent's answer refers to it,
        // so it must stay equal to its position in batch.
        files.push_back(std::move(o));
    }
    json request = json::object();
    request[Z9Tag::v_altSync] = "syncBatch";
    request["files"] = std::move(files);
    StrBuf out;
    // Written in the raw form whatever agentProtocol says; a restart just above has put that back
    // to 1.
    JsonDumpRaw(out, request);
    out.Append("\n", 1);
    if (pipe)
        pipe->Write(out, e);
    else
        rc.Write(out, e);
    if (e->Test()) {
        Report(e);
        return -1;
    }

    StrBuf line;
    if (!ReadAnswer(line, e)) {
        AgentEnded(e);
        Report(e);
        return -1;
    }
    json a = Parse(line);
    if (a.is_discarded()) {
        e->Set(MsgClient::AltSyncBadJSON) << line;
        Report(e);
        return -1;
    }
    readBuf.Clear();

    bool ok = false;
    // These pointers lead into the parsed answer a, which therefore has to stay unchanged until
    // the messages below are built.
    std::vector<const json*> answers(n, nullptr);
    if (a.is_object()) {
        auto r = a.find("result");
        // Only true or the integer 0 counts as success here; strings are not read as they are in
        // AltSyncDecodeAnswer.
        if (r != a.end())
            ok = (r->is_boolean() && r->get<bool>()) ||
                (r->is_number_unsigned() && r->get<unsigned long long>() == 0) ||
                (r->is_number_integer() && r->get<long long>() == 0);
        auto rs = a.find("results");
        if (rs != a.end() && rs->is_array()) {
            for (const json& el : *rs) {
                if (!el.is_object())
                    continue;
                auto ix = el.find("index");
                if (ix == el.end() || !ix->is_number_integer())
                    continue;
                // Comparing in the number's own type keeps a huge index from wrapping into range.
                // With three files 0 to 2 are accepted, while 3 and -1 are skipped.
                if (ix->is_number_unsigned()
                        ? ix->get<unsigned long long>() >= (unsigned)n
                        : (ix->get<long long>() < 0 || ix->get<long long>() >= n))
                    continue;
                size_t k = ix->get<size_t>();
                // The first answer for an index stands; a repeated one cannot change the outcome.
                if (answers[k])
                    continue;
                answers[k] = &el;
                auto res = el.find("result");
                // A file is confirmed only by a boolean true. Any other result, or no answer at
                // all, leaves it failed.
                if (res != el.end() && res->is_boolean() && res->get<bool>())
                    batch[k].confirmed = 1;
            }
        }
    }

    ClientUser* ui = client->GetUi();
    auto handle = [&](Error* err) {
        if (ui)
            ui->HandleError(err);
        err->Clear();
    };
    auto batchErr = a.is_object() ? a.find("error") : a.end();
    bool all = true;
    // An error for the whole batch gives a single message; otherwise each unconfirmed file gets
    // its own, with its path and reason.
    if (!ok && a.is_object() && batchErr != a.end() && batchErr->is_string()) {
        e->Set(MsgClient::AltSyncErr) << Ref(batchErr->get<std::string>());
        handle(e);
        all = false;
        for (int k = 0; k < n; ++k)
            all = all && batch[k].confirmed;
    } else {
        for (int k = 0; k < n; ++k) {
            if (batch[k].confirmed)
                continue;
            all = false;
            StrBuf text;
            StrPtr* path = batch[k].dict.GetVar(Z9Tag::v_path);
            if (path)
                text << *path;
            else
                text << "(unknown path)";
            text << ": ";
            std::string why = "no result returned by the AltSync agent";
            if (answers[k]) {
                auto er = answers[k]->find("error");
                if (er != answers[k]->end())
                    AnswerText(*er, why);
            }
            text << Ref(why);
            e->Set(MsgClient::AltSyncErr) << text;
            handle(e);
        }
    }

    for (int k = 0; k < n; ++k) {
        SyncBatchEntry& entry = batch[k];
        StrPtr* confirm = entry.dict.GetVar(Z9Tag::v_confirm);
        if (!entry.confirmed || !confirm)
            continue;
        // The client now holds the variables of a later request, so this file's are put back
        // before its callback runs. The function and data variables are left out.
        StrRef var, val;
        for (int i = 0; entry.dict.GetVar(i, var, val); ++i)
            if (!(var == Z9Tag::v_func) && !(var == Z9Tag::v_data))
                client->SetVar(var, val);
        StrBuf func(*confirm);
        client->Invoke(func.Text());
    }
    return ok && all ? 0 : -1;
}

// ---- the server's requests ----

void clientAltSync(Rpc* rpc, Error* e)
{
    Client* c = static_cast<Client*>(rpc);
    c->NewHandler();
    StrPtr* op = c->GetVar(Z9Tag::v_altSync, e);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm);
    StrPtr* decline = c->GetVar(Z9Tag::v_decline);
    StrPtr* resultNames = c->GetVar(Z9Tag::v_altSyncResults);
    StrPtr* passFunc = c->GetVar(Z9Tag::v_passFunc);

    // The pass function is resolved before the agent is asked, so an unknown name ends the request
    // before any work is done.
    RpcCallback passTo = nullptr;
    if (passFunc) {
        // Naming this very handler would let an agent that always passes
        // recurse without end.
        if (!(*passFunc == Z9Tag::c_AltSync))
            passTo = LookupFunction(*passFunc);
        if (!passTo)
            e->Set(MsgRpc::UnReg) << *passFunc;
    }
    if (e->Test())
        return;

    ClientAltSyncHandler* h = ClientAltSyncHandler::GetAltSyncHandler(c, e);
    if (e->Test())
        return;
    // No agent is configured: the server is told "unset" through decline if it gave one, else
    // through confirm.
    if (!h) {
        c->SetVar(Z9Tag::v_status, "unset");
        if (decline)
            c->Confirm(decline);
        else if (confirm)
            c->Confirm(confirm);
        return;
    }

    // Only requests whose reply can wait are batched: the confirm runs at the flush, and no result
    // variables may be asked for, since a flush does not return them.
    if (c->protocolServer >= 58 && h->IsSyncBatching() && confirm && !resultNames &&
        (*op == "add" || *op == "added")) {
        h->SyncBatchFile(c, e);
        e->Clear();
        return;
    }

    StrBufTree results;
    bool pass = false;
    int r = h->AltSync(e, resultNames ? &results : nullptr, &pass);
    // An agent can itself answer -1, but AltSync has then cleared e, so the error is what marks a
    // failed start.
    if (r == -1 && e->Test())
        return; // the agent could not be started: the command ends
    if (r != 0 || e->Test()) {
        if (e->Test()) {
            if (ClientUser* ui = c->GetUi())
                ui->HandleError(e);
            e->Clear();
        }
        return;
    }

    if (!pass) {
        if (resultNames) {
            StrBuf tmp;
            char* vec[maxVarNames];
            int n = StrOps::Words(tmp, resultNames->Text(), vec, maxVarNames, ',');
            for (int i = 0; i < n; ++i) {
                size_t len = strlen(vec[i]);
                // A name ending in '*' asks for a numbered series. "file*" copies file0, file1 and
                // so on up to the first gap, so with file0, file1 and file3 only the first two are
                // returned.
                if (len && vec[i][len - 1] == '*') {
                    StrBuf prefix;
                    prefix.Set(vec[i], static_cast<unsigned>(len - 1));
                    for (int k = 0;; ++k) {
                        StrBuf name;
                        name << prefix << k;
                        StrPtr* v = results.GetVar(name);
                        if (!v)
                            break;
                        c->SetVar(prefix, k, *v);
                    }
                } else if (StrPtr* v = results.GetVar(StrRef(vec[i]))) {
                    c->SetVar(StrRef(vec[i]), *v);
                }
            }
        }
        // On this path "pass" tells the server that the agent did the work.
        c->SetVar(Z9Tag::v_status, "pass");
        if (confirm)
            clientAck(rpc, e);
        return;
    }
    if (passTo) {
        passTo(rpc, e);
        return;
    }
    // The agent declined and the server named no function to take over: the user sees an error,
    // and the server is told "fail" if it gave a confirm.
    e->Set(MsgClient::AltSyncUnhandledPass) << *op;
    c->OutputError(e);
    if (confirm) {
        c->SetVar(Z9Tag::v_status, "fail");
        clientAck(rpc, e);
    }
}

// A null pass is given to AltSync, so an agent that passes simply returns no file state, and the
// caller checks the file itself.
int AltSyncCheckFile(Client* client, StrPtr* confirm, const char*, const char* ntype, Error* e)
{
    if (!client->GetVar(Z9Tag::v_altSync))
        return 0;
    ClientAltSyncHandler* h = ClientAltSyncHandler::GetAltSyncHandler(client, e);
    if (e->Test())
        return 1;
    StrBufTree results;
    if (!h || h->AltSync(e, &results, nullptr) != 0)
        return 0;
    StrPtr* answer = results.GetVar(Z9Tag::v_checkFile);
    // For "exists" the caller still does its own check; only the other answers are settled here.
    if (!answer || *answer == "exists")
        return 0;
    // An answer other than the three listed below is sent to the server as "exists".
    const char* state = "exists";
    for (const char* s : { "same", "missing", "virtual" })
        if (*answer == s)
            state = s;
    client->SetVar(Z9Tag::v_type, ntype ? ntype : "");
    client->SetVar(Z9Tag::v_status, state);
    if (confirm)
        client->Confirm(confirm);
    return 1;
}
