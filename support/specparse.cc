// The form-text tokenizer, and Spec's reading and writing of form text
// through a SpecData.
#include "support/specparse.h"

#include <vector>

#include "msgs/msgdb.h"
#include "msgs/msgdm2.h"
#include "support/error.h"
#include "support/spec.h"
#include "support/specdata.h"
#include "support/strdict.h"
#include "support/strops.h"
#include "support/z9debug.h"

namespace {

// The three name lists serve the trace output in GetToken. They are indexed by enum value, so
// their order has to follow the enums.
const char* const classNames[] = { "sp", "nl", ":", "#", "\"", "*", "EOS" };
const char* const stateNames[] = { "START", "TAG", "tTAGV", "tVAL", "tLOOK", "tIND", "QUOTE",
    "QUOTE2", "bTAGV", "bVAL", "bLOOK", "bIND" };
const char* const actionNames[] = { "EOS", "advance", "advance blank", "comment", "done values",
    "error", "no endquote", "add newline", "save start after advance", "save eol", "save start",
    "return tag", "return value", "append line", "append line + nl" };

struct Transition {
    SpecParseState state;
    SpecParseActions action;
};

// Rows: states; columns: SPACE, NL, COLON, POUND, QUOTE, MISC, EOS.
const Transition table[12][7] = {
    /* sS  */ {
        { sS, aA }, { sS, aA }, { sS, aE }, { sS, aC }, { sT, aS }, { sT, aS }, { sS, a0 } },
    /* sT  */
    { { sS, aE }, { sS, aE }, { stU, aT }, { sS, aE }, { sT, aA }, { sT, aA }, { sS, aE } },
    /* stU */
    { { stU, aA }, { stX, aA }, { stV, aS }, { stU, aC }, { sQ, aS }, { stV, aS }, { sS, aE } },
    /* stV */
    { { stV, aB }, { stX, aV }, { stV, aA }, { stX, aV }, { sQ, aA }, { stV, aA }, { stX, aV } },
    /* stX */
    { { stY, aR }, { stX, aN }, { sS, aE }, { stX, aC }, { sS, aD }, { sS, aD }, { sS, aD } },
    /* stY */
    { { stY, aR }, { stX, aN }, { stV, aA }, { stX, aC }, { sQ, aA }, { stV, aA }, { sS, aE } },
    /* sQ  */
    { { sQ, aA }, { sR, aQ }, { sQ, aA }, { sQ, aA }, { stV, aA }, { sQ, aA }, { sR, aQ } },
    /* sR  */
    { { sR, aA }, { sR, aA }, { sR, aA }, { sR, aA }, { stV, aA }, { sR, aA }, { sQ, aG } },
    /* sbU */
    { { sbU, aA }, { sbX, aA }, { sbV, aS }, { sbV, aS }, { sbV, aS }, { sbV, aS }, { sS, aE } },
    /* sbV */
    { { sbV, aA }, { sbX, aW }, { sbV, aA }, { sbV, aA }, { sbV, aA }, { sbV, aA }, { sbX, aX } },
    /* sbX */
    { { sbY, aR }, { sbX, aN }, { sS, aE }, { sbX, aC }, { sS, aD }, { sS, aD }, { sS, aD } },
    /* sbY */
    { { sbY, aA }, { sbX, aN }, { sbV, aA }, { sbV, aA }, { sbV, aA }, { sbV, aA }, { sS, aE } },
};

StrRef Span(const char* from, const char* to)
{
    return StrRef(from, static_cast<unsigned>(to - from));
}

} // namespace

void SpecChar::Classify()
{
    switch (*p) {
    case '\t':
    // A carriage return counts as a blank, so the one before a line feed is dropped from a plain
    // value like other trailing blanks; a text block keeps it.
    case '\r':
    case ' ':
        cc = cSPACE;
        break;
    case '\n':
        cc = cNL;
        break;
    case ':':
        cc = cCOLON;
        break;
    case '#':
        cc = cPOUND;
        break;
    case '"':
        cc = cQUOTE;
        break;
    case 0:
        cc = cEOS;
        break;
    default:
        cc = cMISC;
    }
}

const char* SpecChar::CharName() const { return classNames[cc]; }

// Runs the table from the current character until an action returns. State and reading position
// stay in the object, so each call resumes where the last one stopped. The caller has to look up a
// tag's field before the next call, as isTextBlock decides how the text after the colon is read.
// SR_EOS comes back at the normal end and on an error alike, so e has to be tested.
SpecParseReturn SpecParse::GetToken(int isTextBlock, StrBuf* value, Error* e)
{
    addNewLine = 0;
    if (isTextBlock) {
        value->Clear();
        savedBlankLines = 0;
    }
    const char* s = c.p;
    const char* end = c.p;
    const char* eol = nullptr;

    for (;;) {
        // A tag has just been read. Counting here makes a "##" comment before the first plain
        // value an SR_COMMENT_NL, even on the tag's own line. A text field switches to the sb
        // states, where "#" and quotes inside a line are ordinary text.
        if (state == stU) {
            ++addNewLine;
            if (isTextBlock)
                state = sbU;
        }
        const Transition& t = table[state][c.cc];
        if (z9debug.Level(DT_SPEC) > 4)
            z9debug.printf(
                "x[%s][%s] -> %s\n", stateNames[state], c.CharName(), actionNames[t.action]);
        state = t.state;

        switch (t.action) {
        case aA:
            c.Advance();
            end = c.p;
            break;
        // end stays put, so blanks after a value are left out, while blanks between words are
        // covered once the next character moves end: "a b  " gives "a b".
        case aB:
            c.Advance();
            break;
        case aS:
            s = c.p;
            c.Advance();
            end = c.p;
            break;
        // The value starts after the indentation. Plain values drop all leading blanks this way,
        // but a text line drops only the first, so two tabs before a word leave one in the text.
        case aR:
            c.Advance();
            s = end = c.p;
            break;
        case aQ:
            eol = c.p;
            break;
        // Blank lines in a text block are only counted here and written out when another line of
        // text follows, so those at the end of the block are dropped.
        case aN:
            c.Advance();
            ++addNewLine;
            if (isTextBlock)
                ++savedBlankLines;
            break;
        case aC: {
            // The comment's text starts at its "#": blanks or line ends
            // before it are not part of it.
            const char* pound = c.p;
            c.Advance();
            // Two "#" make a comment that is returned to the caller; after a single one the rest
            // of the line is skipped and the scan goes on.
            if (c.cc == cPOUND) {
                while (c.cc != cNL && c.cc != cEOS)
                    c.Advance();
                value->Set(Span(pound, c.p));
                return addNewLine > 0 ? SR_COMMENT_NL : SR_COMMENT;
            }
            while (c.cc != cNL && c.cc != cEOS)
                c.Advance();
            break;
        }
        case aT:
            value->Set(Span(s, end));
            c.Advance();
            return SR_TAG;
        // The character that ended the value is not consumed. The next call starts on it and so
        // can tell a comment on the same line from one below.
        case aV:
            value->Set(Span(s, end));
            return SR_VALUE;
        case aW:
            c.Advance();
            for (; savedBlankLines > 0; --savedBlankLines)
                value->Append("\n", 1);
            value->Append(s, static_cast<unsigned>(c.p - s));
            break;
        case aX:
            for (; savedBlankLines > 0; --savedBlankLines)
                value->Append("\n", 1);
            value->Append(s, static_cast<unsigned>(c.p - s));
            value->Append("\n", 1);
            break;
        // Stops without consuming the character, so the next call starts at the new tag. An empty
        // text block still yields SR_VALUE, with an empty value.
        case aD:
            return isTextBlock ? SR_VALUE : SR_DONEV;
        case aE:
            value->Set(Span(s, end));
            e->Set(MsgDb::Syntax) << *value;
            return SR_EOS;
        // A quote may close on a later line, so it is an error only at the end of input. The
        // message then shows the text up to the noted line end, not everything the open quote took
        // in.
        case aG:
            value->Set(Span(s, eol ? eol : c.p));
            e->Set(MsgDb::NoEndQuote) << *value;
            return SR_EOS;
        case a0:
            return SR_EOS;
        }
    }
}

void SpecParse::ErrorLine(Error* e) { e->Set(MsgDb::LineNo) << c.line; }

void Spec::Parse(const char* text, SpecData* data, Error* err, int validate)
{
    // Gives the loops an error to test when the caller passes none; it is then lost on return.
    Error local;
    Error* e = err ? err : &local;
    SpecParse parse(text ? text : "");
    StrBuf value;
    std::vector<int> counts(static_cast<size_t>(Count()), 0);
    SpecParseReturn r = SR_EOS;

    for (;;) {
        do
            r = parse.GetToken(0, &value, e);
        while (r == SR_COMMENT || r == SR_COMMENT_NL);
        if (r != SR_TAG)
            break;

        SpecElem* se = Find(value, e);
        if (!se)
            break;
        int at = 0;
        while (Get(at) != se)
            ++at;
        // A reference, so a tag that appears twice goes on from its earlier count: a list is
        // extended, and a single field that already has a value is rejected.
        int& count = counts[static_cast<size_t>(at)];

        while (!e->Test()) {
            r = parse.GetToken(se->IsText(), &value, e);
            if (r == SR_COMMENT || r == SR_COMMENT_NL) {
                data->SetComment(se, count, &value, r == SR_COMMENT_NL, e);
                ++count;
            } else if (r == SR_VALUE) {
                if (count > 0 && !se->IsList()) {
                    e->Set(MsgDb::Field2Many) << se->tag;
                    break;
                }
                if (validate && !se->CheckValue(value)) {
                    e->Set(MsgDb::FieldBadVal) << se->tag << se->values;
                    break;
                }
                data->SetLine(se, count, &value, e);
                ++count;
                if (e->Test() && e->CheckId(MsgDb::FieldUnknown)) {
                    StrPtr* f = e->GetDict()->GetVar("field");
                    // f points into e's own dictionary, so the name is copied before Clear.
                    StrBuf field(f ? *f : se->tag);
                    e->Clear();
                    e->Set(MsgDm2::SpecMissingBuiltin) << field;
                    e->Snap();
                }
                if (se->IsText())
                    break;
            } else {
                break;
            }
        }

        // With SDO_EMPTY, a list given without any lines still counts as present in the required
        // check below.
        if (se->IsList() && se->opt == SDO_EMPTY && !count)
            count = 1;
        if (r == SR_EOS || e->Test())
            break;
    }

    // Errors from the reading loop get the line number; a missing field is found after it and has
    // no line to name.
    if (e->Test()) {
        parse.ErrorLine(e);
        return;
    }
    if (!validate)
        return;
    for (int i = 0; i < Count(); ++i) {
        if (Get(i)->IsRequired() && !counts[static_cast<size_t>(i)]) {
            e->Set(MsgDb::FieldMissing) << Get(i)->tag;
            return;
        }
    }
}

void Spec::Format(SpecData* data, StrBuf* out)
{
    out->Set(comment);
    for (int i = 0; i < Count(); ++i) {
        SpecElem* se = Get(i);
        const char* cmt = nullptr;
        StrPtr* v = data->GetLine(se, 0, &cmt);
        // A field without a value is left out unless its opt is one of these two, which write the
        // bare tag.
        if (!v && se->opt != SDO_DEFAULT && se->opt != SDO_EMPTY)
            continue;
        if (out->Length())
            out->Append("\n", 1);

        if (se->IsText()) {
            *out << se->tag << ":\n";
            if (v)
                StrOps::Indent(*out, *v);
        } else if (se->IsList()) {
            *out << se->tag << ":\n";
            StrBuf val;
            for (int j = 0; v; v = data->GetLine(se, ++j, &cmt)) {
                val.Set(*v);
                // The first line may hold the whole list in one string. Each line end then gets a
                // tab, "a\nb" becoming "a\n\tb", unless the string already has a tab after a line
                // end.
                if (!j && strchr(val.Text(), '\n') && !strstr(val.Text(), "\n\t")) {
                    StrBuf indented;
                    StrOps::Replace(indented, val, StrRef("\n"), StrRef("\n\t"));
                    val.Set(indented);
                }
                if (!val.Length() && !cmt)
                    continue;
                *out << "\t" << val;
                // GetToken returns a "##" comment but skips a single "#", so only the first two
                // forms are seen again when the text is parsed.
                if (cmt) {
                    if (!val.Length())
                        *out << "##" << cmt;
                    else if (se->fmt == SDF_COMMENT)
                        *out << "\t##" << cmt;
                    else
                        *out << "\t# " << cmt;
                }
                out->Append("\n", 1);
            }
        } else {
            *out << se->tag << ":";
            if (v)
                *out << "\t" << *v;
            if (cmt)
                *out << "\t# " << cmt;
            out->Append("\n", 1);
        }
    }
}

// Comments and opt play no part here: a field without a value adds nothing. List lines go under
// the tag and an index from 0, up to the first null.
void Spec::Format(SpecData* data, StrDict* out)
{
    for (int i = 0; i < Count(); ++i) {
        SpecElem* se = Get(i);
        const char* cmt = nullptr;
        if (se->IsList()) {
            for (int j = 0;; ++j) {
                StrPtr* v = data->GetLine(se, j, &cmt);
                if (!v)
                    break;
                out->SetVar(se->tag, j, *v);
            }
        } else if (StrPtr* v = data->GetLine(se, 0, &cmt)) {
            out->SetVar(se->tag, *v);
        }
    }
}
