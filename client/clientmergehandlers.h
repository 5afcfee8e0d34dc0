// The server's requests that stream a merge into a ClientMerge and close
// it with the user's or the automatic choice, and the one that asks for a
// resolve that is not about content.
#pragma once

#include "client/clientmerge.h"

class ClientResolveA;
class Error;
class Rpc;
class StrDict;
class StrPtr;

void clientOpenMerge(Rpc* rpc, Error* e);
void clientWriteMerge(Rpc* rpc, Error* e);
void clientCloseMerge(Rpc* rpc, Error* e);
void clientActionResolve(Rpc* rpc, Error* e);

// The packed texts of an action resolve, each read into its place; the
// texts point into the values, which must outlive the object.
void clientResolveTexts(StrDict* vars, ClientResolveA* r);
// The choice the server would make, from the option it names.
MergeStatus clientResolveSuggestion(const StrPtr* autoResult);
