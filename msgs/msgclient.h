// Client engine, personal servers and client-side file handling.
#pragma once

#include "support/error.h"

// Holds only static constants, so the class is a scope for names and needs no object. The lines
// below are declarations; code and text are given once in msgs/msgclient.cc, and a member that is
// used without a definition there fails at link time. To add a message, declare it here, define it
// there and list its address in All. That last step is the one the build does not check.
class MsgClient {
public:
    // The members of this group tell apart a reply that is not JSON, one without a result, one
    // with a bad result, and failures to start the agent or pass a command through.
    static const ErrorId AltSyncBadJSON;
    static const ErrorId AltSyncBadResult;
    static const ErrorId AltSyncErr;
    static const ErrorId AltSyncFailStart;
    static const ErrorId AltSyncNoResult;
    static const ErrorId AltSyncUnhandledPass;
    static const ErrorId BadFiletype;
    static const ErrorId BadFlag;
    static const ErrorId BadLineEndingFlag;
    static const ErrorId BadUncompressFlag;
    static const ErrorId CantEdit;
    static const ErrorId CantRevertDirectoryNotEmpty;
    static const ErrorId ChdirFail;
    static const ErrorId CheckFileAssume;
    static const ErrorId CheckFileAssumeWild;
    static const ErrorId CheckFileBadPath;
    static const ErrorId CheckFileCant;
    static const ErrorId CheckFileNoScan;
    static const ErrorId CheckFileSubst;
    static const ErrorId ClobberFile;
    static const ErrorId CloneCantFetch;
    static const ErrorId CloneFetchCounts;
    static const ErrorId CloneNeedLogin1;
    static const ErrorId CloneNeedLogin2;
    static const ErrorId CloneNoRemote;
    static const ErrorId ClonePathHasIllegal;
    static const ErrorId ClonePathHasWild;
    static const ErrorId ClonePathNoMap;
    static const ErrorId ClonePathTooWide;
    static const ErrorId CloneRemoteInvalid;
    static const ErrorId CloneStart;
    static const ErrorId CloneTooManyDepots;
    static const ErrorId CloneTooWide;
    static const ErrorId Confirm;
    static const ErrorId ConfirmEdit;
    static const ErrorId ConfirmMarkers;
    static const ErrorId Connect;
    // Two ways in which a download cannot be rebuilt from chunks: this one when the chunk map of
    // the new version is missing, the next when there is no local file to work from.
    static const ErrorId ChunkRebuildNoMap;
    static const ErrorId ChunkRebuildNoTarget;
    static const ErrorId DataOutOfBounds;
    static const ErrorId DevErr;
    static const ErrorId DigestMisMatch;
    static const ErrorId DirectoryNotEmpty;
    static const ErrorId Eof;
    static const ErrorId Fatal;
    static const ErrorId FileExists;
    static const ErrorId FileKept;
    static const ErrorId FileOpenError;
    static const ErrorId GotoUrl;
    static const ErrorId InitCaseFlagUnset;
    static const ErrorId InitRootExists;
    static const ErrorId InitServerFail;
    static const ErrorId InitUnicodeUnset;
    static const ErrorId InvalidUrl;
    static const ErrorId LocalRemoteMismatch;
    static const ErrorId LockCheckFail;
    static const ErrorId LoginPrintTicket;
    // Summaries with four counts for non-text and text files; MergeMsg32 is the variant for files
    // with no common base and takes a single count.
    static const ErrorId MergeMsg2;
    static const ErrorId MergeMsg3;
    static const ErrorId MergeMsg32;
    static const ErrorId MergePrompt;
    static const ErrorId MergePrompt2;
    static const ErrorId MergePrompt2Edit;
    static const ErrorId MkDir;
    static const ErrorId NoDvcsServer;
    static const ErrorId NoMerger;
    static const ErrorId NoModifiedFile;
    static const ErrorId NoRemoteToSet;
    static const ErrorId NoSuchFile;
    static const ErrorId NonTextFileMerge;
    static const ErrorId NotUnderPath;
    static const ErrorId NotValidStreamName;
    static const ErrorId PathProtected;
    static const ErrorId RemoteAlreadySet;
    static const ErrorId RemoteLocalMismatch;
    static const ErrorId ResolveManually;
    static const ErrorId UnknownCharset;

    // Personal servers: a value that cannot be written into the
    // configuration file or the server's command line as it stands.
    static const ErrorId DvcsUnsafeValue;

    // Every member above, ending with nullptr.
    static const ErrorId* const All[];
};
