// The trust check of a TLS peer against the trust file.
#include "msgs/msgrpc.h"
#include "net/netsslcredentials.h"
#include "rpc/rpc.h"
#include "support/error.h"
#include "support/ticket.h"
#include "support/z9debug.h"
#include "support/z9tunable.h"

namespace {

// Falls back to the text unknown when the address is null or empty, so that a trust key or a
// message argument is not blank.
void PeerAddress(Rpc* rpc, int flags, StrBuf& out)
{
    StrPtr* a = rpc->GetPeerAddress(flags);
    if (a && a->Length())
        out.Set(a);
    else
        out.Set("unknown");
}

} // namespace

// A return with e unset means the peer is accepted: the connection has neither fingerprint nor
// encryption, an entry of the trust file matches, or the certificate passes both checks below.
// Entries of the trust file are consulted before the certificate.
void Rpc::CheckKnownHost(Error* e, const StrRef& trustFile)
{
    StrBuf fp, encryption;
    GetPeerFingerprint(fp);
    GetEncryptionType(encryption);
    if (!fp.Length() && encryption.Length()) {
        // TLS whose handshake has not run yet: checking now keeps the first
        // command from starting it past the check.
        DoHandshake(e);
        if (e->Test())
            return;
        GetPeerFingerprint(fp);
        if (!fp.Length()) {
            StrBuf k1;
            PeerAddress(this, 2, k1);
            e->Set(MsgRpc::HostKeyUnknown) << k1 << "";
            return;
        }
    }
    if (!fp.Length())
        return;

    StrBuf keys[2];
    PeerAddress(this, 2, keys[0]);
    PeerAddress(this, 6, keys[1]);
    if (z9debug.Level(DT_RPC) >= 1)
        z9debug.printf("%sChecking host %s pubkey %s\n", Prefix(), keys[0].Text(), fp.Text());

    Ticket trust(&trustFile);
    StrRef trusted(Ticket::trustedUser), replacement(Ticket::replacementUser);
    // The first key that has an answer settles the matter. A trusted entry that differs from the
    // fingerprint refuses the peer unless the replacement entry matches; a key with no trusted
    // entry and no matching replacement leaves the decision to the next key.
    for (const StrBuf& k : keys) {
        StrBuf have;
        if (const char* t = trust.GetTicket(k, trusted))
            have.Set(t);
        if (have.Length() && have == fp)
            return;
        const char* r = trust.GetTicket(k, replacement);
        if (r && fp == r) {
            // The matching replacement becomes the trusted entry. That write comes first, and if
            // it fails the replacement entry is not touched.
            trust.UpdateTicket(k, trusted, fp, 0, e);
            if (e->Test())
                return;
            trust.UpdateTicket(k, replacement, fp, 1, e);
            return;
        }
        if (have.Length()) {
            e->Set(MsgRpc::HostKeyMismatch) << k << fp;
            return;
        }
    }

    NetSslCredentials* creds = GetPeerCredentials();
    int validate = Z9Tunable::Get(Z9TUNE_SSL_CLIENT_CERT_VALIDATE);
    Error why;
    if (creds && validate != 0 && !creds->IsSelfSigned()) {
        StrBuf ip, host;
        PeerAddress(this, 0, ip);
        PeerAddress(this, 4, host);
        if (z9debug.Level(DT_RPC) >= 1)
            z9debug.printf("%sChecking host %s/%s cert chain\n", Prefix(), ip.Text(), host.Text());
        creds->ValidateChain(validate == 2, &why);
        if (why.IsFatal()) {
            e->Merge(why);
            return;
        }
        // Reached only when the chain gave no fatal error. Both calls report into the same why, so
        // a lesser complaint about the chain can still prevent acceptance here.
        creds->ValidateSubject(&host, &ip, &why);
        if (!why.Test())
            return;
    }
    // The reasons name-based trust failed come along under the prompt.
    if (why.Test())
        e->Merge(why);
    e->Set(MsgRpc::HostKeyUnknown) << keys[0] << fp;
}
