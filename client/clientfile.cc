/*
 * Passes changed progress fields on to the ClientProgress it owns and frees what a transfer holds;
 * a report destroyed before a final flag of 1 or 2 ends as failed, with Done(1).
 */
#include "client/clientfile.h"

#include "support/digester.h"
#include "support/strbufdict.h"
#include "sys/filesys.h"

namespace {
thread_local int nullSync = 0;
}

int ClientNullSync() { return nullSync; }
void SetClientNullSync(int v) { nullSync = v; }

void ClientProgressReport::Forward()
{
    if (fieldChanged & (FC_DESCRIPTION | FC_UNITS))
        cp->Description(&description, units);
    if (fieldChanged & FC_TOTAL)
        cp->Total(static_cast<long>(total));
    if (fieldChanged & FC_POSITION)
        cp->Update(static_cast<long>(position));
    fieldChanged = 0;
}

void ClientProgressReport::DoReport(int flag)
{
    Forward();
    if (flag == 1 || flag == 2) {
        cp->Done(flag == 2 ? 1 : 0);
        finalMade = true;
    }
}

ClientProgressReport::~ClientProgressReport()
{
    if (!finalMade) {
        Forward();
        cp->Done(1);
    }
    delete cp;
}

ClientFile::~ClientFile()
{
    // The file can still point at checksum, so it is detached before either object is deleted.
    if (file)
        file->SetDigest(nullptr);
    delete file;
    delete indirectFile;
    delete checksum;
    delete matchDict;
    delete progress;
}
