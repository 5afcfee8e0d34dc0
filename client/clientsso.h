// The program's own single-sign-on handler.
#pragma once

class StrBuf;
class StrDict;

enum ClientSSOStatus { CSS_PASS = 0, CSS_FAIL = 1, CSS_UNSET = 2, CSS_EXIT = 3, CSS_SKIP = 4 };

class ClientSSO {
public:
    virtual ~ClientSSO() = default;
    // Implementations fill result and return the verdict; clientSingleSignon cuts text longer than
    // maxLength.
    virtual ClientSSOStatus Authorize(StrDict& vars, int maxLength, StrBuf& result) = 0;
};
