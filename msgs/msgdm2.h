// Second data-manager catalog, among them chunk-map format errors.
#pragma once

#include "support/error.h"

class MsgDm2 {
public:
    static const ErrorId ChunkMapFormat;
    static const ErrorId IdHasColon;
    static const ErrorId IdHasEquals;
    static const ErrorId IdHasWhitespace;
    static const ErrorId SpecMissingBuiltin;

    // Every member above, ending with nullptr.
    static const ErrorId* const All[];
};
