// The server's requests that write, replace, move, remove, re-encode and
// change the permissions of workspace files.
#pragma once

class Error;
class Rpc;

void clientOpenFile(Rpc* rpc, Error* e);
void clientWriteFile(Rpc* rpc, Error* e);
void clientCloseFile(Rpc* rpc, Error* e);
void clientDeleteFile(Rpc* rpc, Error* e);
void clientMoveFile(Rpc* rpc, Error* e);
void clientChmodFile(Rpc* rpc, Error* e);
void clientConvertFile(Rpc* rpc, Error* e);
