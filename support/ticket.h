// The tickets file: one saved secret per server address and user, in lines
// of address "=" user ":" ticket. The trust file is the same format with
// fixed marker users holding fingerprints. Every change is made under the
// file's lock and lands through a rename, so readers never see half a file
// and concurrent writers never lose each other's entries.
#pragma once

#include <memory>

#include "support/strbuf.h"

class Error;
class FileSys;
class TicketTable;

class Ticket {
public:
    // The caller keeps path alive for the object's life.
    explicit Ticket(const StrPtr* path);
    ~Ticket();

    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    // The ticket saved for the address and user, or null. The text stays
    // valid until the next GetTicket on this object or its end.
    char* GetTicket(const StrPtr& port, const StrPtr& user);

    // Adds or replaces (remove 0) or deletes the entry, and rewrites the
    // file. Text holding a line break or a NUL is refused, as is an "="
    // in the address: either would change other lines of the file.
    void UpdateTicket(
        const StrPtr& port, const StrPtr& user, const StrPtr& ticket, int remove, Error* e);

    // Appends address " (" user ") " ticket, one line per entry.
    void List(StrBuf& out);
    // Appends address " " ticket for each entry of exactly this user.
    void ListUser(const StrPtr& user, StrBuf& out);

    // The marker users of the trust file, and the user that answers for
    // every user of an address.
    static const char trustedUser[];
    static const char replacementUser[];
    static const char anyUser[];

private:
    // False when there is no path or it names a directory.
    bool Prepare();
    // Prepare, then read the file; false when either fails, and the
    // lookups then find nothing.
    bool Load();
    void ReadTicketFile(Error* e);
    void WriteTicketFile(Error* e);

    std::unique_ptr<TicketTable> ticketTab;
    std::unique_ptr<FileSys> ticketFile;
    const StrPtr* path;
    StrBuf answer;
};
