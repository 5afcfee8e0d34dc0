// Data manager: identifier checks and domain messages.
#pragma once

#include "support/error.h"

class MsgDm {
public:
    static const ErrorId DevErr;
    static const ErrorId IdEmbeddedNul;
    static const ErrorId IdEmpty;
    static const ErrorId IdHasComma;
    static const ErrorId IdHasDash;
    static const ErrorId IdHasPercent;
    static const ErrorId IdHasRev;
    static const ErrorId IdHasSlash;
    static const ErrorId IdNonPrint;
    static const ErrorId IdNullDir;
    static const ErrorId IdNumber;
    static const ErrorId IdRelPath;
    static const ErrorId IdTooLong;
    static const ErrorId IdWild;

    // Domain messages.
    static const ErrorId DomainSave;

    // Every member above, ending with nullptr.
    static const ErrorId* const All[];
};
