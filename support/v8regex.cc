// The compiler turns a pattern into a chain of nodes: an opcode byte, a
// 16-bit offset to the next node (backwards for BACK) and an operand. It runs
// twice, once to size the program and once to write it, so the program is
// allocated exactly. The matcher walks the chain with an explicit stack of
// choice points rather than recursion, so neither pattern nor text can
// overflow the machine stack.

#include "support/v8regex.h"

#include <cstring>
#include <new>

#include "msgs/msgsupp.h"
#include "support/error.h"

long long V8Regex::stepLimit = V8Regex::MaxSteps;

namespace {

enum : unsigned char {
    END = 0,     // no operand: end of program
    BOL = 1,     // no operand: start of text
    EOL = 2,     // no operand: end of text
    ANY = 3,     // no operand: any one byte
    ANYOF = 4,   // 32-byte set: one byte in it
    ANYBUT = 5,  // 32-byte set: one byte not in it, not the end
    BRANCH = 6,  // node: try this alternative, else the next BRANCH
    BACK = 7,    // no operand: the next offset points backwards
    EXACTLY = 8, // NUL-terminated string
    NOTHING = 9, // no operand: matches the empty string
    STAR = 10,   // simple node: as many as possible, then fewer
    PLUS = 11,   // simple node: at least one, as many as possible
    WORDA = 12,  // no operand: start of a word
    WORDZ = 13,  // no operand: end of a word
    OPEN = 20,   // OPEN+n: start of group n
    CLOSE = 30,  // CLOSE+n: end of group n
};

constexpr unsigned char MAGIC = 0234;
constexpr unsigned NODE = 3; // opcode and next offset
constexpr unsigned SETSIZE = 32;

// Flags passed up the parse.
constexpr int WORST = 0;    // nothing known
constexpr int HASWIDTH = 1; // never matches the empty string
constexpr int SIMPLE = 2;   // one byte wide, fit for STAR and PLUS
constexpr int SPSTART = 4;  // starts with * or +

const char META[] = "^$.[()|?+*\\\n";

bool isMult(char c) { return c == '*' || c == '+' || c == '?'; }

// Only the ASCII letters and digits, whatever the locale.
bool isWord(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

const unsigned char* operand(const unsigned char* p) { return p + NODE; }

const unsigned char* nextNode(const unsigned char* p)
{
    unsigned off = (static_cast<unsigned>(p[1]) << 8) | p[2];
    if (!off)
        return nullptr;
    return p[0] == BACK ? p - off : p + off;
}

bool inSet(const unsigned char* set, char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (set[u >> 3] >> (u & 7)) & 1;
}

} // namespace

V8Regex::~V8Regex() { delete prog; }

void V8Regex::compileFail(const char* text)
{
    if (regfailed)
        return;
    regfailed = true;
    if (err)
        err->Set(MsgSupp::RegexError) << text;
}

void V8Regex::matchFail(const char* text)
{
    if (regerr)
        return;
    regerr = 1;
    if (err)
        err->Set(MsgSupp::RegexError) << text;
}

// Emitting. While sizing (regcode null) only the position moves; the size
// limit is enforced there, so the writing pass always fits its buffer.

void V8Regex::regc(unsigned char b)
{
    if (regfailed)
        return;
    if (!regcode) {
        if (regpos + 1 > MaxProgram)
            return compileFail("regexp too big");
    } else {
        if (regpos >= regsize)
            return compileFail("internal foulup");
        regcode[regpos] = b;
    }
    regpos++;
}

int V8Regex::regnode(int op)
{
    if (regfailed)
        return -1;
    int ret = static_cast<int>(regpos);
    regc(static_cast<unsigned char>(op));
    regc(0);
    regc(0);
    return regfailed ? -1 : ret;
}

// Puts an operator node in front of the operand just emitted. Nothing outside
// the operand points into it yet, and its own offsets are relative.
void V8Regex::reginsert(int op, int opnd)
{
    if (regfailed || opnd < 0)
        return;
    if (!regcode) {
        if (regpos + NODE > MaxProgram)
            return compileFail("regexp too big");
        regpos += NODE;
        return;
    }
    if (regpos + NODE > regsize || static_cast<unsigned>(opnd) > regpos)
        return compileFail("internal foulup");
    memmove(regcode + opnd + NODE, regcode + opnd, regpos - opnd);
    regcode[opnd] = static_cast<unsigned char>(op);
    regcode[opnd + 1] = 0;
    regcode[opnd + 2] = 0;
    regpos += NODE;
}

int V8Regex::regnext(int p) const
{
    if (!regcode || p < 0)
        return -1;
    const unsigned char* n = nextNode(regcode + p);
    return n ? static_cast<int>(n - regcode) : -1;
}

// Sets the next offset of the last node of the chain starting at p.
void V8Regex::regtail(int p, int val)
{
    if (!regcode || regfailed || p < 0 || val < 0)
        return;
    int scan = p;
    for (unsigned guard = 0;; guard++) {
        if (guard > regsize)
            return compileFail("internal foulup");
        int t = regnext(scan);
        if (t < 0)
            break;
        scan = t;
    }
    int off = regcode[scan] == BACK ? scan - val : val - scan;
    if (off <= 0 || off > 0xffff)
        return compileFail("internal foulup");
    regcode[scan + 1] = static_cast<unsigned char>(off >> 8);
    regcode[scan + 2] = static_cast<unsigned char>(off);
}

// regtail on the operand of a BRANCH; other nodes have no chain inside.
void V8Regex::regoptail(int p, int val)
{
    if (!regcode || regfailed || p < 0 || regcode[p] != BRANCH)
        return;
    regtail(p + NODE, val);
}

void V8Regex::compile(const char* exp, Error* e)
{
    delete prog;
    prog = nullptr;
    err = e;
    regfailed = false;
    if (!exp)
        return compileFail("NULL argument");

    int flags = 0;

    // Sizing pass: also finds every syntax error.
    regparse = exp;
    regnpar = 1;
    regcode = nullptr;
    regpos = 0;
    regsawrep = false;
    regc(MAGIC);
    reg(0, &flags);
    if (regfailed)
        return;
    regsize = regpos;

    regexp* r = new (std::nothrow) regexp;
    if (r)
        r->program = new (std::nothrow) unsigned char[regsize];
    if (!r || !r->program) {
        delete r;
        return compileFail("out of space");
    }
    r->progsize = regsize;

    // Writing pass.
    regparse = exp;
    regnpar = 1;
    regcode = r->program;
    regpos = 0;
    regsawrep = false;
    regc(MAGIC);
    reg(0, &flags);
    if (!regfailed && regpos != regsize)
        compileFail("internal foulup");
    if (regfailed) {
        regcode = nullptr;
        delete r;
        return;
    }

    // With a single top-level branch, its first node and its literal runs
    // let the matcher skip hopeless starting points and texts.
    const unsigned char* first = r->program + 1;
    const unsigned char* after = nextNode(first);
    if (after && after[0] == END) {
        const unsigned char* scan = operand(first);
        if (scan[0] == EXACTLY)
            r->regstart = operand(scan)[0];
        else if (scan[0] == BOL)
            r->reganch = true;
        if (regsawrep) {
            const char* longest = nullptr;
            size_t len = 0;
            for (; scan; scan = nextNode(scan)) {
                if (scan[0] != EXACTLY)
                    continue;
                const char* s = reinterpret_cast<const char*>(operand(scan));
                size_t l = strlen(s);
                if (l >= len) {
                    longest = s;
                    len = l;
                }
            }
            r->regmust = longest;
            r->regmlen = static_cast<unsigned>(len);
        }
    }
    regcode = nullptr;
    prog = r;
}

// Parsing. Each function returns the offset of the node it made, or -1 after
// an error. Only "(" recurses, and at most ten deep because every group
// counts toward the limit of nine.

int V8Regex::reg(int paren, int* flagp)
{
    *flagp = HASWIDTH;
    int parno = 0;
    int ret = -1;
    if (paren) {
        if (regnpar >= regexp::NSUBEXP) {
            compileFail("too many ()");
            return -1;
        }
        parno = regnpar++;
        ret = regnode(OPEN + parno);
    }

    int flags = 0;
    int br = regbranch(&flags);
    if (regfailed)
        return -1;
    if (ret >= 0)
        regtail(ret, br);
    else
        ret = br;
    if (!(flags & HASWIDTH))
        *flagp &= ~HASWIDTH;
    *flagp |= flags & SPSTART;

    while (*regparse == '|' || *regparse == '\n') {
        regparse++;
        br = regbranch(&flags);
        if (regfailed)
            return -1;
        regtail(ret, br);
        if (!(flags & HASWIDTH))
            *flagp &= ~HASWIDTH;
        *flagp |= flags & SPSTART;
    }

    int ender = regnode(paren ? CLOSE + parno : END);
    regtail(ret, ender);
    for (int b = ret; b >= 0; b = regnext(b))
        regoptail(b, ender);
    if (regfailed)
        return -1;

    if (paren) {
        if (*regparse != ')') {
            compileFail("unmatched ()");
            return -1;
        }
        regparse++;
    } else if (*regparse != '\0') {
        compileFail(*regparse == ')' ? "unmatched ()" : "junk on end");
        return -1;
    }
    return ret;
}

int V8Regex::regbranch(int* flagp)
{
    *flagp = WORST;
    int ret = regnode(BRANCH);
    int chain = -1;
    for (char c = *regparse; c && c != '|' && c != '\n' && c != ')'; c = *regparse) {
        int flags = 0;
        int latest = regpiece(&flags);
        if (regfailed)
            return -1;
        *flagp |= flags & HASWIDTH;
        if (chain < 0)
            *flagp |= flags & SPSTART;
        else
            regtail(chain, latest);
        chain = latest;
    }
    if (chain < 0)
        regnode(NOTHING);
    return regfailed ? -1 : ret;
}

// An atom and its repetition. A simple operand gets a STAR or PLUS node;
// any other is looped with BRANCH and BACK:
//   x*  BRANCH(x BACK-to-BRANCH) BRANCH(NOTHING)
//   x+  x BRANCH(BACK-to-x) BRANCH(NOTHING)
//   x?  BRANCH(x) BRANCH(NOTHING)
int V8Regex::regpiece(int* flagp)
{
    int flags = 0;
    int ret = regatom(&flags);
    if (regfailed)
        return -1;

    char op = *regparse;
    if (!isMult(op)) {
        *flagp = flags;
        return ret;
    }
    if (!(flags & HASWIDTH) && op != '?') {
        compileFail("*+ operand could be empty");
        return -1;
    }
    *flagp = op != '+' ? (WORST | SPSTART) : (WORST | HASWIDTH);

    if (op == '*' && (flags & SIMPLE)) {
        reginsert(STAR, ret);
    } else if (op == '*') {
        reginsert(BRANCH, ret);
        regoptail(ret, regnode(BACK));
        regoptail(ret, ret);
        regtail(ret, regnode(BRANCH));
        regtail(ret, regnode(NOTHING));
    } else if (op == '+' && (flags & SIMPLE)) {
        reginsert(PLUS, ret);
    } else if (op == '+') {
        int next = regnode(BRANCH);
        regtail(ret, next);
        regtail(regnode(BACK), ret);
        regtail(next, regnode(BRANCH));
        regtail(ret, regnode(NOTHING));
    } else {
        reginsert(BRANCH, ret);
        regtail(ret, regnode(BRANCH));
        int next = regnode(NOTHING);
        regtail(ret, next);
        regoptail(ret, next);
    }
    regparse++;
    if (isMult(*regparse)) {
        compileFail("nested *?+");
        return -1;
    }
    regsawrep = true;
    return regfailed ? -1 : ret;
}

int V8Regex::regbracket()
{
    int op = ANYOF;
    if (*regparse == '^') {
        op = ANYBUT;
        regparse++;
    }
    unsigned char set[SETSIZE] = {};
    auto add = [&set](unsigned c) { set[c >> 3] |= static_cast<unsigned char>(1u << (c & 7)); };

    if (*regparse == ']' || *regparse == '-')
        add(static_cast<unsigned char>(*regparse++));
    while (*regparse && *regparse != ']') {
        if (*regparse != '-') {
            add(static_cast<unsigned char>(*regparse++));
            continue;
        }
        regparse++;
        if (*regparse == ']' || *regparse == '\0') {
            add('-');
            continue;
        }
        // The list holds at least one byte before this "-".
        unsigned lo = static_cast<unsigned char>(regparse[-2]);
        unsigned hi = static_cast<unsigned char>(*regparse);
        if (lo > hi) {
            compileFail("invalid [] range");
            return -1;
        }
        for (unsigned c = lo; c <= hi; c++)
            add(c);
        regparse++;
    }
    if (*regparse != ']') {
        compileFail("unmatched []");
        return -1;
    }
    regparse++;

    int ret = regnode(op);
    for (unsigned i = 0; i < SETSIZE; i++)
        regc(set[i]);
    return regfailed ? -1 : ret;
}

int V8Regex::regatom(int* flagp)
{
    *flagp = WORST;
    int ret = -1;
    char c = *regparse;
    if (c)
        regparse++;

    switch (c) {
    case '^':
        ret = regnode(BOL);
        break;
    case '$':
        ret = regnode(EOL);
        break;
    case '.':
        ret = regnode(ANY);
        *flagp |= HASWIDTH | SIMPLE;
        break;
    case '[':
        ret = regbracket();
        *flagp |= HASWIDTH | SIMPLE;
        break;
    case '(': {
        int flags = 0;
        ret = reg(1, &flags);
        if (regfailed)
            return -1;
        *flagp |= flags & (HASWIDTH | SPSTART);
        break;
    }
    case '\0':
    case '|':
    case '\n':
    case ')':
        // The callers stop before these.
        compileFail("internal urp");
        return -1;
    case '?':
    case '+':
    case '*':
        compileFail("?+* follows nothing");
        return -1;
    case '\\':
        if (*regparse == '\0') {
            compileFail("trailing \\");
            return -1;
        }
        if (*regparse == '<') {
            ret = regnode(WORDA);
            regparse++;
        } else if (*regparse == '>') {
            ret = regnode(WORDZ);
            regparse++;
        } else {
            ret = regnode(EXACTLY);
            regc(static_cast<unsigned char>(*regparse++));
            regc(0);
            *flagp |= HASWIDTH | SIMPLE;
        }
        break;
    default: {
        regparse--;
        size_t len = strcspn(regparse, META);
        if (len == 0) {
            compileFail("internal foulup");
            return -1;
        }
        // A repetition binds to the last byte of the run only.
        if (len > 1 && isMult(regparse[len]))
            len--;
        *flagp |= HASWIDTH;
        if (len == 1)
            *flagp |= SIMPLE;
        ret = regnode(EXACTLY);
        for (size_t i = 0; i < len && !regfailed; i++)
            regc(static_cast<unsigned char>(regparse[i]));
        regc(0);
        regparse += len;
        break;
    }
    }
    return regfailed ? -1 : ret;
}

// Matching.

int V8Regex::match(const char* str, Error* e)
{
    err = e;
    regerr = 0;
    if (!prog || !str) {
        matchFail("Null parameter");
        return 0;
    }
    if (!prog->program || !prog->progsize || prog->program[0] != MAGIC) {
        matchFail("corrupted program");
        return 0;
    }
    // No stale positions into an earlier text survive a failed match.
    for (int i = 0; i < regexp::NSUBEXP; i++)
        prog->startp[i] = prog->endp[i] = nullptr;

    if (prog->regmust && !strstr(str, prog->regmust))
        return 0;

    regbol = str;
    regsteps = 0;

    if (prog->reganch)
        return regtry(str) > 0 ? 1 : 0;

    const char* s = str;
    if (prog->regstart) {
        while ((s = strchr(s, prog->regstart)) != nullptr) {
            int r = regtry(s);
            if (r)
                return r > 0 ? 1 : 0;
            s++;
        }
        return 0;
    }
    for (;;) {
        int r = regtry(s);
        if (r)
            return r > 0 ? 1 : 0;
        if (!*s)
            return 0;
        s++;
    }
}

// 1 when the program matches at string, 0 when not, -1 after an error.
// Every try starts with the group positions clear: match clears them, and a
// try that sets any and fails clears them again.
int V8Regex::regtry(const char* string)
{
    regstartp = prog->startp;
    regendp = prog->endp;
    regtouched = false;
    reginput = string;
    int r = regrun(prog->program + 1);
    if (r > 0) {
        regstartp[0] = string;
        regendp[0] = reginput;
    } else if (regtouched) {
        for (int i = 0; i < regexp::NSUBEXP; i++)
            regstartp[i] = regendp[i] = nullptr;
    }
    return r;
}

// Records a group position. The old value is kept only when a choice point
// could later take this step back.
bool V8Regex::setSlot(const char** slot, const char* value)
{
    if (!stack.empty()) {
        if (trail.size() >= MaxBacktrack) {
            matchFail("match too complex");
            return false;
        }
        trail.push_back({ slot, *slot });
    }
    *slot = value;
    regtouched = true;
    return true;
}

// Offers the longest run of the repeat node at scan, at most no long, after
// which the rest may match: when the next node is a literal, only runs
// followed by its first byte. Leaves a choice point for the shorter runs and
// moves scan and reginput on; false when no run is left.
bool V8Regex::offerRepeat(const unsigned char*& scan, const char* base, long no)
{
    const unsigned char* node = scan;
    long min = node[0] == STAR ? 0 : 1;
    const unsigned char* next = nextNode(node);
    unsigned char nextch = next && next[0] == EXACTLY ? operand(next)[0] : 0;
    for (; no >= min; no--) {
        if (nextch && static_cast<unsigned char>(base[no]) != nextch)
            continue;
        if (no - 1 >= min) {
            if (stack.size() >= MaxBacktrack) {
                matchFail("match too complex");
                return false;
            }
            stack.push_back(
                { node, base, static_cast<int>(no - 1), static_cast<unsigned>(trail.size()) });
        }
        reginput = base + no;
        scan = next;
        return true;
    }
    return false;
}

long V8Regex::regrepeat(const unsigned char* node, const char* from)
{
    const char* s = from;
    const unsigned char* opnd = operand(node);
    switch (node[0]) {
    case ANY:
        s += strlen(s);
        break;
    case EXACTLY: {
        char ch = static_cast<char>(opnd[0]);
        while (*s && *s == ch)
            s++;
        break;
    }
    case ANYOF:
        while (*s && inSet(opnd, *s))
            s++;
        break;
    case ANYBUT:
        while (*s && !inSet(opnd, *s))
            s++;
        break;
    default:
        matchFail("memory corruption");
        return -1;
    }
    return s - from;
}

int V8Regex::regrun(const unsigned char* scan)
{
    stack.clear();
    trail.clear();
    // A run longer than an int can count is cut short; it only loses
    // backtracking positions past two gigabytes.
    constexpr long maxRun = 0x7fffffff;

    for (;;) {
        if (!scan) {
            matchFail("corrupted pointers");
            return -1;
        }
        if (++regsteps > stepLimit) {
            matchFail("match too complex");
            return -1;
        }
        const char* input = reginput;
        const unsigned char* next = nextNode(scan);
        bool ok = true;
        unsigned char op = scan[0];

        switch (op) {
        case BOL:
            ok = input == regbol;
            break;
        case EOL:
            ok = *input == '\0';
            break;
        case WORDA:
            ok = isWord(*input) && (input == regbol || !isWord(input[-1]));
            break;
        case WORDZ:
            ok = !isWord(*input);
            break;
        case ANY:
            ok = *input != '\0';
            if (ok)
                reginput++;
            break;
        case EXACTLY: {
            const char* opnd = reinterpret_cast<const char*>(operand(scan));
            ok = *opnd == *input;
            if (ok) {
                size_t len = strlen(opnd);
                if (len > 1)
                    ok = strncmp(opnd, input, len) == 0;
                if (ok)
                    reginput += len;
            }
            break;
        }
        case ANYOF:
            ok = *input && inSet(operand(scan), *input);
            if (ok)
                reginput++;
            break;
        case ANYBUT:
            ok = *input && !inSet(operand(scan), *input);
            if (ok)
                reginput++;
            break;
        case NOTHING:
        case BACK:
            break;
        case BRANCH:
            if (next && next[0] == BRANCH) {
                if (stack.size() >= MaxBacktrack) {
                    matchFail("match too complex");
                    return -1;
                }
                stack.push_back({ next, input, -1, static_cast<unsigned>(trail.size()) });
            }
            next = operand(scan);
            break;
        case STAR:
        case PLUS: {
            long no = regrepeat(operand(scan), input);
            if (no < 0)
                return -1;
            if (no > maxRun)
                no = maxRun;
            const unsigned char* at = scan;
            ok = offerRepeat(at, input, no);
            if (regerr)
                return -1;
            next = at;
            break;
        }
        case END:
            return 1;
        default:
            if (op > OPEN && op < OPEN + regexp::NSUBEXP) {
                if (!setSlot(&regstartp[op - OPEN], input))
                    return -1;
            } else if (op > CLOSE && op < CLOSE + regexp::NSUBEXP) {
                if (!setSlot(&regendp[op - CLOSE], input))
                    return -1;
            } else {
                matchFail("memory corruption");
                return -1;
            }
            break;
        }

        if (ok) {
            scan = next;
            continue;
        }

        // Back to the newest choice point that still has something to offer.
        for (;;) {
            if (stack.empty())
                return 0;
            Backtrack b = stack.back();
            stack.pop_back();
            while (trail.size() > b.trail) {
                *trail.back().slot = trail.back().old;
                trail.pop_back();
            }
            if (b.count < 0) {
                const unsigned char* after = nextNode(b.node);
                if (after && after[0] == BRANCH)
                    stack.push_back({ after, b.input, -1, static_cast<unsigned>(trail.size()) });
                reginput = b.input;
                scan = operand(b.node);
                break;
            }
            const unsigned char* at = b.node;
            if (offerRepeat(at, b.input, b.count)) {
                scan = at;
                break;
            }
            if (regerr)
                return -1;
        }
    }
}
