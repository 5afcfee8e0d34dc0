// A small tour of what the library holds so far: strings and dictionaries.
#include <cstdio>

#include "support/strbuf.h"
#include "support/strbufdict.h"

// Fills a dictionary with plain, numbered and name=value variables, lists it by position until
// GetVar answers false, then fetches one numbered variable again for a line of text.
int main()
{
    StrBufDict dict;
    dict.SetVar("func", "user-info");
    dict.SetVar("depotFile", 0, StrRef("//depot/main/a.c"));
    dict.SetVar("depotFile", 1, StrRef("//depot/main/b.c"));
    dict.SetVar("rev", 2, 5, 7);
    dict.SetVarV("client=work=tree");

    printf("%d variables, in the order set:\n", dict.GetCount());
    StrRef var, val;
    for (int i = 0; dict.GetVar(i, var, val); ++i)
        printf("  %s = %s\n", var.Text(), val.Text());

    StrBuf line;
    // Index 1 is the number given when b.c was set.
    line << "depotFile1 is " << dict.GetVar(StrRef("depotFile"), 1) << ", "
         << StrHuman(1536LL, 1024) << " in human units";
    printf("%s\n", line.Text());
    return 0;
}
