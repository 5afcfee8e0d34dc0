/*
 * Defines the texts for script engine and client Extension failures, each an id paired with a
 * template whose %name% marks stand for values filled in later. All gathers their addresses so
 * that the whole set can be walked without naming a member. A new message needs a declaration in
 * the class, a definition here and an entry in All.
 */
#include "msgs/msgscript.h"

// One message a line, as the catalog reads.
// clang-format off

const ErrorId MsgScript::DevErr = { 0x41214409, "Programming error:  %err%" };
const ErrorId MsgScript::DoNotBlameTheScript = { 0x40214403, "Error object passed to scripting already set with an error." };
const ErrorId MsgScript::ExtClientCmdRejected = { 0x4100440d, "Command rejected in '%callback%' by client Extension (%extName%)." };
const ErrorId MsgScript::ExtClientError = { 0x4200440b, "Client Extension message (%extName%): %message%" };
// Same text as ExtClientError under a different id, so only the id tells the two apart.
const ErrorId MsgScript::ExtClientMsg = { 0x1200440a, "Client Extension message (%extName%): %message%" };
const ErrorId MsgScript::ExtClientPrompt = { 0x1200440c, "Client Extension prompt (%extName%): %question%" };
const ErrorId MsgScript::ExtClientRuntimeFail = { 0x4200440e, "Client Extension (%extName%) failed:  %error%" };
const ErrorId MsgScript::ExtCodingErr = { 0x43214408, "Extension '%name%:%rev%' has a coding error:  %err%" };
const ErrorId MsgScript::ExtScriptNotInBuild = { 0x40214413, "Script/Extension support not present in this build." };
const ErrorId MsgScript::GenericFatal = { 0x41004418, "Script error:  %err%." };
const ErrorId MsgScript::OsExitRealError = { 0x40004415, "The Lua os.exit() function was called." };
const ErrorId MsgScript::ScriptMaxRunErr = { 0x42214402, "Script ran over %type% limit of %limit%[ %suffix%|]." };
const ErrorId MsgScript::ScriptRuntimeError = { 0x42214401, "%lang% runtime error:  %error%." };

// New entries go before nullptr; a member left out still compiles but is missed by a walk.
const ErrorId* const MsgScript::All[] = {
    &DevErr,
    &DoNotBlameTheScript,
    &ExtClientCmdRejected,
    &ExtClientError,
    &ExtClientMsg,
    &ExtClientPrompt,
    &ExtClientRuntimeFail,
    &ExtCodingErr,
    &ExtScriptNotInBuild,
    &GenericFatal,
    &OsExitRealError,
    &ScriptMaxRunErr,
    &ScriptRuntimeError,
    nullptr,
};
