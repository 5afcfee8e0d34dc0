/*
 * Draws a one-line progress indicator on standard output. Description prints the text and resets
 * the counters, Update replaces the previous figure and spinner by backing over them, and Done
 * ends the line. The static InUse flag goes up on construction and comes down in Done, or in the
 * destructor if Done never ran.
 */
#include "client/clientprogress.h"

#include <cstdio>
#include <string>

bool ClientProgressText::InUse = false;

ClientProgressText::ClientProgressText(int type) : typeOfProgress(type) { InUse = true; }

ClientProgressText::~ClientProgressText()
{
    if (!done)
        InUse = false;
}

void ClientProgressText::Description(const StrPtr* d, int u)
{
    desc.Set(d ? *d : StrRef::Null());
    fwrite(desc.Text(), 1, desc.Length(), stdout);
    fputc(' ', stdout);
    units = u;
    cnt = 0;
    backup = 0;
    total = 0;
}

void ClientProgressText::Total(long t) { total = t; }

int ClientProgressText::Update(long position)
{
    if (done)
        return 0;
    // After 40 redraws the line starts again from its left edge, so backup drops to 0: there is
    // nothing to back over.
    if (cnt == 40) {
        fputc('\r', stdout);
        fwrite(desc.Text(), 1, desc.Length(), stdout);
        fputc(' ', stdout);
        cnt = 0;
        backup = 0;
    }

    std::string text;
    if (total)
        text = std::to_string(static_cast<long>(position * 100.0 / total)) + "%";
    else if (units)
        text = std::to_string(position);
    static const char spinner[] = "|/-\\";
    text += ' ';
    text += spinner[cnt++ % 4];

    for (int i = 0; i < backup; ++i)
        fputc('\b', stdout);
    fwrite(text.data(), 1, text.size(), stdout);
    backup = static_cast<int>(text.size());
    fflush(stdout);
    return 0;
}

void ClientProgressText::Done(int fail)
{
    if (backup)
        fputc('\b', stdout);
    fputs(fail == 2 ? "failed!" : "finishing", stdout);
    fputc('\n', stdout);
    fflush(stdout);
    done = true;
    InUse = false;
}
