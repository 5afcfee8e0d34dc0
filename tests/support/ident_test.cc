/*
 * Checks the version message built from an identification string and a date. The message is split
 * into lines so that the fixed text, the lines that depend on the isServer value and the closing
 * revision line can be compared separately.
 */
#include "support/ident.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include "support/strbuf.h"

namespace {

// Splits at each newline and drops it. Text after the last newline would not be returned, so the
// check on start catches it: "a\nb" leaves start at 2 with a size of 3.
std::vector<std::string> Lines(const StrBuf& s)
{
    std::vector<std::string> out;
    std::string text(s.Text(), s.Length());
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    EXPECT_EQ(start, text.size()) << "the message ends with a newline";
    return out;
}

TEST(IdentTest, Message)
{
    const Ident ident = { "@(#)Z9PYTHON/LINUX68X86_64/2026.2/3176729 (2026.2/3151160 API)",
        "2026/12/11" };
    struct Case {
        int isServer;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        { 0, { "Extensions/scripting support built-in.", "Parallel sync threading built-in." } },
        { 1, {} },
        { 2, { "Using no memory manager." } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isServer);
        // The old text would add a line and shift the indexes below, so this also shows that the
        // buffer is replaced, not appended to.
        StrBuf s("old contents\n");
        ident.GetMessage(&s, c.isServer);
        std::vector<std::string> lines = Lines(s);
        // Seven fixed lines, the extras and the revision line: 10, 8 and 9 for the three cases. It
        // must be an assertion, since the indexing below relies on it.
        ASSERT_EQ(lines.size(), 7 + c.extra.size() + 1);
        EXPECT_FALSE(lines[0].empty());
        EXPECT_FALSE(lines[1].empty());
        EXPECT_EQ(lines[2], "This product includes software developed by the OpenSSL Project");
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(lines[3].rfind("for use in the OpenSSL Toolkit (", 0), 0u);
        EXPECT_EQ(lines[3].back(), ')');
        EXPECT_EQ(lines[4],
            std::string("Version of OpenSSL Libraries: ") + OpenSSL_version(OPENSSL_VERSION));
        EXPECT_EQ(lines[5], "See 'z9 help [ -l ] legal' for additional license information on");
        EXPECT_EQ(lines[6], "these licenses and others.");
        for (size_t i = 0; i < c.extra.size(); ++i)
            EXPECT_EQ(lines[7 + i], c.extra[i]);
        EXPECT_EQ(lines.back(),
            "Rev. Z9PYTHON/LINUX68X86_64/2026.2/3176729 (2026.2/3151160 API) (2026/12/11).");
    }
}

TEST(IdentTest, ShortIdentText)
{
    // Only the marker is present. It is stripped, which leaves nothing between the two spaces
    // after "Rev.".
    const Ident ident = { "@(#)", "2026/01/01" };
    StrBuf s;
    ident.GetMessage(&s, 1);
    EXPECT_EQ(Lines(s).back(), "Rev.  (2026/01/01).");
}

} // namespace
