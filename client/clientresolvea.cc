/*
 * Turns the server's suggestion into a merge status, either directly under a force setting or
 * through a prompt loop. The dialogue renders the answer words once, then each round shows the
 * actions on offer, asks, and compares the reply with those words. Apart from skip and auto, an
 * answer counts only when its action has a text.
 */
#include "client/clientresolvea.h"

#include "client/clientuser.h"

namespace {

void Text(const Error& e, StrBuf& out)
{
    out.Clear();
    e.Fmt(out);
}

} // namespace

bool ClientResolveA::Present(const Error& text)
{
    return text.GetSeverity() != E_EMPTY && text.GetErrorCount() > 0;
}

// Safe keeps a one-sided suggestion, so CMS_MERGED becomes CMS_SKIP; force turns CMS_SKIP into
// CMS_MERGED and keeps the rest.
MergeStatus ClientResolveA::AutoResolve(MergeForce force) const
{
    switch (force) {
    case CMF_AUTO:
        return suggest;
    case CMF_SAFE:
        return suggest == CMS_THEIRS || suggest == CMS_YOURS ? suggest : CMS_SKIP;
    case CMF_FORCE:
        return suggest == CMS_SKIP ? CMS_MERGED : suggest;
    default:
        return CMS_SKIP;
    }
}

void ClientResolveA::Show(const Error& templ, const StrPtr& arg)
{
    if (!Present(templ))
        return;
    // The argument goes into a copy, since the template may be shown again in a later round and
    // must stay unfilled.
    Error msg(templ);
    msg << arg;
    ui->Message(&msg);
}

MergeStatus ClientResolveA::Resolve(int preview, Error*)
{
    StrBuf autoW, skipW, helpW, theirW, yoursW, mergeW;
    Text(autoO, autoW);
    Text(skipO, skipW);
    Text(helpO, helpW);
    Text(theirO, theirW);
    Text(yoursO, yoursW);
    Text(mergeO, mergeW);

    const StrBuf& suggestion = suggest == CMS_THEIRS ? theirW
        : suggest == CMS_YOURS                       ? yoursW
        : suggest == CMS_MERGED                      ? mergeW
                                                     : skipW;

    StrBuf text;
    if (Present(moveReaddIntegConflictIgnored)) {
        Text(moveReaddIntegConflictIgnored, text);
        Show(prompt, text);
    }
    // This conflict ends the resolve without a question, whereas the ignored one above shows its
    // text and goes on.
    if (Present(moveReaddIntegConflictSkip)) {
        Text(moveReaddIntegConflictSkip, text);
        Show(prompt, text);
        return CMS_SKIP;
    }

    StrBuf typeText;
    Text(type, typeText);
    ResolveRounds rounds;
    while (rounds.Next()) {
        if (Present(typeP))
            Show(typeP, typeText);
        if (Present(theirP)) {
            Text(theirA, text);
            Show(theirP, text);
        }
        if (Present(yoursP)) {
            Text(yoursA, text);
            Show(yoursP, text);
        }
        if (Present(mergeP)) {
            Text(mergeA, text);
            Show(mergeP, text);
        }
        if (preview)
            return CMS_SKIP;

        Error question(prompt);
        question << suggestion;
        StrBuf answer;
        Error pe;
        ui->Prompt(&question, answer, 0, &pe);
        if (pe.Test())
            return CMS_QUIT;
        // An empty reply takes the suggested word: with CMS_THEIRS it becomes theirW and passes
        // the same checks as a typed one.
        if (!answer.Length())
            answer.Set(suggestion);

        if (answer == skipW)
            return CMS_SKIP;
        if (answer == autoW && suggest != CMS_SKIP)
            return suggest;
        if (answer == theirW && Present(theirA))
            return CMS_THEIRS;
        if (answer == yoursW && Present(yoursA))
            return CMS_YOURS;
        if (answer == mergeW && Present(mergeA))
            return CMS_MERGED;
        if (answer == helpW || answer == "h") {
            Show(help, typeText);
            rounds.Usable();
            continue;
        }
        Show(error, answer);
        rounds.Unusable();
    }
    return CMS_SKIP;
}
