// The messages and arguments behind an Error; only error.cc and its tests
// look inside.
#pragma once

#include "support/bufferdict.h"
#include "support/error.h"

class ErrorPrivate {
public:
    enum { MaxErrors = 20 };
    enum FmtSource { isConst = 0, isFmtBuf = 1, isShared = 2 };

    ErrorPrivate() = default;
    ErrorPrivate(const ErrorPrivate&) = delete;
    ErrorPrivate& operator=(const ErrorPrivate&) = delete;

    void Reset()
    {
        errorCount = 0;
        errorDict.Clear();
        whichDict = &errorDict;
        fmtbuf.Clear();
        fmtSource = isConst;
        walk = nullptr;
    }

    // Copies every format text into fmtbuf and points the ids there.
    void CopyTexts();
    // Brings shared arguments into errorDict.
    void OwnArgs();

    // Where the arguments are: errorDict, or a received message's
    // dictionary after UnMarshall1.
    StrDict* whichDict = &errorDict;
    BufferDict errorDict;
    int errorCount = 0;
    ErrorId ids[MaxErrors] = {};
    StrBuf fmtbuf;
    FmtSource fmtSource = isConst;
    // Where in the newest text the next argument name is sought.
    const char* walk = nullptr;
};
