// Single sign-on and the zero-sync trigger: the two handlers that run a
// command the user configured.
#include "client/clientsso.h"
#include "client/client.h"
#include "client/clienthandlers.h"
#include "client/clientscript.h"
#include "client/clientuser.h"
#include "msgs/z9tag.h"
#include "support/error.h"
#include "support/strbufdict.h"
#include "support/strops.h"
#include "sys/runcommand.h"

#include <memory>
#include <string>

namespace {

Client* Of(Rpc* rpc) { return static_cast<Client*>(rpc); }

const ErrorId TriggerFailed = { ErrorOf(ES_CLIENT, 0x3e2, E_FAILED, EV_CLIENT, 1),
    "Zero-sync trigger failed: %output%" };

// In bytes. It is passed to the program's handler as a limit and applied again to the output of
// each route before it is sent.
const int ssoMaxOutput = 131072;

// The user's command line is split into words before any server value is
// put in, and runs without a shell: a value lands inside one argument and
// can neither add another nor bring shell syntax.
int RunSetting(const StrPtr& setting, StrDict& vars, const StrPtr& input, StrBuf& out, Error* e,
    bool inputOptional = false)
{
    enum { maxWords = 256 };
    StrBuf tmp;
    char* words[maxWords];
    int n = StrOps::WordsQ(tmp, StrRef(setting), words, maxWords, e);
    if (e->Test())
        return -1;
    RunArgv argv;
    for (int i = 0; i < n; ++i) {
        StrBuf word;
        // Expanding word by word keeps the argument count fixed: "login %user%" with the value "a
        // b" still runs with two arguments, the second being "a b".
        StrOps::Expand(word, StrRef(words[i]), vars);
        argv.AddArg(word);
    }
    RunCommandIo cmd;
    cmd.inputOptional = inputOptional;
    return cmd.Run(argv, input, out, e);
}

// Shows errors that are not fatal; a fatal one stays in e for the caller, so that it is not shown
// twice.
void Report(Client* c, Error* e)
{
    if (!e->IsFatal())
        c->OutputError(e);
}

} // namespace

void clientSyncTrigger(Client* c, Error* e)
{
    Error read;
    if (!c->GetVar("zerosync", &read)) {
        // A fatal read error goes up to the caller; a lesser one is shown here, and in both cases
        // no trigger runs.
        if (read.IsFatal())
            e->Merge(read);
        else
            c->OutputError(&read);
        return;
    }

    if (c->ExtensionsEnabled() && c->GetExtension()) {
        Error hookErr;
        auto [action, count] =
            c->GetExtension()->Run("zeroSync", nullptr, c->GetUi(), true, &hookErr);
        if (action == FAIL || hookErr.Test()) {
            // A fatal one is left for the caller, which shows it.
            if (hookErr.IsFatal())
                e->Merge(hookErr);
            else
                c->OutputError(&hookErr);
            return;
        }
        // An extension ran the hook: it took the place of the trigger.
        if (count >= 1)
            return;
    }

    const StrPtr& trigger = c->GetSyncTrigger();
    // "unset" is the fallback GetSyncTrigger caches, so it stands for no trigger configured.
    if (trigger == "unset")
        return;
    StrBuf out;
    // The client itself serves as the dictionary, so its variables can be used in the command
    // line.
    int rc = RunSetting(trigger, *c, StrRef::Null(), out, e);
    // An error from splitting or starting the command is kept as it is. A nonzero exit without one
    // becomes TriggerFailed and carries the output; the output of a successful run is dropped.
    if (!e->Test() && rc != 0)
        e->Set(TriggerFailed) << out;
}

// Tries up to four sources in order: the program's handler, the answer for no setting, an
// extension, the configured command. The flag done stops the search at the first that answers. The
// result goes into the status and sso variables, which must be set before Confirm is called.
void clientSingleSignon(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    StrPtr* confirmV = c->GetVar(Z9Tag::v_confirm, e);
    if (!confirmV) {
        Report(c, e);
        return;
    }
    // Copied because it is needed at the very end, after SetVar has been called on the same
    // client.
    StrBuf confirm(*confirmV);

    StrBufDict vars;
    StrRef name, value;
    for (int i = 0; c->GetVar(i, name, value); ++i) {
        if (!name.Length() || name == Z9Tag::v_func || name == "func2" || name == "state" ||
            name == Z9Tag::v_confirm)
            continue;
        vars.SetVar(name, value);
    }
    // Set after the copying loop, so the client's own port replaces a value of that name from the
    // server.
    vars.SetVar("Z9PORT", c->GetPort());
    // These two get an empty value when absent, so the command line can refer to them; the
    // extension branch also dereferences the data variable without a test.
    if (!vars.GetVar("ssoArgs"))
        vars.SetVar("ssoArgs", "");
    if (!vars.GetVar(Z9Tag::v_data))
        vars.SetVar(Z9Tag::v_data, "");

    const char* status = nullptr;
    StrBuf output;
    bool done = false;

    ClientUser* ui = c->GetUi();
    if (ClientSSO* sso = ui ? ui->GetSSOHandler() : nullptr) {
        ClientSSOStatus result = sso->Authorize(vars, ssoMaxOutput, output);
        done = true;
        // Servers up to level 45 are told of an exit as a plain failure with a message; later ones
        // get the "exit" status itself.
        if (c->protocolServer <= 45 && result == CSS_EXIT) {
            output.Set("Client aborted SSO");
            status = "fail";
        } else {
            switch (result) {
            case CSS_PASS:
                status = "pass";
                break;
            case CSS_FAIL:
                status = "fail";
                break;
            case CSS_UNSET:
                status = "unset";
                output.Clear();
                break;
            case CSS_EXIT:
                status = "exit";
                output.Clear();
                break;
            case CSS_SKIP:
                // A skip discards what the handler wrote and lets the configured setting decide.
                done = false;
                output.Clear();
                break;
            default:
                break;
            }
        }
    }

    if (!done) {
        const StrPtr& setting = c->GetLoginSSO();
        if (setting == "unset") {
            status = "unset";
            output.Clear();
            done = true;
        }
    }

    if (!done && c->ExtensionsEnabled()) {
        StrBuf tmp;
        char* words[50];
        Error split;
        int n = StrOps::WordsQ(tmp, StrRef(c->GetLoginSSO()), words, 50, &split);
        if (n <= 0) {
            status = "fail";
            output.Set("Bad Z9EXTENSION:  no words");
            done = true;
        } else {
            std::unique_ptr<ClientScript> loader(ClientScript::Create(c));
            loader->SetSearchPattern(words[0]);
            loader->LoadScripts(false, e);
            if (e->Test())
                return;
            // If nothing was loaded for the first word, the setting is no extension, and it is run
            // as a command below.
            if (loader->LoadedCount() > 0) {
                ClientScript::Words rest(words + 1, words + n);
                ClientScript::Vars map;
                StrRef var, val;
                for (int i = 0; vars.GetVar(i, var, val); ++i)
                    map[std::string(var.Text(), var.Length())] =
                        std::string(val.Text(), val.Length());
                StrBuf data(*vars.GetVar(Z9Tag::v_data));
                // A login function that answers false has refused: that is
                // no pass, error or not.
                int ok = loader->LoginSSO(data, output, n, rest, map, e);
                status = ok ? "pass" : "fail";
                done = true;
            }
        }
    }

    if (!done) {
        StrBuf setting(c->GetLoginSSO());
        StrBuf input;
        StrPtr* data = vars.GetVar(Z9Tag::v_data);
        // The data reaches the command one way: in its arguments if the setting mentions %data%,
        // otherwise on standard input. In the second case it is also removed from the variables.
        if (!setting.Contains(StrRef("%data%")) && data) {
            input.Set(*data);
            vars.RemoveVar(Z9Tag::v_data);
        }
        // A command that answers without reading the data it was offered
        // has still answered: its output alone is the answer.
        Error run;
        int rc = RunSetting(setting, vars, input, output, &run, true);
        status = rc != 0 || run.Test() ? "fail" : "pass";
        // The error text stands in as the answer when the command produced no output of its own.
        if (run.Test() && !output.Length())
            run.Fmt(output);
    }

    if (output.Length() > ssoMaxOutput)
        output.SetLength(ssoMaxOutput);
    // A handler result outside the enum leaves status null, and then no status is set.
    if (status)
        c->SetVar(Z9Tag::v_status, status);
    c->SetVar(Z9Tag::v_sso, output);
    c->Confirm(&confirm);
}
