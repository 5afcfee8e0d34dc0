/*
 * Translates between local path names in four syntaxes and canonical paths, whose separator is
 * "/". For each syntax, a path can be tested against a root, have its part below the root appended
 * to a canonical target, be built from a root and a canonical or local part, or be cut back one
 * component at a time. Joining a local name goes through the syntax's own step to the parent, so
 * leading ".." components follow its rules about the root. The UNIX and Mac classes share helpers
 * that take the separator as a parameter. The NT code steps by character instead of byte, and the
 * VMS code works on the offsets of the directory brackets.
 */
#include "sys/pathsys.h"

#include <ctype.h>
#include <string.h>

#include <memory>

#include "i18n/charstep.h"
#include "i18n/globalcharset.h"
#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/strops.h"

namespace {

// The index of a name is the number Create(int) expects, so the two orders must agree.
const char* const osNames[] = { "UNIX", "vms", "NT", "Mac" };

bool FoldEqual(unsigned char a, unsigned char b)
{
    // Bytes that differ in more than bit 0x20 are rejected without asking the case rule.
    return a == b || ((a ^ b) == 0x20 && StrPtr::SEqualF(a, b));
}

// The text of path after root when the path is root or lies below it,
// with sep as the separator and chars matching under the process's case
// rule; null otherwise.
const char* Under(const StrPtr& path, const StrPtr& root, char sep)
{
    const char* p = path.Text();
    const char* pe = path.End();
    const char* r = root.Text();
    const char* re = root.End();
    // An empty root contains nothing.
    if (r == re)
        return nullptr;
    for (; r < re; ++p, ++r) {
        if (p == pe || !FoldEqual(*p, *r))
            return nullptr;
    }
    // The match must end at a component boundary: /a/bc is not under /a/b. For the root itself the
    // result is an empty rest, not null.
    if (re[-1] == sep || p == pe)
        return p;
    if (*p == sep)
        return p + 1;
    return nullptr;
}

// Appends the rest below a root to a canonical target, "/" first unless
// the rest is empty or begins with one; from is the local separator.
void AppendCanon(StrBuf& target, const char* rest, const char* end, char from)
{
    // The root itself adds nothing, not even a "/".
    if (rest == end)
        return;
    if (*rest != '/' && *rest != from)
        target.Append("/");
    for (const char* p = rest; p < end; ++p)
        target.Extend(*p == from ? '/' : *p);
    target.Terminate();
}

bool EndsWithChar(const StrPtr& s, char c) { return s.Length() && s.End()[-1] == c; }

// The end of ToParent: file gets the last component, which begins at last,
// and the path is cut before it, without the separator between them
// unless that belongs to the root (of root bytes).
int CutLast(StrBuf& path, const char* last, unsigned root, StrBuf* file)
{
    // last points into path, so the component must be handed over before the path is cut.
    if (file)
        file->Set(last, static_cast<unsigned>(path.End() - last));
    unsigned len = static_cast<unsigned>(last - path.Text());
    // For /a/b the cut falls at 3 and drops the separator, leaving /a. For /a it falls at 1, which
    // is the root length, so the "/" stays.
    if (len > root)
        --len;
    path.SetLength(len);
    path.Terminate();
    return 1;
}

// GetCanon of a syntax with the one separator sep.
int CanonBelow(const StrPtr& path, const StrPtr& root, StrBuf& target, char sep)
{
    const char* rest = Under(path, root, sep);
    if (!rest)
        return 0;
    AppendCanon(target, rest, path.End(), sep);
    return 1;
}

// SetCanon of a syntax with the one separator sep: canon's "/" become sep.
void CanonToLocal(StrBuf& path, const StrPtr& root, const StrPtr& canon, char sep)
{
    // Both are set up before path changes, since root or canon may refer to path itself; the
    // separators are then replaced in c.
    StrBuf r(root), c(canon);
    for (char* p = c.Text(); p < c.End(); ++p)
        if (*p == '/')
            *p = sep;
    path.Set(r);
    if (!EndsWithChar(r, sep))
        path.Append(&sep, 1);
    path.Append(&c);
}

// Leading "." and ".." components of local, resolved against the path;
// returns what is left of local.
template <class IsSep> StrRef ResolveLeading(PathSys& path, StrRef local, IsSep isSep)
{
    // Only leading components are resolved, so a/../b stays as it is. With the path /a/b, ../../c
    // climbs to / and leaves c. The result of ToParent is ignored, so surplus ".." components stop
    // at the root.
    for (;;) {
        const char* l = local.Text();
        unsigned n = local.Length();
        // The character after the dots must be a separator or the end; a name such as ..x is left
        // alone.
        if (n >= 2 && l[0] == '.' && l[1] == '.' && (n == 2 || isSep(l[2]))) {
            unsigned skip = n == 2 ? 2 : 3;
            local.Set(l + skip, n - skip);
            path.ToParent();
            continue;
        }
        if (n >= 1 && l[0] == '.' && (n == 1 || isSep(l[1]))) {
            unsigned skip = n == 1 ? 1 : 2;
            local.Set(l + skip, n - skip);
            continue;
        }
        return local;
    }
}

// Bytes of the character at p in the path's character set: in the
// double-byte sets a second byte may look like a separator. Every stepper
// takes a byte below 0x80 alone, so those need none.
int NTStep(int cs, const char* p, const char* e)
{
    if (static_cast<unsigned char>(*p) < 0x80)
        return 1;
    std::unique_ptr<CharStep> step(CharStep::Create(p, cs, e));
    const char* next = step->Next();
    // At least 1, so that the loops built on this function always advance.
    return next > p ? static_cast<int>(next - p) : 1;
}

bool IsNTSep(char c) { return c == '/' || c == '\\'; }

// Folds ASCII letters only, independent of the locale and of the process's case rule.
unsigned char AsciiFold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Length of the root prefix: a network share (two separators, server,
// separator, share), a drive letter with its colon (and separator), or a
// leading separator.
unsigned NTRootLen(const StrPtr& s, int cs)
{
    const char* p = s.Text();
    const char* e = s.End();
    unsigned n = s.Length();
    // For \\srv\share\dir the length is 11: the separator after the share is not included.
    if (n >= 2 && IsNTSep(p[0]) && IsNTSep(p[1])) {
        const char* q = p + 2;
        while (q < e && !IsNTSep(*q))
            q += NTStep(cs, q, e);
        if (q < e) {
            ++q;
            while (q < e && !IsNTSep(*q))
                q += NTStep(cs, q, e);
        }
        return static_cast<unsigned>(q - p);
    }
    // C:\x gives 3 and C:x gives 2.
    if (n >= 2 && isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':')
        return n >= 3 && IsNTSep(p[2]) ? 3 : 2;
    if (n >= 1 && IsNTSep(p[0]))
        return 1;
    return 0;
}

// Has to walk from the start, because the last byte alone is ambiguous: in Shift-JIS the character
// 95 5C ends in the code of a backslash.
bool NTEndsWithSep(const StrPtr& s, int cs)
{
    bool sep = false;
    for (const char* p = s.Text(); p < s.End();) {
        int n = NTStep(cs, p, s.End());
        sep = n == 1 && IsNTSep(*p);
        p += n;
    }
    return sep;
}

// The NT form of Under: either separator matches the other, ASCII letters match without case, and
// multibyte characters must be identical. C:/Work/a lies under c:\work with the rest a.
const char* NTUnder(const StrPtr& path, const StrPtr& root, int cs)
{
    const char* p = path.Text();
    const char* pe = path.End();
    const char* r = root.Text();
    const char* re = root.End();
    if (r == re)
        return nullptr;
    bool lastSep = false;
    while (r < re) {
        if (p == pe)
            return nullptr;
        int n = NTStep(cs, r, re);
        int m = NTStep(cs, p, pe);
        // Characters of different lengths cannot match, and equal lengths keep both pointers on
        // character boundaries.
        if (n != m)
            return nullptr;
        if (n == 1) {
            bool bothSep = IsNTSep(*p) && IsNTSep(*r);
            if (!bothSep && AsciiFold(*p) != AsciiFold(*r))
                return nullptr;
            lastSep = IsNTSep(*r);
        } else {
            if (memcmp(p, r, n) != 0)
                return nullptr;
            lastSep = false;
        }
        p += n;
        r += n;
    }
    // As in Under, the root must end at a component boundary; lastSep remembers whether its own
    // last character was a separator.
    if (lastSep || p == pe)
        return p;
    if (IsNTSep(*p))
        return p + 1;
    return nullptr;
}

// The root "null", in any case, stands for no root at all: GetCanon then takes the whole path and
// SetCanon uses canon alone.
bool IsNullRoot(const StrPtr& root)
{
    return root.Length() == 4 && AsciiFold(root.Text()[0]) == 'n' &&
        AsciiFold(root.Text()[1]) == 'u' && AsciiFold(root.Text()[2]) == 'l' &&
        AsciiFold(root.Text()[3]) == 'l';
}

void NTFromCanon(StrBuf& out, const StrPtr& canon, int cs)
{
    for (const char* p = canon.Text(); p < canon.End();) {
        int n = NTStep(cs, p, canon.End());
        // Only a single-byte "/" is translated; multibyte characters are passed on whole.
        if (n == 1 && *p == '/')
            out.Extend('\\');
        else
            out.Extend(p, static_cast<unsigned>(n));
        p += n;
    }
    out.Terminate();
}

// A colon after the first character makes a path absolute: Disk:dir is, while :dir and a bare file
// are relative.
bool MacAbsolute(const StrPtr& s)
{
    return s.Length() && s.Text()[0] != ':' && memchr(s.Text(), ':', s.Length());
}

// The volume name with its colon, so 5 for Disk:dir; 1 for a leading colon, otherwise 0.
unsigned MacRootLen(const StrPtr& s)
{
    if (MacAbsolute(s))
        return static_cast<unsigned>(
                   static_cast<const char*>(memchr(s.Text(), ':', s.Length())) - s.Text()) +
            1;
    return s.Length() && s.Text()[0] == ':' ? 1 : 0;
}

// The caller must make sure that both texts have n bytes.
bool CaseEqualN(const char* a, const char* b, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        if (AsciiFold(a[i]) != AsciiFold(b[i]))
            return false;
    return true;
}

// Offsets of the first "[" and the "]" after it, both -1 unless the pair is complete.
// DISK:[a.b]f.txt gives 5 and 9.
struct VmsParts {
    int lb = -1;
    int rb = -1;
    bool atRoot = false;
};

VmsParts VmsParse(const StrPtr& s)
{
    VmsParts v;
    const char* t = s.Text();
    const char* l = static_cast<const char*>(memchr(t, '[', s.Length()));
    const char* r = l ? static_cast<const char*>(memchr(l, ']', s.End() - l)) : nullptr;
    if (l && r) {
        v.lb = static_cast<int>(l - t);
        v.rb = static_cast<int>(r - t);
        unsigned n = static_cast<unsigned>(r - l - 1);
        // Both [] and [000000] name the top directory.
        v.atRoot = n == 0 || (n == 6 && memcmp(l + 1, "000000", 6) == 0);
    }
    return v;
}

} // namespace

PathSys::~PathSys() = default;

void PathSys::Expand()
{
    if (!memchr(Text(), '%', Length()))
        return;
    // The result is built apart, because the path is itself the source of the conversion.
    StrBuf out;
    StrOps::StrToWild(*this, out);
    Set(out);
}

PathSys* PathSys::Create() { return new PathUNIX; }

// The caller owns the object; an unknown number gives null.
PathSys* PathSys::Create(int os)
{
    switch (os) {
    case 0:
        return new PathUNIX;
    case 1:
        return new PathVMS;
    case 2:
        return new PathNT;
    case 3:
        return new PathMAC;
    default:
        return nullptr;
    }
}

PathSys* PathSys::Create(const StrPtr& osName, Error* e)
{
    for (int i = 0; i < 4; ++i)
        if (osName == osNames[i])
            return Create(i);
    // e may be null, and the null result is then the only sign of an unknown name.
    if (e)
        e->Set(MsgSupp::BadOS) << osName;
    return nullptr;
}

// --- PathUNIX

int PathUNIX::IsUnderRoot(const StrPtr& root) { return Under(*this, root, '/') != nullptr; }

int PathUNIX::GetCanon(const StrPtr& root, StrBuf& target)
{
    return CanonBelow(*this, root, target, '/');
}

void PathUNIX::SetCanon(const StrPtr& root, const StrPtr& canon)
{
    CanonToLocal(*this, root, canon, '/');
}

void PathUNIX::SetLocal(const StrPtr& root, const StrPtr& local)
{
    StrBuf r(root), l(local);
    // An absolute local name replaces the root altogether.
    if (l.Length() && l.Text()[0] == '/') {
        Set(l);
        return;
    }
    Set(r);
    StrRef rest = ResolveLeading(*this, StrRef(l), [](char c) { return c == '/'; });
    // No separator is added when nothing is left, so "." yields the root itself, nor to an empty
    // path, which would turn a relative name into an absolute one.
    if (Length() && !EndsWithChar(*this, '/') && rest.Length())
        Append("/");
    Append(&rest);
}

int PathUNIX::ToParent(StrBuf* file)
{
    const char* s = Text();
    const char* e = End();
    if (s == e || (Length() == 1 && *s == '/'))
        return 0;

    // The scan starts at the last character, so a trailing "/" stays with
    // the last component.
    const char* q = e - 1;
    // For /a/b/ the component is b/ and the path becomes /a. A relative name without "/" leaves an
    // empty path, on which the next call returns 0.
    while (q > s && q[-1] != '/')
        --q;
    return CutLast(*this, q, *s == '/' ? 1 : 0, file);
}

// --- PathNT

PathNT::PathNT() : charset(GlobalCharSet::Get()) { }

int PathNT::IsUnderRoot(const StrPtr& root) { return NTUnder(*this, root, charset) != nullptr; }

int PathNT::GetCanon(const StrPtr& root, StrBuf& target)
{
    // With the null root the drive stays part of the result: C:\a is appended as /C:/a.
    const char* rest = IsNullRoot(root) ? Text() : NTUnder(*this, root, charset);
    if (!rest)
        return 0;
    StrBuf c;
    for (const char* p = rest; p < End();) {
        int n = NTStep(charset, p, End());
        // Translating here by character leaves AppendCanon with "/" as the only separator, so it
        // cannot mistake the second byte of a character for one.
        if (n == 1 && *p == '\\')
            c.Extend('/');
        else
            c.Extend(p, static_cast<unsigned>(n));
        p += n;
    }
    c.Terminate();
    AppendCanon(target, c.Text(), c.End(), '/');
    return 1;
}

void PathNT::SetCanon(const StrPtr& root, const StrPtr& canon)
{
    StrBuf r(root), c;
    NTFromCanon(c, canon, charset);
    if (IsNullRoot(r)) {
        Set(c);
        return;
    }
    Set(r);
    if (!NTEndsWithSep(r, charset))
        Append("\\");
    Append(&c);
}

void PathNT::SetLocal(const StrPtr& root, const StrPtr& local)
{
    StrBuf r(root), l(local);
    // A drive without a separator, as in C:x, and a single leading separator count as rooted too,
    // and such a name replaces the root.
    if (NTRootLen(l, charset) > 0) {
        Set(l);
        return;
    }
    Set(r);
    StrRef rest = ResolveLeading(*this, StrRef(l), IsNTSep);
    if (Length() && !NTEndsWithSep(*this, charset) && rest.Length())
        Append("\\");
    Append(&rest);
}

int PathNT::ToParent(StrBuf* file)
{
    unsigned root = NTRootLen(*this, charset);
    if (Length() <= root)
        return 0;
    const char* s = Text();
    const char* e = End();
    const char* last = s + root;
    for (const char* p = s + root; p < e;) {
        int n = NTStep(charset, p, e);
        // A separator at the very end starts no new component and stays with the last one. The
        // scan runs forward because character boundaries cannot be found reliably from the end.
        if (n == 1 && IsNTSep(*p) && p + 1 < e)
            last = p + 1;
        p += n;
    }
    return CutLast(*this, last, root, file);
}

// --- PathMAC

int PathMAC::IsUnderRoot(const StrPtr& root) { return Under(*this, root, ':') != nullptr; }

int PathMAC::GetCanon(const StrPtr& root, StrBuf& target)
{
    return CanonBelow(*this, root, target, ':');
}

void PathMAC::SetCanon(const StrPtr& root, const StrPtr& canon)
{
    CanonToLocal(*this, root, canon, ':');
}

void PathMAC::SetLocal(const StrPtr& root, const StrPtr& local)
{
    StrBuf r(root), l(local);
    if (MacAbsolute(l)) {
        Set(l);
        return;
    }
    Set(r);
    StrRef rest(l);
    // The first colon only marks the name as relative. With the root Disk:a:b, the name ::x climbs
    // once and gives Disk:a:x.
    if (rest.Length() && rest.Text()[0] == ':')
        rest.Set(rest.Text() + 1, rest.Length() - 1);
    // Each further leading colon climbs one directory.
    while (rest.Length() && rest.Text()[0] == ':') {
        rest.Set(rest.Text() + 1, rest.Length() - 1);
        ToParent();
    }
    if (Length() && !EndsWithChar(*this, ':') && rest.Length())
        Append(":");
    Append(&rest);
}

int PathMAC::ToParent(StrBuf* file)
{
    unsigned root = MacRootLen(*this);
    if (Length() <= root)
        return 0;
    const char* s = Text();
    const char* e = End();
    const char* q = e - 1;
    // Stops at the root, so the volume name is not cut off.
    while (q > s + root && q[-1] != ':')
        --q;
    return CutLast(*this, q, root, file);
}

// --- PathVMS

void PathVMS::Parse()
{
    VmsParts v = VmsParse(*this);
    lbrace = v.lb;
    rbrace = v.rb;
    atroot = v.atRoot ? 1 : 0;
}

int PathVMS::IsUnderRoot(const StrPtr& root)
{
    VmsParts r = VmsParse(root);
    Parse();
    if (r.lb < 0 || lbrace < 0)
        return 0;
    if (r.atRoot) {
        // Below a top directory only the part up to and including "[" has to agree, so DISK:[a]
        // lies under DISK:[000000].
        return lbrace == r.lb && CaseEqualN(Text(), root.Text(), static_cast<unsigned>(r.lb + 1));
    }
    unsigned n = static_cast<unsigned>(r.rb);
    // Compares up to, but not including, the root's "]". The next character must then end a
    // component: DISK:[a.b] is under DISK:[a], DISK:[ab] is not.
    if (static_cast<int>(n) > rbrace || !CaseEqualN(Text(), root.Text(), n))
        return 0;
    char next = Text()[n];
    return next == '.' || next == ']';
}

int PathVMS::GetCanon(const StrPtr& root, StrBuf& target)
{
    if (!IsUnderRoot(root))
        return 0;
    VmsParts r = VmsParse(root);
    Parse();

    StrBuf rest;
    const char* dir = Text() + lbrace + 1;
    const char* dirEnd = Text() + rbrace;
    if (!r.atRoot) {
        // The texts agree up to the root's "]", so its offset is valid in this path too.
        // DISK:[a.b]f.txt under DISK:[a] leaves b/f.txt.
        dir = Text() + r.rb;
        if (dir < dirEnd && *dir == '.')
            ++dir;
    } else if (atroot) {
        // The 000000 of a top directory is no real component and must not reach the canonical
        // path.
        dir = dirEnd;
    }
    for (const char* p = dir; p < dirEnd; ++p)
        rest.Extend(*p == '.' ? '/' : *p);
    const char* name = Text() + rbrace + 1;
    if (rest.Length() && name < End())
        rest.Extend('/');
    rest.Append(name, static_cast<unsigned>(End() - name));
    rest.Terminate();
    AppendCanon(target, rest.Text(), rest.End(), '/');
    return 1;
}

// Directories go inside the brackets, joined by dots, and the last component after them: DISK:[a]
// with b/c/f.txt gives DISK:[a.b.c]f.txt.
void PathVMS::SetCanon(const StrPtr& root, const StrPtr& canon)
{
    StrBuf r(root), c(canon);
    VmsParts v = VmsParse(r);

    // canon's directories and its last component.
    const char* s = c.Text();
    const char* e = c.End();
    while (s < e && *s == '/')
        ++s;
    const char* slash = nullptr;
    for (const char* p = s; p < e; ++p)
        if (*p == '/')
            slash = p;
    const char* name = slash ? slash + 1 : s;

    StrBuf dirs;
    for (const char* p = s; slash && p < slash; ++p)
        dirs.Extend(*p == '/' ? '.' : *p);
    dirs.Terminate();

    Clear();
    // A root without brackets gets a pair of its own; with no directories to put there, DISK: and
    // f.txt give DISK:[000000]f.txt.
    if (v.lb < 0) {
        Set(r);
        Append("[");
        Append(dirs.Length() ? dirs.Text() : "000000");
    } else if (v.atRoot) {
        Append(r.Text(), static_cast<unsigned>(v.lb + 1));
        Append(dirs.Length() ? dirs.Text() : "000000");
    } else {
        // Drops the root's "]" so that more directories can follow; it is put back below.
        Append(r.Text(), static_cast<unsigned>(v.rb));
        if (dirs.Length()) {
            Append(".");
            Append(&dirs);
        }
    }
    Append("]");
    Append(name, static_cast<unsigned>(e - name));
    Parse();
}

void PathVMS::SetLocal(const StrPtr& root, const StrPtr& local)
{
    StrBuf r(root), l(local);
    // A bracket or colon marks a full VMS name, which replaces the root. Other names are read with
    // "/" as the separator.
    if (memchr(l.Text(), '[', l.Length()) || memchr(l.Text(), ':', l.Length())) {
        Set(l);
        Parse();
        return;
    }
    Set(r);
    StrRef rest = ResolveLeading(*this, StrRef(l), [](char c) { return c == '/'; });
    // SetCanon clears this path before it rebuilds it, so the root is passed as a separate buffer.
    StrBuf base(*this);
    SetCanon(base, rest);
}

// Repeated calls remove the file name first, then the directories from the last to the first:
// DISK:[a.b]f gives f, b and a, ending at DISK:[000000], where 0 is returned.
int PathVMS::ToParent(StrBuf* file)
{
    Parse();
    // Without brackets the whole text is the component, and the path becomes empty.
    if (lbrace < 0 || rbrace < 0) {
        if (!Length())
            return 0;
        if (file)
            file->Set(*this);
        Clear();
        return 1;
    }
    if (rbrace + 1 < static_cast<int>(Length())) {
        if (file)
            file->Set(Text() + rbrace + 1, Length() - rbrace - 1);
        SetLength(static_cast<unsigned>(rbrace + 1));
        Terminate();
        Parse();
        return 1;
    }
    if (atroot)
        return 0;

    const char* dir = Text() + lbrace + 1;
    const char* dirEnd = Text() + rbrace;
    const char* dot = nullptr;
    for (const char* p = dir; p < dirEnd; ++p)
        if (*p == '.')
            dot = p;
    StrBuf out;
    if (dot) {
        if (file)
            file->Set(dot + 1, static_cast<unsigned>(dirEnd - dot - 1));
        out.Set(Text(), static_cast<unsigned>(dot - Text()));
        out.Append("]");
    } else {
        if (file)
            file->Set(dir, static_cast<unsigned>(dirEnd - dir));
        out.Set(Text(), static_cast<unsigned>(lbrace + 1));
        // The last named directory is replaced by 000000, so the brackets are not left empty.
        out.Append("000000]");
    }
    Set(out);
    Parse();
    return 1;
}
