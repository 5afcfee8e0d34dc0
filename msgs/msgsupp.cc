#include "msgs/msgsupp.h"

// One message a line, as the catalog reads.
// clang-format off

const ErrorId MsgSupp::BadListIndex = { 0x4121055d, "List index %ilist% is not valid." };
const ErrorId MsgSupp::BadMangleParams = { 0x40210416, "Bad parameters passed to mangler!" };
const ErrorId MsgSupp::BadOS = { 0x4121040f, "Don't know how to translate paths for OS '%arg%'!" };
const ErrorId MsgSupp::CodeNotFound = { 0x4121055c, "Option code %code% not found in list." };
const ErrorId MsgSupp::ConvertFailed = { 0x23040424, "Translation of %path% from %charset1% to %charset2% failed -- correct before proceeding." };
const ErrorId MsgSupp::Deflate = { 0x40210410, "Deflate failed!" };
const ErrorId MsgSupp::DeflateEnd = { 0x40210411, "DeflateEnd failed!" };
const ErrorId MsgSupp::DeflateInit = { 0x40210412, "DeflateInit failed!" };
const ErrorId MsgSupp::DigestAlgNotFound = { 0x112305c2, "Digest algorithm %alg% not found. Using %default%" };
const ErrorId MsgSupp::DigestAlgWeak = { 0x112305c3, "Digest algorithm %alg% weak" };
const ErrorId MsgSupp::DigestInitFailed = { 0x412105ba, "Failed to initialise %algo% digester!" };
const ErrorId MsgSupp::ExtraArg = { 0x30010406, "Unexpected arguments." };
const ErrorId MsgSupp::FatalLockError = { 0x3221056e, "Unrecoverable lock error '%file%' (%errmsg%)." };
const ErrorId MsgSupp::HidesVar = { 0x2100040b, "Warning: environment variable hides registry definition of %name%." };
const ErrorId MsgSupp::Inflate = { 0x40210413, "Inflate failed!" };
const ErrorId MsgSupp::InflateBadState = { 0x422105e5, "Inflate flush aborted: buffer offset %offset% outside valid range [0, %length%]!" };
const ErrorId MsgSupp::InflateInit = { 0x40210414, "InflateInit failed!" };
const ErrorId MsgSupp::Invalid = { 0x31010404, "Invalid option: -%option%." };
const ErrorId MsgSupp::InvalidDate = { 0x31010402, "Invalid date '%date%'." };
const ErrorId MsgSupp::MagicHeader = { 0x40210415, "Gzip magic header wrong!" };
const ErrorId MsgSupp::MissingCmd = { 0x402105c7, "Missing command!" };
const ErrorId MsgSupp::Needs2Arg = { 0x31010417, "Option: -%option% needs a flag and an argument." };
const ErrorId MsgSupp::NeedsArg = { 0x31010405, "Option: -%option% needs argument." };
const ErrorId MsgSupp::NeedsNonNegArg = { 0x31010421, "Option: -%option% needs a non-negative integer argument." };
const ErrorId MsgSupp::NoParm = { 0x41210409, "Required parameter '%arg%' not set!" };
const ErrorId MsgSupp::NoSuchVariable = { 0x21000422, "Unrecognized variable name %varName%. Comment lines should contain '#' in column 1." };
const ErrorId MsgSupp::NoTrans = { 0x2204040e, "Translation of file content failed near line %arg%[ file %name%]" };
const ErrorId MsgSupp::NoTransVar = { 0x22040401, "No Translation for parameter '%arg%' value '%value%'!" };
const ErrorId MsgSupp::NoUnixReg = { 0x2000040a, "Can't set registry on UNIX." };
const ErrorId MsgSupp::OptionData = { 0x1300041f, "-%flag%%flag2%='%value%'" };
const ErrorId MsgSupp::PartialChar = { 0x1004040d, "Partial character in translation" };
const ErrorId MsgSupp::RegexError = { 0x3101041e, "Regular expression error: %text%" };
const ErrorId MsgSupp::RenameDirNotEmpty = { 0x3100058c, "Rename failed, directory %dir% not empty." };
const ErrorId MsgSupp::RenameDirSearchFailed = { 0x3100058b, "Rename directory search for %dir% failed." };
const ErrorId MsgSupp::RenameMkdirFailed = { 0x31000589, "Rename directory creation for %file% failed." };
const ErrorId MsgSupp::RenameRmdirFailed = { 0x3100058a, "Rename directory removal for %file% failed." };
const ErrorId MsgSupp::RenameTempFailed = { 0x31000588, "Rename of %file% to temporary name failed." };
const ErrorId MsgSupp::TooMany = { 0x40210403, "Too many options on command!" };
const ErrorId MsgSupp::TooManyLockTrys = { 0x4121050c, "Too many trys to get lock %file%." };
const ErrorId MsgSupp::TunableValueTooHigh = { 0x32010541, "Configurable '%config%' cannot be set to a value greater than '%maxVal%'." };
const ErrorId MsgSupp::TunableValueTooLow = { 0x32010540, "Configurable '%config%' cannot be set to a value less than '%minVal%'." };
const ErrorId MsgSupp::UnknownTunable = { 0x3101053f, "Unknown configurable: %conf%" };
const ErrorId MsgSupp::WrongArg = { 0x30010407, "Missing/wrong number of arguments." };

// Help texts of the long options.
const ErrorId MsgSupp::OptionChange = { 0x10000700, "-c, --change <value>" };
const ErrorId MsgSupp::OptionPort = { 0x10000701, "-p, --port <value>" };
const ErrorId MsgSupp::OptionUser = { 0x10000702, "-u, --user <value>" };
const ErrorId MsgSupp::OptionClient = { 0x10000703, "-c, --client <value>" };
const ErrorId MsgSupp::OptionPreview = { 0x10000704, "-n, --preview" };
const ErrorId MsgSupp::OptionDelete = { 0x10000705, "-d, --delete" };
const ErrorId MsgSupp::OptionForce = { 0x10000706, "-f, --force" };
const ErrorId MsgSupp::OptionAdded = { 0x10000707, "-a, --added" };
const ErrorId MsgSupp::OptionInput = { 0x10000708, "-i, --input" };
const ErrorId MsgSupp::OptionOutput = { 0x10000709, "-o, --output" };
const ErrorId MsgSupp::OptionMax = { 0x1000070a, "-m, --max <number>" };
const ErrorId MsgSupp::OptionQuiet = { 0x1000070b, "-q, --quiet" };
const ErrorId MsgSupp::OptionShort = { 0x1000070c, "-s, --short" };
const ErrorId MsgSupp::OptionLong = { 0x1000070d, "-l, --long" };
const ErrorId MsgSupp::OptionAll = { 0x1000070e, "-a, --all" };
const ErrorId MsgSupp::OptionFiletype = { 0x1000070f, "-t, --filetype <value>" };
const ErrorId MsgSupp::OptionStream = { 0x10000710, "-S, --stream <value>" };
const ErrorId MsgSupp::OptionShelf = { 0x10000711, "-s, --shelf <value>" };
const ErrorId MsgSupp::OptionDiffFlags = { 0x10000712, "-d, --diff-flags <value>" };
const ErrorId MsgSupp::OptionTags = { 0x10000713, "-T, --tags <value>" };
const ErrorId MsgSupp::OptionFilter = { 0x10000714, "-F, --filter <value>" };
const ErrorId MsgSupp::OptionParent = { 0x10000715, "-P, --parent <value>" };
const ErrorId MsgSupp::OptionInherited = { 0x10000716, "-i, --inherited" };
const ErrorId MsgSupp::OptionShelved = { 0x10000717, "-S, --shelved" };
const ErrorId MsgSupp::OptionShowTime = { 0x10000718, "-t, --show-time" };
const ErrorId MsgSupp::OptionBrief = { 0x10000719, "-L, --brief" };
const ErrorId MsgSupp::OptionChangeStatus = { 0x1000071a, "-s, --status <value>" };
const ErrorId MsgSupp::OptionClientName = { 0x1000071b, "-C, --client <value>" };
const ErrorId MsgSupp::OptionHost = { 0x1000071c, "-H, --host <value>" };
const ErrorId MsgSupp::OptionPassword = { 0x1000071d, "-P, --password <value>" };

const ErrorId* const MsgSupp::All[] = {
    &BadListIndex,
    &BadMangleParams,
    &BadOS,
    &CodeNotFound,
    &ConvertFailed,
    &Deflate,
    &DeflateEnd,
    &DeflateInit,
    &DigestAlgNotFound,
    &DigestAlgWeak,
    &DigestInitFailed,
    &ExtraArg,
    &FatalLockError,
    &HidesVar,
    &Inflate,
    &InflateBadState,
    &InflateInit,
    &Invalid,
    &InvalidDate,
    &MagicHeader,
    &MissingCmd,
    &Needs2Arg,
    &NeedsArg,
    &NeedsNonNegArg,
    &NoParm,
    &NoSuchVariable,
    &NoTrans,
    &NoTransVar,
    &NoUnixReg,
    &OptionData,
    &PartialChar,
    &RegexError,
    &RenameDirNotEmpty,
    &RenameDirSearchFailed,
    &RenameMkdirFailed,
    &RenameRmdirFailed,
    &RenameTempFailed,
    &TooMany,
    &TooManyLockTrys,
    &TunableValueTooHigh,
    &TunableValueTooLow,
    &UnknownTunable,
    &WrongArg,
    &OptionChange,
    &OptionPort,
    &OptionUser,
    &OptionClient,
    &OptionPreview,
    &OptionDelete,
    &OptionForce,
    &OptionAdded,
    &OptionInput,
    &OptionOutput,
    &OptionMax,
    &OptionQuiet,
    &OptionShort,
    &OptionLong,
    &OptionAll,
    &OptionFiletype,
    &OptionStream,
    &OptionShelf,
    &OptionDiffFlags,
    &OptionTags,
    &OptionFilter,
    &OptionParent,
    &OptionInherited,
    &OptionShelved,
    &OptionShowTime,
    &OptionBrief,
    &OptionChangeStatus,
    &OptionClientName,
    &OptionHost,
    &OptionPassword,
    nullptr,
};
