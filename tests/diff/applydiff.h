// Applying the engine's RCS and unified output to the first text, written
// from the formats' definitions alone: a test of the output that does not
// trust the engine's own reading of it. Each answers false for output it
// cannot read.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

namespace applydiff {

// The text cut after each LF; bytes after the last LF form a last piece.
inline std::vector<std::string> SplitLines(const std::string& s)
{
    std::vector<std::string> out;
    size_t p = 0;
    while (p < s.size()) {
        size_t nl = s.find('\n', p);
        size_t end = nl == std::string::npos ? s.size() : nl + 1;
        out.push_back(s.substr(p, end - p));
        p = end;
    }
    return out;
}

inline bool Number(const std::string& s, size_t& p, long& n)
{
    if (p >= s.size() || s[p] < '0' || s[p] > '9')
        return false;
    n = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9' && n < 100000000)
        n = n * 10 + (s[p++] - '0');
    return true;
}

// "dN M" removes M lines from line N; "aN M" adds the M lines that follow
// after line N; N counts lines of the first text.
inline bool ApplyRcs(const std::string& a, const std::string& script, std::string& out)
{
    std::vector<std::string> from = SplitLines(a);
    std::vector<std::string> cmd = SplitLines(script);
    out.clear();
    size_t done = 0; // lines of the first text dealt with
    for (size_t i = 0; i < cmd.size();) {
        const std::string& c = cmd[i++];
        size_t p = 1;
        long n, m;
        if (c.size() < 2 || (c[0] != 'a' && c[0] != 'd') || !Number(c, p, n) || p >= c.size() ||
            c[p++] != ' ' || !Number(c, p, m) || c.substr(p) != "\n")
            return false;
        size_t upto = c[0] == 'd' ? static_cast<size_t>(n - 1) : static_cast<size_t>(n);
        if (upto < done || upto > from.size())
            return false;
        for (; done < upto; ++done)
            out += from[done];
        if (c[0] == 'd') {
            if (done + static_cast<size_t>(m) > from.size())
                return false;
            done += static_cast<size_t>(m);
        } else {
            if (i + static_cast<size_t>(m) > cmd.size())
                return false;
            for (long k = 0; k < m; ++k)
                out += cmd[i++];
        }
    }
    for (; done < from.size(); ++done)
        out += from[done];
    return true;
}

// Hunks "@@ -S,C +S,C @@" of " ", "-" and "+" lines; a line "\ ..." says
// the line before it has no line end.
inline bool ApplyUnified(const std::string& a, const std::string& diff, std::string& out)
{
    std::vector<std::string> from = SplitLines(a);
    std::vector<std::string> lines = SplitLines(diff);
    out.clear();
    size_t done = 0;
    long left = 0, right = 0; // lines still due in the hunk
    // Where the last line written went, to take its LF off again.
    std::string* last = nullptr;
    std::string dropped;
    for (const std::string& l : lines) {
        if (l.empty() || l.back() != '\n')
            return false;
        std::string body = l.substr(1, l.size() - 2) + "\n";
        if (l[0] == '\\') {
            if (!last || last->empty() || last->back() != '\n')
                return false;
            last->pop_back();
            last = nullptr;
            continue;
        }
        if (l[0] == '@') {
            if (left || right)
                return false;
            size_t p = 4;
            long s1, c1, s2, c2;
            if (l.compare(0, 4, "@@ -") || !Number(l, p, s1) || l[p++] != ',' ||
                !Number(l, p, c1) || l.compare(p, 2, " +") || (p += 2, !Number(l, p, s2)) ||
                l[p++] != ',' || !Number(l, p, c2) || l.substr(p) != " @@\n" || s1 < 1)
                return false;
            size_t upto = static_cast<size_t>(s1 - 1);
            if (upto < done || upto > from.size())
                return false;
            for (; done < upto; ++done)
                out += from[done];
            left = c1;
            right = c2;
            last = nullptr;
            continue;
        }
        if (l[0] == ' ' || l[0] == '-') {
            if (!left || done >= from.size())
                return false;
            std::string want = from[done];
            if (want.back() != '\n')
                want += "\n";
            if (want != body)
                return false;
            --left;
        }
        if (l[0] == ' ') {
            --right;
            out += from[done++];
            // The first text's own line is kept as it is; a notice after it
            // has nothing to take off.
            dropped = body;
            last = &dropped;
            continue;
        }
        if (l[0] == '-') {
            ++done;
            dropped = body;
            last = &dropped;
            continue;
        }
        if (l[0] == '+') {
            if (!right)
                return false;
            --right;
            out += body;
            last = &out;
            continue;
        }
        return false;
    }
    if (left || right)
        return false;
    for (; done < from.size(); ++done)
        out += from[done];
    return true;
}

} // namespace applydiff
