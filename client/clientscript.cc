/*
 * Creates loaders through one atomically stored factory shared by the whole process, else as the
 * base class.
 */
#include "client/clientscript.h"

#include <atomic>

namespace {

std::atomic<ClientScript::Factory> factory { nullptr };

} // namespace

ClientScript* ClientScript::Create(Client* c)
{
    Factory f = factory.load();
    return f ? f(c) : new ClientScript(c);
}

void ClientScript::Install(Factory f) { factory.store(f); }
