/*
 * Works on the credential files through short-lived credential objects, and tells a TLS endpoint
 * to restart its context when the files' times have moved past the ones remembered for the
 * process.
 */
#include "rpc/rpcutility.h"

#include <cstdio>
#include <mutex>

#include "net/netendpoint.h"
#include "net/netsslcredentials.h"
#include "rpc/rpcservice.h"
#include "support/error.h"

namespace {

std::mutex timesMutex;
long long lastKeyTime = 0;
long long lastCertTime = 0;

} // namespace

void RpcUtility::Generate(RpcUtilityType type, Error* e)
{
    NetSslCredentials creds;
    if (type == Generate_Credentials) {
        creds.GenerateCredentials(e);
        return;
    }
    creds.ReadCredentials(e);
    if (e->Test())
        return;
    printf("Fingerprint: %s\n", creds.GetFingerprint()->Text());
    fflush(stdout);
}

void RpcUtility::GetModTimes(long long* key, long long* cert, Error* e)
{
    NetSslCredentials creds;
    creds.GetModTimes(key, cert, e);
}

bool RpcUtility::CheckCertsChanged(Error* e)
{
    long long key = 0, cert = 0;
    GetModTimes(&key, &cert, e);
    std::lock_guard<std::mutex> lock(timesMutex);
    // Remembered times of 100 and 100 against 100 and 120 report a change and store the new pair;
    // the same pair then reports none. Comparing and storing under one lock keeps two threads from
    // both reporting it.
    bool changed = (key > 0 && key > lastKeyTime) || (cert > 0 && cert > lastCertTime);
    if (changed) {
        lastKeyTime = key;
        lastCertTime = cert;
    }
    return changed;
}

void RpcUtility::CheckCertsChanged(RpcService* service, Error* e)
{
    NetEndPoint* ep = service ? service->GetEndPoint() : nullptr;
    if (ep && ep->IsSSL() && CheckCertsChanged(e))
        ep->NotifyRestarting();
}
