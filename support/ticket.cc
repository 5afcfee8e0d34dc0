/*
 * Keeps saved tickets in a text file, one entry per line, and finds, changes and lists them. Each
 * public operation starts with Prepare, which points the file object at the path and empties the
 * table, and then fills the table from disk, so nothing read earlier is reused. An update holds
 * the file's lock from before the read until after the write, and it writes the whole table back.
 * Text is checked before it is stored, so that the reader divides each new line where the writer
 * joined it.
 */
#include "support/ticket.h"

#include <string.h>

#include "msgs/msgdm.h"
#include "msgs/msgdm2.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/vararray.h"
#include "sys/filesys.h"
#include "sys/privatefile.h"

// IsMarker compares exactly six bytes, so each of these three names must stay six characters long.
const char Ticket::trustedUser[] = "**++**";
const char Ticket::replacementUser[] = "++++++";
const char Ticket::anyUser[] = "******";

namespace {

// The deleted flag exists only in memory: WriteTicketFile leaves flagged entries out of the new
// text.
struct TicketItem {
    StrBuf port;
    StrBuf user;
    StrBuf ticket;
    int deleted = 0;
};

// A user whose ticket may hold ":" (colon-separated fingerprints).
bool IsMarker(const char* s, size_t n)
{
    static const char* const markers[] = { Ticket::trustedUser, Ticket::replacementUser,
        Ticket::anyUser };
    for (const char* m : markers)
        if (n >= 6 && !memcmp(s, m, 6))
            return true;
    return false;
}

// Where the text after "=" divides into user and ticket: at the last ":",
// or at the first after a marker user, whose tickets hold ":" themselves.
const char* SplitAt(const char* rest, const char* end)
{
    // For "**++**:AA:BB" the ticket is "AA:BB", while for "a:b:T1" the scan from the end gives
    // user "a:b" and ticket "T1".
    if (IsMarker(rest, static_cast<size_t>(end - rest)))
        return static_cast<const char*>(memchr(rest, ':', end - rest));
    for (const char* q = end; q > rest; --q)
        if (q[-1] == ':')
            return q - 1;
    return nullptr;
}

// Whether user and ticket, written as one line, read back as they are.
bool ReadsBack(const StrPtr& user, const StrPtr& ticket)
{
    StrBuf rest;
    rest << user << ":" << ticket;
    // User "bob" with ticket "a:b" fails, because the last ":" is at offset 5 and not at 3, the
    // length of the user. User "a:b" with ticket "T1" passes.
    return SplitAt(rest.Text(), rest.End()) == rest.Text() + user.Length();
}

// An address without ":" names a port on this machine.
void Normalise(const StrPtr& port, StrBuf& out)
{
    if (memchr(port.Text(), ':', port.Length()))
        out.Set(port);
    else
        out << "localhost:" << port;
}

bool HasBreak(const StrPtr& s)
{
    return memchr(s.Text(), '\n', s.Length()) || memchr(s.Text(), '\r', s.Length());
}

bool HasNul(const StrPtr& s) { return memchr(s.Text(), 0, s.Length()) != nullptr; }

// Whether the text can stand in one line of the file without changing
// the meaning of that line or adding others.
bool Storable(const StrPtr& s, const char* field, bool isPort, Error* e)
{
    if (HasNul(s)) {
        e->Set(MsgDm::IdEmbeddedNul) << field;
        return false;
    }
    if (HasBreak(s)) {
        e->Set(MsgDm::IdNonPrint) << field;
        return false;
    }
    // The reader ends the address at the first "=" of a line, so an "=" in the user or ticket does
    // no harm.
    if (isPort && memchr(s.Text(), '=', s.Length())) {
        e->Set(MsgDm2::IdHasEquals) << field;
        return false;
    }
    return true;
}

} // namespace

// Owns its items through the plain pointers in the array, and Clear deletes them. Copying is
// disabled because two tables would delete the same items.
class TicketTable {
public:
    TicketTable() = default;
    TicketTable(const TicketTable&) = delete;
    TicketTable& operator=(const TicketTable&) = delete;
    ~TicketTable() { Clear(); }

    int Count() const { return items.Count(); }
    TicketItem* At(int i) const { return static_cast<TicketItem*>(items.Get(i)); }

    void Clear()
    {
        for (int i = 0; i < items.Count(); ++i)
            delete At(i);
        items.Clear();
    }

    void AddItem(const StrPtr& port, const StrPtr& user, const StrPtr& ticket)
    {
        TicketItem* t = new TicketItem;
        t->port.Set(port);
        t->user.Set(user);
        t->ticket.Set(ticket);
        items.Put(t);
    }

    // In file order, the first entry of the address that is the user's,
    // or answers for every user, or is any entry when every user is asked.
    // Both texts end in a NUL at their length.
    TicketItem* GetItem(const StrBuf& port, const StrBuf& user) const
    {
        for (int i = 0; i < items.Count(); ++i) {
            TicketItem* t = At(i);
            if (t->deleted || StrPtr::CCompare(t->port.Text(), port.Text()))
                continue;
            if (!StrPtr::SCompare(t->user.Text(), user.Text()))
                return t;
            // File order decides: an any-user entry that stands before the user's own entry for
            // the same address is the one returned.
            if (t->user == Ticket::anyUser)
                return t;
            if (!strcmp(user.Text(), Ticket::anyUser))
                return t;
        }
        return nullptr;
    }

    void PutItem(const StrBuf& port, const StrBuf& user, const StrPtr& ticket)
    {
        TicketItem* t = GetItem(port, user);
        if (!t) {
            AddItem(port, user, ticket);
            return;
        }
        // The match may have come through the any-user name, so the user is stored again along
        // with the ticket. The address keeps its existing spelling.
        t->user.Set(user);
        t->ticket.Set(ticket);
    }

    void DeleteItem(const StrBuf& port, const StrBuf& user)
    {
        TicketItem* t = GetItem(port, user);
        if (t)
            t->deleted = 1;
    }

private:
    VarArray items;
};

Ticket::Ticket(const StrPtr* p) : path(p) { }

// Defined here, where TicketTable and FileSys are complete types, as the unique_ptr members need
// in order to delete them.
Ticket::~Ticket() = default;

bool Ticket::Prepare()
{
    if (!path || !path->Length())
        return false;
    if (!ticketTab)
        ticketTab = std::make_unique<TicketTable>();
    if (!ticketFile) {
        ticketFile = FileSys::CreateUPtr(static_cast<FileSysType>(FST_TEXT | FST_L_LFCRLF));
        if (!ticketFile)
            return false;
    }
    // The path is read again on each call, so a change to the caller's string takes effect at the
    // next operation.
    ticketFile->Set(*path);
    ticketTab->Clear();
    return !(ticketFile->Stat() & FSF_DIRECTORY);
}

void Ticket::ReadTicketFile(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    ticketTab->Clear();
    // A missing file counts as an empty table and not as an error, so the first update can create
    // it.
    if (!(ticketFile->Stat() & FSF_EXISTS))
        return;

    ticketFile->Open(FOM_READ, e);
    if (e->Test()) {
        // A separate Error takes the result of the close, so that e keeps the reason the open
        // failed.
        Error ce;
        ticketFile->Close(&ce);
        return;
    }
    StrArray lines;
    PrivateFile::ReadLines(ticketFile.get(), lines, e);
    ticketFile->Close(e);

    for (int i = 0; i < lines.Count(); ++i) {
        const StrBuf* line = lines.Get(i);
        const char* s = line->Text();
        const char* end = line->End();
        const char* eq = static_cast<const char*>(memchr(s, '=', end - s));
        const char* colon = eq ? SplitAt(eq + 1, end) : nullptr;
        // A line without "=" or without a ":" after it adds no entry, so the next rewrite of the
        // file drops it.
        if (colon)
            ticketTab->AddItem(StrRef(s, static_cast<unsigned>(eq - s)),
                StrRef(eq + 1, static_cast<unsigned>(colon - eq - 1)),
                StrRef(colon + 1, static_cast<unsigned>(end - colon - 1)));
    }
}

void Ticket::WriteTicketFile(Error* e)
{
    StrBuf text;
    for (int i = 0; i < ticketTab->Count(); ++i) {
        TicketItem* t = ticketTab->At(i);
        if (!t->deleted)
            text << t->port << "=" << t->user << ":" << t->ticket << "\n";
    }
    PrivateFile::Replace(*ticketFile->Path(), text, FPM_ROO, e);
}

bool Ticket::Load()
{
    if (!Prepare())
        return false;
    Error e;
    ReadTicketFile(&e);
    return !e.Test();
}

char* Ticket::GetTicket(const StrPtr& port, const StrPtr& user)
{
    if (!Load())
        return nullptr;
    StrBuf p;
    Normalise(port, p);
    TicketItem* t = ticketTab->GetItem(p, StrBuf(user));
    if (!t)
        return nullptr;
    // Copied out of the table because the next operation clears the table and deletes the item.
    answer.Set(t->ticket);
    return answer.Text();
}

void Ticket::UpdateTicket(
    const StrPtr& port, const StrPtr& user, const StrPtr& ticket, int remove, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (!Prepare())
        return;
    // The ticket is not checked on removal, since it is neither stored nor compared then.
    if (!Storable(port, "address", true, e) || !Storable(user, "user", false, e) ||
        (!remove && !Storable(ticket, "ticket", false, e)))
        return;
    // A ":" where the reader would divide the line would lose the entry.
    if (!remove && !ReadsBack(user, ticket)) {
        e->Set(MsgDm2::IdHasColon) << (memchr(user.Text(), ':', user.Length()) ? "user" : "ticket");
        return;
    }

    // Taken before the read and held until return, so no other holder of the lock can change the
    // file between the read and the write.
    FileSysUPtr lock(FileSys::CreateLock(ticketFile.get(), e));
    if (!lock)
        return;

    ReadTicketFile(e);
    // After a failed read the table may be empty or partial, and writing it would erase the
    // entries that were not read.
    if (!e->Test()) {
        StrBuf p;
        Normalise(port, p);
        StrBuf u(user);
        if (remove)
            ticketTab->DeleteItem(p, u);
        else
            ticketTab->PutItem(p, u, ticket);
        WriteTicketFile(e);
    }
}

void Ticket::List(StrBuf& out)
{
    if (!Load())
        return;
    for (int i = 0; i < ticketTab->Count(); ++i) {
        // No test of the deleted flag is needed, because Load has just rebuilt the table and new
        // items start unflagged.
        TicketItem* t = ticketTab->At(i);
        out << t->port << " (" << t->user << ") " << t->ticket << "\n";
    }
}

void Ticket::ListUser(const StrPtr& user, StrBuf& out)
{
    if (!Load())
        return;
    StrBuf u(user);
    for (int i = 0; i < ticketTab->Count(); ++i) {
        TicketItem* t = ticketTab->At(i);
        // Unlike GetItem, this gives the any-user name no special meaning, so such an entry is
        // listed only when that name itself is asked for.
        if (t->user == u)
            out << t->port << " " << t->ticket << "\n";
    }
}
