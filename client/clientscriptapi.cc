/*
 * Holds the process-wide factory in an atomic pointer and falls back to the base class without
 * one.
 */
#include "client/clientscriptapi.h"

#include <atomic>

namespace {

std::atomic<ClientScriptApi::Factory> factory { nullptr };

} // namespace

ClientScriptApi* ClientScriptApi::Create(Client* c)
{
    Factory f = factory.load();
    return f ? f(c) : new ClientScriptApi(c);
}

void ClientScriptApi::Install(Factory f) { factory.store(f); }
