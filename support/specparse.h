// The tokenizer of form text: a character classifier and a table-driven
// state machine that hands out tags, values, comments and text blocks.
#pragma once

#include "support/strbuf.h"

class Error;

enum SpecCharClass { cSPACE = 0, cNL, cCOLON, cPOUND, cQUOTE, cMISC, cEOS };

// A cursor over text that it scans in place: p points into the caller's string, which has to stay
// alive while the cursor is used.
class SpecChar {
public:
    void Set(const char* text)
    {
        p = text;
        line = 1;
        Classify();
    }
    void Advance()
    {
        // The end is sticky: once cc is cEOS, further calls leave p and line alone, so the cursor
        // can't run past the text.
        if (cc == cEOS)
            return;
        // The count rises as the newline is left behind, so while p is still on it, line names the
        // line it ends.
        if (*p++ == '\n')
            ++line;
        Classify();
    }
    const char* CharName() const;

    const char* p = "";
    SpecCharClass cc = cEOS;
    int line = 1;

private:
    void Classify();
};

enum SpecParseReturn { SR_EOS = 0, SR_TAG, SR_VALUE, SR_COMMENT, SR_COMMENT_NL, SR_DONEV };

enum SpecParseState { sS = 0, sT, stU, stV, stX, stY, sQ, sR, sbU, sbV, sbX, sbY };

enum SpecParseActions { a0 = 0, aA, aB, aC, aD, aE, aG, aN, aR, aQ, aS, aT, aV, aW, aX };

class SpecParse {
public:
    explicit SpecParse(const char* text) { c.Set(text); }

    SpecParseReturn GetToken(int isTextBlock, StrBuf* value, Error* e);
    void ErrorLine(Error* e);

    int Line() const { return c.line; }

private:
    SpecChar c;
    SpecParseState state = sS;
    int savedBlankLines = 0;
    int addNewLine = 0;
};
