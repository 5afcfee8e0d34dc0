// Progress of a long operation as the server describes it, and a text
// indicator for terminals.
#pragma once

#include "support/progress.h"
#include "support/strbuf.h"

class ClientProgress {
public:
    virtual ~ClientProgress() = default;
    virtual void Description(const StrPtr* desc, int units) = 0;
    virtual void Total(long total) = 0;
    virtual int Update(long position) = 0;
    // 2 means the operation failed.
    virtual void Done(int fail) = 0;
};

// One line on standard output: the description, then a percentage or a
// count and a spinner, redrawn in place.
class ClientProgressText : public ClientProgress {
public:
    explicit ClientProgressText(int type);
    ~ClientProgressText() override;

    void Description(const StrPtr* desc, int units) override;
    void Total(long total) override;
    int Update(long position) override;
    void Done(int fail) override;

    int GetProgressType() const { return typeOfProgress; }

    // Set while an indicator exists and has not finished: only one may
    // write to the terminal at a time.
    static bool InUse;

private:
    int cnt = 0;
    long total = 0;
    int typeOfProgress;
    int backup = 0;
    StrBuf desc;
    bool done = false;
    int units = 0;
};
