// Server command texts seen by the client.
#pragma once

#include "support/error.h"

class MsgServer {
public:
    static const ErrorId BadCommand;
    static const ErrorId ErrorInSpec;
    static const ErrorId PortMissing;
    static const ErrorId SpecNotCorrect;

    // Every member above, ending with nullptr.
    static const ErrorId* const All[];
};
