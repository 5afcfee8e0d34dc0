// The client's table of server-to-client functions.
#pragma once

#include "rpc/rpcdispatch.h"

// Rows in the order of the full table; rows of handlers that are not part
// of this build yet are absent, and the RPC layer reports a function
// without a row as unregistered.
extern const RpcDispatch clientDispatch[];
