// Foundation library: options, tunables, regular expressions, character sets, files, compression.
#pragma once

#include "support/error.h"

// Declares the identifiers that code hands to Error::Set to say which message an error carries, as
// NetBuffer does for its zlib failures. The class has only static constants and holds no state, so
// callers name a member directly and never need an object. These are declarations alone: a member
// that is used also needs one definition in a source file, or the program will not link. The
// null-terminated All list lets code walk the identifiers without knowing their number, so a new
// member has to be entered there as well to be found that way.
class MsgSupp {
public:
    static const ErrorId BadListIndex;
    static const ErrorId BadMangleParams;
    static const ErrorId BadOS;
    static const ErrorId CodeNotFound;
    static const ErrorId ConvertFailed;
    // Set by NetBuffer's Send and Flush when deflate returns anything but Z_OK or Z_BUF_ERROR.
    static const ErrorId Deflate;
    static const ErrorId DeflateEnd;
    static const ErrorId DeflateInit;
    static const ErrorId DigestAlgNotFound;
    static const ErrorId DigestAlgWeak;
    static const ErrorId DigestInitFailed;
    static const ErrorId ExtraArg;
    static const ErrorId FatalLockError;
    static const ErrorId HidesVar;
    // Set by NetBuffer::Receive for a corrupt stream, and also when the compressed stream ends
    // while the caller still wants bytes.
    static const ErrorId Inflate;
    static const ErrorId InflateBadState;
    // Set by NetBuffer::RecvCompression when inflateInit2 fails; input is then still read as plain
    // bytes.
    static const ErrorId InflateInit;
    static const ErrorId Invalid;
    static const ErrorId InvalidDate;
    static const ErrorId MagicHeader;
    static const ErrorId MissingCmd;
    static const ErrorId Needs2Arg;
    static const ErrorId NeedsArg;
    static const ErrorId NeedsNonNegArg;
    static const ErrorId NoParm;
    static const ErrorId NoSuchVariable;
    static const ErrorId NoTrans;
    static const ErrorId NoTransVar;
    static const ErrorId NoUnixReg;
    static const ErrorId OptionData;
    static const ErrorId PartialChar;
    static const ErrorId RegexError;
    static const ErrorId RenameDirNotEmpty;
    static const ErrorId RenameDirSearchFailed;
    static const ErrorId RenameMkdirFailed;
    static const ErrorId RenameRmdirFailed;
    static const ErrorId RenameTempFailed;
    static const ErrorId TooMany;
    static const ErrorId TooManyLockTrys;
    static const ErrorId TunableValueTooHigh;
    static const ErrorId TunableValueTooLow;
    static const ErrorId UnknownTunable;
    static const ErrorId WrongArg;

    // Help texts of the long options.
    static const ErrorId OptionChange;
    static const ErrorId OptionPort;
    static const ErrorId OptionUser;
    static const ErrorId OptionClient;
    static const ErrorId OptionPreview;
    static const ErrorId OptionDelete;
    static const ErrorId OptionForce;
    static const ErrorId OptionAdded;
    static const ErrorId OptionInput;
    static const ErrorId OptionOutput;
    static const ErrorId OptionMax;
    static const ErrorId OptionQuiet;
    static const ErrorId OptionShort;
    static const ErrorId OptionLong;
    static const ErrorId OptionAll;
    static const ErrorId OptionFiletype;
    static const ErrorId OptionStream;
    static const ErrorId OptionShelf;
    static const ErrorId OptionDiffFlags;
    static const ErrorId OptionTags;
    static const ErrorId OptionFilter;
    static const ErrorId OptionParent;
    static const ErrorId OptionInherited;
    static const ErrorId OptionShelved;
    static const ErrorId OptionShowTime;
    static const ErrorId OptionBrief;
    static const ErrorId OptionChangeStatus;
    static const ErrorId OptionClientName;
    static const ErrorId OptionHost;
    static const ErrorId OptionPassword;

    // Every member above, ending with nullptr.
    static const ErrorId* const All[];
};
