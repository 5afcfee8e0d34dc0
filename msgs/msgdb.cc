/*
 * Defines the texts that report bad wildcards, bad form fields, unparsable values and requests too
 * large for memory, each paired with a numeric code. Names between percent signs, such as %field%,
 * mark where the values of a particular failure go. A table at the end gathers the address of each
 * entry, so the whole set can be walked without naming its members.
 */
#include "msgs/msgdb.h"

// One message a line, as the catalog reads.
// clang-format off

const ErrorId MsgDb::Duplicate = { 0x31011025, "Duplicate wildcards in '%arg%'." };
// The %' and '% marks set off literal wildcard text from a parameter such as %arg%. Three are
// permitted, so a fourth is what this reports.
const ErrorId MsgDb::ExtraDots = { 0x31011023, "Only three %'...'% permitted in '%arg%'." };
const ErrorId MsgDb::ExtraStars = { 0x31011024, "Too many %'*'%'s in '%arg%'." };
const ErrorId MsgDb::Field2Many = { 0x3101102a, "Too many entries for field '%field%'." };
// Takes no parameter, so the number that was looked up does not appear in the text.
const ErrorId MsgDb::FieldBadIndex = { 0x3001102e, "Can't find numbered field in spec." };
const ErrorId MsgDb::FieldBadVal = { 0x3201102b, "Value for field '%field%' must be one of %text%." };
const ErrorId MsgDb::FieldMissing = { 0x3101102d, "Missing required field '%field%'." };
const ErrorId MsgDb::FieldOptBad = { 0x32011031, "Unknown option '%option%' for field '%field%'." };
const ErrorId MsgDb::FieldTypeBad = { 0x32011030, "Unknown type '%type%' for field '%field%'." };
const ErrorId MsgDb::FieldUnknown = { 0x3101102f, "Unknown field name '%field%'." };
const ErrorId MsgDb::FieldWords = { 0x3101102c, "Wrong number of words for field '%field%'." };
const ErrorId MsgDb::Juxtaposed = { 0x3127104a, "Senseless juxtaposition of wildcards in '%arg%'." };
const ErrorId MsgDb::LineNo = { 0x31011033, "Error detected at line %line%." };
const ErrorId MsgDb::MaxMemory = { 0x40271021, "Request too large for server memory (try later?)." };
const ErrorId MsgDb::NoEndQuote = { 0x3101103f, "No matching end quote in '%value%'." };
const ErrorId MsgDb::Syntax = { 0x31011032, "Syntax error in '%value%'." };
const ErrorId MsgDb::TooWild = { 0x30271049, "Excessive combinations of wildcard %'...'% in path and maps." };
const ErrorId MsgDb::TooWild2 = { 0x3027104f, "Excessive combinations of wildcards in path and maps." };
const ErrorId MsgDb::WildMismatch = { 0x32011026, "Incompatible wildcards '%arg%' %'<->'% '%arg2%'." };

// Stores addresses, not copies, so the table is valid whatever order the entries are initialised
// in. A message left out here still compiles but is missed by code that walks the table.
const ErrorId* const MsgDb::All[] = {
    &Duplicate,
    &ExtraDots,
    &ExtraStars,
    &Field2Many,
    &FieldBadIndex,
    &FieldBadVal,
    &FieldMissing,
    &FieldOptBad,
    &FieldTypeBad,
    &FieldUnknown,
    &FieldWords,
    &Juxtaposed,
    &LineNo,
    &MaxMemory,
    &NoEndQuote,
    &Syntax,
    &TooWild,
    &TooWild2,
    &WildMismatch,
    nullptr,
};
