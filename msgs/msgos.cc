/*
 * Words the failures of system calls, network calls and handle lookups, mostly as a subject, a
 * colon and the reason, and collects them in a null-terminated table.
 */
#include "msgs/msgos.h"

// One message a line, as the catalog reads.
// clang-format off

const ErrorId MsgOs::ChmodBetrayal = { 0x4421000b, "File mode modification failed! File %oldname% was successfully renamed to %newname% but the file permissions were not correctly changed to read-only. The current permissions are %perms% and the file inode number is %inode%." };
const ErrorId MsgOs::Deleted = { 0x41210006, "%handle%: deleted handled!" };
// Has the same three parameters as Sys and adds %errstr% for a second piece of error text.
const ErrorId MsgOs::Net2 = { 0x3326001a, "%operation%: %arg%: %errmsg%, %errstr%" };
const ErrorId MsgOs::NoSuch = { 0x41210007, "%handle%: no such handle!" };
const ErrorId MsgOs::PathTooShortToClassify = { 0x1301001e, "Path '%path%' (length %length%) is too short to classify as %kind%." };
const ErrorId MsgOs::Sys = { 0x33210001, "%operation%: %arg%: %errmsg%" };
// Shares no parameter name with Sys, so one set of values can serve both texts without a clash.
const ErrorId MsgOs::Sys2 = { 0x33210009, "%operation2%: %arg2%: %errmsg2%" };
const ErrorId MsgOs::TooMany = { 0x41210005, "%handle%: too many handles!" };

const ErrorId* const MsgOs::All[] = {
    &ChmodBetrayal,
    &Deleted,
    &Net2,
    &NoSuch,
    &PathTooShortToClassify,
    &Sys,
    &Sys2,
    &TooMany,
    nullptr,
};
