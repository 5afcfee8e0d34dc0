/*
 * Answers the server's output, message, flush, release, protocol and fatal error requests, and
 * ties request names to handlers in one table. The handlers here cast the Rpc to the Client it is,
 * read the request's variables and pass the result to the ClientUser when there is one. They share
 * the partial fstat record, which gathers pieces until a final message shows it and which ordinary
 * output drops. Release and the fatal error handler set endDispatch to end the dispatch.
 */
#include "client/clientdispatch.h"

#include "client/client.h"
#include "client/clientaltsync.h"
#include "client/clientcheckfile.h"
#include "client/clientdelta.h"
#include "client/clientfilehandlers.h"
#include "client/clienthandlers.h"
#include "client/clientmatch.h"
#include "client/clientmergehandlers.h"
#include "client/clientreceive.h"
#include "client/clientreconcile.h"
#include "client/clientsend.h"
#include "client/clientuser.h"
#include "i18n/transdict.h"
#include "msgs/msgclient.h"
#include "msgs/msgdm.h"
#include "msgs/msgrpc.h"
#include "msgs/z9tag.h"
#include "support/error.h"

namespace {

Client* Of(Rpc* rpc) { return static_cast<Client*>(rpc); }

// A read failure: a fatal one is left for the dispatcher, any other is
// reported and the command goes on.
void ReadFailed(Client* c, Error* e)
{
    if (!e->IsFatal())
        c->OutputError(e);
}

// "data" through the converting view, or null after a read failure.
StrPtr* Data(Client* c, Error* e, bool raw = false)
{
    StrPtr* data = (raw ? static_cast<StrDict*>(c) : c->Translated())->GetVar(Z9Tag::v_data, e);
    if (!data)
        ReadFailed(c, e);
    return data;
}

void clientOutputError(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    // Pieces of an fstat record still waiting are dropped, so they cannot be joined to a record
    // that comes after this error.
    c->FstatPartialClear();
    c->NewHandler();
    if (!c->GetVar(Z9Tag::v_warning))
        c->CountError();
    StrPtr* data = Data(c, e);
    ClientUser* ui = c->GetUi();
    if (data && ui)
        ui->OutputError(data->Text());
}

void clientOutputInfo(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    c->FstatPartialClear();
    c->NewHandler();
    StrPtr* data = Data(c, e);
    ClientUser* ui = c->GetUi();
    if (!data || !ui)
        return;
    StrPtr* level = c->GetVar(Z9Tag::v_level);
    // Only the first character of the level is used: "2" and "25" both pass '2', and a missing or
    // empty level passes '0'.
    ui->OutputInfo(level && level->Length() ? level->Text()[0] : '0', data->Text());
}

void clientOutputText(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    c->FstatPartialClear();
    c->NewHandler();
    StrPtr* trans = c->GetVar(Z9Tag::v_trans);
    // A "trans" of "no" asks for the text as received; a missing one or any other value goes
    // through the conversion.
    StrPtr* data = Data(c, e, trans && *trans == "no");
    ClientUser* ui = c->GetUi();
    if (data && ui)
        ui->OutputText(data->Text(), static_cast<int>(data->Length()));
}

void clientOutputBinary(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    c->FstatPartialClear();
    // Read from the client itself and not the converting view, since a character set conversion
    // would alter binary bytes.
    StrPtr* data = c->GetVar(Z9Tag::v_data, e);
    ClientUser* ui = c->GetUi();
    if (data && ui)
        ui->OutputBinary(data->Text(), static_cast<int>(data->Length()));
}

void clientFstatInfo(Rpc* rpc, Error*)
{
    Client* c = Of(rpc);
    c->NewHandler();
    ClientUser* ui = c->GetUi();
    if (!c->GetFstatPartial()) {
        // Nothing pending: the message itself is the whole record.
        if (ui)
            ui->OutputStat(c->Translated());
        return;
    }
    // This message is the last piece: after two partial ones that were kept, the user interface
    // gets a single record with the variables of all three.
    c->FstatPartialAppend(c->Translated());
    if (ui)
        ui->OutputStat(c->GetFstatPartial());
    c->FstatPartialClear();
}

void clientFstatPartial(Rpc* rpc, Error*)
{
    Client* c = Of(rpc);
    c->NewHandler();
    c->FstatPartialAppend(c->Translated());
    ClientUser* ui = c->GetUi();
    // A nonzero return means the user interface has dealt with the pieces so far, and they are
    // dropped. On zero they stay and grow until clientFstatInfo shows the whole.
    if (ui && ui->OutputStatPartial(c->GetFstatPartial()))
        c->FstatPartialClear();
}

void clientMessage(Rpc* rpc, Error*)
{
    Client* c = Of(rpc);
    c->FstatPartialClear();
    c->NewHandler();

    // Characters the client's set lacks become '?' rather than losing
    // the message.
    StrDict* source = c;
    TransDictQues* ques = nullptr;
    if (c->Translated() != c) {
        TransDict* td = static_cast<TransDict*>(c->Translated());
        ques = new TransDictQues(td->Other(), td->FromCvt());
        source = ques;
    }

    Error msg;
    msg.UnMarshall1(*source);
    // A warning is shown but not counted as an error; it does reach the E_WARN test further down,
    // which clears SecretKey and PBuf.
    if (msg.GetSeverity() > E_WARN)
        c->CountError();
    if (msg.CheckIds(MsgRpc::RateLimit)) {
        StrPtr* seconds = source->GetVar("seconds");
        c->SetRateLimitPending(seconds ? seconds->Atoi() : 0);
    }
    if (ClientUser* ui = c->GetUi())
        ui->Message(&msg);
    if (msg.GetSeverity() >= E_WARN) {
        c->SecretKey().Clear();
        c->PBuf().Clear();
    }
    delete ques;
    // The trigger runs after the server's own message is shown, and its result is shown only from
    // a warning upward. It needs both the DomainSave message and a "zerosync" variable.
    if (msg.GetSeverity() != E_EMPTY && msg.CheckIdi(0, MsgDm::DomainSave) &&
        c->GetVar("zerosync")) {
        Error trig;
        clientSyncTrigger(c, &trig);
        if (trig.GetSeverity() >= E_WARN)
            if (ClientUser* ui = c->GetUi())
                ui->Message(&trig);
    }
}

void clientFlush1(Rpc* rpc, Error*)
{
    // Alt-sync: queued adds are answered before the server's flush is.
    Client* c = Of(rpc);
    // The batch goes out only for a hard flush with something queued. Its error stays in fe, so a
    // failed batch does not keep the flush2 reply from being sent.
    ClientAltSyncHandler* as = ClientAltSyncHandler::PeekAltSyncHandler(c);
    if (as && c->GetVar(Z9Tag::v_flushHard) && as->IsSyncBatching() && as->SyncBatchCount()) {
        Error fe;
        as->FlushSyncBatch(&fe);
    }
    rpc->CopyVars();
    rpc->Invoke(Z9Tag::p_flush2);
}

void clientRelease(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    // Comes before the clearing below, so the callback runs while the delta counters are still in
    // place.
    if (c->statCallback.Length())
        c->ConditionalInvokeStats(e);
    // Delta transfer counters.
    clientClearDeltaStats(c);
    // Alt-sync: adds still queued at the end of a command are dropped.
    ClientAltSyncHandler* as = ClientAltSyncHandler::PeekAltSyncHandler(c);
    if (as && as->IsSyncBatching())
        as->ResetSyncBatch();
    c->endDispatch = 1;
}

// The xfiles, server and security levels keep their old values when the message omits them, while
// the flags are set afresh each time from mere presence. A nocase variable holding "0" therefore
// still turns the flag on.
void clientProtocol(Rpc* rpc, Error*)
{
    Client* c = Of(rpc);
    if (StrPtr* v = c->GetVar(Z9Tag::v_xfiles))
        c->protocolXfiles = v->Atoi();
    StrPtr* level = c->GetVar(Z9Tag::v_server2);
    if (!level)
        level = c->GetVar(Z9Tag::v_server);
    if (level)
        c->protocolServer = level->Atoi();
    if (StrPtr* v = c->GetVar(Z9Tag::v_security))
        c->protocolSecurity = v->Atoi();
    c->protocolNocase = c->GetVar(Z9Tag::v_nocase) != nullptr;
    c->protocolUnicode = c->GetVar(Z9Tag::v_unicode) != nullptr;
    c->protocolAccessToken = c->GetVar(Z9Tag::v_accessToken) != nullptr;
    StrPtr* exts = c->GetVar(Z9Tag::v_extensionsEnabled);
    // Without the variable the value is 1, so extensions are off only when the server sends a "0".
    c->protocolClientExts = exts ? exts->Atoi() : 1;
    if (StrPtr* f = c->GetVar(Z9Tag::v_clientStatsFunc))
        c->statCallback.Set(*f);
    else
        c->statCallback.Clear();
    c->protocolDeltaStats = c->GetVar(Z9Tag::v_deltaStats) != nullptr;
}

// The Fatal message is added to e before e is shown, so the user interface receives both in one
// report. The error is counted twice over, once as an error and once as fatal.
void clientFatalError(Rpc* rpc, Error* e)
{
    Client* c = Of(rpc);
    e->Set(MsgClient::Fatal);
    c->CountError();
    c->CountFatal();
    if (ClientUser* ui = c->GetUi())
        ui->HandleError(e);
    c->SecretKey().Clear();
    c->PBuf().Clear();
    c->endDispatch = 1;
}

} // namespace

// Several names can share a handler, which can then tell them apart by the request's func
// variable: OpenFile, OpenDiff and OpenMatch all reach clientOpenFile. OutputData shares
// clientOutputInfo and so is shown at level '0' when it carries none. The null row marks the end,
// so new rows go above it.
const RpcDispatch clientDispatch[] = {
    // The dialogue: input, editing, prompts and their kin.
    { Z9Tag::c_EditData, clientEditData },
    { Z9Tag::c_InputData, clientInputData },
    { Z9Tag::c_Prompt, clientPrompt },
    { Z9Tag::c_Progress, clientProgress },
    { Z9Tag::c_ErrorPause, clientErrorPause },
    { Z9Tag::c_HandleError, clientHandleError },

    // Downloads and workspace file operations.
    { Z9Tag::c_OpenFile, clientOpenFile },
    { Z9Tag::c_OpenDiff, clientOpenFile },
    { Z9Tag::c_OpenMatch, clientOpenFile },
    { Z9Tag::c_WriteFile, clientWriteFile },
    { Z9Tag::c_WriteDiff, clientWriteFile },
    { Z9Tag::c_WriteMatch, clientWriteFile },
    { Z9Tag::c_CloseFile, clientCloseFile },
    { Z9Tag::c_CloseDiff, clientCloseFile },
    { Z9Tag::c_CloseMatch, clientCloseFile },
    { Z9Tag::c_DeleteFile, clientDeleteFile },
    { Z9Tag::c_ChmodFile, clientChmodFile },
    { Z9Tag::c_ConvertFile, clientConvertFile },
    { Z9Tag::c_MoveFile, clientMoveFile },
    // Delta transfer and sending files.
    { Z9Tag::c_ChunkMap, clientChunkMap },
    { Z9Tag::c_WriteFileChunks, clientWriteFileChunks },
    { Z9Tag::c_SendFile, clientSendFile },
    // The alt-sync agent.
    { Z9Tag::c_AltSync, clientAltSync },
    // Move detection during a reconcile.
    { Z9Tag::c_ExactMatch, clientExactMatch },
    { Z9Tag::c_AckMatch, clientAckMatch },
    // Parallel receive.
    { Z9Tag::c_ReceiveFiles, clientReceiveFiles },
    // Reconcile.
    { Z9Tag::c_ReconcileEdit, clientReconcileEdit },
    { Z9Tag::c_ReconcileAdd, clientReconcileAdd },
    { Z9Tag::c_ReconcileFlush, clientReconcileFlush },
    { Z9Tag::c_Message, clientMessage },
    { Z9Tag::c_OutputError, clientOutputError },
    { Z9Tag::c_OutputInfo, clientOutputInfo },
    { Z9Tag::c_OutputData, clientOutputInfo },
    { Z9Tag::c_OutputText, clientOutputText },
    { Z9Tag::c_OutputBinary, clientOutputBinary },
    { Z9Tag::c_FstatInfo, clientFstatInfo },
    { Z9Tag::c_FstatPartial, clientFstatPartial },
    // The dialogue: URLs, pieces, acknowledgements and credentials.
    { Z9Tag::c_OpenUrl, clientOpenUrl },
    { Z9Tag::c_WriteVarPartial, clientWriteVarPartial },
    { Z9Tag::c_Ack, clientAck },
    { Z9Tag::c_Ping, clientPing },
    { Z9Tag::c_Crypto, clientCrypto },
    { Z9Tag::c_SetPassword, clientSetPassword },
    { Z9Tag::c_SSO, clientSingleSignon },
    // Merges, resolves and the questions about workspace files.
    { Z9Tag::c_OpenMerge2, clientOpenMerge },
    { Z9Tag::c_OpenMerge3, clientOpenMerge },
    { Z9Tag::c_WriteMerge, clientWriteMerge },
    { Z9Tag::c_CloseMerge, clientCloseMerge },
    { Z9Tag::c_ActionResolve, clientActionResolve },
    { Z9Tag::c_CheckFile, clientCheckFile },
    { Z9Tag::p_flush1, clientFlush1 },
    { Z9Tag::p_release, clientRelease },
    { Z9Tag::p_protocol, clientProtocol },
    { Z9Tag::p_errorHandler, clientFatalError },
    { nullptr, nullptr },
};
