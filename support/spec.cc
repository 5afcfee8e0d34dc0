/*
 * Turns a definition string into a list of SpecElem descriptors and back, and looks fields up by
 * tag, code or fixed name. Spec::Decode copies the text, then adds one element at a time and lets
 * SpecElem::Decode consume its part and move the view on to the next field. Encode walks the list
 * in order and writes what differs from the defaults. Position matters in both directions, because
 * a field whose code equals its place in the list is written without a code.
 */
#include "support/spec.h"

#include <climits>

#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/strdict.h"
#include "support/z9debug.h"

namespace {

// The tables follow the order of their enums, since Lookup's index is cast to the enum and NameOf
// indexes by it. The closing nullptr ends Lookup's loop.
const char* const typeNames[] = { "word", "wlist", "select", "line", "llist", "date", "text",
    "bulk", nullptr };
const char* const optNames[] = { "optional", "default", "required", "once", "always", "key",
    "empty", nullptr };
const char* const fmtNames[] = { "normal", "L", "R", "I", "C", nullptr };
const char* const openNames[] = { "none", "isolate", "propagate", nullptr };

int Lookup(const char* const* names, const char* name)
{
    for (int i = 0; names[i]; ++i)
        if (!strcmp(names[i], name))
            return i;
    return -1;
}

const char* NameOf(const char* const* names, int n, int v)
{
    // A value outside the table falls back to the first name, so a type of 9 prints as "word".
    return v >= 0 && v < n ? names[v] : names[0];
}

// Leading decimal digits with an optional sign, clamped to the member's
// range so that a hostile definition cannot wrap a count around; text that
// is not a number gives 0.
long long Number(const StrPtr& s, long long lo, long long hi)
{
    const char* p = s.Text();
    const char* end = s.End();
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+'))
        neg = *p++ == '-';
    long long v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Holding the running value at hi - lo keeps the next multiplication from overflowing. For
        // a range of -128 to 127 the limit is 255: "-300" is held at 255, negated to -255 and
        // returned as -128.
        if (v > hi - lo)
            v = hi - lo;
    }
    if (neg)
        v = -v;
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

const char* SpecElem::FmtType() const { return NameOf(typeNames, 8, type); }
const char* SpecElem::FmtOpt() const { return NameOf(optNames, 7, opt); }
const char* SpecElem::FmtFmt() const { return NameOf(fmtNames, 5, fmt); }
const char* SpecElem::FmtOpen() const { return NameOf(openNames, 3, open); }

namespace {

// Sets member to the value named name, or reports msg with the name and tag.
template <typename T>
void SetNamed(T& member, const char* const* names, const char* name, const ErrorId& msg,
    const StrPtr& tag, Error* e)
{
    // An unknown name leaves the member as it was, and with a null e it does so silently.
    int v = Lookup(names, name);
    if (v >= 0)
        member = static_cast<T>(v);
    else if (e)
        e->Set(msg) << name << tag;
}

} // namespace

void SpecElem::SetType(const char* name, Error* e)
{
    SetNamed(type, typeNames, name, MsgDb::FieldTypeBad, tag, e);
}

void SpecElem::SetOpt(const char* name, Error* e)
{
    SetNamed(opt, optNames, name, MsgDb::FieldOptBad, tag, e);
}

void SpecElem::SetOpen(const char* name, Error* e)
{
    SetNamed(open, openNames, name, MsgDb::FieldOptBad, tag, e);
}

void SpecElem::SetFmt(const char* name, Error* e)
{
    SetNamed(fmt, fmtNames, name, MsgDb::FieldTypeBad, tag, e);
}

// Returns 0 for equal and 1 for different. A field with a code is identified by tag and code, one
// without by its fixed text alone. Differences in fmt, presets, maxWords, maxLength and seq do not
// count.
int SpecElem::Compare(const SpecElem& other) const
{
    if (code) {
        if (tag != other.tag || code != other.code)
            return 1;
    } else if (fixed != other.fixed) {
        return 1;
    }
    return type != other.type || nWords != other.nWords || opt != other.opt ||
        values != other.values || open != other.open;
}

void SpecElem::Encode(StrBuf* out, int position) const
{
    *out << tag;
    // Spec::Add presets code to the position, so decoding restores an omitted one. The third field
    // has position 2 and is written with a code only if that is not 2.
    if (code != position)
        *out << ";code:" << code;
    if (type != SDT_WORD)
        *out << ";type:" << FmtType();
    if (opt == SDO_DEFAULT || opt == SDO_REQUIRED || opt == SDO_ONCE || opt == SDO_ALWAYS)
        *out << ";opt:" << FmtOpt();
    if (fmt != SDF_NORMAL)
        *out << ";fmt:" << FmtFmt();
    if (open != SDO_NOTOPEN)
        *out << ";open:" << FmtOpen();
    if (IsWords()) {
        if (nWords != 1)
            *out << ";words:" << static_cast<int>(nWords);
        if (maxWords != 0)
            *out << ";maxwords:" << static_cast<int>(maxWords);
    }
    // Key and empty have no opt item and travel in these flags alone: key becomes ";rq;ro" and
    // empty becomes ";rq;z". Decode puts them together again.
    if (opt == SDO_REQUIRED || opt == SDO_KEY || opt == SDO_EMPTY)
        *out << ";rq";
    if (opt == SDO_ONCE || opt == SDO_ALWAYS || opt == SDO_KEY)
        *out << ";ro";
    if (opt == SDO_EMPTY)
        *out << ";z";
    if (seq)
        *out << ";seq:" << seq;
    if (maxLength)
        *out << ";len:" << static_cast<int>(maxLength);
    // The text is written as it stands, so it must not hold a semicolon, which would end the item
    // on decoding.
    if (presets.Length())
        *out << ";pre:" << presets;
    if (values.Length())
        *out << ";val:" << values;
    if (fixed.Length())
        *out << ";fixed:" << fixed;
    *out << ";;";
}

void SpecElem::Decode(StrRef* in, Error* e)
{
    const char* p = in->Text();
    const char* end = in->End();
    // Returns the text up to the next semicolon and steps over it. The last item may lack the
    // semicolon.
    auto item = [&]() {
        const char* s = p;
        while (p < end && *p != ';')
            ++p;
        StrRef r(s, static_cast<unsigned>(p - s));
        if (p < end)
            ++p;
        return r;
    };

    tag.Set(item());

    bool rq = false, ro = false, z = false;
    StrBuf key, val;
    while (p < end) {
        StrRef it = item();
        // The second semicolon of ";;" yields an empty item, which ends the field with p already
        // at the next one.
        if (!it.Length())
            break;
        // The split is at the first colon, so later colons stay in the value. Flags such as rq
        // come without a colon.
        const char* colon = static_cast<const char*>(memchr(it.Text(), ':', it.Length()));
        if (colon) {
            key.Set(it.Text(), static_cast<unsigned>(colon - it.Text()));
            val.Set(colon + 1, static_cast<unsigned>(it.End() - colon - 1));
        } else {
            key.Set(it);
            val.Clear();
        }

        // Unknown keys are skipped. A bad type, opt or open name is reported through e, while a
        // bad fmt name is ignored and leaves the format unchanged.
        if (key == "words")
            nWords = static_cast<char>(Number(val, CHAR_MIN, CHAR_MAX));
        else if (key == "maxwords")
            maxWords = static_cast<char>(Number(val, CHAR_MIN, CHAR_MAX));
        else if (key == "code")
            code = static_cast<int>(Number(val, INT_MIN, INT_MAX));
        else if (key == "len")
            maxLength = static_cast<short>(Number(val, SHRT_MIN, SHRT_MAX));
        else if (key == "seq")
            seq = static_cast<int>(Number(val, INT_MIN, INT_MAX));
        else if (key == "type")
            SetType(val.Text(), e);
        else if (key == "opt")
            SetOpt(val.Text(), e);
        else if (key == "open")
            SetOpen(val.Text(), e);
        else if (key == "fmt")
            SetFmt(val.Text(), nullptr);
        else if (key == "pre")
            presets.Set(val);
        else if (key == "val")
            values.Set(val);
        else if (key == "fixed")
            fixed.Set(val);
        else if (key == "rq")
            rq = true;
        else if (key == "ro")
            ro = true;
        else if (key == "z")
            z = true;
        if (e && e->Test())
            break;
    }

    // The flags refine opt once all items are read, so their order does not matter. With opt
    // absent, rq alone gives required, ro alone always, and both give key. An explicit default,
    // once or always is kept unless z is set.
    if (z)
        opt = SDO_EMPTY;
    else if (opt == SDO_OPTIONAL)
        opt = rq && ro ? SDO_KEY : rq ? SDO_REQUIRED : ro ? SDO_ALWAYS : opt;
    else if (opt == SDO_REQUIRED && ro)
        opt = SDO_KEY;

    // Hands the unread text back, which is where Spec::Decode starts the next field.
    in->Set(p, static_cast<unsigned>(end - p));
}

// Fields other than select, and selects without a list, accept any value. Otherwise value must
// match an entry of the slash-separated list in full, and it is then rewritten as the list spells
// it.
bool SpecElem::CheckValue(StrBuf& value) const
{
    if (type != SDT_SELECT || !values.Length())
        return true;
    const char* p = values.Text();
    const char* end = values.End();
    // The test includes end so that an empty entry after a trailing slash is looked at too.
    while (p <= end) {
        const char* s = p;
        while (p < end && *p != '/')
            ++p;
        unsigned n = static_cast<unsigned>(p - s);
        if (n == value.Length() && !StrPtr::CCompareN(s, value.Text(), static_cast<int>(n))) {
            StrBuf own(StrRef(s, n));
            value.Set(own);
            return true;
        }
        ++p;
    }
    return false;
}

// The result lives in the member preset and is overwritten by the next call; it is empty when
// nothing fits. For a select, presets of "open,closed/suspended" give "open" for a null name and
// "suspended" for "closed".
const StrPtr* SpecElem::GetPreset(const char* name)
{
    preset.Clear();
    if (type != SDT_SELECT) {
        if (!name)
            preset.Set(presets);
        return &preset;
    }

    const char* p = presets.Text();
    const char* end = presets.End();
    size_t nameLen = name ? strlen(name) : 0;
    while (p < end) {
        const char* s = p;
        while (p < end && *p != ',')
            ++p;
        StrRef entry(s, static_cast<unsigned>(p - s));
        if (p < end)
            ++p;
        const char* slash = static_cast<const char*>(memchr(s, '/', entry.Length()));
        if (!name) {
            if (!slash) {
                preset.Set(entry);
                break;
            }
            // An entry that starts with a slash has an empty name and serves as the default, like
            // one without a slash.
            if (slash == s) {
                preset.Set(slash + 1, static_cast<unsigned>(entry.End() - slash - 1));
                break;
            }
        } else if (slash && static_cast<size_t>(slash - s) == nameLen &&
            !memcmp(s, name, nameLen)) {
            preset.Set(slash + 1, static_cast<unsigned>(entry.End() - slash - 1));
            break;
        }
    }
    return &preset;
}

Spec::Spec() : comment(StrRef::null) { }

Spec::Spec(const char* encoded, const char* comment, Error* e) : comment(comment ? comment : "")
{
    StrRef enc(encoded ? encoded : "");
    Decode(&enc, e);
}

Spec::~Spec()
{
    // The elements belong to the Spec, so pointers from Get, Find and Add end with it.
    for (int i = 0; i < elems.Count(); ++i)
        delete static_cast<SpecElem*>(elems.Get(i));
}

SpecElem* Spec::Find(const StrPtr& tag, Error* e) const
{
    // The first match wins. A caller that merely probes for a tag passes a null e to avoid the
    // error.
    for (int i = 0; i < Count(); ++i) {
        SpecElem* se = Get(i);
        if (se->tag.Length() == tag.Length() &&
            !StrPtr::CCompareN(se->tag.Text(), tag.Text(), static_cast<int>(tag.Length())))
            return se;
    }
    if (e)
        e->Set(MsgDb::FieldUnknown) << tag;
    return nullptr;
}

SpecElem* Spec::Find(int code, Error* e, const StrPtr* fixedTag) const
{
    // With a fixed tag and code 0, the code is ignored and fixed decides alone. With both given,
    // the first element that fits either one is returned. Without a fixed tag, code 0 is looked up
    // like other codes.
    bool byFixed = fixedTag && fixedTag->Length();
    for (int i = 0; i < Count(); ++i) {
        SpecElem* se = Get(i);
        if ((!byFixed || code) && se->code == code)
            return se;
        if (byFixed && se->fixed == *fixedTag)
            return se;
    }
    if (e)
        e->Set(MsgDb::FieldBadIndex);
    return nullptr;
}

SpecElem* Spec::Add(const StrPtr& tag)
{
    SpecElem* se = new SpecElem;
    se->tag.Set(tag);
    // The position serves as the code until a decoded code item replaces it.
    se->code = se->index = Count();
    elems.Put(se);
    return se;
}

SpecElem* Spec::Add(const SpecElem* from, int atIndex, Error*)
{
    SpecElem* se = new SpecElem;
    se->type = from->type;
    se->tag.Set(from->tag);
    se->fixed.Set(from->fixed);
    se->presets.Set(from->presets);
    se->values.Set(from->values);
    se->code = from->code;
    se->subCode.Set(from->subCode);
    se->nWords = from->nWords;
    se->maxWords = from->maxWords;
    se->maxLength = from->maxLength;
    se->opt = from->opt;
    se->open = from->open;
    se->fmt = from->fmt;
    se->seq = from->seq;
    se->index = Count();

    elems.Put(se);
    // Put has appended the element, so inserting means shifting the later pointers up one slot.
    // With four elements and atIndex 1, two pointers move from slots 1 and 2 to 2 and 3, and slot
    // 1 takes the new one. An atIndex out of range leaves it last.
    if (atIndex >= 0 && atIndex < Count() - 1) {
        void** tab = elems.ElemTab();
        memmove(tab + atIndex + 1, tab + atIndex,
            static_cast<size_t>(Count() - 1 - atIndex) * sizeof(void*));
        tab[atIndex] = se;
    }
    return se;
}

void Spec::Decode(StrPtr* encoded, Error* e)
{
    // The views below point into this copy, so it must stay unchanged until the loop ends.
    decoderBuffer.Set(*encoded);
    StrRef rest(decoderBuffer);
    // The loop ends because decoding a field consumes at least one byte. On an error, the elements
    // added so far remain, including the one that failed.
    while ((!e || !e->Test()) && rest.Length()) {
        SpecElem* se = Add(StrRef("tag"));
        se->Decode(&rest, e);
    }
}

void Spec::Encode(StrBuf* out) const
{
    out->Clear();
    for (int i = 0; i < Count(); ++i)
        Get(i)->Encode(out, i);
}

// Appends pairs such as "Job:101;Status:102;" and one more semicolon as the end mark. Unlike
// Encode, it does not clear out first.
void Spec::EncodeFieldMapToString(StrBuf* out, Error*) const
{
    for (int i = 0; i < Count(); ++i)
        *out << Get(i)->tag << ":" << Get(i)->code << ";";
    if (Count())
        *out << ";";
}

void Spec::ExtractFieldMapToDict(StrDict* map, Error*, int skipAuto) const
{
    for (int i = 0; i < Count(); ++i) {
        const SpecElem* se = Get(i);
        // Code 0 marks the fields that skipAuto leaves out of the map.
        if (skipAuto && !se->code)
            continue;
        map->SetVar(se->tag, StrNum(se->code));
    }
}

void Spec::Dump(const char* msg) const
{
    if (z9debug.Level(DT_SPEC) <= 4)
        return;
    z9debug.printf("Spec::Dump %s\n", msg);
    if (!Count())
        z9debug.printf("Spec::Dump .... No elems\n");
    for (int i = 0; i < Count(); ++i) {
        const SpecElem* se = Get(i);
        z9debug.printf("Spec::Dump .... elem  %d code=%d tag=%s fixed=%s\n", i, se->code,
            se->tag.Text(), se->fixed.Text());
    }
}
