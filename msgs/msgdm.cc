/*
 * Supplies the texts for rejected identifiers, plus an internal-error line and a confirmation that
 * a domain was saved. Each rule about identifiers has its own entry, so the reader learns which
 * one was broken, and most of them quote the name through %id%. The closing table follows the
 * order of the definitions.
 */
#include "msgs/msgdm.h"

// One message a line, as the catalog reads.
// clang-format off

const ErrorId MsgDm::DevErr = { 0x41211b87, "Internal error: %text%" };
const ErrorId MsgDm::IdEmbeddedNul = { 0x31011aed, "Embedded null bytes not allowed - '%id%'." };
// There is no %id% because an empty name leaves nothing to show.
const ErrorId MsgDm::IdEmpty = { 0x30011805, "Empty identifier not allowed." };
const ErrorId MsgDm::IdHasComma = { 0x310119e5, "Commas (,) not allowed in '%id%'." };
const ErrorId MsgDm::IdHasDash = { 0x31011804, "Initial dash character not allowed in '%id%'." };
const ErrorId MsgDm::IdHasPercent = { 0x31011a82, "Percent character not allowed in '%id%'." };
const ErrorId MsgDm::IdHasRev = { 0x31011807, "Revision chars (@, #) not allowed in '%id%'." };
const ErrorId MsgDm::IdHasSlash = { 0x31011808, "Slashes (/) not allowed in '%id%'." };
const ErrorId MsgDm::IdNonPrint = { 0x31011806, "Non-printable characters not allowed in '%id%'." };
const ErrorId MsgDm::IdNullDir = { 0x31011809, "Null directory (//) not allowed in '%id%'." };
const ErrorId MsgDm::IdNumber = { 0x3101180c, "Purely numeric name not allowed - '%id%'." };
const ErrorId MsgDm::IdRelPath = { 0x3101180a, "Relative paths (., ..) not allowed in '%id%'." };
// The limit counts bytes, not characters: 1024 bytes hold 1024 ASCII letters but only 256
// four-byte characters. A name of exactly 1024 bytes still fits.
const ErrorId MsgDm::IdTooLong = { 0x30011803, "Identifiers too long.  Must not be longer than 1024 bytes of UTF-8." };
const ErrorId MsgDm::IdWild = { 0x3101180b, "Wildcards (*, %%%%x, ...) not allowed in '%id%'." };

// Domain messages.
const ErrorId MsgDm::DomainSave = { 0x120018e2, "%domainType% %domainName% saved." };

const ErrorId* const MsgDm::All[] = {
    &DevErr,
    &IdEmbeddedNul,
    &IdEmpty,
    &IdHasComma,
    &IdHasDash,
    &IdHasPercent,
    &IdHasRev,
    &IdHasSlash,
    &IdNonPrint,
    &IdNullDir,
    &IdNumber,
    &IdRelPath,
    &IdTooLong,
    &IdWild,
    &DomainSave,
    nullptr,
};
