// Facts about the machine and the user: host name, working directory, user
// name and id, and the per-user files. The variables are read through the
// given settings store, or through a short-lived one of its own.
#pragma once

class Enviro;
class Error;
class StrBuf;
class StrRef;

class HostEnv {
public:
    static bool GetHost(StrBuf& result);

    // PWD when the store has it, else the system's current directory;
    // false (with the reason in e) when the system cannot tell.
    static bool GetCwd(StrBuf& result, Error* e, Enviro* enviro = nullptr);
    static bool GetCwd(StrBuf& result, Enviro* enviro = nullptr);
    // The system's current directory only; the character set has no
    // effect on this platform.
    static bool GetCwdbyCS(StrBuf& result, int charset);
    static bool GetCwdbyCS(StrBuf& result, Error* e, int charset);

    static bool GetUser(StrBuf& result, Enviro* enviro = nullptr);
    static bool GetUid(int& result);

    // The value of varName, else HOME followed by "/." and name; false,
    // with result untouched, when neither is there.
    static bool GetHomeName(
        const StrRef& name, StrBuf& result, Enviro* enviro, const char* varName);
    static bool GetTicketFile(StrBuf& result, Enviro* enviro = nullptr);
    static bool GetTrustFile(StrBuf& result, Enviro* enviro = nullptr);
    static bool GetAliasesFile(StrBuf& result, Enviro* enviro = nullptr);
};
