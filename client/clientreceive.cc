/*
 * Answers the server's request to fetch files in parallel by turning its variables into one
 * "transmit" transfer. Token and peer are required; the other variables become flags, or values
 * handed on in a dictionary. The transfer object comes from the user interface if it has one, else
 * a built-in one serves, and a failed outcome is counted and confirmed to the server.
 */
#include "client/clientreceive.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "client/client.h"
#include "client/clientapi.h"
#include "client/clientuser.h"
#include "client/threadedtransfer.h"
#include "msgs/msgsupp.h"
#include "msgs/z9tag.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/strbufdict.h"

namespace {

// Variables of this request that the shared name table does not carry.
const char clientSendVar[] = "clientSend";
const char doPublishVar[] = "doPublish";
const char proxyloadVar[] = "proxyload";
const char proxyverboseVar[] = "proxyverbose";

// Flag and value form a single argument: "-b" with the value "16" becomes "-b16".
void AddArg(StrArray& args, const char* flag, const StrPtr* value = nullptr)
{
    StrBuf* a = args.Put();
    a->Set(flag);
    if (value)
        a->Append(value);
}

} // namespace

void clientReceiveFiles(Rpc* rpc, Error*)
{
    Client* c = static_cast<Client*>(rpc);
    c->NewHandler();
    StrPtr* token = c->GetVar(Z9Tag::v_token);
    StrPtr* peer = c->GetVar(Z9Tag::v_peer);
    if (!token || !peer) {
        Error missing;
        missing.Set(MsgSupp::NoParm) << (token ? Z9Tag::v_peer : Z9Tag::v_token);
        c->OutputError(&missing);
        return;
    }
    StrPtr* blockCount = c->GetVar(Z9Tag::v_blockCount);
    StrPtr* scanSize = c->GetVar(Z9Tag::v_scanSize);
    StrPtr* clientSend = c->GetVar(clientSendVar);
    StrPtr* doPublish = c->GetVar(doPublishVar);
    StrPtr* fileCount = c->GetVar(Z9Tag::v_fileCount);
    StrPtr* fileSize = c->GetVar(Z9Tag::v_fileSize);
    StrPtr* proxyload = c->GetVar(proxyloadVar);
    StrPtr* proxyverbose = c->GetVar(proxyverboseVar);
    StrPtr* app = c->GetVar(Z9Tag::v_app);
    StrPtr* confirm = c->GetVar(Z9Tag::v_confirm);

    // The number is parsed wide and then clamped, so an oversized value becomes INT_MAX instead of
    // wrapping to a negative count.
    long long asked = strtoll(peer->Text(), nullptr, 10);
    int threads = asked > INT_MAX ? INT_MAX : asked < INT_MIN ? INT_MIN : static_cast<int>(asked);

    StrArray args;
    AddArg(args, "-t", token);
    if (blockCount)
        AddArg(args, "-b", blockCount);
    if (scanSize)
        AddArg(args, "-s", scanSize);
    if (clientSend)
        AddArg(args, "-r");
    if (doPublish)
        AddArg(args, "-p");
    if (fileCount) {
        AddArg(args, "-n", peer);
        AddArg(args, "-c", fileCount);
        if (fileSize)
            AddArg(args, "-z", fileSize);
    }

    // The two proxy variables count by presence alone, so they are passed on with empty values.
    StrBufDict vars;
    if (proxyload)
        vars.SetVar(proxyloadVar, "");
    if (proxyverbose)
        vars.SetVar(proxyverboseVar, "");
    if (app)
        vars.SetVar(Z9Tag::v_app, app);

    ClientUser* ui = c->GetUi();
    ClientTransfer* transfer = ui ? ui->GetTransfer() : nullptr;
    // Owns the fallback only; a transfer supplied by the user interface is never deleted here.
    std::unique_ptr<ThreadedTransfer> builtIn;
    if (!transfer) {
        builtIn = std::make_unique<ThreadedTransfer>();
        transfer = builtIn.get();
    }
    ClientApi api(c);
    Error local;
    int outcome = transfer->Transfer(&api, ui, "transmit", args, vars, threads, &local);
    // An error left in local makes the outcome a failure even when Transfer returned 0.
    if (local.Test())
        ++outcome;
    if (outcome) {
        c->CountError();
        if (confirm)
            c->Confirm(confirm);
    }
}
