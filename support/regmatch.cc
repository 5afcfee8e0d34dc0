/*
 * Compiles a pattern and tests lines against it, reporting where the match lies. RegMatch picks
 * the matcher at compile time, a RegexFixed or a Regex around V8Regex, and forwards to it,
 * applying inverse to the result. The matchers return -1 on error, which RegMatch turns into 0.
 * Offsets describe the latest call to matches, so read them before matching again.
 */
#include "support/regmatch.h"

#include <cstring>

#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/v8regex.h"

namespace {

// Case folding touches the ASCII letters only, whatever the locale.
inline unsigned char upper(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

void upcase(StrBuf& s)
{
    char* p = s.Text();
    for (unsigned i = 0; i < s.Length(); i++)
        p[i] = static_cast<char>(upper(p[i]));
}

void regexError(Error* e, const char* text)
{
    if (e)
        e->Set(MsgSupp::RegexError) << text;
}

} // namespace

// RegexFixed

void RegexFixed::compile(const char* pat, Error* e)
{
    // Old offsets are dropped here, so a new pattern never reports the place of an earlier match.
    begin = end = 0;
    compiled = pat != nullptr;
    if (!pat) {
        pattern.Clear();
        return regexError(e, "NULL argument");
    }
    pattern.Set(pat);
}

int RegexFixed::matches(const char* line, Error* e)
{
    begin = end = 0;
    if (!compiled || !line) {
        regexError(e, "Null parameter");
        return -1;
    }
    const char* pat = pattern.Text();
    size_t plen = pattern.Length();
    const char* at = nullptr;

    // An empty pattern is found by strstr at offset 0, but under icase it matches nothing.
    if (!(flags & RegMatch::icase)) {
        at = strstr(line, pat);
    } else if (plen) {
        // A mismatch at the line's NUL stops the inner loop, so it never
        // reads past the end of a line shorter than the pattern.
        for (const char* p = line; *p && !at; p++) {
            size_t i = 0;
            while (i < plen && upper(p[i]) == upper(pat[i]))
                i++;
            if (i == plen)
                at = p;
        }
    }
    if (!at)
        return 0;
    begin = static_cast<size_t>(at - line);
    end = begin + plen;
    return 1;
}

// Regex

Regex::Regex(int flags) : RegexBase(flags), reg(new V8Regex) { }

Regex::~Regex() { delete reg; }

void Regex::compile(const char* pat, Error* e)
{
    lastMatchedLine = nullptr;
    if (!pat) {
        pattern.Clear();
        reg->compile(nullptr, e);
        return;
    }
    pattern.Set(pat);
    if (flags & RegMatch::icase)
        upcase(pattern);
    reg->compile(pattern.Text(), e);
}

int Regex::matches(const char* line, Error* e)
{
    // Cleared first, so that after a miss or an error matchBegin and matchEnd give 0.
    lastMatchedLine = nullptr;
    const char* text = line;
    if (line && (flags & RegMatch::icase)) {
        // The folded copy is a member because the match pointers refer to it after this call.
        // Folding replaces byte for byte, so offsets in the copy also fit the caller's line.
        upperLine.Set(line);
        upcase(upperLine);
        text = upperLine.Text();
    }
    int r = reg->match(text, e);
    if (reg->failed())
        return -1;
    if (r)
        lastMatchedLine = text;
    return r;
}

size_t Regex::matchBegin()
{
    const char* p = reg->matchBegin();
    return lastMatchedLine && p ? static_cast<size_t>(p - lastMatchedLine) : 0;
}

size_t Regex::matchEnd()
{
    const char* p = reg->matchEnd();
    return lastMatchedLine && p ? static_cast<size_t>(p - lastMatchedLine) : 0;
}

// RegMatch

RegMatch::~RegMatch() { delete impl; }

void RegMatch::compile(const char* pattern, Error* e)
{
    // The old matcher and its stored pattern go first, so the argument must not point into
    // getPattern(). Without the fixed flag a Regex is built, whichever of grep, egrep or perl is
    // set.
    delete impl;
    if (flags & fixed)
        impl = new RegexFixed(flags);
    else
        impl = new Regex(flags);
    impl->compile(pattern, e);
}

int RegMatch::matches(const char* line, Error* e)
{
    if (!impl) {
        regexError(e, "Null parameter");
        return 0;
    }
    int r = impl->matches(line, e);
    // A failed match is never turned into a success by inverse.
    if (r < 0)
        return 0;
    return (flags & inverse) ? !r : r;
}

size_t RegMatch::begin() const
{
    // Under inverse a success means nothing was found, so there is no position to give.
    if (!impl || (flags & inverse))
        return 0;
    return impl->matchBegin();
}

size_t RegMatch::end() const
{
    if (!impl || (flags & inverse))
        return 0;
    return impl->matchEnd();
}

const StrPtr& RegMatch::getPattern() const
{
    static const StrRef none;
    return impl ? impl->getPattern() : static_cast<const StrPtr&>(none);
}
