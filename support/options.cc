/*
 * Parses a command's flags against two descriptions the caller gives: a string of short flags with
 * modifiers, and a zero-ended list of long-option codes that selects rows of the table. ParseLong
 * runs ParseFlags, which hands each argument to ShortFlags or LongOption, and then checks how many
 * plain arguments are left. Both helpers store what they find through Record, in parallel arrays
 * that the lookup and formatting methods read by index. A long option with a short form is stored
 * under that character, so lookups see one option for both spellings. Parsing does not reset the
 * count, so a second parse adds to the entries of the first.
 */
#include "support/options.h"

#include <vector>

#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/z9debug.h"

// One row per long option; a name may have several rows, and a command's
// list of accepted codes picks the row.
// clang-format off
const Options::OptionInfo Options::list[] = {
    { "change", Options::Change, 'c', ':', &MsgSupp::OptionChange },
    { "port", Options::Port, 'p', ':', &MsgSupp::OptionPort },
    { "user", Options::User, 'u', ':', &MsgSupp::OptionUser },
    { "client", Options::Client, 'c', ':', &MsgSupp::OptionClient },
    { "preview", Options::Preview, 'n', 0, &MsgSupp::OptionPreview },
    { "delete", Options::Delete, 'd', 0, &MsgSupp::OptionDelete },
    { "force", Options::Force, 'f', 0, &MsgSupp::OptionForce },
    { "added", Options::Added, 'a', 0, &MsgSupp::OptionAdded },
    { "input", Options::Input, 'i', 0, &MsgSupp::OptionInput },
    { "output", Options::Output, 'o', 0, &MsgSupp::OptionOutput },
    { "max", Options::Max, 'm', '#', &MsgSupp::OptionMax },
    { "quiet", Options::Quiet, 'q', 0, &MsgSupp::OptionQuiet },
    { "short", Options::Short, 's', 0, &MsgSupp::OptionShort },
    { "long", Options::Long, 'l', 0, &MsgSupp::OptionLong },
    { "all", Options::All, 'a', 0, &MsgSupp::OptionAll },
    { "filetype", Options::Filetype, 't', ':', &MsgSupp::OptionFiletype },
    { "stream", Options::Stream, 'S', ':', &MsgSupp::OptionStream },
    { "shelf", Options::Shelf, 's', ':', &MsgSupp::OptionShelf },
    { "diff-flags", Options::DiffFlags, 'd', ':', &MsgSupp::OptionDiffFlags },
    { "tags", Options::Tags, 'T', ':', &MsgSupp::OptionTags },
    { "filter", Options::Filter, 'F', ':', &MsgSupp::OptionFilter },
    { "parent", Options::Parent, 'P', ':', &MsgSupp::OptionParent },
    { "inherited", Options::Inherited, 'i', 0, &MsgSupp::OptionInherited },
    { "shelved", Options::Shelved, 'S', 0, &MsgSupp::OptionShelved },
    { "show-time", Options::ShowTime, 't', 0, &MsgSupp::OptionShowTime },
    { "brief", Options::Brief, 'L', 0, &MsgSupp::OptionBrief },
    { "status", Options::ChangeStatus, 's', ':', &MsgSupp::OptionChangeStatus },
    { "client", Options::ClientName, 'C', ':', &MsgSupp::OptionClientName },
    { "host", Options::Host, 'H', ':', &MsgSupp::OptionHost },
    { "password", Options::Password, 'P', ':', &MsgSupp::OptionPassword },
    { "charset", Options::Charset, 'c', ':', &MsgSupp::OptionCharset },
    { "command-charset", Options::CommandCharset, 'c', ':', &MsgSupp::OptionCommandCharset },
    { "variable", Options::Variable, 'v', ':', &MsgSupp::OptionVariable },
    { "help", Options::Help, 'h', 0, &MsgSupp::OptionHelp },
    { "version", Options::Version, 'V', 0, &MsgSupp::OptionVersion },
    { "batchsize", Options::Batchsize, 'b', '#', &MsgSupp::OptionBatchsize },
    { "blocksize", Options::Blocksize, 'b', '#', &MsgSupp::OptionBlocksize },
    { "message-type", Options::MessageType, 'm', ':', &MsgSupp::OptionMessageType },
    { "xargs", Options::Xargs, 'x', ':', &MsgSupp::OptionXargs },
    { "exclusive", Options::Exclusive, 'e', 0, &MsgSupp::OptionExclusive },
    { "progress", Options::Progress, 'p', '?', &MsgSupp::OptionProgress },
    { "compress", Options::Compress, 'c', 0, &MsgSupp::OptionCompress },
    { "downgrade", Options::Downgrade, 'd', 0, &MsgSupp::OptionDowngrade },
    { "directory", Options::Directory, 'd', ':', &MsgSupp::OptionDirectory },
    { "retries", Options::Retries, 'r', '#', &MsgSupp::OptionRetries },
    { "no-ignore", Options::NoIgnore, 'n', 0, &MsgSupp::OptionNoIgnore },
    { "central-only", Options::CentralOnly, 'c', 0, &MsgSupp::OptionCentralOnly },
    { "replica-only", Options::ReplicaOnly, 'r', 0, &MsgSupp::OptionReplicaOnly },
    { "branch", Options::Branch, 'b', ':', &MsgSupp::OptionBranch },
    { "reverse", Options::Reverse, 'r', 0, &MsgSupp::OptionReverse },
    { "full-branch", Options::FullBranch, 'f', 0, &MsgSupp::OptionFullBranch },
    { "status", Options::Status, 'l', 0, &MsgSupp::OptionStatus },
    { "type", Options::Type, 't', ':', &MsgSupp::OptionType },
    { "update", Options::Update, 'u', 0, &MsgSupp::OptionUpdate },
    { "original", Options::Original, 'o', ':', &MsgSupp::OptionOriginal },
    { "new-user", Options::NewUser, 'n', ':', &MsgSupp::OptionNewUser },
    { "template", Options::Template, 't', ':', &MsgSupp::OptionTemplate },
    { "switch", Options::Switch, 's', 0, &MsgSupp::OptionSwitch },
    { "temporary", Options::Temporary, 't', 0, &MsgSupp::OptionTemporary },
    { "owner", Options::Owner, 'o', ':', &MsgSupp::OptionOwner },
    { "administrator", Options::Administrator, 'a', 0, &MsgSupp::OptionAdministrator },
    { "global", Options::Global, 'g', 0, &MsgSupp::OptionGlobal },
    { "type", Options::Type2, 't', ':', &MsgSupp::OptionType },
    { "virtual", Options::Virtual, 'v', 0, &MsgSupp::OptionVirtual },
    { "client", Options::Client2, 'c', ':', &MsgSupp::OptionClient },
    { "label", Options::Label, 'l', ':', &MsgSupp::OptionLabel },
    { "summary", Options::Summary, 's', 0, &MsgSupp::OptionSummary },
    { "global", Options::Global2, 'g', 0, &MsgSupp::OptionGlobal },
    { "human", Options::Human, 'h', 0, &MsgSupp::OptionHuman },
    { "human-1000", Options::Human1000, 0, 0, &MsgSupp::OptionHuman1000 },
    { "omit-lazy", Options::OmitLazy, 'o', 0, &MsgSupp::OptionOmitLazy },
    { "leave-keywords", Options::LeaveKeywords, 'l', 0, &MsgSupp::OptionLeaveKeywords },
    { "leave-keywords", Options::LeaveKeywords2, 'l', 0, &MsgSupp::OptionLeaveKeywords },
    { "file", Options::File, 'f', ':', &MsgSupp::OptionFile },
    { "input-file", Options::InputValue, 'i', ':', &MsgSupp::OptionInputValue },
    { "archive", Options::Archive, 'a', 0, &MsgSupp::OptionArchive },
    { "unload", Options::Unload, 'u', 0, &MsgSupp::OptionUnload },
    { "attribute", Options::Attribute, 'a', ':', &MsgSupp::OptionAttribute },
    { "unload-limit", Options::UnloadLimit, 'u', ':', &MsgSupp::OptionUnloadLimit },
    { "exists", Options::Exists, 'e', 0, &MsgSupp::OptionExists },
    { "content", Options::Content, 'c', 0, &MsgSupp::OptionContent },
    { "omit-promoted", Options::OmitPromoted, 'o', 0, &MsgSupp::OptionOmitPromoted },
    { "omit-moved", Options::OmitMoved, 'o', 0, &MsgSupp::OptionOmitMoved },
    { "keep-client", Options::KeepClient, 'k', 0, &MsgSupp::OptionKeepClient },
    { "file-charset", Options::FileCharset, 'f', ':', &MsgSupp::OptionFileCharset },
    { "virtual", Options::Virtual2, 'v', 0, &MsgSupp::OptionVirtual },
    { "generate", Options::Generate, 'g', 0, &MsgSupp::OptionGenerate },
    { "configure", Options::Configure, 'c', ':', &MsgSupp::OptionConfigure },
    { "usage", Options::Usage, 'u', 0, &MsgSupp::OptionUsage },
    { "job", Options::Job, 'j', ':', &MsgSupp::OptionJob },
    { "expression", Options::Expression, 'e', ':', &MsgSupp::OptionExpression },
    { "no-case-expression", Options::NoCaseExpression, 'n', ':', &MsgSupp::OptionNoCaseExpression },
    { "increment", Options::Increment, 'i', 0, &MsgSupp::OptionIncrement },
    { "fix-status", Options::FixStatus, 'f', ':', &MsgSupp::OptionFixStatus },
    { "replace", Options::Replace, 'r', 0, &MsgSupp::OptionReplace },
    { "shelve-options", Options::ShelveOptions, 's', ':', &MsgSupp::OptionShelveOptions },
    { "submit-options", Options::SubmitOptions, 's', ':', &MsgSupp::OptionSubmitOptions },
    { "shelf", Options::Shelf2, 's', ':', &MsgSupp::OptionShelf },
    { "reopen", Options::Reopen, 'r', 0, &MsgSupp::OptionReopen },
    { "description", Options::Description, 'd', ':', &MsgSupp::OptionDescription },
    { "date", Options::Date, 'd', ':', &MsgSupp::OptionDate },
    { "tamper-check", Options::TamperCheck, 't', 0, &MsgSupp::OptionTamperCheck },
    { "backgroundXfer", Options::BackgroundXfer, 'b', 0, &MsgSupp::OptionBackgroundXfer },
    { "stream", Options::Stream2, 's', ':', &MsgSupp::OptionStream2 },
    { "erase", Options::Erase, 'e', 0, &MsgSupp::OptionErase },
    { "unchanged", Options::Unchanged, 'u', 0, &MsgSupp::OptionUnchanged },
    { "depot", Options::Depot, 'd', ':', &MsgSupp::OptionDepot },
    { "keep-head", Options::KeepHead, 'k', 0, &MsgSupp::OptionKeepHead },
    { "purge", Options::Purge, 'p', 0, &MsgSupp::OptionPurge },
    { "force-text", Options::ForceText, 'f', 0, &MsgSupp::OptionForceText },
    { "binary-as-text", Options::BinaryAsText, 'b', 0, &MsgSupp::OptionBinaryAsText },
    { "bypass-flow", Options::BypassFlow, 'b', 0, &MsgSupp::OptionBypassFlow },
    { "show-change", Options::ShowChange, 's', 0, &MsgSupp::OptionShowChange },
    { "follow-branch", Options::FollowBranch, 'f', 0, &MsgSupp::OptionFollowBranch },
    { "follow-integ", Options::FollowInteg, 'f', 0, &MsgSupp::OptionFollowInteg },
    { "source-file", Options::SourceFile, 's', ':', &MsgSupp::OptionSourceFile },
    { "output-flags", Options::OutputFlags, 'o', ':', &MsgSupp::OptionOutputFlags },
    { "resolve-flags", Options::ResolveFlags, 'r', ':', &MsgSupp::OptionResolveFlags },
    { "accept-flags", Options::AcceptFlags, 'a', ':', &MsgSupp::OptionAcceptFlags },
    { "integ-flags", Options::IntegFlags, 'i', ':', &MsgSupp::OptionIntegFlags },
    { "delete-flags", Options::DeleteFlags, 'd', ':', &MsgSupp::OptionDeleteFlags },
    { "restrict-flags", Options::RestrictFlags, 'r', ':', &MsgSupp::OptionRestrictFlags },
    { "sort-flags", Options::SortFlags, 's', ':', &MsgSupp::OptionSortFlags },
    { "force-flag", Options::ForceFlag, 'f', ':', &MsgSupp::OptionForceFlag },
    { "use-list", Options::UseList, 'u', 0, &MsgSupp::OptionUseList },
    { "publish", Options::Publish, 'p', 0, &MsgSupp::OptionPublish },
    { "safe", Options::Safe, 's', 0, &MsgSupp::OptionSafe },
    { "group", Options::Group, 'g', ':', &MsgSupp::OptionGroup },
    { "user", Options::User2, 'u', ':', &MsgSupp::OptionUser },
    { "owner", Options::Owner2, 'o', ':', &MsgSupp::OptionOwner },
    { "verbose", Options::Verbose, 'v', 0, &MsgSupp::OptionVerbose },
    { "line-number", Options::LineNumber, 'l', 0, &MsgSupp::OptionLineNumber },
    { "invert-match", Options::InvertMatch, 'i', 0, &MsgSupp::OptionInvertMatch },
    { "files-with-matches", Options::FilesWithMatches, 'f', 0, &MsgSupp::OptionFilesWithMatches },
    { "files-without-match", Options::FilesWithoutMatch, 'f', 0, &MsgSupp::OptionFilesWithoutMatch },
    { "no-messages", Options::NoMessages, 'n', 0, &MsgSupp::OptionNoMessages },
    { "fixed-strings", Options::FixedStrings, 'f', 0, &MsgSupp::OptionFixedStrings },
    { "basic-regexp", Options::BasicRegexp, 'b', 0, &MsgSupp::OptionBasicRegexp },
    { "extended-regexp", Options::ExtendedRegexp, 'e', 0, &MsgSupp::OptionExtendedRegexp },
    { "perl-regexp", Options::PerlRegexp, 'p', 0, &MsgSupp::OptionPerlRegexp },
    { "regexp", Options::Regexp, 'r', ':', &MsgSupp::OptionRegexp },
    { "after-context", Options::AfterContext, 'a', ':', &MsgSupp::OptionAfterContext },
    { "before-context", Options::BeforeContext, 'b', ':', &MsgSupp::OptionBeforeContext },
    { "context", Options::Context, 'c', ':', &MsgSupp::OptionContext },
    { "ignore-case", Options::IgnoreCase, 'i', 0, &MsgSupp::OptionIgnoreCase },
    { "journal-prefix", Options::JournalPrefix, 'j', ':', &MsgSupp::OptionJournalPrefix },
    { "repeat", Options::Repeat, 'r', '#', &MsgSupp::OptionRepeat },
    { "backoff", Options::Backoff, 'b', '#', &MsgSupp::OptionBackoff },
    { "archive-data", Options::ArchiveData, 'a', 0, &MsgSupp::OptionArchiveData },
    { "status", Options::Status2, 's', ':', &MsgSupp::OptionChangeStatus },
    { "status", Options::Status3, 's', 0, &MsgSupp::OptionStatus3 },
    { "local-journal", Options::LocalJournal, 'l', 0, &MsgSupp::OptionLocalJournal },
    { "journal-position", Options::JournalPosition, 'j', ':', &MsgSupp::OptionJournalPosition },
    { "serverid", Options::Serverid, 's', ':', &MsgSupp::OptionServerid },
    { "exclude-tables", Options::ExcludeTables, 'e', ':', &MsgSupp::OptionExcludeTables },
    { "file", Options::File2, 'f', ':', &MsgSupp::OptionFile },
    { "revision", Options::Revision, 'r', ':', &MsgSupp::OptionRevision },
    { "append", Options::Append, 'a', 0, &MsgSupp::OptionAppend },
    { "sequence", Options::Sequence, 's', ':', &MsgSupp::OptionSequence },
    { "counter", Options::Counter, 'c', ':', &MsgSupp::OptionCounter },
    { "host", Options::Host2, 'h', ':', &MsgSupp::OptionHost2 },
    { "print", Options::Print, 'p', 0, &MsgSupp::OptionPrint },
    { "start", Options::Start, 's', '#', &MsgSupp::OptionStart },
    { "encoded", Options::Encoded, 'e', 0, &MsgSupp::OptionEncoded },
    { "log", Options::Log, 'l', ':', &MsgSupp::OptionLog },
    { "compress-ckp", Options::CompressCkp, 'c', 0, &MsgSupp::OptionCompressCkp },
    { "spec", Options::Spec, 's', ':', &MsgSupp::OptionSpec },
    { "max-access", Options::MaxAccess, 'm', ':', &MsgSupp::OptionMaxAccess },
    { "group", Options::Group2, 'g', ':', &MsgSupp::OptionGroup },
    { "show-files", Options::ShowFiles, 's', 0, &MsgSupp::OptionShowFiles },
    { "name", Options::Name, 'n', ':', &MsgSupp::OptionName },
    { "value", Options::Value, 'v', ':', &MsgSupp::OptionValue },
    { "propagating", Options::Propagating, 'p', 0, &MsgSupp::OptionPropagating },
    { "storage", Options::Storage, 's', '#', &MsgSupp::OptionStorage },
    { "file", Options::File3, 'f', ':', &MsgSupp::OptionFile },
    { "add", Options::Add, 'a', 0, &MsgSupp::OptionAdd },
    { "edit", Options::Edit, 'e', 0, &MsgSupp::OptionEdit },
    { "delete", Options::Delete2, 'd', 0, &MsgSupp::OptionDelete },
    { "type", Options::Type3, 't', ':', &MsgSupp::OptionType },
    { "modtime", Options::Modtime, 'm', 0, &MsgSupp::OptionModtime },
    { "match-moves", Options::MatchMoves, 'm', 0, &MsgSupp::OptionMatchMoves },
    { "local", Options::Local, 'l', 0, &MsgSupp::OptionLocal },
    { "output-base", Options::OutputBase, 'o', ':', &MsgSupp::OptionOutputBase },
    { "system", Options::System, 's', 0, &MsgSupp::OptionSystem },
    { "service", Options::Service, 's', ':', &MsgSupp::OptionService },
    { "histogram", Options::Histogram, 'h', 0, &MsgSupp::OptionHistogram },
    { "table-not-unlocked", Options::TableNotUnlocked, 't', 0, &MsgSupp::OptionTableNotUnlocked },
    { "table", Options::Table, 't', ':', &MsgSupp::OptionTable },
    { "all-clients", Options::AllClients, 'a', 0, &MsgSupp::OptionAllClients },
    { "size", Options::Size, 's', 0, &MsgSupp::OptionSize },
    { "transfer", Options::Transfer, 't', 0, &MsgSupp::OptionTransfer },
    { "update", Options::Update2, 'u', 0, &MsgSupp::OptionUpdate },
    { "verify", Options::Verify, 'v', 0, &MsgSupp::OptionVerify },
    { "no-archive", Options::NoArchive, 'n', 0, &MsgSupp::OptionNoArchive },
    { "serverid", Options::Serverid2, 's', ':', &MsgSupp::OptionServerid },
    { "unified", Options::Unified, 'u', 0, &MsgSupp::OptionUnified },
    { "preview-noncontent", Options::PreviewNoncontent, 'p', 0, &MsgSupp::OptionPreviewNoncontent },
    { "estimates", Options::Estimates, 'e', 0, &MsgSupp::OptionEstimates },
    { "locked", Options::Locked, 'l', 0, &MsgSupp::OptionLocked },
    { "unload-all", Options::UnloadAll, 'u', 0, &MsgSupp::OptionUnloadAll },
    { "keep-have", Options::KeepHave, 'k', 0, &MsgSupp::OptionKeepHave },
    { "yes", Options::Yes, 'y', 0, &MsgSupp::OptionYes },
    { "no", Options::No, 'n', 0, &MsgSupp::OptionNo },
    { "value", Options::Value2, 'v', ':', &MsgSupp::OptionValue },
    { "replacement", Options::Replacement, 'r', 0, &MsgSupp::OptionReplacement },
    { "rebuild", Options::Rebuild, 'r', 0, &MsgSupp::OptionRebuild },
    { "equal", Options::Equal, 'e', 0, &MsgSupp::OptionEqual },
    { "attribute-pattern", Options::AttributePattern, 'a', ':', &MsgSupp::OptionAttributePattern },
    { "attributes", Options::Attributes, 'a', '?', &MsgSupp::OptionAttributes },
    { "diff-list-flag", Options::DiffListFlag, 'd', ':', &MsgSupp::OptionDiffListFlag },
    { "arguments", Options::Arguments, 'a', 0, &MsgSupp::OptionArguments },
    { "environment", Options::Environment, 'e', 0, &MsgSupp::OptionEnvironment },
    { "status", Options::Status4, 's', 0, &MsgSupp::OptionStatus3 },
    { "user", Options::MonitorUser, 0, '?', &MsgSupp::OptionMonitorUser },
    { "all-users", Options::AllUsers, 'a', 0, &MsgSupp::OptionAllUsers },
    { "promote", Options::Promote, 'p', 0, &MsgSupp::OptionPromote },
    { "test", Options::Test, 't', 0, &MsgSupp::OptionTest },
    { "active", Options::Active, 'a', 0, &MsgSupp::OptionActive },
    { "groups", Options::Groups, 'g', ':', &MsgSupp::OptionGroups },
    { "users", Options::Users, 'u', ':', &MsgSupp::OptionUsers },
    { "create", Options::Create, 'c', 0, &MsgSupp::OptionCreate },
    { "create-strict", Options::CreateStrict, 'c', 0, &MsgSupp::OptionCreateStrict },
    { "update", Options::Update3, 'u', 0, &MsgSupp::OptionUpdate },
    { "delete", Options::Delete3, 'd', 0, &MsgSupp::OptionDelete },
    { "create", Options::Create2, 'c', 0, &MsgSupp::OptionCreate },
    { "list", Options::List, 'l', 0, &MsgSupp::OptionList },
    { "mainline", Options::Mainline, 'm', 0, &MsgSupp::OptionMainline },
    { "movechanges", Options::Movechanges, 'm', 0, &MsgSupp::OptionMovechanges },
    { "replication-status", Options::ReplicationStatus, 'r', 0, &MsgSupp::OptionReplicationStatus },
    { "depot-type", Options::DepotType, 'd', ':', &MsgSupp::OptionDepotType },
    { "global", Options::Global3, 'g', 0, &MsgSupp::OptionGlobal },
    { "users", Options::Users2, 'u', 0, &MsgSupp::OptionUsers2 },
    { "tab", Options::Tab, 't', '?', &MsgSupp::OptionTab },
    { "force-delete", Options::ForceDelete, 'f', 0, &MsgSupp::OptionForceDelete },
    { "rename", Options::Rename, 'r', 0, &MsgSupp::OptionRename },
    { "retry", Options::Retry, 'r', 0, &MsgSupp::OptionRetry },
    { "type", Options::Type4, 't', ':', &MsgSupp::OptionType },
    { "user", Options::User3, 'u', ':', &MsgSupp::OptionUser },
    { "owner", Options::Owner3, 'o', ':', &MsgSupp::OptionOwner },
    { "repo", Options::Repo, 'r', ':', &MsgSupp::OptionRepo },
    { "depot", Options::Depot2, 'd', ':', &MsgSupp::OptionDepot },
    { "reference", Options::Reference, 'r', ':', &MsgSupp::OptionReference },
    { "permission", Options::Permission, 'p', ':', &MsgSupp::OptionPermission },
    { "yes", Options::Yes2, 'y', 0, &MsgSupp::OptionYes },
    { "quiesce-wait", Options::QuiesceWait, 'q', '#', &MsgSupp::OptionQuiesceWait },
    { "force", Options::Force2, 'f', 0, &MsgSupp::OptionForce },
    { "ignore-master", Options::IgnoreMaster, 'i', 0, &MsgSupp::OptionIgnoreMaster },
    { "require-master", Options::RequireMaster, 'r', 0, &MsgSupp::OptionRequireMaster },
    { "yes", Options::Yes3, 'y', 0, &MsgSupp::OptionYes },
    { "serverid", Options::Serverid3, 's', ':', &MsgSupp::OptionServerid },
    { "quiesce-wait", Options::QuiesceWait2, 'q', '#', &MsgSupp::OptionQuiesceWait },
    { "verification", Options::Verification, 'v', '#', &MsgSupp::OptionVerification },
    { "install", Options::Install, 'i', 0, &MsgSupp::OptionInstall },
    { "start", Options::Start2, 's', 0, &MsgSupp::OptionStart2 },
    { "target", Options::Target, 't', ':', &MsgSupp::OptionTarget },
    { "interval", Options::Interval, 'i', '#', &MsgSupp::OptionInterval },
    { "wait", Options::Wait, 'w', '#', &MsgSupp::OptionWait },
    { "missing-interval", Options::MissingInterval, 'm', '#', &MsgSupp::OptionMissingInterval },
    { "missing-wait", Options::MissingWait, 'm', '#', &MsgSupp::OptionMissingWait },
    { "missing-count", Options::MissingCount, 'm', '#', &MsgSupp::OptionMissingCount },
    { "autoreload", Options::Autoreload, 'a', 0, &MsgSupp::OptionAutoreload },
    { "interval-ms", Options::IntervalMs, 'i', '#', &MsgSupp::OptionIntervalMs },
    { "threshold", Options::Threshold, 't', '#', &MsgSupp::OptionThreshold },
    { "dated-earlier", Options::DatedEarlier, 'd', ':', &MsgSupp::OptionDatedEarlier },
    { "delete-marker", Options::DeleteMarker, 'd', 0, &MsgSupp::OptionDeleteMarker },
    { "delete-purge", Options::DeletePurge, 'd', 0, &MsgSupp::OptionDeletePurge },
    { "move-topology", Options::MoveTopology, 'm', 0, &MsgSupp::OptionMoveTopology },
    { "server-address", Options::ServerAddress, 's', ':', &MsgSupp::OptionServerAddress },
    { "serverid", Options::Serverid4, 's', ':', &MsgSupp::OptionServerid },
    { "target-address", Options::TargetAddress, 't', ':', &MsgSupp::OptionTargetAddress },
    { "new-server-address", Options::NewServerAddress, 'n', ':', &MsgSupp::OptionNewServerAddress },
    { "new-serverid", Options::NewServerid, 'n', ':', &MsgSupp::OptionNewServerid },
    { "new-target-address", Options::NewTargetAddress, 'n', ':', &MsgSupp::OptionNewTargetAddress },
    { "creation-date", Options::CreationDate, 'c', ':', &MsgSupp::OptionCreationDate },
    { "last-seen-date", Options::LastSeenDate, 'l', ':', &MsgSupp::OptionLastSeenDate },
    { "list-addresses", Options::ListAddresses, 'l', 0, &MsgSupp::OptionListAddresses },
    { "file-size-limit", Options::FileSizeLimit, 'f', ':', &MsgSupp::OptionFileSizeLimit },
    { "lsof", Options::Lsof, 'l', 0, &MsgSupp::OptionLsof },
    { "strace", Options::Strace, 's', 0, &MsgSupp::OptionStrace },
    { "diagdir", Options::Diagdir, 'd', ':', &MsgSupp::OptionDiagdir },
    { "journal_logs", Options::JournalLogs, 'j', 0, &MsgSupp::OptionJournalLogs },
    { "json", Options::Json, 'j', 0, &MsgSupp::OptionJson },
    { "top", Options::Top, 't', 0, &MsgSupp::OptionTop },
    { "ps", Options::Ps, 'p', 0, &MsgSupp::OptionPs },
    { "vmstat", Options::Vmstat, 'v', 0, &MsgSupp::OptionVmstat },
    { "iostat", Options::Iostat, 'i', 0, &MsgSupp::OptionIostat },
    { "ckphist", Options::Ckphist, 'c', 0, &MsgSupp::OptionCkphist },
    { "sysctl", Options::Sysctl, 's', 0, &MsgSupp::OptionSysctl },
    { "token", Options::Token, 't', ':', &MsgSupp::OptionToken },
    { "no-rejournal", Options::NoRejournal, 0, 0, &MsgSupp::OptionNoRejournal },
    { "from", Options::From, 0, ':', &MsgSupp::OptionFrom },
    { "to", Options::To, 0, ':', &MsgSupp::OptionTo },
    { "parallel", Options::Parallel, 0, ':', &MsgSupp::OptionParallel },
    { "parallel", Options::Parallel2, 0, ':', &MsgSupp::OptionParallel },
    { "pid-file", Options::PidFile, 0, '?', &MsgSupp::OptionPidFile },
    { "noretransfer", Options::Noretransfer, 0, '#', &MsgSupp::OptionNoretransfer },
    { "forcenoretransfer", Options::Forcenoretransfer, 0, 0, &MsgSupp::OptionForcenoretransfer },
    { "durable-only", Options::DurableOnly, 0, 0, &MsgSupp::OptionDurableOnly },
    { "non-acknowledging", Options::NonAcknowledging, 0, 0, &MsgSupp::OptionNonAcknowledging },
    { "bypass-exclusive-lock", Options::BypassExclusiveLock, 0, 0, &MsgSupp::OptionBypassExclusiveLock },
    { "retain-lbr-revisions", Options::RetainLbrRevisions, 0, 0, &MsgSupp::OptionRetainLbrRevisions },
    { "java", Options::Java, 0, 0, &MsgSupp::OptionJava },
    { "batch", Options::Batch, 0, '#', &MsgSupp::OptionBatch },
    { "retention-purge", Options::RetentionPurge, 0, '?', &MsgSupp::OptionRetentionPurge },
    { "tombstone-retain", Options::TombstoneRetain, 0, '#', &MsgSupp::OptionTombstoneRetain },
    { "enable-dvcs-triggers", Options::EnableDvcsTriggers, 0, 0, &MsgSupp::OptionEnableDvcsTriggers },
    { "convert-z9admin-comments", Options::ConvertZ9adminComments, 0, 0, &MsgSupp::OptionConvertZ9adminComments },
    { "remote", Options::Remote, 0, ':', &MsgSupp::OptionRemote },
    { "me", Options::Me, 0, 0, &MsgSupp::OptionMe },
    { "aliases", Options::Aliases, 0, 0, &MsgSupp::OptionAliases },
    { "field", Options::Field, 0, ':', &MsgSupp::OptionField },
    { "atomic", Options::Atomic, 0, 0, &MsgSupp::OptionAtomic },
    { "client-type", Options::ClientType, 0, ':', &MsgSupp::OptionClientType },
    { "color", Options::Color, 0, '?', &MsgSupp::OptionColor },
    { "show-files", Options::ShowFiles2, 0, 0, &MsgSupp::OptionShowFiles2 },
    { "discard-archives", Options::DiscardArchives, 0, '#', &MsgSupp::OptionDiscardArchives },
    { "remote-user", Options::RemoteUser, 0, ':', &MsgSupp::OptionRemoteUser },
    { "ignore-changeview", Options::IgnoreChangeview, 0, 0, &MsgSupp::OptionIgnoreChangeview },
    { "mirror", Options::Mirror, 0, 0, &MsgSupp::OptionMirror },
    { "daemonsafe", Options::Daemonsafe, 0, 0, &MsgSupp::OptionDaemonsafe },
    { "trigger", Options::Trigger, 0, ':', &MsgSupp::OptionTrigger },
    { "ignore-have", Options::IgnoreHave, 0, 0, &MsgSupp::OptionIgnoreHave },
    { "graph-only", Options::GraphOnly, 0, 0, &MsgSupp::OptionGraphOnly },
    { "no-graph", Options::NoGraph, 0, 0, &MsgSupp::OptionNoGraph },
    { "min-size", Options::MinSize, 0, ':', &MsgSupp::OptionMinSize },
    { "max-size", Options::MaxSize, 0, ':', &MsgSupp::OptionMaxSize },
    { "name-only", Options::NameOnly, 0, 0, &MsgSupp::OptionNameOnly },
    { "no-ff", Options::NoFf, 0, 0, &MsgSupp::OptionNoFf },
    { "ff-only", Options::FfOnly, 0, 0, &MsgSupp::OptionFfOnly },
    { "exists", Options::Exists2, 0, 0, &MsgSupp::OptionExists2 },
    { "not-exists", Options::NotExists, 0, 0, &MsgSupp::OptionNotExists },
    { "auto-super", Options::AutoSuper, 0, 0, &MsgSupp::OptionAutoSuper },
    { "auto-owner", Options::AutoOwner, 0, 0, &MsgSupp::OptionAutoOwner },
    { "auto-admin", Options::AutoAdmin, 0, 0, &MsgSupp::OptionAutoAdmin },
    { "repo", Options::Repo2, 0, ':', &MsgSupp::OptionRepo2 },
    { "target", Options::Target2, 0, ':', &MsgSupp::OptionTarget2 },
    { "squash", Options::Squash, 0, 0, &MsgSupp::OptionSquash },
    { "allow-empty", Options::AllowEmpty, 0, 0, &MsgSupp::OptionAllowEmpty },
    { "create-index", Options::CreateIndex, 0, 0, &MsgSupp::OptionCreateIndex },
    { "drop-index", Options::DropIndex, 0, 0, &MsgSupp::OptionDropIndex },
    { "first-parent", Options::FirstParent, 0, 0, &MsgSupp::OptionFirstParent },
    { "index", Options::Index, 0, ':', &MsgSupp::OptionIndex },
    { "graph", Options::Graph, 0, 0, &MsgSupp::OptionGraph },
    { "one-parent", Options::OneParent, 0, 0, &MsgSupp::OptionOneParent },
    { "oneline", Options::Oneline, 0, '?', &MsgSupp::OptionOneline },
    { "no-abbrev", Options::NoAbbrev, 0, 0, &MsgSupp::OptionNoAbbrev },
    { "merges", Options::Merges, 0, 0, &MsgSupp::OptionMerges },
    { "sample", Options::Sample, 0, ':', &MsgSupp::OptionSample },
    { "undo", Options::Undo, 0, 0, &MsgSupp::OptionUndo },
    { "parent-number", Options::ParentNumber, 0, ':', &MsgSupp::OptionParentNumber },
    { "package", Options::Package, 0, 0, &MsgSupp::OptionPackage },
    { "script", Options::Script, 0, '$', &MsgSupp::OptionScript },
    { "script-MaxMem", Options::ScriptMaxMem, 0, '#', &MsgSupp::OptionScriptMaxMem },
    { "script-MaxTime", Options::ScriptMaxTime, 0, '#', &MsgSupp::OptionScriptMaxTime },
    { "script-enable-debug", Options::ScriptEnableDebug, 0, 0, &MsgSupp::OptionScriptEnableDebug },
    { "path", Options::Path, 0, ':', &MsgSupp::OptionPath },
    { "no-sync", Options::NoSync, 0, 0, &MsgSupp::OptionNoSync },
    { "no-script", Options::NoScript, 0, 0, &MsgSupp::OptionNoScript },
    { "script-lang", Options::ScriptLang, 0, ':', &MsgSupp::OptionScriptLang },
    { "script-lang-version", Options::ScriptLangVersion, 0, ':', &MsgSupp::OptionScriptLangVersion },
    { "into-only", Options::IntoOnly, 0, 0, &MsgSupp::OptionIntoOnly },
    { "script-api-version", Options::ScriptApiVersion, 0, ':', &MsgSupp::OptionScriptApiVersion },
    { "run", Options::Run, 0, '$', &MsgSupp::OptionRun },
    { "show-mem-info", Options::ShowMemInfo, 0, 0, &MsgSupp::OptionShowMemInfo },
    { "repair", Options::Repair, 0, 0, &MsgSupp::OptionRepair },
    { "delete", Options::Delete4, 'd', 0, &MsgSupp::OptionDelete },
    { "sign", Options::Sign, 0, 0, &MsgSupp::OptionSign },
    { "cert", Options::Cert, 0, ':', &MsgSupp::OptionCert },
    { "comment", Options::Comment, 0, ':', &MsgSupp::OptionComment },
    { "allow-unsigned", Options::AllowUnsigned, 0, 0, &MsgSupp::OptionAllowUnsigned },
    { "inherit", Options::Inherit, 0, 0, &MsgSupp::OptionInherit },
    { "noinherit", Options::Noinherit, 0, 0, &MsgSupp::OptionNoinherit },
    { "source-comments", Options::SourceComments, 0, 0, &MsgSupp::OptionSourceComments },
    { "parentview", Options::Parentview, 0, ':', &MsgSupp::OptionParentview },
    { "allow-unrelated", Options::AllowUnrelated, 0, 0, &MsgSupp::OptionAllowUnrelated },
    { "only", Options::Only, 0, ':', &MsgSupp::OptionOnly },
    { "show-realtime", Options::ShowRealtime, 0, 0, &MsgSupp::OptionShowRealtime },
    { "purged-only", Options::PurgedOnly, 0, 0, &MsgSupp::OptionPurgedOnly },
    { "viewmatch", Options::Viewmatch, 0, ':', &MsgSupp::OptionViewmatch },
    { "obliterate", Options::Obliterate, 0, 0, &MsgSupp::OptionObliterate },
    { "offset", Options::Offset, 0, ':', &MsgSupp::OptionOffset },
    { "size", Options::Size2, 0, ':', &MsgSupp::OptionSize2 },
    { "compressed", Options::Compressed, 0, '#', &MsgSupp::OptionCompressed },
    { "pre-failback", Options::PreFailback, 0, 0, &MsgSupp::OptionPreFailback },
    { "post-failback", Options::PostFailback, 0, 0, &MsgSupp::OptionPostFailback },
    { "streamviews", Options::Streamviews, 0, 0, &MsgSupp::OptionStreamviews },
    { "use-stream-change", Options::UseStreamChange, 0, '?', &MsgSupp::OptionUseStreamChange },
    { "stream", Options::Stream3, 0, ':', &MsgSupp::OptionStream3 },
    { "nostream", Options::Nostream, 0, 0, &MsgSupp::OptionNostream },
    { "preserve-change-numbers", Options::PreserveChangeNumbers, 0, 0, &MsgSupp::OptionPreserveChangeNumbers },
    { "limit", Options::Limit, 0, '#', &MsgSupp::OptionLimit },
    { "type", Options::Type5, 0, ':', &MsgSupp::OptionType5 },
    { "result", Options::Result, 0, ':', &MsgSupp::OptionResult },
    { "jnum", Options::Jnum, 0, '#', &MsgSupp::OptionJnum },
    { "jfield", Options::Jfield, 0, ':', &MsgSupp::OptionJfield },
    { "control-tweaks", Options::ControlTweaks, 0, ':', &MsgSupp::OptionControlTweaks },
    { "cache-purge", Options::CachePurge, 0, 0, &MsgSupp::OptionCachePurge },
    { "iteration", Options::Iteration, 0, '#', &MsgSupp::OptionIteration },
    { "user-case-insensitive", Options::UserCaseInsensitive, 0, 0, &MsgSupp::OptionUserCaseInsensitive },
    { "client-case-insensitive", Options::ClientCaseInsensitive, 0, 0, &MsgSupp::OptionClientCaseInsensitive },
    { "nonlbr", Options::Nonlbr, 0, 0, &MsgSupp::OptionNonlbr },
    { "pull-from-verify", Options::PullFromVerify, 0, 0, &MsgSupp::OptionPullFromVerify },
    { "strace-runtime", Options::StraceRuntime, 0, '#', &MsgSupp::OptionStraceRuntime },
    { "vmstat-interval", Options::VmstatInterval, 0, '#', &MsgSupp::OptionVmstatInterval },
    { "vmstat-count", Options::VmstatCount, 0, '#', &MsgSupp::OptionVmstatCount },
    { "iostat-interval", Options::IostatInterval, 0, '#', &MsgSupp::OptionIostatInterval },
    { "iostat-count", Options::IostatCount, 0, '#', &MsgSupp::OptionIostatCount },
    { "sync-time", Options::SyncTime, 0, 0, &MsgSupp::OptionSyncTime },
    { "server-size-rcs", Options::ServerSizeRcs, 0, 0, &MsgSupp::OptionServerSizeRcs },
    { "restrict-only", Options::RestrictOnly, 0, 0, &MsgSupp::OptionRestrictOnly },
    { "expand-only", Options::ExpandOnly, 0, 0, &MsgSupp::OptionExpandOnly },
    { "reset-password", Options::ResetPassword, 0, 0, &MsgSupp::OptionResetPassword },
    { "tar", Options::Tar, 0, 0, &MsgSupp::OptionTar },
    { "tgz", Options::Tgz, 0, 0, &MsgSupp::OptionTgz },
    { "skip-pending", Options::SkipPending, 0, 0, &MsgSupp::OptionSkipPending },
    { "services", Options::Services, 0, ':', &MsgSupp::OptionServices },
    { "zip", Options::Zip, 0, 0, &MsgSupp::OptionZip },
    { nullptr, 0, 0, 0, nullptr },
};
// clang-format on

const int Options::listCount = static_cast<int>(sizeof(list) / sizeof(list[0])) - 1;

namespace {

// Recorded for a flag that takes no value, so GetValue returns a non-null text for it and
// FormatOption shows it as "-n true".
const StrRef trueValue("true");
// Recorded for a long option of value type '?' given without "=", which tells it apart from a
// plain switch, recorded as "true".
const StrRef emptyValue("");

// The modifier that follows flag c in a flag string: 0 for none, -1 when c
// is not a flag of it.
int Modifier(const char* opts, char c)
{
    // Null stands for a command without short flags; each flag is then unknown.
    if (!opts || !c)
        return -1;
    // Steps from flag to flag, not from character to character: in "ab:c", a and c give 0, b gives
    // ':', and asking for ':' itself gives -1, because a modifier is skipped together with its
    // flag.
    for (const char* p = opts; *p; ++p) {
        // At the last flag p[1] is the closing zero, which strchr would find too; either way the
        // flag comes out without a modifier. The '?' of the table is not accepted here; the
        // optional value of a short flag is written '.'.
        int m = strchr(":#$.+", p[1]) && p[1] ? p[1] : 0;
        if (*p == c)
            return m;
        if (m)
            ++p;
    }
    return -1;
}

// A decimal integer that fits in 64 bits and is not negative.
bool NonNegative(const StrPtr& v)
{
    // An empty value is refused, and so is a sign, since the loop accepts digits only: "-5" and
    // "+5" both fail at their first character.
    if (!v.Length())
        return false;
    unsigned long long n = 0;
    for (unsigned i = 0; i < v.Length(); ++i) {
        char c = v.Text()[i];
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
        if (n > 0x7fffffffffffffffULL)
            return false;
    }
    return true;
}

// Searches by code because names repeat in the table. The result is the row's index, or -1 when no
// row has the code. listCount leaves out the closing null row, so the zero code of that row is
// never matched.
int FirstRow(int code)
{
    for (int i = 0; i < Options::listCount; ++i)
        if (Options::list[i].optionCode == code)
            return i;
    return -1;
}

// Lets the flag parsers run without a usage text: ParseTest passes null, and an error then carries
// just its specific message.
void AddUsage(const ErrorId* usage, Error* e)
{
    if (usage)
        e->Set(*usage);
}

} // namespace

// Goes through the assignment, so construction and assignment follow the same rule about which
// entries are copied.
Options::Options(const Options& other) { *this = other; }

// Copies the count and the entries below it. What the target's arrays held past that count stays
// there but has no meaning, since optc marks the end of the valid entries.
Options& Options::operator=(const Options& other)
{
    optc = other.optc;
    for (int i = 0; i < optc; ++i) {
        flags[i] = other.flags[i];
        flags2[i] = other.flags2[i];
        vals[i] = other.vals[i];
    }
    return *this;
}

// Appends one entry to the three parallel arrays and returns its index, or -1 with TooMany set
// once maxOpts entries are in use. An option thus has the same index in flags, flags2 and vals,
// which Discard preserves when it closes a gap. Adding the usage text after a failure is left to
// the caller.
int Options::Record(int flag, char flag2, const StrPtr& value, Error* e)
{
    if (optc >= maxOpts) {
        e->Set(MsgSupp::TooMany);
        return -1;
    }
    flags[optc] = flag;
    flags2[optc] = flag2;
    vals[optc] = value;
    return optc++;
}

// Short flags of one argument; false after an error. stop is set by a
// flag whose value ends the flags.
bool Options::ShortFlags(int& argc, StrPtr*& argv, const char* opts, const int* longOpts,
    const ErrorId* usage, bool explain, bool& stop, Error* e)
{
    // Refers to the element and not to the pointer argv, so arg, p and end still belong to this
    // argument after argv moves on.
    const StrPtr& arg = argv[0];
    const char* p = arg.Text() + 1;
    const char* end = arg.End();
    // The argument counts as used before its flags are read, so a flag that needs a value finds
    // the next argument at argv[0]. For "-nc 12", with c taking a value, n is recorded first, then
    // c takes "12", and both arguments are gone.
    --argc;
    ++argv;

    while (p < end) {
        char c = *p;
        int m = Modifier(opts, c);
        // Reports the argument from the unknown character on, not the whole of it: for "-nxq" with
        // x unknown the message gets "xq". By then n has been recorded and stays so.
        if (m < 0) {
            StrBuf rest(StrRef(p, static_cast<unsigned>(end - p)));
            e->Set(MsgSupp::Invalid) << rest;
            AddUsage(usage, e);
            return false;
        }
        // Reached when --explain came earlier among the arguments. The flag is explained instead
        // of recorded: first the usage, then the help of the first long option in the command's
        // own list whose short form is c. Going by that list matters because rows share
        // characters; 'c' belongs to change, client and charset, among others. Returning false
        // ends the parse.
        if (explain) {
            AddUsage(usage, e);
            for (const int* lo = longOpts; lo && *lo; ++lo) {
                int row = FirstRow(*lo);
                if (row >= 0 && list[row].shortForm == c) {
                    e->Set(*list[row].help);
                    break;
                }
            }
            return false;
        }
        StrBuf name(StrRef(p, 1));
        ++p;
        StrRef value = trueValue;
        // Stays 0 except for '+' flags. GetValue and Discard compare it as well, so an entry with
        // a second character is found only by a caller that names that character.
        char flag2 = 0;
        if (m == ':' || m == '#' || m == '$' || m == '+') {
            // A '+' flag is followed directly by a second character and then by a value: "-xyfoo"
            // and "-xy foo" both record x, y and "foo". The second character must stand in the
            // same argument; "-x" alone is an error even when more arguments follow.
            if (m == '+') {
                if (p >= end) {
                    e->Set(MsgSupp::Needs2Arg) << name;
                    AddUsage(usage, e);
                    return false;
                }
                flag2 = *p++;
            }
            // Whatever is left of the argument is the value, so "-c12" gives "12", and letters
            // after c are text, not flags. With nothing left, the next argument is taken whatever
            // it begins with: "-c -n" gives c the value "-n".
            if (p < end) {
                value = StrRef(p, static_cast<unsigned>(end - p));
            } else if (argc > 0) {
                value = argv[0];
                --argc;
                ++argv;
            } else {
                e->Set(m == '+' ? MsgSupp::Needs2Arg : MsgSupp::NeedsArg) << name;
                AddUsage(usage, e);
                return false;
            }
            // The value has used up the argument, so the loop must end here; otherwise its
            // characters would be read as further flags.
            p = end;
        } else if (m == '.') {
            // The value of a '.' flag is optional and must be joined to the flag. For such a flag
            // d, "-d5" records "5", while "-d 5" records an empty value and leaves "5" as the next
            // argument.
            value = StrRef(p, static_cast<unsigned>(end - p));
            p = end;
        }
        // Checked before Record, so a refused number leaves no entry, though flags read earlier
        // remain recorded.
        if (m == '#' && !NonNegative(value)) {
            e->Set(MsgSupp::NeedsNonNegArg) << name;
            AddUsage(usage, e);
            return false;
        }
        // The flag is stored as its character, the same code LongOption stores for a long option
        // that has a short form.
        if (Record(c, flag2, value, e) < 0) {
            AddUsage(usage, e);
            return false;
        }
        // Makes ParseFlags leave the remaining arguments alone, even those that begin with a dash.
        // This argument is already finished, since the value ran to its end.
        if (m == '$')
            stop = true;
    }
    return true;
}

// Handles "--name", "--name=value" and "--name value". True means that parsing may go on, which
// includes the case of --explain; false means that messages were set in e. Once set, explain stays
// set for the arguments that follow, because ParseFlags passes the same variable each time.
bool Options::LongOption(int& argc, StrPtr*& argv, const int* longOpts, const ErrorId* usage,
    bool& explain, bool& stop, Error* e)
{
    const StrPtr& arg = argv[0];
    const char* name = arg.Text() + 2;
    const char* end = arg.End();
    // The name ends at the first '=', and later ones belong to the value: "--filter=a=b" gives the
    // key "filter" and the value "a=b". Without '=' the key runs to the end of the argument.
    const char* eq = static_cast<const char*>(memchr(name, '=', static_cast<size_t>(end - name)));
    StrRef key(name, static_cast<unsigned>((eq ? eq : end) - name));
    --argc;
    ++argv;

    // Compared before the command's list is consulted, so --explain works without being listed
    // there. Text after an '=' is ignored, as it is not part of the key.
    if (key.Length() == 7 && !memcmp(key.Text(), "explain", 7)) {
        explain = true;
        return true;
    }

    // Searches the command's codes and not the table from the top, because the same name can stand
    // in several rows. "client" stands in three: Client and Client2 are recorded as 'c',
    // ClientName as 'C'. The first code in longOpts whose row has the name wins.
    int row = -1;
    for (const int* lo = longOpts; lo && *lo && row < 0; ++lo) {
        int r = FirstRow(*lo);
        // key points into the argument and has no zero after it when "=value" follows, so lengths
        // and bytes are compared instead of strings. Both lengths must agree, which means that
        // abbreviations do not match: "--pre" is not "--preview".
        if (r >= 0 && strlen(list[r].name) == key.Length() &&
            !memcmp(list[r].name, key.Text(), key.Length()))
            row = r;
    }
    // Messages get a long name with one dash and a short flag with none, so the same message ids
    // can serve both spellings.
    StrBuf shown("-");
    shown.Append(&key);
    // With longOpts null or empty no name can match, and a long option other than --explain ends
    // here.
    if (row < 0) {
        e->Set(MsgSupp::Invalid) << shown;
        AddUsage(usage, e);
        return false;
    }
    const OptionInfo& o = list[row];
    // An option named after --explain gets the usage and its own help. Returning false also keeps
    // ParseFlags from going on to the help of the whole list.
    if (explain) {
        AddUsage(usage, e);
        e->Set(*o.help);
        return false;
    }

    // Kept for rows of value type 0, where presence is all that counts; the other types replace it
    // in the switch.
    StrRef value = trueValue;
    switch (o.valueType) {
    case ':':
    case '#':
    case '$':
        // An '=' settles where the value comes from even when nothing follows it: "--user=" gives
        // an empty value and does not touch the next argument. Without '=' the next argument is
        // taken, with or without a dash, so "--user" in last place is an error.
        if (eq) {
            value = StrRef(eq + 1, static_cast<unsigned>(end - eq - 1));
        } else if (argc > 0) {
            value = argv[0];
            --argc;
            ++argv;
        } else {
            e->Set(MsgSupp::NeedsArg) << shown;
            AddUsage(usage, e);
            return false;
        }
        // "--max 0" passes, while "--max=" and "--max -1" fail here before anything is recorded
        // for the option.
        if (o.valueType == '#' && !NonNegative(value)) {
            e->Set(MsgSupp::NeedsNonNegArg) << shown;
            AddUsage(usage, e);
            return false;
        }
        // The rows script and run have this type. After "--run x" the arguments that follow stay
        // in argv unparsed, even if they begin with a dash.
        stop = o.valueType == '$';
        break;
    case '?':
        // An optional value can be given only with '='. "--color auto" records an empty value and
        // leaves "auto" in argv, since it could just as well be an argument of the command.
        value = eq ? StrRef(eq + 1, static_cast<unsigned>(end - eq - 1)) : emptyValue;
        break;
    default:
        // A switch takes no value, so "--force=1" is refused instead of having its value dropped.
        if (eq) {
            e->Set(MsgSupp::ExtraArg);
            AddUsage(usage, e);
            return false;
        }
    }
    // Storing the short form makes both spellings one option: "--max=5" and "-m5" each leave 'm'
    // with "5", and a caller need only ask GetValue for 'm'. The table code is stored for rows
    // whose short form is 0, such as from and to, and callers look those up by that code. Two long
    // options that share a short form cannot be told apart once recorded.
    if (Record(o.shortForm ? o.shortForm : o.optionCode, 0, value, e) < 0) {
        AddUsage(usage, e);
        return false;
    }
    return true;
}

// The flags at the front of argv; false after an error or in explain mode.
bool Options::ParseFlags(
    int& argc, StrPtr*& argv, const char* opts, const int* longOpts, const ErrorId* usage, Error* e)
{
    // Declared outside the loop, so that --explain affects the flags after it. Those before it
    // have already been recorded normally.
    bool explain = false;
    bool stop = false;
    // A flag is a dash with at least one more character, so a lone "-" is a plain argument. The
    // length is tested first, which keeps the two character tests off an empty argument. The first
    // plain argument ends the loop: in "-n file -q" the -q is not parsed.
    while (!stop && argc > 0 && argv[0].Length() >= 2 && argv[0].Text()[0] == '-') {
        // Both helpers move argc and argv past what they use, which is at least the argument
        // itself. That is why the loop needs no step of its own and still comes to an end.
        bool ok = argv[0].Text()[1] == '-'
            ? LongOption(argc, argv, longOpts, usage, explain, stop, e)
            : ShortFlags(argc, argv, opts, longOpts, usage, explain, stop, e);
        if (!ok)
            return false;
    }
    // Reached when --explain was given and no flag after it was explained, as that would have
    // returned already. The usage is followed by the help of the long options the command accepts,
    // in the order of its list; codes without a row are skipped. The result is false although
    // nothing failed, so that ParseLong returns without checking the argument count.
    if (explain) {
        AddUsage(usage, e);
        for (const int* lo = longOpts; lo && *lo; ++lo) {
            int row = FirstRow(*lo);
            if (row >= 0)
                e->Set(*list[row].help);
        }
        return false;
    }
    return true;
}

// Parses the flags, then holds the number of arguments left against the OPT_ bits in flag. On
// success argc and argv describe those arguments. After a failure or an explanation e is set, and
// they stand wherever parsing stopped. Nothing is returned, so the caller has to test e.
void Options::ParseLong(int& argc, StrPtr*& argv, const char* opts, const int* longOpts, int flag,
    const ErrorId& usage, Error* e)
{
    if (!ParseFlags(argc, argv, opts, longOpts, &usage, e))
        return;

    // One, two and three arguments have a bit each, and OPT_MORE covers four and up. No arguments
    // pass under OPT_NONE or OPT_MAKEONE, which differ in what the caller gets back.
    int n = argc;
    bool ok = n == 0 ? (flag & (OPT_NONE | OPT_MAKEONE)) != 0
        : n == 1     ? (flag & OPT_ONE) != 0
        : n == 2     ? (flag & OPT_TWO) != 0
        : n == 3     ? (flag & OPT_THREE) != 0
                     : (flag & OPT_MORE) != 0;
    if (ok) {
        // OPT_MAKEONE without OPT_NONE turns an empty list into one missing argument: argc becomes
        // 1 and argv null, so a caller using that bit must test argv before reading argv[0]. With
        // both bits set, argc stays 0.
        if (n == 0 && !(flag & OPT_NONE)) {
            argc = 1;
            argv = nullptr;
        }
        return;
    }
    // "Unexpected" only when the command takes no arguments at all; a
    // command that takes some was given the wrong number.
    bool takesNone = (flag & OPT_NONE) && !(flag & (OPT_SOME | OPT_MAKEONE));
    // The specific message goes in before the usage, the same order the flag errors follow.
    e->Set(takesNone ? MsgSupp::ExtraArg : MsgSupp::WrongArg);
    e->Set(usage);
}

// Serves callers that have plain C strings: they are wrapped, the other overload parses the
// wrapped array, and its progress is carried back to the caller's argc and argv. For "-n", "a",
// "b", with n a plain flag, v ends one past first, so argv moves up by 1 and argc becomes 2.
void Options::ParseLong(int& argc, char**& argv, const char* opts, const int* longOpts, int flag,
    const ErrorId& usage, Error* e)
{
    std::vector<StrRef> view;
    // A negative argc counts as zero here, because the cast would turn it into an enormous size.
    view.reserve(static_cast<size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i)
        view.emplace_back(argv[i]);
    // Remembers the start, since parsing moves v; the distance between the two is the number of
    // strings used up.
    StrPtr* first = view.data();
    StrPtr* v = first;
    int n = argc;
    ParseLong(n, v, opts, longOpts, flag, usage, e);
    // v is null when OPT_MAKEONE supplied the argument, and then there is no distance to take.
    // Each string was a flag or a flag's value in that case, so argv moves by the full old count,
    // which is why argc is replaced only afterwards. With the arguments of main, argv then points
    // at their closing null pointer while argc is 1.
    argv += v ? v - first : argc;
    argc = n;
}

// Records flags wherever they stand among the arguments, while ParseFlags stops at the first plain
// one. It works on copies of argc and argv, so the caller's still cover the whole list afterwards.
void Options::ParseTest(int& argc, StrPtr*& argv, const char* opts, const int* longOpts, Error* e)
{
    int n = argc;
    StrPtr* v = argv;
    while (n > 0) {
        // Applies the test of ParseFlags the other way round: an empty string, a lone "-" or a
        // text without a dash is stepped over, and the scan goes on behind it.
        if (v[0].Length() < 2 || v[0].Text()[0] != '-') {
            --n;
            ++v;
            continue;
        }
        // Fresh for each flag and dropped after it, so --explain does not change how later
        // arguments are treated; ShortFlags is given a plain false.
        bool explain = false;
        bool stop = false;
        // No usage is passed, so an error carries just its own message. The scan ends at the first
        // error, and entries recorded before it stay.
        bool ok = v[0].Text()[1] == '-' ? LongOption(n, v, longOpts, nullptr, explain, stop, e)
                                        : ShortFlags(n, v, opts, longOpts, nullptr, false, stop, e);
        if (!ok)
            return;
    }
}

// Finds an option that may be given several times; subopt counts its entries from 0 in the order
// they were recorded. The countdown runs only on entries where flag and second flag match, since
// && stops earlier otherwise. With "-va -vb" recorded, GetValue('v', 0, 1) lowers subopt to 0 at
// the first entry and returns the second, "b". Null means that there is no such entry. The pointer
// leads into the object's own array, so a later Discard can change what it shows.
StrPtr* Options::GetValue(int opt, char flag2, int subopt)
{
    for (int i = 0; i < optc; ++i)
        if (flags[i] == opt && flags2[i] == flag2 && !subopt--)
            return &vals[i];
    return nullptr;
}

// Removes the entry that GetValue would return for the same arguments and reports 1, or 0 when
// there is none. Later entries move down one place: after number 0 of three is discarded, the old
// number 1 is the new number 0. To drop them all, a caller repeats the call with 0 until it
// returns 0.
int Options::Discard(int opt, char flag2, int subopt)
{
    for (int i = 0; i < optc; ++i) {
        // On a match a non-zero subopt means that an earlier occurrence has to be passed over, and
        // it is lowered by one. Entries that do not match leave it alone, because || stops before
        // reaching it.
        if (flags[i] != opt || flags2[i] != flag2 || subopt--)
            continue;
        // The three arrays shift together, so that flag, second flag and value stay at one index.
        // When the match is the last entry nothing shifts, and lowering optc is enough to drop it.
        for (int j = i + 1; j < optc; ++j) {
            flags[j - 1] = flags[j];
            flags2[j - 1] = flags2[j];
            vals[j - 1] = vals[j];
        }
        --optc;
        return 1;
    }
    return 0;
}

// A recorded flag's name: its character, or for a code without a short
// flag the long name after a dash (so that it reads as "--name").
void Options::FlagName(int i, StrBuf& sb) const
{
    int f = flags[i];
    // This range is what separates characters from table codes. The code of an option without a
    // short form must therefore lie outside 1 to 255, or it would be shown as a character. A code
    // that has no row leaves just the dash.
    if (f > 0 && f < 256) {
        char c = static_cast<char>(f);
        sb.Append(&c, 1);
    } else {
        int row = FirstRow(f);
        sb << "-" << (row >= 0 ? list[row].name : "");
    }
    // The second character of a '+' flag follows the first without a space, as it was typed.
    if (flags2[i])
        sb.Append(&flags2[i], 1);
}

// sb is emptied first, so an index that HasOption turns down gives an empty name and not the
// buffer's old text.
void Options::GetOptionName(int i, StrBuf& sb) const
{
    sb.Clear();
    if (HasOption(i))
        FlagName(i, sb);
}

// An empty result has two meanings: the index is not in use, or the option was recorded with an
// empty value, as "--user=" is. HasOption tells them apart.
void Options::GetOptionValue(int i, StrBuf& sb) const
{
    sb.Clear();
    if (HasOption(i))
        sb.Set(vals[i]);
}

// Builds a readable form: 'm' with "5" becomes "-m 5", and an option without a short form gets its
// second dash from FlagName, as in "--from x". A plain switch shows its stored "true" too, so the
// result is not always something that would parse back to the same option.
void Options::FormatOption(int i, StrBuf& sb) const
{
    sb.Clear();
    if (!HasOption(i))
        return;
    sb << "-";
    FlagName(i, sb);
    sb << " " << vals[i];
}

// Passes flag, second flag and value as separate parameters of one message. FlagName would run the
// first two together, so the name is built here by the same range test. For an unused index e is
// left untouched.
void Options::FormatOption(int i, Error* e) const
{
    if (!HasOption(i))
        return;
    StrBuf flag, flag2;
    int f = flags[i];
    if (f > 0 && f < 256) {
        char c = static_cast<char>(f);
        flag.Set(&c, 1);
    } else {
        int row = FirstRow(f);
        flag << "-" << (row >= 0 ? list[row].name : "");
    }
    // Stays empty when there is no second character but is passed all the same, which keeps the
    // value the third parameter.
    if (flags2[i])
        flag2.Set(&flags2[i], 1);
    e->Set(MsgSupp::OptionData) << flag << flag2 << vals[i];
}

// Turns an option code into the row number that GetShortForm and GetLongForm take. A caller that
// expects missing codes can pass a null e and test for -1. The other two refuse -1 as a row, so
// the result can be passed straight on.
int Options::FindCode(int code, Error* e)
{
    int row = FirstRow(code);
    if (row < 0 && e)
        e->Set(MsgSupp::CodeNotFound) << code;
    return row;
}

// There are three outcomes: the flag's character, 0 for a row that has just a long name, and -1
// for a row outside 0 to listCount - 1. A caller that wants to detect errors has to test for -1,
// not for 0.
int Options::GetShortForm(int row, Error* e)
{
    if (row < 0 || row >= listCount) {
        if (e)
            e->Set(MsgSupp::BadListIndex) << row;
        return -1;
    }
    return list[row].shortForm;
}

// The name comes without dashes and points into the static table, so the caller must not free it.
// The closing null row lies outside the accepted range, so null means a bad row number.
const char* Options::GetLongForm(int row, Error* e)
{
    if (row < 0 || row >= listCount) {
        if (e)
            e->Set(MsgSupp::BadListIndex) << row;
        return nullptr;
    }
    return list[row].name;
}

// Writes one line per entry with the flags as numbers: 'c' with the value "12" appears as "Flag 99
// Flags2 0 Val 12". Table codes of options without a short form can be shown the same way.
void Options::Dump(StrBuf* out) const
{
    StrBuf text;
    for (int i = 0; i < optc; ++i)
        text << "Flag " << flags[i] << " Flags2 " << static_cast<int>(flags2[i]) << " Val "
             << vals[i] << "\n";
    // Text already in out is replaced, even when no option is recorded. Without out the lines go
    // to the debug output, passed through "%s" so that a '%' in a value is not read as a format.
    if (out)
        out->Set(text);
    else if (text.Length())
        z9debug.printf("%s", text.Text());
}
