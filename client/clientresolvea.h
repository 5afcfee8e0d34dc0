// A resolve that is not about content (a move, a file type, a delete, a
// branch): the server sends the texts of the question, its answers and
// their actions, and the answer it would choose itself.
#pragma once

#include "client/clientmerge.h"
#include "support/error.h"

class ClientUser;

class ClientResolveA {
public:
    explicit ClientResolveA(ClientUser* u) : ui(u) { }
    ClientResolveA(const ClientResolveA&) = delete;
    ClientResolveA& operator=(const ClientResolveA&) = delete;

    MergeStatus AutoResolve(MergeForce force) const;
    // The terminal dialogue; with preview set it shows the question and
    // skips.
    MergeStatus Resolve(int preview, Error* e);

    // Whether a text the server sent holds a message.
    static bool Present(const Error& text);

    ClientUser* ui;

    // The actions the three answers would take.
    Error mergeA;
    Error yoursA;
    Error theirA;
    // The templates that present them.
    Error mergeP;
    Error yoursP;
    Error theirP;
    // The words the user types.
    Error mergeO;
    Error yoursO;
    Error theirO;
    Error helpO;
    Error skipO;
    Error autoO;
    // The kind of resolve and its template.
    Error type;
    Error typeP;
    Error help;
    Error prompt;
    Error error;
    Error moveReaddIntegConflictIgnored;
    Error moveReaddIntegConflictSkip;

    MergeStatus suggest = CMS_SKIP;

private:
    // A copy of the template given one argument, to the ClientUser's
    // Message.
    void Show(const Error& templ, const StrPtr& arg);
};
