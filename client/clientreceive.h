// "client-ReceiveFiles": the server's request to fetch files over extra
// connections ("transmit" on each).
#pragma once

class Error;
class Rpc;

void clientReceiveFiles(Rpc* rpc, Error* e);
