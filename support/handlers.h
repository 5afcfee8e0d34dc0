// A connection's table of named handles: objects that carry state from one
// server request to the next, and the record of failures under each name.
#pragma once

#include "support/strbuf.h"

class Error;
class LastChance;

struct Handler {
    StrBuf name;
    int anyErrors = 0;
    LastChance* lastChance = nullptr;
};

class Handlers {
public:
    enum { MaxHandlers = 10 };

    Handlers() = default;
    ~Handlers();
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

    void Install(const StrPtr* name, LastChance* lastChance, Error* e);
    Handler* Find(const StrPtr* name, Error* e = nullptr);
    LastChance* Get(const StrPtr* name, Error* e = nullptr);
    int AnyErrors(const StrPtr* name);
    void SetError(const StrPtr* name, Error* e);
    void Release();

    int Count() const { return numHandlers; }

private:
    int numHandlers = 0;
    Handler table[MaxHandlers];
};

// Base of every object kept in a Handlers table; destroying it unhooks it,
// passing isError on to its entry.
class LastChance {
public:
    LastChance() = default;
    virtual ~LastChance();
    LastChance(const LastChance&) = delete;
    LastChance& operator=(const LastChance&) = delete;

    int deleteOnRelease = 0;
    Handler* handler = nullptr;
    int isError = 0;
};
