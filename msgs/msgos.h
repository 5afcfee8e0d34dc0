// Operating-system and handle failures.
#pragma once

#include "support/error.h"

class MsgOs {
public:
    static const ErrorId ChmodBetrayal;
    static const ErrorId Deleted;
    static const ErrorId Net2;
    static const ErrorId NoSuch;
    static const ErrorId PathTooShortToClassify;
    static const ErrorId Sys;
    static const ErrorId Sys2;
    static const ErrorId TooMany;

    // Every member above, ending with nullptr.
    static const ErrorId* const All[];
};
