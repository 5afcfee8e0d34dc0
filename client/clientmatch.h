// Move detection during a reconcile: candidates for a missing file found
// by digest, or by the number of lines they share with its content, which
// the server sends like a download. The caches live in the reconcile's
// handle, so each candidate is read once for the whole reconcile.
#pragma once

class Client;
class ClientFile;
class DiffFlags;
class Error;
class FileSys;
class Rpc;
class Sequence;

// "client-ExactMatch" and "client-AckMatch".
void clientExactMatch(Rpc* rpc, Error* e);
void clientAckMatch(Rpc* rpc, Error* e);

// Called by the download handlers: the request kept at open, the
// comparison made at close (the ClientFile then waits for the
// acknowledgement, which deletes it).
void clientOpenMatch(Client* client, ClientFile* f, Error* e);
void clientCloseMatch(Client* client, ClientFile* f1, Error* e);

// The lines s1 and s2 have in common; s2 is released and f2 deleted.
int DiffMatchFiles(Sequence& s1, FileSys* f2, Sequence* s2);

// DiffMatchFiles on a worker: s1 is read through a copy bound to the
// worker's own f1; f1 and f2 are deleted, the score goes to *res.
void DiffMatchFilesAsync(
    FileSys* f1, const Sequence* s1, FileSys* f2, Sequence* s2, const DiffFlags& flags, int* res);
