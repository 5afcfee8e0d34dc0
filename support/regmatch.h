// Matching one line against a fixed string or a regular expression,
// optionally ignoring case and optionally inverted.
#pragma once

#include <cstddef>

#include "support/strbuf.h"

class Error;
class V8Regex;

class RegexBase {
public:
    explicit RegexBase(int flags) : flags(flags) { }
    RegexBase(const RegexBase&) = delete;
    RegexBase& operator=(const RegexBase&) = delete;
    virtual ~RegexBase() = default;

    virtual void compile(const char* pattern, Error* e) = 0;
    // 1 for a match, 0 for none, -1 after an error (set in e).
    virtual int matches(const char* line, Error* e) = 0;
    // Byte offsets of the last match in its line.
    virtual size_t matchBegin() = 0;
    virtual size_t matchEnd() = 0;

    const StrPtr& getPattern() const { return pattern; }

protected:
    StrBuf pattern;
    int flags;
};

class RegexFixed : public RegexBase {
public:
    explicit RegexFixed(int flags) : RegexBase(flags) { }

    void compile(const char* pattern, Error* e) override;
    int matches(const char* line, Error* e) override;
    size_t matchBegin() override { return begin; }
    size_t matchEnd() override { return end; }

private:
    size_t begin = 0;
    size_t end = 0;
    bool compiled = false;
};

class Regex : public RegexBase {
public:
    explicit Regex(int flags);
    ~Regex() override;

    void compile(const char* pattern, Error* e) override;
    int matches(const char* line, Error* e) override;
    size_t matchBegin() override;
    size_t matchEnd() override;

private:
    V8Regex* reg;
    const char* lastMatchedLine = nullptr;
    StrBuf upperLine; // the line as matched under icase
};

class RegMatch {
public:
    enum regex_flags { fixed = 1, grep = 2, egrep = 4, perl = 8, inverse = 16, icase = 32 };

    explicit RegMatch(regex_flags flags) : flags(flags) { }
    RegMatch(const RegMatch&) = delete;
    RegMatch& operator=(const RegMatch&) = delete;
    ~RegMatch();

    void compile(const char* pattern, Error* e);
    // 1 for a match and 0 otherwise, inverted under inverse; 0 on error.
    int matches(const char* line, Error* e);
    // Offsets of the last match; both 0 under inverse.
    size_t begin() const;
    size_t end() const;
    const StrPtr& getPattern() const;

private:
    RegexBase* impl = nullptr;
    regex_flags flags;
};

constexpr RegMatch::regex_flags operator|(RegMatch::regex_flags a, RegMatch::regex_flags b)
{
    return static_cast<RegMatch::regex_flags>(static_cast<int>(a) | static_cast<int>(b));
}
