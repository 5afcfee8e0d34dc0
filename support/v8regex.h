// Regular expressions of the classic Eighth Edition dialect, compiled to a
// small node program and run by a backtracking interpreter.
#pragma once

#include <vector>

class Error;

// A compiled program and the positions of its last match.
struct regexp {
    static constexpr int NSUBEXP = 10;

    regexp() = default;
    regexp(const regexp&) = delete;
    regexp& operator=(const regexp&) = delete;
    ~regexp() { delete[] program; }

    // Entry 0 is the whole match, 1 to 9 the groups; null when not taken.
    const char* startp[NSUBEXP] = {};
    const char* endp[NSUBEXP] = {};

    unsigned char regstart = 0;    // byte every match starts with, or 0
    bool reganch = false;          // pattern begins with ^
    const char* regmust = nullptr; // literal every match contains, in program
    unsigned regmlen = 0;

    unsigned char* program = nullptr;
    unsigned progsize = 0;
};

class V8Regex {
public:
    // Largest program the compiler makes ("regexp too big" beyond it).
    static constexpr unsigned MaxProgram = 32766;
    // Backtracking state kept at once by one match; beyond it the match
    // fails with "match too complex" instead of exhausting memory.
    static constexpr unsigned MaxBacktrack = 1u << 18;
    // Interpreter steps one match may take before it gives up the same way,
    // so that a pattern of exponential cost cannot hang the caller.
    static constexpr long long MaxSteps = 100000000;
    // The budget in force, MaxSteps unless lowered: sanitizer and fuzzing
    // builds run the interpreter far slower and lower it to stay quick.
    static long long stepLimit;

    V8Regex() = default;
    V8Regex(const V8Regex&) = delete;
    V8Regex& operator=(const V8Regex&) = delete;
    ~V8Regex();

    void compile(const char* exp, Error* e);
    // 1 when str contains a match, 0 when not or after an error (set in e).
    int match(const char* str, Error* e);
    // Whether the last match stopped on an error rather than finding none.
    bool failed() const { return regerr != 0; }

    // Whole match of the last successful match, else null.
    const char* matchBegin() const { return prog ? prog->startp[0] : nullptr; }
    const char* matchEnd() const { return prog ? prog->endp[0] : nullptr; }

    // The compiled program with its group positions; null when none.
    const regexp* program() const { return prog; }

private:
    struct Backtrack {
        const unsigned char* node; // alternative to try, or the repeat node
        const char* input;         // where the retry starts
        int count;                 // repeat: longest run still on offer; -1: branch
        unsigned trail;            // undo height of the group positions
    };
    struct TrailEntry {
        const char** slot;
        const char* old;
    };

    // Compiler.
    int reg(int paren, int* flagp);
    int regbranch(int* flagp);
    int regpiece(int* flagp);
    int regatom(int* flagp);
    int regbracket();
    int regnode(int op);
    void regc(unsigned char b);
    void reginsert(int op, int opnd);
    void regtail(int p, int val);
    void regoptail(int p, int val);
    int regnext(int p) const;
    void compileFail(const char* text);

    // Matcher.
    int regtry(const char* string);
    int regrun(const unsigned char* scan);
    long regrepeat(const unsigned char* node, const char* from);
    bool setSlot(const char** slot, const char* value);
    bool offerRepeat(const unsigned char*& scan, const char* base, long no);
    void matchFail(const char* text);

    regexp* prog = nullptr;
    Error* err = nullptr;

    // Compiler state.
    const char* regparse = nullptr;   // input position in the pattern
    int regnpar = 0;                  // groups seen, plus one
    unsigned char* regcode = nullptr; // program being written; null when sizing
    unsigned regpos = 0;              // code position
    unsigned regsize = 0;             // program size found by the sizing pass
    bool regsawrep = false;           // a repetition operator was compiled
    bool regfailed = false;

    // Matcher state.
    const char* reginput = nullptr; // position in the text
    const char* regbol = nullptr;   // start of the text
    const char** regstartp = nullptr;
    const char** regendp = nullptr;
    long long regsteps = 0;
    bool regtouched = false; // a group position was set in this try
    int regerr = 0;          // 1 once an error has been reported
    std::vector<Backtrack> stack;
    std::vector<TrailEntry> trail;
};
