/*
 * Answers questions about the host and user by asking the settings store first, where a variable
 * exists for the purpose, and the operating system or the home directory after that. Results go
 * into the caller's buffer, and the return value tells whether an answer was found. Lookups that
 * accept a store share one helper, which makes a temporary store when the caller has none.
 */
#include "sys/hostenv.h"

#include <errno.h>
#include <pwd.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "support/error.h"
#include "sys/enviro.h"

namespace {

// The store to read through: the caller's, or a temporary one that sees
// only the process environment and the environment file.
class StoreOf {
public:
    // A temporary store dies with this object, so what Get returns must be used while the StoreOf
    // is in scope.
    explicit StoreOf(Enviro* given) : store(given)
    {
        if (!store) {
            own = std::make_unique<Enviro>();
            store = own.get();
        }
    }
    Enviro* operator->() const { return store; }

private:
    std::unique_ptr<Enviro> own;
    Enviro* store;
};

// The password-database entry of the real user id.
bool PasswdEntry(StrBuf* name, int* uid)
{
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 when there is no fixed limit; 16384 bytes are the starting size then.
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 16384);
    for (;;) {
        struct passwd pw;
        struct passwd* found = nullptr;
        int rc = getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found);
        // The buffer doubles while it is too small, up to 1 MiB: from 16384 that is six doublings,
        // after which ERANGE counts as failure.
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        // getpwuid_r returns 0 with a null result when the user has no entry, so both must be
        // tested.
        if (rc != 0 || !found)
            return false;
        // The name lies inside buf and has to be handed over before the function returns.
        if (name)
            name->Set(found->pw_name);
        if (uid)
            *uid = static_cast<int>(found->pw_uid);
        return true;
    }
}

} // namespace

bool HostEnv::GetHost(StrBuf& result)
{
    char buf[64];
    if (gethostname(buf, sizeof buf) < 0)
        return false;
    // A name that was cut to fit may come back without its terminating zero.
    buf[sizeof buf - 1] = 0;
    result.Set(buf);
    return true;
}

bool HostEnv::GetCwd(StrBuf& result, Error* e, Enviro* enviro)
{
    StoreOf store(enviro);
    // PWD is taken as it stands, without comparing it with the real current directory.
    const char* pwd = store->Get("PWD");
    if (pwd) {
        result.Set(pwd);
        return true;
    }
    return GetCwdbyCS(result, e, 0);
}

bool HostEnv::GetCwd(StrBuf& result, Enviro* enviro)
{
    Error e;
    return GetCwd(result, &e, enviro);
}

bool HostEnv::GetCwdbyCS(StrBuf& result, int charset)
{
    Error e;
    return GetCwdbyCS(result, &e, charset);
}

bool HostEnv::GetCwdbyCS(StrBuf& result, Error* e, int)
{
    const unsigned size = 256;
    result.Clear();
    char* p = result.Alloc(size);
    // The terminator needs a byte too, so a directory path of up to 255 bytes fits; a longer one
    // fails with ERANGE.
    if (!getcwd(p, size)) {
        // Saved at once because the calls that follow may change errno, and put back before Sys is
        // called.
        int err = errno;
        result.Clear();
        if (e) {
            StrBuf text;
            Error::StrError(text, err);
            errno = err;
            e->Sys("getcwd", text.Text());
        }
        return false;
    }
    result.SetLength();
    result.Terminate();
    return true;
}

bool HostEnv::GetUser(StrBuf& result, Enviro* enviro)
{
    StoreOf store(enviro);
    // USER wins even if it names someone other than the real user id; GetUid does not consult the
    // environment.
    const char* user = store->Get("USER");
    if (user) {
        result.Set(user);
        return true;
    }
    return PasswdEntry(&result, nullptr);
}

bool HostEnv::GetUid(int& result) { return PasswdEntry(nullptr, &result); }

bool HostEnv::GetHomeName(const StrRef& name, StrBuf& result, Enviro* enviro, const char* varName)
{
    StoreOf store(enviro);
    // The variable gives the complete path and name is not added to it. Without it, a home of
    // /home/u and the name z9tickets give /home/u/.z9tickets.
    const char* v = varName ? store->Get(varName) : nullptr;
    if (v) {
        result.Set(v);
        return true;
    }
    StrBuf home;
    store->GetHome(home);
    if (!home.Length())
        return false;
    result.Set(home);
    result << "/." << name;
    return true;
}

bool HostEnv::GetTicketFile(StrBuf& result, Enviro* enviro)
{
    return GetHomeName(StrRef("z9tickets"), result, enviro, "Z9TICKETS");
}

bool HostEnv::GetTrustFile(StrBuf& result, Enviro* enviro)
{
    return GetHomeName(StrRef("z9trust"), result, enviro, "Z9TRUST");
}

bool HostEnv::GetAliasesFile(StrBuf& result, Enviro* enviro)
{
    return GetHomeName(StrRef("z9aliases"), result, enviro, "Z9ALIASES");
}
