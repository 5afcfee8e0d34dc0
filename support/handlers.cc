/*
 * Ties named entries to the objects installed under them, with a pointer on each side that must be
 * kept in step. Install claims an entry, Get hands its object out, and destroying the object
 * clears the entry's pointer. Failures are kept in the entry and so outlive the object, until
 * AnyErrors reads and resets them.
 */
#include "support/handlers.h"

#include <memory>

#include "msgs/msgos.h"
#include "support/error.h"
#include "support/z9debug.h"

Handlers::~Handlers()
{
    // Each delete runs ~LastChance, which writes to its entry; the table still exists while this
    // body runs.
    for (int i = 0; i < numHandlers; ++i)
        delete table[i].lastChance;
}

void Handlers::Install(const StrPtr* name, LastChance* lastChance, Error* e)
{
    if (z9debug.Level(DT_HANDLE) > 0)
        z9debug.printf("set handle %s\n", name->Text());

    // An entry of the same name wins over an earlier free one: taking the
    // free one would leave the old object live under the same name.
    Handler* h = nullptr;
    for (int i = 0; i < numHandlers && !h; ++i)
        if (table[i].name == *name)
            h = &table[i];
    if (h) {
        // Installing the same object again must not delete it. Deleting a different one passes its
        // isError on to this same entry.
        if (h->lastChance && h->lastChance != lastChance)
            delete h->lastChance;
    } else {
        // An entry with unread errors is not free, even without an object; reusing it would lose
        // the failure.
        for (int i = 0; i < numHandlers && !h; ++i)
            if (!table[i].lastChance && !table[i].anyErrors)
                h = &table[i];
    }

    if (!h && numHandlers < MaxHandlers) {
        h = &table[numHandlers++];
        h->anyErrors = 0;
    }

    if (!h) {
        if (e)
            e->Set(MsgOs::TooMany) << *name;
        return;
    }

    // An object moved to a new name must not stay reachable from its old one.
    if (lastChance->handler && lastChance->handler != h)
        lastChance->handler->lastChance = nullptr;

    if (h->name != *name)
        h->name.Set(name);
    h->lastChance = lastChance;
    lastChance->handler = h;
}

Handler* Handlers::Find(const StrPtr* name, Error* e)
{
    for (int i = 0; i < numHandlers; ++i)
        if (table[i].name == *name)
            return &table[i];
    if (e)
        e->Set(MsgOs::NoSuch) << *name;
    return nullptr;
}

LastChance* Handlers::Get(const StrPtr* name, Error* e)
{
    if (z9debug.Level(DT_HANDLE) > 0)
        z9debug.printf("get handle %s\n", name->Text());

    Handler* h = Find(name, e);
    if (!h)
        return nullptr;
    if (!h->lastChance) {
        if (e)
            e->Set(MsgOs::Deleted) << *name;
        // A request for a finished object is itself recorded as a failure of the name.
        ++h->anyErrors;
        return nullptr;
    }
    return h->lastChance;
}

int Handlers::AnyErrors(const StrPtr* name)
{
    Handler* h = Find(name);
    int n = 0;
    if (h) {
        n = h->anyErrors;
        h->anyErrors = 0;
    }
    if (z9debug.Level(DT_HANDLE) > 0)
        z9debug.printf("anyError handle %s = %d\n", name->Text(), n);
    return n;
}

void Handlers::SetError(const StrPtr* name, Error* e)
{
    Handler* h = Find(name);
    if (!h) {
        // An unknown name needs an entry to hold the error. The temporary object claims one
        // through Install and unhooks itself when reset; with a full table its handler stays null.
        auto placeholder = std::make_unique<LastChance>();
        Install(name, placeholder.get(), e);
        h = placeholder->handler;
        placeholder.reset();
        if (!h)
            return;
    }
    h->anyErrors = 1;
}

void Handlers::Release()
{
    for (int i = 0; i < numHandlers; ++i) {
        LastChance* l = table[i].lastChance;
        if (l && l->deleteOnRelease)
            delete l;
    }
}

LastChance::~LastChance()
{
    if (!handler)
        return;
    if (z9debug.Level(DT_HANDLE) > 0)
        z9debug.printf("finish handle %s\n", handler->name.Text());
    // Or-ing keeps a failure recorded earlier when this object ended well.
    handler->anyErrors |= isError;
    handler->lastChance = nullptr;
}
