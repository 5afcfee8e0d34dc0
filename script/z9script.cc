/*
 * Hosts one scripting engine and passes script runs, queries and debug settings on to it. The
 * engine is held in pimpl; without one, running a script returns false or an empty value and the
 * name queries return fixed texts. The host also keeps the time and memory limits and the binding
 * settings. The static callbacks go the other way: they receive the host as an untyped pointer,
 * check it and its engine53, and forward to the engine.
 */
#include "script/z9script.h"

#include "msgs/msgdm.h"
#include "script/impl53.h"
#include "support/z9debug.h"

#include <cstdio>
#include <ctime>
#include <typeinfo>

// An unsupported version sets e and leaves pimpl empty. The object can still be called, but it
// runs nothing.
z9script::z9script(SCR_VERSION v, int apiVer, Error* e) : apiVersion(apiVer), scriptType(v)
{
    if (v == Z9SCRIPT_LUA_53)
        pimpl.reset(new impl53(*this, e));
    else
        e->Set(MsgDm::DevErr) << "z9script::z9script() bad case!";
}

z9script::~z9script() { CloseEngine(); }

void z9script::CloseEngine()
{
    // The engine first: closing its state frees through the allocator,
    // which still counts into this host.
    pimpl.reset();
    engine53 = nullptr;
}

void z9script::SetMaxTime(unsigned seconds)
{
    // Widened before multiplying, because 5 seconds is already 5000000000 ns, more than 32 bits
    // hold.
    maxTime = static_cast<int64_t>(seconds) * 1000000000LL;
    // Lets an engine that already exists take up the new limit.
    if (engine53)
        engine53->UpdateHook();
}

void z9script::SetMaxMem(unsigned megabytes)
{
    // Counts binary megabytes: 2 becomes 2097152 bytes.
    maxMem = static_cast<uint64_t>(megabytes) * 1048576ULL;
}

// Adds the stretch since startTime and then moves startTime up, so no interval is counted twice.
// startTime must hold a reading from Now before the first call.
void z9script::addTime()
{
    auto now = Now();
    curTime += std::chrono::duration_cast<std::chrono::nanoseconds>(now - startTime).count();
    startTime = now;
}

std::chrono::steady_clock::time_point z9script::Now()
{
    // The same clock as steady_clock (CLOCK_MONOTONIC), read coarsely.
    struct timespec ts;
    // Advances only with the kernel tick, so two readings within one tick differ by zero; the time
    // shows up in a later reading.
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::chrono::steady_clock::time_point(
        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

// Charges the time up to now first, so that the answer includes the stretch still running.
bool z9script::checkTime()
{
    addTime();
    return TimeSpent();
}

// Without an engine this returns false and leaves e untouched, so a caller cannot rely on e alone
// to detect failure.
bool z9script::doFile(const char* path, Error* e) { return pimpl ? pimpl->doFile(path, e) : false; }

bool z9script::doStr(const char* code, Error* e) { return pimpl ? pimpl->doStr(code, e) : false; }

bool z9script::doBuffer(const char* data, size_t size, const char* chunkName, Error* e)
{
    return pimpl ? pimpl->doBuffer(data, size, chunkName, e) : false;
}

std::any z9script::doScriptFn(const char* name, Error* e)
{
    return pimpl ? pimpl->doScriptFn(name, e) : std::any();
}

bool z9script::fnExists(const char* name) { return pimpl && pimpl->fnExists(name); }

const char* z9script::getImplName() const
{
    return pimpl ? pimpl->getImplName() : "no scripting engine";
}

const char* z9script::getImplVersion() const
{
    return pimpl ? pimpl->getImplVersion() : "no scripting engine version";
}

// cfg must hold exactly the type that belongs to lib. Otherwise any_cast throws, the handler
// reports it through e, and no setting is added. Repeated calls append rather than replace.
void z9script::ConfigBinding(SCR_BINDING_LIBNAME lib, std::any cfg, Error* e)
{
    try {
        switch (lib) {
        case Z9SCRIPT_CLIENTAPI:
            ClientApiBindCfgs.push_back(std::any_cast<ClientApiCfg>(cfg));
            return;
        case Z9SCRIPT_CLIENTUSER:
            ClientUserBindCfgs.push_back(std::any_cast<ClientUserCfg>(cfg));
            return;
        case Z9SCRIPT_LUA53:
            LuaBindCfgs.push_back(std::any_cast<LuaCfg>(cfg));
            return;
        }
        // Reached only for an unknown lib, since every case returns.
        e->Set(MsgDm::DevErr) << "z9script::ConfigBinding() bad case!";
    } catch (const std::exception& x) {
        e->Set(MsgDm::DevErr)
            << (std::string("z9script::ConfigBinding() error! ") + x.what()).c_str();
    }
}

bool z9script::SupportsDebugType(DEBUG t) { return pimpl && pimpl->SupportsDebugType(t); }

void z9script::SetDebug(DEBUG t, const StrBuf* id, const StrBuf& path, Error* e)
{
    if (pimpl)
        pimpl->SetDebug(t, id, path, e);
}

namespace {

struct DebugName {
    z9script::DEBUG value;
    const char* text;
};

// Serves both directions of the conversion, so one new entry covers them both.
const DebugName debugNames[] = {
    { z9script::NONE, "none" },
    { z9script::TRACING, "tracing" },
    { z9script::CRYSTAL_BALL, "crystal_ball" },
};

} // namespace

// Matches case exactly. Null or unknown text returns false and leaves out unchanged.
bool z9script::DebugStrToEnum(const char* text, DEBUG& out)
{
    for (const auto& d : debugNames)
        if (text && strcmp(text, d.text) == 0) {
            out = d.value;
            return true;
        }
    return false;
}

bool z9script::DebugEnumToStr(DEBUG v, std::string& out)
{
    for (const auto& d : debugNames)
        if (d.value == v) {
            out = d.text;
            return true;
        }
    return false;
}

// Drops fractions of a second: 3725 s gives 01:02:05. Hours are not wrapped at a day and may take
// more than two digits, so 360000 s gives 100:00:00.
std::string z9script::fmtDuration(int64_t ns)
{
    int64_t s = ns / 1000000000LL;
    char buf[64];
    snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
        static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return buf;
}

std::string z9script::fmtMem(uint64_t bytes) { return std::to_string(bytes); }

int z9script::os_execute(void* ud, void* L)
{
    auto* h = static_cast<z9script*>(ud);
    // CloseEngine nulls engine53, so a callback that arrives afterwards is logged here instead of
    // reaching a destroyed engine.
    if (!h || h->scriptType != Z9SCRIPT_LUA_53 || !h->engine53) {
        z9debug.printf("z9script::os_execute() bad case!\n");
        return 1;
    }
    return h->engine53->os_execute(L);
}

// Returns 1 when there is no engine to ask; otherwise the engine's answer is passed back
// unchanged.
int z9script::timeBreakCb(void* ud)
{
    auto* h = static_cast<z9script*>(ud);
    if (!h || h->scriptType != Z9SCRIPT_LUA_53 || !h->engine53) {
        z9debug.printf("z9script::timeBreakCb() bad case!\n");
        return 1;
    }
    return h->engine53->timeBreakCb();
}

// L and the debug record stay untyped here; only the engine interprets them.
void z9script::debugCb(void* ud, void* L, void* debugRecord)
{
    auto* h = static_cast<z9script*>(ud);
    if (!h || h->scriptType != Z9SCRIPT_LUA_53 || !h->engine53) {
        z9debug.printf("z9script::debugCb() bad case!\n");
        return;
    }
    h->engine53->debugCb(L, debugRecord);
}

// Returns nothing, so a bad host shows up only in the debug output and err is dropped.
void z9script::SetRealError(void* ud, const Error* err)
{
    auto* h = static_cast<z9script*>(ud);
    if (!h || h->scriptType != Z9SCRIPT_LUA_53 || !h->engine53) {
        z9debug.printf("z9script::SetRealError() bad case!\n");
        return;
    }
    h->engine53->SetRealError(err);
}
