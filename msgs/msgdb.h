// Form fields, wildcards and database limits.
#pragma once

#include "support/error.h"

// Groups the wildcard, form-field and limit messages as static constants, reached through the
// class name without an object. The array is declared without a length, so code that includes this
// header cannot take its size and has to stop at the null pointer.
class MsgDb {
public:
    static const ErrorId Duplicate;
    static const ErrorId ExtraDots;
    static const ErrorId ExtraStars;
    static const ErrorId Field2Many;
    static const ErrorId FieldBadIndex;
    static const ErrorId FieldBadVal;
    static const ErrorId FieldMissing;
    static const ErrorId FieldOptBad;
    static const ErrorId FieldTypeBad;
    static const ErrorId FieldUnknown;
    static const ErrorId FieldWords;
    static const ErrorId Juxtaposed;
    static const ErrorId LineNo;
    static const ErrorId MaxMemory;
    static const ErrorId NoEndQuote;
    static const ErrorId Syntax;
    static const ErrorId TooWild;
    static const ErrorId TooWild2;
    static const ErrorId WildMismatch;

    // Every member above, ending with nullptr.
    static const ErrorId* const All[];
};
