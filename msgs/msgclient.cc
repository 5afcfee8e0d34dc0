/*
 * Defines the message constants of MsgClient and a table that points at each of them. Each
 * constant pairs a numeric code with an English text, and a name between percent signs marks a
 * spot for a value from whoever raises the message. In every entry here the second hex digit of
 * the code equals the number of such spots in the text, so a change to the one needs a matching
 * change to the other. The codes are all different and do not follow the order of the names, which
 * is why a message is best looked up by its member name or its full code.
 */
#include "msgs/msgclient.h"

// One message a line, as the catalog reads.
// clang-format off

const ErrorId MsgClient::AltSyncBadJSON = { 0x31222062, "AltSync Error: Invalid JSON response: %blob%" };
// Covers a reply that has a 'result' key with a value that is not accepted. A reply without the
// key has its own message, AltSyncNoResult, so the two cases stay apart in the output. Both carry
// the raw reply in %blob%.
const ErrorId MsgClient::AltSyncBadResult = { 0x31222064, "AltSync Error: JSON response contains invalid 'result' value: %blob%" };
const ErrorId MsgClient::AltSyncErr = { 0x31222065, "AltSync Error: %err%" };
const ErrorId MsgClient::AltSyncFailStart = { 0x30222068, "AltSync Error: Failed to start AltSync agent." };
const ErrorId MsgClient::AltSyncNoResult = { 0x31222063, "AltSync Error: JSON response missing 'result' key: %blob%" };
// Names the command that could not be passed through in %cmd%, unlike the JSON messages of this
// group, which show the reply in %blob%. The caller has to fill the name that stands in the text.
const ErrorId MsgClient::AltSyncUnhandledPass = { 0x31222066, "AltSync Error: Cannot passthrough AltSync command: %cmd%" };
const ErrorId MsgClient::BadFiletype = { 0x4104205f, "Bad filetype code: %type%" };
const ErrorId MsgClient::BadFlag = { 0x30012003, "Unknown flag.  Try ? for help." };
// Takes two values: the single bad flag and the whole filetype code it was found in.
// BadUncompressFlag has the same two names, so both can be raised with the same arguments.
const ErrorId MsgClient::BadLineEndingFlag = { 0x42042060, "Bad line ending flag (%flag%) in filetype code: %type%" };
const ErrorId MsgClient::BadUncompressFlag = { 0x42042061, "Bad uncompress flag (%flag%) in filetype code: %type%" };
const ErrorId MsgClient::CantEdit = { 0x31222007, "%type% - can't edit this type of file!" };
// The neighbouring literals join into one text of four lines, and each \n has to be written out
// because joining adds nothing between them. %directory% stands in the text twice and %file% once,
// which makes three spots for two different values, and the code has 3 as its second digit.
const ErrorId MsgClient::CantRevertDirectoryNotEmpty = { 0x3322205e, "Can't revert moved file %file%\n"
        "since the original file %directory%\n"
        "is now a directory which contains more than just the moved file.\n"
        "Remove all files from %directory% and try again." };
const ErrorId MsgClient::ChdirFail = { 0x3122202d, "Failed to change to direcitory '%dir%'." };
// Here %type% is what the file looks like and %type2% is what it is taken for. With binary and
// text as the two values, the line ends in "binary, assuming text."
const ErrorId MsgClient::CheckFileAssume = { 0x1322201e, "%file% - %type%, assuming %type2%." };
const ErrorId MsgClient::CheckFileAssumeWild = { 0x14222029, "%file% - %type%, assuming %type2% (%modified%)." };
const ErrorId MsgClient::CheckFileBadPath = { 0x12222009, "%file% - symlink at '%dir%', file can't be added." };
const ErrorId MsgClient::CheckFileCant = { 0x12222020, "%file% - %type% file can't be added." };
const ErrorId MsgClient::CheckFileNoScan = { 0x1222206b, "%file% - content scan disabled, assuming %type%." };
// The two type names change roles compared with CheckFileAssume: %type% is now the type in use and
// %type2% the one it replaces. With binary and text the line reads "using binary instead of text",
// so arguments copied from the other message would turn the meaning round.
const ErrorId MsgClient::CheckFileSubst = { 0x1322201f, "%file% - using %type% instead of %type2%" };
const ErrorId MsgClient::ClobberFile = { 0x31222004, "Can't clobber writable file %file%" };
const ErrorId MsgClient::CloneCantFetch = { 0x31222031, "Remote server '%port%' not configured to clone (server.allowfetch)." };
const ErrorId MsgClient::CloneFetchCounts = { 0x12222042, "%changes% change(s) containing a total of %revs% file revision(s) were successfully fetched." };
// First half of a pair: this one states who is not logged in and where, and CloneNeedLogin2 gives
// the command to run. Both take %user% and %port%, so one set of values serves the two lines.
const ErrorId MsgClient::CloneNeedLogin1 = { 0x32222034, "'%user%' is not currently logged in to '%port%'" };
const ErrorId MsgClient::CloneNeedLogin2 = { 0x32222035, "run 'z9 -u %user% -p %port% login' to authenticate" };
const ErrorId MsgClient::CloneNoRemote = { 0x32222039, "Remote server '%port%' does not have a remote spec '%remote%'" };
// The bracket lists the refused characters, and one of them is a percent sign. It has no closing
// partner in the text, so %path% is the only named value, in line with the 1 in the code.
const ErrorId MsgClient::ClonePathHasIllegal = { 0x3122203d, "Filepath '%path%' contains illegal characters [@%#*]" };
const ErrorId MsgClient::ClonePathHasWild = { 0x3122203c, "Filepath '%path%' contains embedded wildcard" };
const ErrorId MsgClient::ClonePathNoMap = { 0x3122203a, "Filepath '%path%' cannot be mapped" };
const ErrorId MsgClient::ClonePathTooWide = { 0x3122203b, "Filepath '%path%' is too wide open" };
const ErrorId MsgClient::CloneRemoteInvalid = { 0x30222037, "Remote clone spec invalid!" };
const ErrorId MsgClient::CloneStart = { 0x11222033, "Cloning from '%port%'..." };
const ErrorId MsgClient::CloneTooManyDepots = { 0x31222038, "Remote spec references multiple depots on the left hand side of map : %depots%" };
// The words in angle brackets are plain text that shows the user the expected shape of a path;
// only %path% is filled in. The text carries a line break in the middle and another at its end.
const ErrorId MsgClient::CloneTooWide = { 0x31222036, "Remote map entry '%path%' cannot be allocated a stream name:\nClone requires at least //<depotname>/<streamname>/ on the left hand side of the map\n" };
const ErrorId MsgClient::Confirm = { 0x10222019, "This overrides your changes: confirm accept (y/n)? " };
const ErrorId MsgClient::ConfirmEdit = { 0x10222018, "Use 'ae' to indicate original edits: confirm accept merge (y/n)? " };
const ErrorId MsgClient::ConfirmMarkers = { 0x10222017, "There are still change markers: confirm accept (y/n)? " };
const ErrorId MsgClient::Connect = { 0x30262001, "Connect to server failed; check $Z9PORT." };
const ErrorId MsgClient::ChunkRebuildNoMap = { 0x31222070, "%clientFile% - no chunk map of the new version to rebuild the download from." };
const ErrorId MsgClient::ChunkRebuildNoTarget = { 0x3122206f, "%clientFile% - no local file to rebuild the download from chunks." };
const ErrorId MsgClient::DataOutOfBounds = { 0x30222069, "Data received out of boundaries." };
const ErrorId MsgClient::DevErr = { 0x41222059, "Programming error:  %err%" };
// The client's digest comes first and the server's second, on either side of "vs". Swapped values
// would still print a believable line, so nothing but the argument names guards the order.
const ErrorId MsgClient::DigestMisMatch = { 0x33222025, "%clientFile% corrupted during transfer (or bad on the server) %clientDigest% vs %serverDigest%" };
const ErrorId MsgClient::DirectoryNotEmpty = { 0x3122205d, "Directory %directory% is not empty." };
const ErrorId MsgClient::Eof = { 0x30222006, "EOF reading terminal." };
const ErrorId MsgClient::Fatal = { 0x40222002, "Fatal client error; disconnecting!" };
const ErrorId MsgClient::FileExists = { 0x31222022, "%file% - can't overwrite existing file." };
const ErrorId MsgClient::FileKept = { 0x3122202b, "Edited File %file% kept due to errors." };
const ErrorId MsgClient::FileOpenError = { 0x30222028, "Error opening file." };
const ErrorId MsgClient::GotoUrl = { 0x1122205b, "Navigate to URL: %url%" };
const ErrorId MsgClient::InitCaseFlagUnset = { 0x30222040, "CaseFlag must be set to -C0 or -C1" };
const ErrorId MsgClient::InitRootExists = { 0x3122202e, "Nothing to do - existing dvcs tree at %dir%" };
const ErrorId MsgClient::InitServerFail = { 0x30222030, "\nz9d server failed to initialize.  A 2015.1 or later z9d server\nmust be in your path and runable." };
const ErrorId MsgClient::InitUnicodeUnset = { 0x30222041, "Unicode must be set to 0 or 1" };
const ErrorId MsgClient::InvalidUrl = { 0x3022205a, "Can't navigate to URL: protocol must either be http or https!" };
const ErrorId MsgClient::LocalRemoteMismatch = { 0x30222043, "ServerHelperApi already refers to a local Tarnwick Server." };
const ErrorId MsgClient::LockCheckFail = { 0x3022202c, "File locking check failed, Tarnwick server can not run." };
// The text is nothing but the value, with no words or line break around it, so that the output is
// the ticket alone.
const ErrorId MsgClient::LoginPrintTicket = { 0x11002024, "%ticket%" };
// Takes the same four counts as MergeMsg3 and differs in the opening words, so a caller can choose
// by the kind of file and pass the same arguments.
const ErrorId MsgClient::MergeMsg2 = { 0x1422201c, "Non-text diff: %yours% yours + %theirs% theirs + %both% both + %conflicting% conflicting" };
const ErrorId MsgClient::MergeMsg3 = { 0x14222014, "Diff chunks: %yours% yours + %theirs% theirs + %both% both + %conflicting% conflicting" };
// Has one count instead of four: without a common base, the text speaks only of chunks between
// yours and theirs.
const ErrorId MsgClient::MergeMsg32 = { 0x11222015, "Diff chunks: %chunks% between yours and theirs (no common base)" };
// The key letters are part of the text, so the code that reads the answer has to accept the same
// ones. %mergeDefault% shows the choice offered as default, and the blank at the end keeps the
// typed answer off the colon.
const ErrorId MsgClient::MergePrompt = { 0x11222016, "Accept(a) Edit(e) Diff(d) Merge (m) Skip(s) Help(?) [%mergeDefault%]: " };
const ErrorId MsgClient::MergePrompt2 = { 0x1122201a, "Accept (at/ay) Skip (s) Help (?) [%mergeDefault%]: " };
// Same as MergePrompt2 with the edit choices et and ey added; the one without them offers accept,
// skip and help only.
const ErrorId MsgClient::MergePrompt2Edit = { 0x1122201b, "Accept (at/ay) Edit (et/ey) Skip (s) Help (?) [%mergeDefault%]: " };
const ErrorId MsgClient::MkDir = { 0x31222005, "can't create directory for %file%" };
const ErrorId MsgClient::NoDvcsServer = { 0x3022202f, "No server root found" };
const ErrorId MsgClient::NoMerger = { 0x30222008, "No merge program specified with $Z9MERGE or $MERGE." };
const ErrorId MsgClient::NoModifiedFile = { 0x32222058, "Can't %action% modified file %file%" };
const ErrorId MsgClient::NoRemoteToSet = { 0x3022203f, "No remote in cache" };
const ErrorId MsgClient::NoSuchFile = { 0x31222023, "%file% - file does not exist." };
const ErrorId MsgClient::NonTextFileMerge = { 0x10222013, "Non-text file merge." };
const ErrorId MsgClient::NotUnderPath = { 0x32222026, "File %clientFile% is not inside permitted filesystem path %clientPath%" };
const ErrorId MsgClient::NotValidStreamName = { 0x31222032, "'%path%' is not a valid mainline stream name." };
const ErrorId MsgClient::PathProtected = { 0x3122206a, "File %clientFile% is protected by 'Z9_SYSTEMIGNORE'" };
const ErrorId MsgClient::RemoteAlreadySet = { 0x3122203e, "Remote '%remote%' is already cached" };
// Mirror image of LocalRemoteMismatch: this one is for an object that already refers to a remote
// server, the other for one that refers to a local server.
const ErrorId MsgClient::RemoteLocalMismatch = { 0x30222044, "ServerHelperApi already refers to a remote Tarnwick Server." };
const ErrorId MsgClient::ResolveManually = { 0x10222012, "Must resolve manually." };
const ErrorId MsgClient::UnknownCharset = { 0x4122202a, "Unknown Z9CHARSET %charset%." };

// Personal servers (a code of our own).
const ErrorId MsgClient::DvcsUnsafeValue = { 0x322220c1, "%name% '%value%' holds a character that a personal server's settings cannot carry." };

// Lists the constants in the order of their definitions and ends with nullptr, which is how a
// reader finds the end without knowing the length. A constant that is defined but left out here
// still builds and simply never turns up in a walk of the table. The entries are plain addresses,
// so the table is filled in before any run-time initialisation starts.
const ErrorId* const MsgClient::All[] = {
    &AltSyncBadJSON,
    &AltSyncBadResult,
    &AltSyncErr,
    &AltSyncFailStart,
    &AltSyncNoResult,
    &AltSyncUnhandledPass,
    &BadFiletype,
    &BadFlag,
    &BadLineEndingFlag,
    &BadUncompressFlag,
    &CantEdit,
    &CantRevertDirectoryNotEmpty,
    &ChdirFail,
    &CheckFileAssume,
    &CheckFileAssumeWild,
    &CheckFileBadPath,
    &CheckFileCant,
    &CheckFileNoScan,
    &CheckFileSubst,
    &ClobberFile,
    &CloneCantFetch,
    &CloneFetchCounts,
    &CloneNeedLogin1,
    &CloneNeedLogin2,
    &CloneNoRemote,
    &ClonePathHasIllegal,
    &ClonePathHasWild,
    &ClonePathNoMap,
    &ClonePathTooWide,
    &CloneRemoteInvalid,
    &CloneStart,
    &CloneTooManyDepots,
    &CloneTooWide,
    &Confirm,
    &ConfirmEdit,
    &ConfirmMarkers,
    &Connect,
    &ChunkRebuildNoMap,
    &ChunkRebuildNoTarget,
    &DataOutOfBounds,
    &DevErr,
    &DigestMisMatch,
    &DirectoryNotEmpty,
    &Eof,
    &Fatal,
    &FileExists,
    &FileKept,
    &FileOpenError,
    &GotoUrl,
    &InitCaseFlagUnset,
    &InitRootExists,
    &InitServerFail,
    &InitUnicodeUnset,
    &InvalidUrl,
    &LocalRemoteMismatch,
    &LockCheckFail,
    &LoginPrintTicket,
    &MergeMsg2,
    &MergeMsg3,
    &MergeMsg32,
    &MergePrompt,
    &MergePrompt2,
    &MergePrompt2Edit,
    &MkDir,
    &NoDvcsServer,
    &NoMerger,
    &NoModifiedFile,
    &NoRemoteToSet,
    &NoSuchFile,
    &NonTextFileMerge,
    &NotUnderPath,
    &NotValidStreamName,
    &PathProtected,
    &RemoteAlreadySet,
    &RemoteLocalMismatch,
    &ResolveManually,
    &UnknownCharset,
    &DvcsUnsafeValue,
    nullptr,
};
