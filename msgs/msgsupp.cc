/*
 * Defines general messages, first errors about options, locks, renames, character translation and
 * compression, then the help texts of command options. Each is an id paired with a template in
 * which %name% marks a value to fill in, and All collects the addresses for code that goes over
 * the whole set. Nothing here runs; the definitions are constants that other code refers to by
 * member name. The first block is in order of name, with ids that jump about, while the option
 * block runs in order of its own two id ranges, so a new option fits best at its end.
 */
#include "msgs/msgsupp.h"

// One message a line, as the catalog reads.
// clang-format off

const ErrorId MsgSupp::BadListIndex = { 0x4121055d, "List index %ilist% is not valid." };
const ErrorId MsgSupp::BadMangleParams = { 0x40210416, "Bad parameters passed to mangler!" };
const ErrorId MsgSupp::BadOS = { 0x4121040f, "Don't know how to translate paths for OS '%arg%'!" };
// Concerns a lookup by option code, whereas BadListIndex above concerns a position in the list.
const ErrorId MsgSupp::CodeNotFound = { 0x4121055c, "Option code %code% not found in list." };
// %charset1% is the source and %charset2% the target. Swapped values would still give a sentence
// that reads well, but with the direction reversed.
const ErrorId MsgSupp::ConvertFailed = { 0x23040424, "Translation of %path% from %charset1% to %charset2% failed -- correct before proceeding." };
// The three deflate texts carry the names of zlib calls, which are used in the order deflateInit,
// deflate, deflateEnd, not in the order of name kept here. They have no parameter, so a zlib
// return code can't be shown through them.
const ErrorId MsgSupp::Deflate = { 0x40210410, "Deflate failed!" };
const ErrorId MsgSupp::DeflateEnd = { 0x40210411, "DeflateEnd failed!" };
const ErrorId MsgSupp::DeflateInit = { 0x40210412, "DeflateInit failed!" };
// Reports a fallback and not just a failure: %default% names the algorithm used in place of %alg%.
// With alg 'abc' and default 'xyz' it reads "Digest algorithm abc not found. Using xyz".
const ErrorId MsgSupp::DigestAlgNotFound = { 0x112305c2, "Digest algorithm %alg% not found. Using %default%" };
// Unlike the text above, this names no replacement; it only remarks on the strength of the
// algorithm.
const ErrorId MsgSupp::DigestAlgWeak = { 0x112305c3, "Digest algorithm %alg% weak" };
// The parameter is spelled %algo% here but %alg% in the two digest texts above, so a value
// supplied by name has to use the spelling of the text it is meant for.
const ErrorId MsgSupp::DigestInitFailed = { 0x412105ba, "Failed to initialise %algo% digester!" };
// Covers surplus arguments only; WrongArg at the end of this block also covers missing ones.
const ErrorId MsgSupp::ExtraArg = { 0x30010406, "Unexpected arguments." };
// Carries the reason in %errmsg% as well as the file, which TooManyLockTrys does not.
const ErrorId MsgSupp::FatalLockError = { 0x3221056e, "Unrecoverable lock error '%file%' (%errmsg%)." };
// The environment takes precedence over the registry, so a registry value for %name% can be
// present and still not be the one in effect.
const ErrorId MsgSupp::HidesVar = { 0x2100040b, "Warning: environment variable hides registry definition of %name%." };
const ErrorId MsgSupp::Inflate = { 0x40210413, "Inflate failed!" };
// The range is written as closed at both ends, so an offset equal to %length% counts as valid:
// with a length of 8, offset 8 is inside and 9 is outside.
const ErrorId MsgSupp::InflateBadState = { 0x422105e5, "Inflate flush aborted: buffer offset %offset% outside valid range [0, %length%]!" };
// In zlib, inflateInit comes before the first inflate on a stream, so this failure means that the
// stream has not decoded any data yet.
const ErrorId MsgSupp::InflateInit = { 0x40210414, "InflateInit failed!" };
// The dash is part of the text, so %option% has to come without one: 'x' gives "Invalid option:
// -x.", while '-x' would give two dashes. The same holds for the other texts here that contain
// -%option%.
const ErrorId MsgSupp::Invalid = { 0x31010404, "Invalid option: -%option%." };
// The quotes keep an empty or blank date visible; an empty value reads "Invalid date ''."
const ErrorId MsgSupp::InvalidDate = { 0x31010402, "Invalid date '%date%'." };
// A gzip stream starts with the two bytes 0x1f 0x8b; data that begins otherwise is not in gzip
// format, though it may still be a bare deflate stream.
const ErrorId MsgSupp::MagicHeader = { 0x40210415, "Gzip magic header wrong!" };
const ErrorId MsgSupp::MissingCmd = { 0x402105c7, "Missing command!" };
// Asks for two things after the option, a flag and then an argument, where NeedsArg asks for one.
const ErrorId MsgSupp::Needs2Arg = { 0x31010417, "Option: -%option% needs a flag and an argument." };
const ErrorId MsgSupp::NeedsArg = { 0x31010405, "Option: -%option% needs argument." };
// Non-negative includes zero, so 0 meets the rule while -1 and a word such as 'abc' do not.
const ErrorId MsgSupp::NeedsNonNegArg = { 0x31010421, "Option: -%option% needs a non-negative integer argument." };
// About a parameter with no value at all; NoTransVar below is about one whose value is present but
// can't be translated.
const ErrorId MsgSupp::NoParm = { 0x41210409, "Required parameter '%arg%' not set!" };
// Columns count from 1, so the '#' must be the very first character of the line. The hint is there
// because a comment written without it would be taken for a variable name.
const ErrorId MsgSupp::NoSuchVariable = { 0x21000422, "Unrecognized variable name %varName%. Comment lines should contain '#' in column 1." };
// In spite of its name, %arg% holds the line number, as the words before it show. Keep the blank
// inside the brackets with the file name, since it is what separates the name from that number.
const ErrorId MsgSupp::NoTrans = { 0x2204040e, "Translation of file content failed near line %arg%[ file %name%]" };
// Shows both the parameter and its value, because the same value may be given for several
// parameters and the name is what tells the user which one to change.
const ErrorId MsgSupp::NoTransVar = { 0x22040401, "No Translation for parameter '%arg%' value '%value%'!" };
// The registry belongs to Windows, so on UNIX there is nowhere to store such a setting.
const ErrorId MsgSupp::NoUnixReg = { 0x2000040a, "Can't set registry on UNIX." };
// The two percent signs in the middle close %flag% and open %flag2%; they are not an escaped
// percent sign. With flag 'a', flag2 'b' and value 'c' the text reads -ab='c'.
const ErrorId MsgSupp::OptionData = { 0x1300041f, "-%flag%%flag2%='%value%'" };
// A multibyte character was cut short, as when the input stops after the first byte of a two-byte
// sequence.
const ErrorId MsgSupp::PartialChar = { 0x1004040d, "Partial character in translation" };
const ErrorId MsgSupp::RegexError = { 0x3101041e, "Regular expression error: %text%" };
// The directory texts here and in RenameDirSearchFailed take %dir%, while the other three rename
// texts take %file%, even the two that speak of creating or removing a directory.
const ErrorId MsgSupp::RenameDirNotEmpty = { 0x3100058c, "Rename failed, directory %dir% not empty." };
const ErrorId MsgSupp::RenameDirSearchFailed = { 0x3100058b, "Rename directory search for %dir% failed." };
const ErrorId MsgSupp::RenameMkdirFailed = { 0x31000589, "Rename directory creation for %file% failed." };
const ErrorId MsgSupp::RenameRmdirFailed = { 0x3100058a, "Rename directory removal for %file% failed." };
// Speaks of a move to a temporary name, a separate step from the directory work in the rename
// texts above, so the failing step can be told from the message.
const ErrorId MsgSupp::RenameTempFailed = { 0x31000588, "Rename of %file% to temporary name failed." };
// Counts options, not arguments; ExtraArg and WrongArg deal with the arguments.
const ErrorId MsgSupp::TooMany = { 0x40210403, "Too many options on command!" };
// Gives the file but not the number of tries, so that number has to be found elsewhere when a
// limit is tuned.
const ErrorId MsgSupp::TooManyLockTrys = { 0x4121050c, "Too many trys to get lock %file%." };
// The limit itself is allowed, because only a greater value is refused: with maxVal 100, 100
// passes and 101 does not.
const ErrorId MsgSupp::TunableValueTooHigh = { 0x32010541, "Configurable '%config%' cannot be set to a value greater than '%maxVal%'." };
// The lower limit is allowed too, so together with the text above it describes a range closed at
// both ends. With minVal 1 and maxVal 100, the refused values nearest to the range are 0 and 101.
const ErrorId MsgSupp::TunableValueTooLow = { 0x32010540, "Configurable '%config%' cannot be set to a value less than '%minVal%'." };
// The name goes into %conf% here but into %config% in the two limit texts above.
const ErrorId MsgSupp::UnknownTunable = { 0x3101053f, "Unknown configurable: %conf%" };
// Fits both too few and too many arguments and gives no count, so it doesn't tell the user which
// of the two happened.
const ErrorId MsgSupp::WrongArg = { 0x30010407, "Missing/wrong number of arguments." };

// Help texts of the long options.
const ErrorId MsgSupp::OptionChange = { 0x10000700, "-c, --change <value>" };
// A help text gives the short letter, the long name and then the argument, if there is one:
// <value> here, <number> in OptionMax, and nothing for a plain switch such as OptionPreview. Keep
// the text in step with what the option accepts, as a user sees only this.
const ErrorId MsgSupp::OptionPort = { 0x10000701, "-p, --port <value>" };
const ErrorId MsgSupp::OptionUser = { 0x10000702, "-u, --user <value>" };
// Has the same letter as OptionChange. Letters are not unique across this table, so a command that
// offered both options could not tell them apart by -c; the member, not the letter, identifies an
// entry.
const ErrorId MsgSupp::OptionClient = { 0x10000703, "-c, --client <value>" };
const ErrorId MsgSupp::OptionPreview = { 0x10000704, "-n, --preview" };
const ErrorId MsgSupp::OptionDelete = { 0x10000705, "-d, --delete" };
// A switch without an argument; OptionForceFlag further down has the same letter but needs a
// value.
const ErrorId MsgSupp::OptionForce = { 0x10000706, "-f, --force" };
const ErrorId MsgSupp::OptionAdded = { 0x10000707, "-a, --added" };
// Takes no argument. The form that names a file is OptionInputValue, with the long name
// --input-file.
const ErrorId MsgSupp::OptionInput = { 0x10000708, "-i, --input" };
const ErrorId MsgSupp::OptionOutput = { 0x10000709, "-o, --output" };
// <number> tells the user that digits are expected, in contrast to the free text of <value>.
const ErrorId MsgSupp::OptionMax = { 0x1000070a, "-m, --max <number>" };
const ErrorId MsgSupp::OptionQuiet = { 0x1000070b, "-q, --quiet" };
const ErrorId MsgSupp::OptionShort = { 0x1000070c, "-s, --short" };
const ErrorId MsgSupp::OptionLong = { 0x1000070d, "-l, --long" };
const ErrorId MsgSupp::OptionAll = { 0x1000070e, "-a, --all" };
const ErrorId MsgSupp::OptionFiletype = { 0x1000070f, "-t, --filetype <value>" };
// The long name --stream occurs three times in this table: here with -S, in OptionStream2 with -s
// and in OptionStream3 with no letter. All three take a value, so choose by the letter that the
// command accepts.
const ErrorId MsgSupp::OptionStream = { 0x10000710, "-S, --stream <value>" };
const ErrorId MsgSupp::OptionShelf = { 0x10000711, "-s, --shelf <value>" };
const ErrorId MsgSupp::OptionDiffFlags = { 0x10000712, "-d, --diff-flags <value>" };
const ErrorId MsgSupp::OptionTags = { 0x10000713, "-T, --tags <value>" };
const ErrorId MsgSupp::OptionFilter = { 0x10000714, "-F, --filter <value>" };
const ErrorId MsgSupp::OptionParent = { 0x10000715, "-P, --parent <value>" };
const ErrorId MsgSupp::OptionInherited = { 0x10000716, "-i, --inherited" };
// Here -S is a switch, while in OptionStream the same capital letter takes a value.
const ErrorId MsgSupp::OptionShelved = { 0x10000717, "-S, --shelved" };
const ErrorId MsgSupp::OptionShowTime = { 0x10000718, "-t, --show-time" };
// The letter is not the first one of the long name, so neither form can be worked out from the
// other; both have to be given.
const ErrorId MsgSupp::OptionBrief = { 0x10000719, "-L, --brief" };
// The long name is --status, not the member's name. OptionStatus and OptionStatus3 show the same
// long name as switches, so picking one of those would hide the fact that a value is needed here.
const ErrorId MsgSupp::OptionChangeStatus = { 0x1000071a, "-s, --status <value>" };
// Same long name as OptionClient but with a capital -C, which leaves -c free for something else in
// the same command.
const ErrorId MsgSupp::OptionClientName = { 0x1000071b, "-C, --client <value>" };
// Capital -H here and lower-case -h in OptionHost2, for the same long name. The letter -h also
// stands for --help, --human and --histogram in this table.
const ErrorId MsgSupp::OptionHost = { 0x1000071c, "-H, --host <value>" };
// Capital -P is also the letter of OptionParent, and lower-case -p that of OptionPort, so case has
// to be kept.
const ErrorId MsgSupp::OptionPassword = { 0x1000071d, "-P, --password <value>" };
const ErrorId MsgSupp::OptionCharset = { 0x1000071e, "-c, --charset <value>" };
// Shares -c with OptionCharset just above, so where both character sets can be set, the long names
// are needed to keep them apart.
const ErrorId MsgSupp::OptionCommandCharset = { 0x1000071f, "-c, --command-charset <value>" };
const ErrorId MsgSupp::OptionVariable = { 0x10000720, "-v, --variable <value>" };
const ErrorId MsgSupp::OptionHelp = { 0x10000721, "-h, --help" };
// Differs from OptionVariable only in the case of the letter: -V takes nothing, while -v expects a
// value after it.
const ErrorId MsgSupp::OptionVersion = { 0x10000722, "-V, --version" };
const ErrorId MsgSupp::OptionBatchsize = { 0x10000723, "-b, --batchsize <number>" };
// Same letter and same kind of argument as OptionBatchsize, so a mix-up between the two would not
// show in the form of the command line.
const ErrorId MsgSupp::OptionBlocksize = { 0x10000724, "-b, --blocksize <number>" };
const ErrorId MsgSupp::OptionMessageType = { 0x10000725, "-m, --message-type <value>" };
const ErrorId MsgSupp::OptionXargs = { 0x10000726, "-x, --xargs <value>" };
const ErrorId MsgSupp::OptionExclusive = { 0x10000727, "-e, --exclusive" };
// The brackets mark the value as optional, and the equals sign is inside them: --progress stands
// alone, and --progress=1 carries a value in the same word. A value given as a separate word is
// not the form shown.
const ErrorId MsgSupp::OptionProgress = { 0x10000728, "-p, --progress[=<value>]" };
const ErrorId MsgSupp::OptionCompress = { 0x10000729, "-c, --compress" };
const ErrorId MsgSupp::OptionDowngrade = { 0x1000072a, "-d, --downgrade" };
const ErrorId MsgSupp::OptionDirectory = { 0x1000072b, "-d, --directory <value>" };
const ErrorId MsgSupp::OptionRetries = { 0x1000072c, "-r, --retries <number>" };
const ErrorId MsgSupp::OptionNoIgnore = { 0x1000072d, "-n, --no-ignore" };
const ErrorId MsgSupp::OptionCentralOnly = { 0x1000072e, "-c, --central-only" };
// Counterpart of OptionCentralOnly, with its own letter, so these two can be told apart in short
// form.
const ErrorId MsgSupp::OptionReplicaOnly = { 0x1000072f, "-r, --replica-only" };
const ErrorId MsgSupp::OptionBranch = { 0x10000730, "-b, --branch <value>" };
const ErrorId MsgSupp::OptionReverse = { 0x10000731, "-r, --reverse" };
const ErrorId MsgSupp::OptionFullBranch = { 0x10000732, "-f, --full-branch" };
// A switch with the letter -l; compare OptionStatus3, which is the same switch under -s.
const ErrorId MsgSupp::OptionStatus = { 0x10000733, "-l, --status" };
// Needs a value, as does OptionType5, which offers the same long name without a letter.
const ErrorId MsgSupp::OptionType = { 0x10000734, "-t, --type <value>" };
const ErrorId MsgSupp::OptionUpdate = { 0x10000735, "-u, --update" };
const ErrorId MsgSupp::OptionOriginal = { 0x10000736, "-o, --original <value>" };
const ErrorId MsgSupp::OptionNewUser = { 0x10000737, "-n, --new-user <value>" };
const ErrorId MsgSupp::OptionTemplate = { 0x10000738, "-t, --template <value>" };
const ErrorId MsgSupp::OptionSwitch = { 0x10000739, "-s, --switch" };
const ErrorId MsgSupp::OptionTemporary = { 0x1000073a, "-t, --temporary" };
const ErrorId MsgSupp::OptionOwner = { 0x1000073b, "-o, --owner <value>" };
const ErrorId MsgSupp::OptionAdministrator = { 0x1000073c, "-a, --administrator" };
const ErrorId MsgSupp::OptionGlobal = { 0x1000073d, "-g, --global" };
const ErrorId MsgSupp::OptionVirtual = { 0x1000073e, "-v, --virtual" };
const ErrorId MsgSupp::OptionLabel = { 0x1000073f, "-l, --label <value>" };
const ErrorId MsgSupp::OptionSummary = { 0x10000740, "-s, --summary" };
const ErrorId MsgSupp::OptionHuman = { 0x10000741, "-h, --human" };
// Has no short form, unlike its neighbours. It differs from --human only by its ending, so code
// that accepts shortened long names must try an exact match first.
const ErrorId MsgSupp::OptionHuman1000 = { 0x10000742, "--human-1000" };
const ErrorId MsgSupp::OptionOmitLazy = { 0x10000743, "-o, --omit-lazy" };
const ErrorId MsgSupp::OptionLeaveKeywords = { 0x10000744, "-l, --leave-keywords" };
const ErrorId MsgSupp::OptionFile = { 0x10000745, "-f, --file <value>" };
// The letter -i is the same as for OptionInput, but here a value has to follow.
const ErrorId MsgSupp::OptionInputValue = { 0x10000746, "-i, --input-file <value>" };
const ErrorId MsgSupp::OptionArchive = { 0x10000747, "-a, --archive" };
const ErrorId MsgSupp::OptionUnload = { 0x10000748, "-u, --unload" };
const ErrorId MsgSupp::OptionAttribute = { 0x10000749, "-a, --attribute <value>" };
// --unload is the beginning of this long name and of --unload-all, and all three use -u. Only this
// one takes a value.
const ErrorId MsgSupp::OptionUnloadLimit = { 0x1000074a, "-u, --unload-limit <value>" };
const ErrorId MsgSupp::OptionExists = { 0x1000074b, "-e, --exists" };
const ErrorId MsgSupp::OptionContent = { 0x1000074c, "-c, --content" };
const ErrorId MsgSupp::OptionOmitPromoted = { 0x1000074d, "-o, --omit-promoted" };
// OptionOmitLazy, OptionOmitPromoted and this one share -o, so a command that offers more than one
// of them depends on the long names.
const ErrorId MsgSupp::OptionOmitMoved = { 0x1000074e, "-o, --omit-moved" };
const ErrorId MsgSupp::OptionKeepClient = { 0x1000074f, "-k, --keep-client" };
const ErrorId MsgSupp::OptionFileCharset = { 0x10000750, "-f, --file-charset <value>" };
const ErrorId MsgSupp::OptionGenerate = { 0x10000751, "-g, --generate" };
const ErrorId MsgSupp::OptionConfigure = { 0x10000752, "-c, --configure <value>" };
const ErrorId MsgSupp::OptionUsage = { 0x10000753, "-u, --usage" };
const ErrorId MsgSupp::OptionJob = { 0x10000754, "-j, --job <value>" };
const ErrorId MsgSupp::OptionExpression = { 0x10000755, "-e, --expression <value>" };
// Takes its own pattern, as OptionExpression does; it is not a switch that changes how another
// expression is matched.
const ErrorId MsgSupp::OptionNoCaseExpression = { 0x10000756, "-n, --no-case-expression <value>" };
const ErrorId MsgSupp::OptionIncrement = { 0x10000757, "-i, --increment" };
const ErrorId MsgSupp::OptionFixStatus = { 0x10000758, "-f, --fix-status <value>" };
const ErrorId MsgSupp::OptionReplace = { 0x10000759, "-r, --replace" };
const ErrorId MsgSupp::OptionShelveOptions = { 0x1000075a, "-s, --shelve-options <value>" };
// Shares -s with OptionShelveOptions, and both take a value, so the letter alone does not say
// which set of options is meant.
const ErrorId MsgSupp::OptionSubmitOptions = { 0x1000075b, "-s, --submit-options <value>" };
const ErrorId MsgSupp::OptionReopen = { 0x1000075c, "-r, --reopen" };
const ErrorId MsgSupp::OptionDescription = { 0x1000075d, "-d, --description <value>" };
const ErrorId MsgSupp::OptionDate = { 0x1000075e, "-d, --date <value>" };
const ErrorId MsgSupp::OptionTamperCheck = { 0x1000075f, "-t, --tamper-check" };
// The capital X is part of the long name, while most names in the table are all lower case. Where
// long names are compared with case, --backgroundxfer is a different word.
const ErrorId MsgSupp::OptionBackgroundXfer = { 0x10000760, "-b, --backgroundXfer" };
// The lower-case variant of OptionStream.
const ErrorId MsgSupp::OptionStream2 = { 0x10000761, "-s, --stream <value>" };
const ErrorId MsgSupp::OptionErase = { 0x10000762, "-e, --erase" };
const ErrorId MsgSupp::OptionUnchanged = { 0x10000763, "-u, --unchanged" };
const ErrorId MsgSupp::OptionDepot = { 0x10000764, "-d, --depot <value>" };
// Shares -k with OptionKeepClient and OptionKeepHave; what is kept is told by the long name only.
const ErrorId MsgSupp::OptionKeepHead = { 0x10000765, "-k, --keep-head" };
const ErrorId MsgSupp::OptionPurge = { 0x10000766, "-p, --purge" };
const ErrorId MsgSupp::OptionForceText = { 0x10000767, "-f, --force-text" };
const ErrorId MsgSupp::OptionBinaryAsText = { 0x10000768, "-b, --binary-as-text" };
const ErrorId MsgSupp::OptionBypassFlow = { 0x10000769, "-b, --bypass-flow" };
const ErrorId MsgSupp::OptionShowChange = { 0x1000076a, "-s, --show-change" };
const ErrorId MsgSupp::OptionFollowBranch = { 0x1000076b, "-f, --follow-branch" };
// Same letter as OptionFollowBranch, which makes the choice between following branches and
// following integrations visible only in the long form.
const ErrorId MsgSupp::OptionFollowInteg = { 0x1000076c, "-f, --follow-integ" };
const ErrorId MsgSupp::OptionSourceFile = { 0x1000076d, "-s, --source-file <value>" };
const ErrorId MsgSupp::OptionOutputFlags = { 0x1000076e, "-o, --output-flags <value>" };
const ErrorId MsgSupp::OptionResolveFlags = { 0x1000076f, "-r, --resolve-flags <value>" };
const ErrorId MsgSupp::OptionAcceptFlags = { 0x10000770, "-a, --accept-flags <value>" };
const ErrorId MsgSupp::OptionIntegFlags = { 0x10000771, "-i, --integ-flags <value>" };
const ErrorId MsgSupp::OptionDeleteFlags = { 0x10000772, "-d, --delete-flags <value>" };
// Shares -r with OptionResolveFlags. Both take a value, so a wrong choice between the two members
// would still give a help line that looks right.
const ErrorId MsgSupp::OptionRestrictFlags = { 0x10000773, "-r, --restrict-flags <value>" };
const ErrorId MsgSupp::OptionSortFlags = { 0x10000774, "-s, --sort-flags <value>" };
// Despite the likeness to OptionForce, a value is required, so -f on its own is incomplete here.
const ErrorId MsgSupp::OptionForceFlag = { 0x10000775, "-f, --force-flag <value>" };
const ErrorId MsgSupp::OptionUseList = { 0x10000776, "-u, --use-list" };
const ErrorId MsgSupp::OptionPublish = { 0x10000777, "-p, --publish" };
const ErrorId MsgSupp::OptionSafe = { 0x10000778, "-s, --safe" };
const ErrorId MsgSupp::OptionGroup = { 0x10000779, "-g, --group <value>" };
const ErrorId MsgSupp::OptionVerbose = { 0x1000077a, "-v, --verbose" };
// The long names from here down to OptionIgnoreCase are those of grep, but several letters differ:
// grep uses -n for line numbers and this text gives -l. Do not copy letters from grep's manual
// when changing these entries.
const ErrorId MsgSupp::OptionLineNumber = { 0x1000077b, "-l, --line-number" };
// In grep this is -v; here it is -i, the letter that OptionIgnoreCase also has.
const ErrorId MsgSupp::OptionInvertMatch = { 0x1000077c, "-i, --invert-match" };
const ErrorId MsgSupp::OptionFilesWithMatches = { 0x1000077d, "-f, --files-with-matches" };
// The singular "match" is right next to the plural in --files-with-matches, since grep spells the
// two that way. Making them alike would change the option's name.
const ErrorId MsgSupp::OptionFilesWithoutMatch = { 0x1000077e, "-f, --files-without-match" };
const ErrorId MsgSupp::OptionNoMessages = { 0x1000077f, "-n, --no-messages" };
const ErrorId MsgSupp::OptionFixedStrings = { 0x10000780, "-f, --fixed-strings" };
const ErrorId MsgSupp::OptionBasicRegexp = { 0x10000781, "-b, --basic-regexp" };
const ErrorId MsgSupp::OptionExtendedRegexp = { 0x10000782, "-e, --extended-regexp" };
// As in grep, the basic, extended and Perl forms name alternative pattern syntaxes. They are
// switches; the pattern itself goes to OptionRegexp below.
const ErrorId MsgSupp::OptionPerlRegexp = { 0x10000783, "-p, --perl-regexp" };
const ErrorId MsgSupp::OptionRegexp = { 0x10000784, "-r, --regexp <value>" };
// grep takes a count of lines for the three context options, but they are marked <value> here and
// not <number>.
const ErrorId MsgSupp::OptionAfterContext = { 0x10000785, "-a, --after-context <value>" };
const ErrorId MsgSupp::OptionBeforeContext = { 0x10000786, "-b, --before-context <value>" };
// In grep this sets the lines before and after a match at once: 2 stands for two before and two
// after.
const ErrorId MsgSupp::OptionContext = { 0x10000787, "-c, --context <value>" };
const ErrorId MsgSupp::OptionIgnoreCase = { 0x10000788, "-i, --ignore-case" };
const ErrorId MsgSupp::OptionJournalPrefix = { 0x10000789, "-j, --journal-prefix <value>" };
const ErrorId MsgSupp::OptionRepeat = { 0x1000078a, "-r, --repeat <number>" };
const ErrorId MsgSupp::OptionBackoff = { 0x1000078b, "-b, --backoff <number>" };
const ErrorId MsgSupp::OptionArchiveData = { 0x1000078c, "-a, --archive-data" };
// Same letter and long name as OptionChangeStatus but without a value, so the two texts differ
// only in their endings.
const ErrorId MsgSupp::OptionStatus3 = { 0x1000078d, "-s, --status" };
const ErrorId MsgSupp::OptionLocalJournal = { 0x1000078e, "-l, --local-journal" };
const ErrorId MsgSupp::OptionJournalPosition = { 0x1000078f, "-j, --journal-position <value>" };
const ErrorId MsgSupp::OptionServerid = { 0x10000790, "-s, --serverid <value>" };
const ErrorId MsgSupp::OptionExcludeTables = { 0x10000791, "-e, --exclude-tables <value>" };
const ErrorId MsgSupp::OptionRevision = { 0x10000792, "-r, --revision <value>" };
const ErrorId MsgSupp::OptionAppend = { 0x10000793, "-a, --append" };
const ErrorId MsgSupp::OptionSequence = { 0x10000794, "-s, --sequence <value>" };
const ErrorId MsgSupp::OptionCounter = { 0x10000795, "-c, --counter <value>" };
// The lower-case variant of OptionHost; a command that shows this one can't use -h for help as
// well.
const ErrorId MsgSupp::OptionHost2 = { 0x10000796, "-h, --host <value>" };
const ErrorId MsgSupp::OptionPrint = { 0x10000797, "-p, --print" };
// Needs a number to start from, while OptionStart2 is a plain switch with the same letter and long
// name.
const ErrorId MsgSupp::OptionStart = { 0x10000798, "-s, --start <number>" };
const ErrorId MsgSupp::OptionEncoded = { 0x10000799, "-e, --encoded" };
const ErrorId MsgSupp::OptionLog = { 0x1000079a, "-l, --log <value>" };
// Begins with the long name of OptionCompress and has the same letter, so an exact match has to
// win over a shortened one.
const ErrorId MsgSupp::OptionCompressCkp = { 0x1000079b, "-c, --compress-ckp" };
const ErrorId MsgSupp::OptionSpec = { 0x1000079c, "-s, --spec <value>" };
const ErrorId MsgSupp::OptionMaxAccess = { 0x1000079d, "-m, --max-access <value>" };
// OptionShowFiles2 is the same switch without the letter, for use where -s is already taken.
const ErrorId MsgSupp::OptionShowFiles = { 0x1000079e, "-s, --show-files" };
const ErrorId MsgSupp::OptionName = { 0x1000079f, "-n, --name <value>" };
const ErrorId MsgSupp::OptionValue = { 0x100007a0, "-v, --value <value>" };
const ErrorId MsgSupp::OptionPropagating = { 0x100007a1, "-p, --propagating" };
const ErrorId MsgSupp::OptionStorage = { 0x100007a2, "-s, --storage <number>" };
const ErrorId MsgSupp::OptionAdd = { 0x100007a3, "-a, --add" };
const ErrorId MsgSupp::OptionEdit = { 0x100007a4, "-e, --edit" };
const ErrorId MsgSupp::OptionModtime = { 0x100007a5, "-m, --modtime" };
const ErrorId MsgSupp::OptionMatchMoves = { 0x100007a6, "-m, --match-moves" };
const ErrorId MsgSupp::OptionLocal = { 0x100007a7, "-l, --local" };
const ErrorId MsgSupp::OptionOutputBase = { 0x100007a8, "-o, --output-base <value>" };
const ErrorId MsgSupp::OptionSystem = { 0x100007a9, "-s, --system" };
const ErrorId MsgSupp::OptionService = { 0x100007aa, "-s, --service <value>" };
const ErrorId MsgSupp::OptionHistogram = { 0x100007ab, "-h, --histogram" };
const ErrorId MsgSupp::OptionTableNotUnlocked = { 0x100007ac, "-t, --table-not-unlocked" };
const ErrorId MsgSupp::OptionTable = { 0x100007ad, "-t, --table <value>" };
const ErrorId MsgSupp::OptionAllClients = { 0x100007ae, "-a, --all-clients" };
// A switch here; OptionSize2 has the same long name but needs a value.
const ErrorId MsgSupp::OptionSize = { 0x100007af, "-s, --size" };
const ErrorId MsgSupp::OptionTransfer = { 0x100007b0, "-t, --transfer" };
const ErrorId MsgSupp::OptionVerify = { 0x100007b1, "-v, --verify" };
const ErrorId MsgSupp::OptionNoArchive = { 0x100007b2, "-n, --no-archive" };
const ErrorId MsgSupp::OptionUnified = { 0x100007b3, "-u, --unified" };
const ErrorId MsgSupp::OptionPreviewNoncontent = { 0x100007b4, "-p, --preview-noncontent" };
const ErrorId MsgSupp::OptionEstimates = { 0x100007b5, "-e, --estimates" };
const ErrorId MsgSupp::OptionLocked = { 0x100007b6, "-l, --locked" };
// Takes no value, unlike OptionUnloadLimit, although both use -u.
const ErrorId MsgSupp::OptionUnloadAll = { 0x100007b7, "-u, --unload-all" };
const ErrorId MsgSupp::OptionKeepHave = { 0x100007b8, "-k, --keep-have" };
const ErrorId MsgSupp::OptionYes = { 0x100007b9, "-y, --yes" };
// Shares -n with OptionPreview, so a command with a preview can't offer this refusal by its letter
// as well.
const ErrorId MsgSupp::OptionNo = { 0x100007ba, "-n, --no" };
const ErrorId MsgSupp::OptionReplacement = { 0x100007bb, "-r, --replacement" };
const ErrorId MsgSupp::OptionRebuild = { 0x100007bc, "-r, --rebuild" };
const ErrorId MsgSupp::OptionEqual = { 0x100007bd, "-e, --equal" };
const ErrorId MsgSupp::OptionAttributePattern = { 0x100007be, "-a, --attribute-pattern <value>" };
// One letter longer than OptionAttribute, with a different rule: --attribute needs a value,
// whereas --attributes may stand alone or take one after an equals sign.
const ErrorId MsgSupp::OptionAttributes = { 0x100007bf, "-a, --attributes[=<value>]" };
const ErrorId MsgSupp::OptionDiffListFlag = { 0x100007c0, "-d, --diff-list-flag <value>" };
const ErrorId MsgSupp::OptionArguments = { 0x100007c1, "-a, --arguments" };
const ErrorId MsgSupp::OptionEnvironment = { 0x100007c2, "-e, --environment" };
// Same long name as OptionUser, but the value is optional and there is no letter, so --user on its
// own is complete.
const ErrorId MsgSupp::OptionMonitorUser = { 0x100007c3, "--user[=<value>]" };
const ErrorId MsgSupp::OptionAllUsers = { 0x100007c4, "-a, --all-users" };
const ErrorId MsgSupp::OptionPromote = { 0x100007c5, "-p, --promote" };
const ErrorId MsgSupp::OptionTest = { 0x100007c6, "-t, --test" };
const ErrorId MsgSupp::OptionActive = { 0x100007c7, "-a, --active" };
const ErrorId MsgSupp::OptionGroups = { 0x100007c8, "-g, --groups <value>" };
const ErrorId MsgSupp::OptionUsers = { 0x100007c9, "-u, --users <value>" };
const ErrorId MsgSupp::OptionCreate = { 0x100007ca, "-c, --create" };
// Shares -c with OptionCreate, which is also the beginning of its long name; the stricter form has
// to be written out in full.
const ErrorId MsgSupp::OptionCreateStrict = { 0x100007cb, "-c, --create-strict" };
const ErrorId MsgSupp::OptionList = { 0x100007cc, "-l, --list" };
const ErrorId MsgSupp::OptionMainline = { 0x100007cd, "-m, --mainline" };
const ErrorId MsgSupp::OptionMovechanges = { 0x100007ce, "-m, --movechanges" };
const ErrorId MsgSupp::OptionReplicationStatus = { 0x100007cf, "-r, --replication-status" };
const ErrorId MsgSupp::OptionDepotType = { 0x100007d0, "-d, --depot-type <value>" };
// The switch form of OptionUsers, with no list of names after it.
const ErrorId MsgSupp::OptionUsers2 = { 0x100007d1, "-u, --users" };
// The value is optional and attached with an equals sign, in the same style as OptionProgress.
const ErrorId MsgSupp::OptionTab = { 0x100007d2, "-t, --tab[=<value>]" };
const ErrorId MsgSupp::OptionForceDelete = { 0x100007d3, "-f, --force-delete" };
const ErrorId MsgSupp::OptionRename = { 0x100007d4, "-r, --rename" };
const ErrorId MsgSupp::OptionRetry = { 0x100007d5, "-r, --retry" };
const ErrorId MsgSupp::OptionRepo = { 0x100007d6, "-r, --repo <value>" };
const ErrorId MsgSupp::OptionReference = { 0x100007d7, "-r, --reference <value>" };
const ErrorId MsgSupp::OptionPermission = { 0x100007d8, "-p, --permission <value>" };
// Gives no unit for the number, so the help text alone does not say how long a given wait is.
const ErrorId MsgSupp::OptionQuiesceWait = { 0x100007d9, "-q, --quiesce-wait <number>" };
const ErrorId MsgSupp::OptionIgnoreMaster = { 0x100007da, "-i, --ignore-master" };
// The opposite of OptionIgnoreMaster, with a letter of its own.
const ErrorId MsgSupp::OptionRequireMaster = { 0x100007db, "-r, --require-master" };
const ErrorId MsgSupp::OptionVerification = { 0x100007dc, "-v, --verification <number>" };
const ErrorId MsgSupp::OptionInstall = { 0x100007dd, "-i, --install" };
// Nothing follows this switch; compare OptionStart, where a number does.
const ErrorId MsgSupp::OptionStart2 = { 0x100007de, "-s, --start" };
const ErrorId MsgSupp::OptionTarget = { 0x100007df, "-t, --target <value>" };
const ErrorId MsgSupp::OptionInterval = { 0x100007e0, "-i, --interval <number>" };
const ErrorId MsgSupp::OptionWait = { 0x100007e1, "-w, --wait <number>" };
const ErrorId MsgSupp::OptionMissingInterval = { 0x100007e2, "-m, --missing-interval <number>" };
const ErrorId MsgSupp::OptionMissingWait = { 0x100007e3, "-m, --missing-wait <number>" };
// The three missing options share -m and all take a number, so an interval, a wait and a count
// look the same in short form. Only the long name says which is being set.
const ErrorId MsgSupp::OptionMissingCount = { 0x100007e4, "-m, --missing-count <number>" };
const ErrorId MsgSupp::OptionAutoreload = { 0x100007e5, "-a, --autoreload" };
// Carries its unit in the name: 1500 here is one and a half seconds. OptionInterval, with the same
// letter, states no unit.
const ErrorId MsgSupp::OptionIntervalMs = { 0x100007e6, "-i, --interval-ms <number>" };
const ErrorId MsgSupp::OptionThreshold = { 0x100007e7, "-t, --threshold <number>" };
const ErrorId MsgSupp::OptionDatedEarlier = { 0x100007e8, "-d, --dated-earlier <value>" };
const ErrorId MsgSupp::OptionDeleteMarker = { 0x100007e9, "-d, --delete-marker" };
// Shares -d with OptionDeleteMarker above, so the letter can't express which kind of deletion is
// asked for.
const ErrorId MsgSupp::OptionDeletePurge = { 0x100007ea, "-d, --delete-purge" };
const ErrorId MsgSupp::OptionMoveTopology = { 0x100007eb, "-m, --move-topology" };
const ErrorId MsgSupp::OptionServerAddress = { 0x100007ec, "-s, --server-address <value>" };
const ErrorId MsgSupp::OptionTargetAddress = { 0x100007ed, "-t, --target-address <value>" };
const ErrorId MsgSupp::OptionNewServerAddress = { 0x100007ee, "-n, --new-server-address <value>" };
const ErrorId MsgSupp::OptionNewServerid = { 0x100007ef, "-n, --new-serverid <value>" };
// The three "new" options pair with --server-address, --serverid and --target-address. They share
// -n, so a command that changes more than one of them needs the long names.
const ErrorId MsgSupp::OptionNewTargetAddress = { 0x100007f0, "-n, --new-target-address <value>" };
const ErrorId MsgSupp::OptionCreationDate = { 0x100007f1, "-c, --creation-date <value>" };
// Dates are marked <value>, so the text leaves the format open.
const ErrorId MsgSupp::OptionLastSeenDate = { 0x100007f2, "-l, --last-seen-date <value>" };
const ErrorId MsgSupp::OptionListAddresses = { 0x100007f3, "-l, --list-addresses" };
// Marked <value> although it is a limit, so the help does not promise that only digits are
// accepted.
const ErrorId MsgSupp::OptionFileSizeLimit = { 0x100007f4, "-f, --file-size-limit <value>" };
// Several long names from here to OptionSysctl are those of Unix tools: lsof, strace, top, ps,
// vmstat, iostat and sysctl. They are switches, so no arguments for the tool itself can follow
// them.
const ErrorId MsgSupp::OptionLsof = { 0x100007f5, "-l, --lsof" };
const ErrorId MsgSupp::OptionStrace = { 0x100007f6, "-s, --strace" };
const ErrorId MsgSupp::OptionDiagdir = { 0x100007f7, "-d, --diagdir <value>" };
// Joined by an underscore, where the other names of two words nearby have a hyphen. Typing
// --journal-logs is therefore not the same name.
const ErrorId MsgSupp::OptionJournalLogs = { 0x100007f8, "-j, --journal_logs" };
const ErrorId MsgSupp::OptionJson = { 0x100007f9, "-j, --json" };
const ErrorId MsgSupp::OptionTop = { 0x100007fa, "-t, --top" };
const ErrorId MsgSupp::OptionPs = { 0x100007fb, "-p, --ps" };
const ErrorId MsgSupp::OptionVmstat = { 0x100007fc, "-v, --vmstat" };
const ErrorId MsgSupp::OptionIostat = { 0x100007fd, "-i, --iostat" };
const ErrorId MsgSupp::OptionCkphist = { 0x100007fe, "-c, --ckphist" };
// Last id of the first run: the 256 option texts from 0x10000700 to 0x100007ff fill it completely.
const ErrorId MsgSupp::OptionSysctl = { 0x100007ff, "-s, --sysctl" };
// The ids go on at 0x10000600, below the first run, and not at 0x10000800. Sorting by id would
// thus put the options from here on ahead of OptionChange, so id order and the order of this table
// are not the same.
const ErrorId MsgSupp::OptionToken = { 0x10000600, "-t, --token <value>" };
// From here to the end the texts give a long name only. Such an option has no short form to offer,
// which also means that it can't clash with the letters used above.
const ErrorId MsgSupp::OptionNoRejournal = { 0x10000601, "--no-rejournal" };
const ErrorId MsgSupp::OptionFrom = { 0x10000602, "--from <value>" };
const ErrorId MsgSupp::OptionTo = { 0x10000603, "--to <value>" };
const ErrorId MsgSupp::OptionParallel = { 0x10000604, "--parallel <value>" };
// Usable alone or with a value attached: --pid-file or --pid-file=name.
const ErrorId MsgSupp::OptionPidFile = { 0x10000605, "--pid-file[=<value>]" };
const ErrorId MsgSupp::OptionNoretransfer = { 0x10000606, "--noretransfer <number>" };
// Takes nothing, whereas OptionNoretransfer needs a number, so the two are not interchangeable in
// a script.
const ErrorId MsgSupp::OptionForcenoretransfer = { 0x10000607, "--forcenoretransfer" };
const ErrorId MsgSupp::OptionDurableOnly = { 0x10000608, "--durable-only" };
const ErrorId MsgSupp::OptionNonAcknowledging = { 0x10000609, "--non-acknowledging" };
const ErrorId MsgSupp::OptionBypassExclusiveLock = { 0x1000060a, "--bypass-exclusive-lock" };
const ErrorId MsgSupp::OptionRetainLbrRevisions = { 0x1000060b, "--retain-lbr-revisions" };
const ErrorId MsgSupp::OptionJava = { 0x1000060c, "--java" };
// A number is required, as for OptionBatchsize, but the long name is shorter and there is no -b.
const ErrorId MsgSupp::OptionBatch = { 0x1000060d, "--batch <number>" };
const ErrorId MsgSupp::OptionRetentionPurge = { 0x1000060e, "--retention-purge[=<value>]" };
const ErrorId MsgSupp::OptionTombstoneRetain = { 0x1000060f, "--tombstone-retain <number>" };
const ErrorId MsgSupp::OptionEnableDvcsTriggers = { 0x10000610, "--enable-dvcs-triggers" };
const ErrorId MsgSupp::OptionConvertZ9adminComments = { 0x10000611, "--convert-z9admin-comments" };
const ErrorId MsgSupp::OptionRemote = { 0x10000612, "--remote <value>" };
const ErrorId MsgSupp::OptionMe = { 0x10000613, "--me" };
const ErrorId MsgSupp::OptionAliases = { 0x10000614, "--aliases" };
const ErrorId MsgSupp::OptionField = { 0x10000615, "--field <value>" };
const ErrorId MsgSupp::OptionAtomic = { 0x10000616, "--atomic" };
const ErrorId MsgSupp::OptionClientType = { 0x10000617, "--client-type <value>" };
// With the value left out, --color is complete by itself; a following word would be a separate
// argument.
const ErrorId MsgSupp::OptionColor = { 0x10000618, "--color[=<value>]" };
// The long-only form of OptionShowFiles.
const ErrorId MsgSupp::OptionShowFiles2 = { 0x10000619, "--show-files" };
// Reads like a switch but needs a number after it.
const ErrorId MsgSupp::OptionDiscardArchives = { 0x1000061a, "--discard-archives <number>" };
const ErrorId MsgSupp::OptionRemoteUser = { 0x1000061b, "--remote-user <value>" };
const ErrorId MsgSupp::OptionIgnoreChangeview = { 0x1000061c, "--ignore-changeview" };
const ErrorId MsgSupp::OptionMirror = { 0x1000061d, "--mirror" };
const ErrorId MsgSupp::OptionDaemonsafe = { 0x1000061e, "--daemonsafe" };
const ErrorId MsgSupp::OptionTrigger = { 0x1000061f, "--trigger <value>" };
const ErrorId MsgSupp::OptionIgnoreHave = { 0x10000620, "--ignore-have" };
const ErrorId MsgSupp::OptionGraphOnly = { 0x10000621, "--graph-only" };
// Contrast with OptionGraphOnly: one leaves the graph out and the other keeps to it, so asking for
// both is contradictory.
const ErrorId MsgSupp::OptionNoGraph = { 0x10000622, "--no-graph" };
const ErrorId MsgSupp::OptionMinSize = { 0x10000623, "--min-size <value>" };
// Both size limits are marked <value> and not <number>, so the text does not restrict them to
// plain digits.
const ErrorId MsgSupp::OptionMaxSize = { 0x10000624, "--max-size <value>" };
const ErrorId MsgSupp::OptionNameOnly = { 0x10000625, "--name-only" };
const ErrorId MsgSupp::OptionNoFf = { 0x10000626, "--no-ff" };
const ErrorId MsgSupp::OptionFfOnly = { 0x10000627, "--ff-only" };
// The long-only form of OptionExists, listed next to its opposite, --not-exists.
const ErrorId MsgSupp::OptionExists2 = { 0x10000628, "--exists" };
const ErrorId MsgSupp::OptionNotExists = { 0x10000629, "--not-exists" };
const ErrorId MsgSupp::OptionAutoSuper = { 0x1000062a, "--auto-super" };
const ErrorId MsgSupp::OptionAutoOwner = { 0x1000062b, "--auto-owner" };
const ErrorId MsgSupp::OptionAutoAdmin = { 0x1000062c, "--auto-admin" };
// Long-only form of OptionRepo; both take a value.
const ErrorId MsgSupp::OptionRepo2 = { 0x1000062d, "--repo <value>" };
// Long-only form of OptionTarget, again with a value in both.
const ErrorId MsgSupp::OptionTarget2 = { 0x1000062e, "--target <value>" };
const ErrorId MsgSupp::OptionSquash = { 0x1000062f, "--squash" };
const ErrorId MsgSupp::OptionAllowEmpty = { 0x10000630, "--allow-empty" };
const ErrorId MsgSupp::OptionCreateIndex = { 0x10000631, "--create-index" };
const ErrorId MsgSupp::OptionDropIndex = { 0x10000632, "--drop-index" };
const ErrorId MsgSupp::OptionFirstParent = { 0x10000633, "--first-parent" };
const ErrorId MsgSupp::OptionIndex = { 0x10000634, "--index <value>" };
const ErrorId MsgSupp::OptionGraph = { 0x10000635, "--graph" };
// Not another spelling of --first-parent, which has its own entry and id above.
const ErrorId MsgSupp::OptionOneParent = { 0x10000636, "--one-parent" };
const ErrorId MsgSupp::OptionOneline = { 0x10000637, "--oneline[=<value>]" };
const ErrorId MsgSupp::OptionNoAbbrev = { 0x10000638, "--no-abbrev" };
const ErrorId MsgSupp::OptionMerges = { 0x10000639, "--merges" };
const ErrorId MsgSupp::OptionSample = { 0x1000063a, "--sample <value>" };
const ErrorId MsgSupp::OptionUndo = { 0x1000063b, "--undo" };
const ErrorId MsgSupp::OptionParentNumber = { 0x1000063c, "--parent-number <value>" };
const ErrorId MsgSupp::OptionPackage = { 0x1000063d, "--package" };
// This long name is the beginning of several others, such as --script-lang and --script-MaxMem, so
// a parser that accepts shortened names has to prefer the exact match.
const ErrorId MsgSupp::OptionScript = { 0x1000063e, "--script <value>" };
// The capitals in MaxMem are part of the name, as in --script-MaxTime below. The number has no
// unit in the text.
const ErrorId MsgSupp::OptionScriptMaxMem = { 0x1000063f, "--script-MaxMem <number>" };
const ErrorId MsgSupp::OptionScriptMaxTime = { 0x10000640, "--script-MaxTime <number>" };
const ErrorId MsgSupp::OptionScriptEnableDebug = { 0x10000641, "--script-enable-debug" };
const ErrorId MsgSupp::OptionPath = { 0x10000642, "--path <value>" };
const ErrorId MsgSupp::OptionNoSync = { 0x10000643, "--no-sync" };
const ErrorId MsgSupp::OptionNoScript = { 0x10000644, "--no-script" };
const ErrorId MsgSupp::OptionScriptLang = { 0x10000645, "--script-lang <value>" };
// Extends --script-lang by a suffix; the language and its version are two options with a value
// each.
const ErrorId MsgSupp::OptionScriptLangVersion = { 0x10000646, "--script-lang-version <value>" };
const ErrorId MsgSupp::OptionIntoOnly = { 0x10000647, "--into-only" };
// The version of the API, separate from the version of the language in OptionScriptLangVersion.
const ErrorId MsgSupp::OptionScriptApiVersion = { 0x10000648, "--script-api-version <value>" };
const ErrorId MsgSupp::OptionRun = { 0x10000649, "--run <value>" };
const ErrorId MsgSupp::OptionShowMemInfo = { 0x1000064a, "--show-mem-info" };
const ErrorId MsgSupp::OptionRepair = { 0x1000064b, "--repair" };
const ErrorId MsgSupp::OptionSign = { 0x1000064c, "--sign" };
const ErrorId MsgSupp::OptionCert = { 0x1000064d, "--cert <value>" };
const ErrorId MsgSupp::OptionComment = { 0x1000064e, "--comment <value>" };
const ErrorId MsgSupp::OptionAllowUnsigned = { 0x1000064f, "--allow-unsigned" };
const ErrorId MsgSupp::OptionInherit = { 0x10000650, "--inherit" };
// Written without a hyphen after "no", as is --nostream, while --no-sync and --no-script have one.
// The spelling can't be guessed from the pattern.
const ErrorId MsgSupp::OptionNoinherit = { 0x10000651, "--noinherit" };
const ErrorId MsgSupp::OptionSourceComments = { 0x10000652, "--source-comments" };
const ErrorId MsgSupp::OptionParentview = { 0x10000653, "--parentview <value>" };
const ErrorId MsgSupp::OptionAllowUnrelated = { 0x10000654, "--allow-unrelated" };
const ErrorId MsgSupp::OptionOnly = { 0x10000655, "--only <value>" };
const ErrorId MsgSupp::OptionShowRealtime = { 0x10000656, "--show-realtime" };
const ErrorId MsgSupp::OptionPurgedOnly = { 0x10000657, "--purged-only" };
const ErrorId MsgSupp::OptionViewmatch = { 0x10000658, "--viewmatch <value>" };
const ErrorId MsgSupp::OptionObliterate = { 0x10000659, "--obliterate" };
const ErrorId MsgSupp::OptionOffset = { 0x1000065a, "--offset <value>" };
// Needs a value, unlike the switch in OptionSize.
const ErrorId MsgSupp::OptionSize2 = { 0x1000065b, "--size <value>" };
// Takes a number, although OptionCompress, with nearly the same long name, is a switch.
const ErrorId MsgSupp::OptionCompressed = { 0x1000065c, "--compressed <number>" };
const ErrorId MsgSupp::OptionPreFailback = { 0x1000065d, "--pre-failback" };
// Names the stage after a failback, and the entry above names the one before it; each is a switch
// of its own.
const ErrorId MsgSupp::OptionPostFailback = { 0x1000065e, "--post-failback" };
const ErrorId MsgSupp::OptionStreamviews = { 0x1000065f, "--streamviews" };
// The value may be left out, so the bare form and --use-stream-change=value are both complete.
const ErrorId MsgSupp::OptionUseStreamChange = { 0x10000660, "--use-stream-change[=<value>]" };
// The long-only form of OptionStream and OptionStream2.
const ErrorId MsgSupp::OptionStream3 = { 0x10000661, "--stream <value>" };
const ErrorId MsgSupp::OptionNostream = { 0x10000662, "--nostream" };
const ErrorId MsgSupp::OptionPreserveChangeNumbers = { 0x10000663, "--preserve-change-numbers" };
const ErrorId MsgSupp::OptionLimit = { 0x10000664, "--limit <number>" };
// The long-only form of OptionType.
const ErrorId MsgSupp::OptionType5 = { 0x10000665, "--type <value>" };
const ErrorId MsgSupp::OptionResult = { 0x10000666, "--result <value>" };
const ErrorId MsgSupp::OptionJnum = { 0x10000667, "--jnum <number>" };
const ErrorId MsgSupp::OptionJfield = { 0x10000668, "--jfield <value>" };
const ErrorId MsgSupp::OptionControlTweaks = { 0x10000669, "--control-tweaks <value>" };
const ErrorId MsgSupp::OptionCachePurge = { 0x1000066a, "--cache-purge" };
const ErrorId MsgSupp::OptionIteration = { 0x1000066b, "--iteration <number>" };
const ErrorId MsgSupp::OptionUserCaseInsensitive = { 0x1000066c, "--user-case-insensitive" };
// Independent of OptionUserCaseInsensitive: case handling for users and for clients is asked for
// by separate switches.
const ErrorId MsgSupp::OptionClientCaseInsensitive = { 0x1000066d, "--client-case-insensitive" };
const ErrorId MsgSupp::OptionNonlbr = { 0x1000066e, "--nonlbr" };
const ErrorId MsgSupp::OptionPullFromVerify = { 0x1000066f, "--pull-from-verify" };
// Takes a number, while OptionStrace only turns the tool on.
const ErrorId MsgSupp::OptionStraceRuntime = { 0x10000670, "--strace-runtime <number>" };
const ErrorId MsgSupp::OptionVmstatInterval = { 0x10000671, "--vmstat-interval <number>" };
// The vmstat tool itself takes a delay and a count: 5 and 3 mean three reports, five seconds
// apart. The iostat pair below has the same shape.
const ErrorId MsgSupp::OptionVmstatCount = { 0x10000672, "--vmstat-count <number>" };
const ErrorId MsgSupp::OptionIostatInterval = { 0x10000673, "--iostat-interval <number>" };
const ErrorId MsgSupp::OptionIostatCount = { 0x10000674, "--iostat-count <number>" };
const ErrorId MsgSupp::OptionSyncTime = { 0x10000675, "--sync-time" };
const ErrorId MsgSupp::OptionServerSizeRcs = { 0x10000676, "--server-size-rcs" };
const ErrorId MsgSupp::OptionRestrictOnly = { 0x10000677, "--restrict-only" };
const ErrorId MsgSupp::OptionExpandOnly = { 0x10000678, "--expand-only" };
const ErrorId MsgSupp::OptionResetPassword = { 0x10000679, "--reset-password" };
const ErrorId MsgSupp::OptionTar = { 0x1000067a, "--tar" };
// A tgz file is a tar archive compressed with gzip, so this and --tar differ in compression, not
// in the archive format inside.
const ErrorId MsgSupp::OptionTgz = { 0x1000067b, "--tgz" };
const ErrorId MsgSupp::OptionSkipPending = { 0x1000067c, "--skip-pending" };
const ErrorId MsgSupp::OptionServices = { 0x1000067d, "--services <value>" };
// Last id in use in this table, 0x1000067e. A further option needs an id that no other entry has,
// as well as its line in All.
const ErrorId MsgSupp::OptionZip = { 0x1000067e, "--zip" };

// Follows the order of the definitions above, which makes a gap easy to spot when the two are
// compared. The addresses are constant expressions, so the array is filled in before constructors
// of static objects run, and its pointers can be read that early. The short names need no prefix
// because lookup takes place inside MsgSupp once MsgSupp::All has been named.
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
    &OptionCharset,
    &OptionCommandCharset,
    &OptionVariable,
    &OptionHelp,
    &OptionVersion,
    &OptionBatchsize,
    &OptionBlocksize,
    &OptionMessageType,
    &OptionXargs,
    &OptionExclusive,
    &OptionProgress,
    &OptionCompress,
    &OptionDowngrade,
    &OptionDirectory,
    &OptionRetries,
    &OptionNoIgnore,
    &OptionCentralOnly,
    &OptionReplicaOnly,
    &OptionBranch,
    &OptionReverse,
    &OptionFullBranch,
    &OptionStatus,
    &OptionType,
    &OptionUpdate,
    &OptionOriginal,
    &OptionNewUser,
    &OptionTemplate,
    &OptionSwitch,
    &OptionTemporary,
    &OptionOwner,
    &OptionAdministrator,
    &OptionGlobal,
    &OptionVirtual,
    &OptionLabel,
    &OptionSummary,
    &OptionHuman,
    &OptionHuman1000,
    &OptionOmitLazy,
    &OptionLeaveKeywords,
    &OptionFile,
    &OptionInputValue,
    &OptionArchive,
    &OptionUnload,
    &OptionAttribute,
    &OptionUnloadLimit,
    &OptionExists,
    &OptionContent,
    &OptionOmitPromoted,
    &OptionOmitMoved,
    &OptionKeepClient,
    &OptionFileCharset,
    &OptionGenerate,
    &OptionConfigure,
    &OptionUsage,
    &OptionJob,
    &OptionExpression,
    &OptionNoCaseExpression,
    &OptionIncrement,
    &OptionFixStatus,
    &OptionReplace,
    &OptionShelveOptions,
    &OptionSubmitOptions,
    &OptionReopen,
    &OptionDescription,
    &OptionDate,
    &OptionTamperCheck,
    &OptionBackgroundXfer,
    &OptionStream2,
    &OptionErase,
    &OptionUnchanged,
    &OptionDepot,
    &OptionKeepHead,
    &OptionPurge,
    &OptionForceText,
    &OptionBinaryAsText,
    &OptionBypassFlow,
    &OptionShowChange,
    &OptionFollowBranch,
    &OptionFollowInteg,
    &OptionSourceFile,
    &OptionOutputFlags,
    &OptionResolveFlags,
    &OptionAcceptFlags,
    &OptionIntegFlags,
    &OptionDeleteFlags,
    &OptionRestrictFlags,
    &OptionSortFlags,
    &OptionForceFlag,
    &OptionUseList,
    &OptionPublish,
    &OptionSafe,
    &OptionGroup,
    &OptionVerbose,
    &OptionLineNumber,
    &OptionInvertMatch,
    &OptionFilesWithMatches,
    &OptionFilesWithoutMatch,
    &OptionNoMessages,
    &OptionFixedStrings,
    &OptionBasicRegexp,
    &OptionExtendedRegexp,
    &OptionPerlRegexp,
    &OptionRegexp,
    &OptionAfterContext,
    &OptionBeforeContext,
    &OptionContext,
    &OptionIgnoreCase,
    &OptionJournalPrefix,
    &OptionRepeat,
    &OptionBackoff,
    &OptionArchiveData,
    &OptionStatus3,
    &OptionLocalJournal,
    &OptionJournalPosition,
    &OptionServerid,
    &OptionExcludeTables,
    &OptionRevision,
    &OptionAppend,
    &OptionSequence,
    &OptionCounter,
    &OptionHost2,
    &OptionPrint,
    &OptionStart,
    &OptionEncoded,
    &OptionLog,
    &OptionCompressCkp,
    &OptionSpec,
    &OptionMaxAccess,
    &OptionShowFiles,
    &OptionName,
    &OptionValue,
    &OptionPropagating,
    &OptionStorage,
    &OptionAdd,
    &OptionEdit,
    &OptionModtime,
    &OptionMatchMoves,
    &OptionLocal,
    &OptionOutputBase,
    &OptionSystem,
    &OptionService,
    &OptionHistogram,
    &OptionTableNotUnlocked,
    &OptionTable,
    &OptionAllClients,
    &OptionSize,
    &OptionTransfer,
    &OptionVerify,
    &OptionNoArchive,
    &OptionUnified,
    &OptionPreviewNoncontent,
    &OptionEstimates,
    &OptionLocked,
    &OptionUnloadAll,
    &OptionKeepHave,
    &OptionYes,
    &OptionNo,
    &OptionReplacement,
    &OptionRebuild,
    &OptionEqual,
    &OptionAttributePattern,
    &OptionAttributes,
    &OptionDiffListFlag,
    &OptionArguments,
    &OptionEnvironment,
    &OptionMonitorUser,
    &OptionAllUsers,
    &OptionPromote,
    &OptionTest,
    &OptionActive,
    &OptionGroups,
    &OptionUsers,
    &OptionCreate,
    &OptionCreateStrict,
    &OptionList,
    &OptionMainline,
    &OptionMovechanges,
    &OptionReplicationStatus,
    &OptionDepotType,
    &OptionUsers2,
    &OptionTab,
    &OptionForceDelete,
    &OptionRename,
    &OptionRetry,
    &OptionRepo,
    &OptionReference,
    &OptionPermission,
    &OptionQuiesceWait,
    &OptionIgnoreMaster,
    &OptionRequireMaster,
    &OptionVerification,
    &OptionInstall,
    &OptionStart2,
    &OptionTarget,
    &OptionInterval,
    &OptionWait,
    &OptionMissingInterval,
    &OptionMissingWait,
    &OptionMissingCount,
    &OptionAutoreload,
    &OptionIntervalMs,
    &OptionThreshold,
    &OptionDatedEarlier,
    &OptionDeleteMarker,
    &OptionDeletePurge,
    &OptionMoveTopology,
    &OptionServerAddress,
    &OptionTargetAddress,
    &OptionNewServerAddress,
    &OptionNewServerid,
    &OptionNewTargetAddress,
    &OptionCreationDate,
    &OptionLastSeenDate,
    &OptionListAddresses,
    &OptionFileSizeLimit,
    &OptionLsof,
    &OptionStrace,
    &OptionDiagdir,
    &OptionJournalLogs,
    &OptionJson,
    &OptionTop,
    &OptionPs,
    &OptionVmstat,
    &OptionIostat,
    &OptionCkphist,
    &OptionSysctl,
    &OptionToken,
    &OptionNoRejournal,
    &OptionFrom,
    &OptionTo,
    &OptionParallel,
    &OptionPidFile,
    &OptionNoretransfer,
    &OptionForcenoretransfer,
    &OptionDurableOnly,
    &OptionNonAcknowledging,
    &OptionBypassExclusiveLock,
    &OptionRetainLbrRevisions,
    &OptionJava,
    &OptionBatch,
    &OptionRetentionPurge,
    &OptionTombstoneRetain,
    &OptionEnableDvcsTriggers,
    &OptionConvertZ9adminComments,
    &OptionRemote,
    &OptionMe,
    &OptionAliases,
    &OptionField,
    &OptionAtomic,
    &OptionClientType,
    &OptionColor,
    &OptionShowFiles2,
    &OptionDiscardArchives,
    &OptionRemoteUser,
    &OptionIgnoreChangeview,
    &OptionMirror,
    &OptionDaemonsafe,
    &OptionTrigger,
    &OptionIgnoreHave,
    &OptionGraphOnly,
    &OptionNoGraph,
    &OptionMinSize,
    &OptionMaxSize,
    &OptionNameOnly,
    &OptionNoFf,
    &OptionFfOnly,
    &OptionExists2,
    &OptionNotExists,
    &OptionAutoSuper,
    &OptionAutoOwner,
    &OptionAutoAdmin,
    &OptionRepo2,
    &OptionTarget2,
    &OptionSquash,
    &OptionAllowEmpty,
    &OptionCreateIndex,
    &OptionDropIndex,
    &OptionFirstParent,
    &OptionIndex,
    &OptionGraph,
    &OptionOneParent,
    &OptionOneline,
    &OptionNoAbbrev,
    &OptionMerges,
    &OptionSample,
    &OptionUndo,
    &OptionParentNumber,
    &OptionPackage,
    &OptionScript,
    &OptionScriptMaxMem,
    &OptionScriptMaxTime,
    &OptionScriptEnableDebug,
    &OptionPath,
    &OptionNoSync,
    &OptionNoScript,
    &OptionScriptLang,
    &OptionScriptLangVersion,
    &OptionIntoOnly,
    &OptionScriptApiVersion,
    &OptionRun,
    &OptionShowMemInfo,
    &OptionRepair,
    &OptionSign,
    &OptionCert,
    &OptionComment,
    &OptionAllowUnsigned,
    &OptionInherit,
    &OptionNoinherit,
    &OptionSourceComments,
    &OptionParentview,
    &OptionAllowUnrelated,
    &OptionOnly,
    &OptionShowRealtime,
    &OptionPurgedOnly,
    &OptionViewmatch,
    &OptionObliterate,
    &OptionOffset,
    &OptionSize2,
    &OptionCompressed,
    &OptionPreFailback,
    &OptionPostFailback,
    &OptionStreamviews,
    &OptionUseStreamChange,
    &OptionStream3,
    &OptionNostream,
    &OptionPreserveChangeNumbers,
    &OptionLimit,
    &OptionType5,
    &OptionResult,
    &OptionJnum,
    &OptionJfield,
    &OptionControlTweaks,
    &OptionCachePurge,
    &OptionIteration,
    &OptionUserCaseInsensitive,
    &OptionClientCaseInsensitive,
    &OptionNonlbr,
    &OptionPullFromVerify,
    &OptionStraceRuntime,
    &OptionVmstatInterval,
    &OptionVmstatCount,
    &OptionIostatInterval,
    &OptionIostatCount,
    &OptionSyncTime,
    &OptionServerSizeRcs,
    &OptionRestrictOnly,
    &OptionExpandOnly,
    &OptionResetPassword,
    &OptionTar,
    &OptionTgz,
    &OptionSkipPending,
    &OptionServices,
    &OptionZip,
    nullptr,
};
