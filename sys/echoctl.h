// Terminal echo switched off while a password is typed. Create on the heap:
// an interrupt destroys the object (restoring the terminal) before the
// process ends.
#pragma once

struct EchoContext;

class NoEcho {
public:
    NoEcho();
    ~NoEcho();
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

    void SetCleanup(bool c) { cleanup = c; }

    // The interrupt callback.
    static void EchoCleanup(NoEcho* ne);

private:
    EchoContext* context;
    bool cleanup;
};
