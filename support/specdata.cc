/*
 * Converts form field values between a line of text and an array of words, and stores them.
 * SpecData's GetLine and SetLine do the conversion in the shared buffer tVal and reach the storage
 * through Get and Set. The const overloads forward to the char** ones, whose defaults report
 * misuse, so a subclass has to supply one form. SpecDataTable works on whole lines instead and
 * keeps them in a dictionary. A line returned from tVal lasts until the next call that uses the
 * buffer.
 */
#include "support/specdata.h"

#include <cctype>

#include "msgs/msgdb.h"
#include "support/spec.h"
#include "support/strbuftree.h"
#include "support/strdict.h"

namespace {

const ErrorId SetCalled = { ErrorOf(ES_DB, 0, E_FATAL, EV_FAULT, 0), "SpecData::Set called!" };
const ErrorId GetCalled = { ErrorOf(ES_DB, 0, E_FATAL, EV_FAULT, 0), "SpecData::Get called!" };

// Bytes from 128 up are never blank, so multi-byte characters are not split.
bool IsBlank(unsigned char c) { return c < 128 && isspace(c); }

constexpr int maxWords = 10;

} // namespace

// Cuts the buffer in place: NULs replace the separators and wv points into the text, so a later
// Set invalidates the words. The line "a b" c, quotes included, gives the words a b and c.
// Splitting stops after ten words, and wv needs one more slot for the closing nullptr.
int SpecWords::Split()
{
    char* p = Text();
    char* end = End();
    int n = 0;
    while (n < maxWords) {
        while (p < end && IsBlank(static_cast<unsigned char>(*p)))
            ++p;
        if (p >= end || !*p)
            break;
        if (*p == '"') {
            wv[n++] = ++p;
            // A missing closing quote lets the word run to the end of the line.
            while (p < end && *p != '"')
                ++p;
        } else {
            wv[n++] = p;
            while (p < end && *p && !IsBlank(static_cast<unsigned char>(*p)))
                ++p;
        }
        if (p < end)
            *p++ = 0;
    }
    wv[n] = nullptr;
    return n;
}

void SpecWords::Join(int wc)
{
    // Built separately, because the words may point into the buffer that Set replaces.
    StrBuf out;
    // If a word is missing or wc is out of range, the result is an empty line, not a partial one.
    bool whole = wc > 0 && wc <= maxWords;
    for (int i = 0; whole && i < wc; ++i)
        whole = wv[i] != nullptr;
    for (int i = 0; whole && i < wc; ++i) {
        const char* w = wv[i];
        if (i)
            out.Append(" ", 1);
        // An empty word needs quotes or Split would lose it, and one with a space would come back
        // as two.
        if (!*w || strchr(w, ' ') || strchr(w, '#'))
            out << "\"" << w << "\"";
        else
            out << w;
    }
    Set(out);
}

SpecData::~SpecData() = default;

StrPtr* SpecData::GetLine(SpecElem* sd, int x, const char** cmt)
{
    // The extra zeroed slot keeps the list terminated even with ten words.
    const char* words[maxWords + 1] = {};
    if (!Get(sd, x, words, cmt))
        return nullptr;
    if (sd->IsWords()) {
        int n = 0;
        while (n < maxWords && words[n])
            ++n;
        int count = sd->maxWords && n >= sd->maxWords ? sd->maxWords : sd->nWords;
        for (int i = 0; i <= maxWords; ++i)
            tVal.wv[i] = i < n ? words[i] : nullptr;
        tVal.Join(count);
    } else {
        tVal.Set(words[0] ? words[0] : "");
    }
    return &tVal;
}

void SpecData::SetLine(SpecElem* sd, int x, const StrPtr* val, Error* e)
{
    tVal.Set(*val);
    if (sd->IsWords()) {
        int n = tVal.Split();
        // On a wrong word count the error names the field and nothing is stored. Here e must not
        // be null.
        bool ok = sd->maxWords ? n >= sd->nWords && n <= sd->maxWords : n == sd->nWords;
        if (!ok) {
            e->Set(MsgDb::FieldWords) << sd->tag;
            return;
        }
    } else {
        tVal.wv[0] = tVal.Text();
        tVal.wv[1] = nullptr;
    }
    Set(sd, x, tVal.wv, e);
}

void SpecData::SetComment(SpecElem* sd, int x, const StrPtr* val, int nl, Error* e)
{
    tVal.Set(*val);
    tVal.wv[0] = tVal.Text();
    tVal.wv[1] = nullptr;
    Comment(sd, x, tVal.wv, nl, e);
}

int SpecData::Get(SpecElem* sd, int x, const char** wv, const char** cmt)
{
    return Get(sd, x, const_cast<char**>(wv), const_cast<char**>(cmt));
}

void SpecData::Set(SpecElem* sd, int x, const char** wv, Error* e)
{
    Set(sd, x, const_cast<char**>(wv), e);
}

void SpecData::Comment(SpecElem* sd, int x, const char** wv, int nl, Error* e)
{
    Comment(sd, x, const_cast<char**>(wv), nl, e);
}

int SpecData::Get(SpecElem*, int, char**, char**)
{
    // Get has no Error argument, so the first misuse is kept in the member and 0 tells the caller
    // there is no value.
    if (!misuse.Test())
        misuse.Set(GetCalled);
    return 0;
}

void SpecData::Set(SpecElem*, int, char**, Error* e) { e->Set(SetCalled); }

void SpecData::Comment(SpecElem*, int, char**, int, Error*) { }

void SpecData::ExtraTagName(StrDict& rh, const StrRef& name, int index, const StrRef& type)
{
    // A negative index skips the declaration, while SetExtraTag still stores the value itself.
    if (index < 0)
        return;
    rh.SetVar(StrRef("extraTag"), index, name);
    rh.SetVar(StrRef("extraTagType"), index, type);
}

void SpecData::SetExtraTag(
    StrDict& rh, const StrRef& name, int index, const StrRef& type, const StrRef& value)
{
    ExtraTagName(rh, name, index, type);
    rh.SetVar(name, value);
}

void SpecData::SetExtraTag(
    StrDict& rh, const StrRef& name, int index, const StrRef& type, bool value)
{
    ExtraTagName(rh, name, index, type);
    rh.SetVar(name, StrNum(value ? 1 : 0));
}

void SpecData::SetExtraTag(
    StrDict& rh, const StrRef& name, int index, const StrRef& type, int value)
{
    ExtraTagName(rh, name, index, type);
    rh.SetVar(name, StrNum(value));
}

void SpecData::SetExtraTag(
    StrDict& rh, const StrRef& name, int index, const StrRef& type, long value)
{
    ExtraTagName(rh, name, index, type);
    rh.SetVar(name, StrNum(value));
}

void SpecData::SetExtraTag(
    StrDict& rh, const StrRef& name, int index, const StrRef& type, long long value)
{
    ExtraTagName(rh, name, index, type);
    rh.SetVar(name, StrNum(value));
}

int SpecData::GetMaxSystemSpecCode() { return 99999; }

bool SpecData::IsSystemField(const SpecElem& sd)
{
    // Codes up to 99999, including 0, are system fields, and so is a higher code with fixed text.
    return sd.code <= GetMaxSystemSpecCode() || sd.fixed.Length();
}

// A table is created, and later deleted, just when none is passed in; a caller's dictionary stays
// the caller's.
SpecDataTable::SpecDataTable(StrDict* dict)
    : privateTable(dict == nullptr), table(dict ? dict : new StrBufTree)
{
}

SpecDataTable::~SpecDataTable()
{
    if (privateTable)
        delete table;
}

StrPtr* SpecDataTable::GetLine(SpecElem* sd, int x, const char** cmt)
{
    *cmt = nullptr;
    bool list = sd->IsList();
    StrPtr* v = list ? table->GetVar(sd->tag, x) : table->GetVar(sd->tag);
    if (!v)
        return nullptr;
    // A comment is stored beside its value under the tag plus "Comment", with the same index for
    // lists.
    StrBuf name(sd->tag);
    name << "Comment";
    StrPtr* c = list ? table->GetVar(name, x) : table->GetVar(name);
    if (c && c->Length()) {
        const char* p = c->Text();
        // Leading '#' marks are dropped, so cmt points at the text after them.
        while (*p == '#')
            ++p;
        *cmt = p;
    }
    return v;
}

void SpecDataTable::SetLine(SpecElem* sd, int x, const StrPtr* val, Error*)
{
    if (sd->IsList())
        table->SetVar(sd->tag, x, *val);
    else
        table->SetVar(sd->tag, *val);
}

void SpecDataTable::SetComment(SpecElem* sd, int x, const StrPtr* val, int nl, Error*)
{
    StrBuf name(sd->tag);
    name << "Comment";
    if (sd->IsList()) {
        // A comment on a value's own line belongs to that value.
        int at = nl || x == 0 ? x : x - 1;
        // With x 3 and nl 0 the comment goes to entry 2; with nl set it stays at 3. Entry 0 has no
        // earlier value to take it.
        table->SetVar(name, at, *val);
        table->SetVar(sd->tag, x, empty);
    } else {
        table->SetVar(name, *val);
    }
}
