// The serving side's credential utilities: generating the key and
// certificate, printing the fingerprint, noticing changed credential files.
#pragma once

class Error;
class RpcService;

enum RpcUtilityType { Generate_Credentials = 0, Generate_Fingerprint = 1 };

class RpcUtility {
public:
    static void Generate(RpcUtilityType type, Error* e);
    static void GetModTimes(long long* key, long long* cert, Error* e);
    // True when either file is newer than the times remembered for the
    // process, which then become the new ones.
    static bool CheckCertsChanged(Error* e);
    // A TLS service whose files changed rebuilds its context at the next
    // accept.
    static void CheckCertsChanged(RpcService* service, Error* e);
};
