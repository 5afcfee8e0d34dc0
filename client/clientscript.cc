#include "client/clientscript.h"

void ClientScript::LoadScripts(bool, Error*) { }

void ClientScript::SetSearchPattern(const char*) { }

ClientScriptAction ClientScript::Run(const char*, const char*, ClientUser*, bool, Error*)
{
    return UNKNOWN;
}
