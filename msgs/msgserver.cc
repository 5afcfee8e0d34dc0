/*
 * Defines the server command texts as pairs of id and template, and lists their addresses in All,
 * where the closing nullptr lets a loop stop without knowing the count.
 */
#include "msgs/msgserver.h"

// One message a line, as the catalog reads.
// clang-format off

const ErrorId MsgServer::BadCommand = { 0x30011c1a, "Unknown command.  Try '%'z9 help'%' for info." };
const ErrorId MsgServer::ErrorInSpec = { 0x31041d43, "Error in %domain% specification." };
const ErrorId MsgServer::PortMissing = { 0x31011ea0, "This network address '%addr%' does not include a port name or number." };
const ErrorId MsgServer::SpecNotCorrect = { 0x10001c7c, "Specification not corrected -- giving up." };

const ErrorId* const MsgServer::All[] = {
    &BadCommand,
    &ErrorInSpec,
    &PortMissing,
    &SpecNotCorrect,
    nullptr,
};
