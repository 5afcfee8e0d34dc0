// Clone and fetch: discovering the other server, reading or building the
// remote mapping, the first fetch, and the tagged records of those steps.
#include "client/serverhelper.h"

int ServerHelper::Discover(const StrPtr*, ClientUser*, Error*) { return 0; }

int ServerHelper::LoadRemote(const StrPtr*, const StrPtr*, ClientUser*, Error*) { return 0; }

int ServerHelper::MakeRemote(const StrPtr*, const StrPtr*, ClientUser*, Error*) { return 0; }

int ServerHelper::FirstFetch(int, int, const StrPtr*, ClientUser*, Error*) { return 0; }

void ServerHelper::OutputStat(StrDict*) { }
