// The local trust command.
#pragma once

#include "support/error.h"

class MsgClientLocal {
public:
    static const ErrorId trustHelp;
    static const ErrorId trustNoSelfSigned;
    static const ErrorId trustNotSSL;
    static const ErrorId trustUsage;

    // Every member above, ending with nullptr.
    static const ErrorId* const All[];
};
