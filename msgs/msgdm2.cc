/*
 * Adds texts for colons, equals signs and whitespace in identifiers, for malformed chunk maps and
 * for specs that lack a builtin field, and lists their addresses in one table closed by a null
 * pointer.
 */
#include "msgs/msgdm2.h"

// One message a line, as the catalog reads.
// clang-format off

const ErrorId MsgDm2::ChunkMapFormat = { 0x43234c92, "Chunk map format error: '%source%', '%file%', '%error%'" };
const ErrorId MsgDm2::IdHasColon = { 0x31014cff, "Colon character not allowed in '%id%'." };
const ErrorId MsgDm2::IdHasEquals = { 0x31014c2d, "Equals character not allowed in '%id%'." };
const ErrorId MsgDm2::IdHasWhitespace = { 0x31014c2c, "Whitespace characters not allowed in '%id%'." };
const ErrorId MsgDm2::SpecMissingBuiltin = { 0x31214c06, "Spec is missing builtin field: '%field%'" };

const ErrorId* const MsgDm2::All[] = {
    &ChunkMapFormat,
    &IdHasColon,
    &IdHasEquals,
    &IdHasWhitespace,
    &SpecMissingBuiltin,
    nullptr,
};
