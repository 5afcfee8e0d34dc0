// Script engine and extensions.
#pragma once

#include "support/error.h"

// Holds only static constants, so no instance is needed to refer to a message. All has no bound
// here, so code including this header can't take its size and must look for the nullptr.
class MsgScript {
public:
    static const ErrorId DevErr;
    static const ErrorId DoNotBlameTheScript;
    static const ErrorId ExtClientCmdRejected;
    static const ErrorId ExtClientError;
    static const ErrorId ExtClientMsg;
    static const ErrorId ExtClientPrompt;
    static const ErrorId ExtClientRuntimeFail;
    static const ErrorId ExtCodingErr;
    static const ErrorId ExtScriptNotInBuild;
    static const ErrorId GenericFatal;
    static const ErrorId OsExitRealError;
    static const ErrorId ScriptMaxRunErr;
    static const ErrorId ScriptRuntimeError;

    // Every member above, ending with nullptr.
    static const ErrorId* const All[];
};
