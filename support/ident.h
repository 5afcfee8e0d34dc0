// The identification text of a build of the library.
#pragma once

class StrBuf;

struct Ident {
    // Replaces s with the identification message; isServer 0 is a client.
    void GetMessage(StrBuf* s, int isServer) const;

    const char* ident; // begins with a four-character marker that is not shown
    const char* supportDate;
};
