/*
 * Checks command line parsing by Options and the table of known options behind it. ParseArgs runs
 * one command line and gathers the outcome as strings: the error text, the recorded flags with
 * their values, and the arguments that are left. Parse and ParseLong move argc and argv past the
 * flags they consume, while ParseTest leaves both as they were. Short and long forms meet in the
 * record, so --change=5 and -c5 are both stored under c. The last test holds the static table to
 * its own rules and fixed codes.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/options.h"
#include "tests/support/errortext.h"

namespace {

using errortext::Str;
using errortext::Text;

// In a failed parse this text comes first and the reason follows on the next line; --explain puts
// it last.
const ErrorId usage = { ErrorOf(ES_SUPP, 0, E_FAILED, EV_USAGE, 0), "Usage: cmd [flags] args" };

struct Outcome {
    std::string error;
    std::vector<std::string> recorded; // "flag/flag2=value"
    std::vector<std::string> rest;     // "(default)" for the made-up argument
};

// Flags below 256 are written as the character, larger codes as digits: X with sub-flag c gives
// Xc=value, and code 2001 gives 2001=true.
std::string Rec(int flag, char flag2, const std::string& v)
{
    std::string s = flag < 256 ? std::string(1, static_cast<char>(flag)) : std::to_string(flag);
    if (flag2)
        s += flag2;
    return s + "=" + v;
}

std::vector<std::string> Recorded(Options& o)
{
    std::vector<std::string> out;
    StrBuf dump;
    o.Dump(&dump);
    // Walk the dump: one "Flag f Flags2 g Val v" line per occurrence.
    std::string d = Str(dump);
    size_t p = 0;
    while (p < d.size()) {
        size_t nl = d.find('\n', p);
        std::string line = d.substr(p, nl - p);
        int flag = 0, flag2 = 0;
        int used = 0;
        // %n stores how many characters were read up to the value, which may be empty or hold
        // spaces inside. For "Flag 99 Flags2 0 Val 5" it is 21, and the rest of the line is 5.
        sscanf(line.c_str(), "Flag %d Flags2 %d Val %n", &flag, &flag2, &used);
        out.push_back(Rec(flag, static_cast<char>(flag2), line.substr(static_cast<size_t>(used))));
        p = nl + 1;
    }
    return out;
}

// Values point into args, which must outlive a kept Options.
Outcome ParseArgs(const std::vector<std::string>& args, const char* opts, const int* longOpts,
    int flag, Options* keep = nullptr)
{
    std::vector<StrRef> views;
    for (const std::string& a : args)
        views.emplace_back(a.c_str(), static_cast<unsigned>(a.size()));
    Options local;
    Options& o = keep ? *keep : local;
    int argc = static_cast<int>(views.size());
    // Indexing StrRef objects through a StrPtr pointer works only while both types have the same
    // size.
    StrPtr* argv = views.data();
    Error e;
    o.ParseLong(argc, argv, opts, longOpts, flag, usage, &e);
    Outcome out;
    out.error = Text(e);
    out.recorded = Recorded(o);
    // A null argv with a count of 1 stands for the argument that OPT_DEFAULT makes up. Empty args
    // may also give a null pointer here, but with the other settings the count is then 0 and rest
    // stays empty.
    if (!argv)
        out.rest.assign(static_cast<size_t>(argc), "(default)");
    else
        for (int i = 0; i < argc; ++i)
            out.rest.push_back(Str(argv[i]));
    return out;
}

// A long option is accepted only if its code is in this list, which ends at 0. So --user fails
// here although the table has a row of that name.
const int longOpts[] = { Options::Change, Options::Max, Options::Preview, Options::Progress,
    Options::Script, Options::ChangeStatus, Options::NoRejournal, Options::Client, 0 };

TEST(Options, Parse)
{
    // After a bad flag, the flags before it stay recorded: -aqz against a keeps a=true and reports
    // -qz, the part not yet accepted. After a wrong count the leftover arguments are still there.
    struct Case {
        std::vector<std::string> args;
        // A letter alone is a switch and records true. A colon asks for a value, attached or in
        // the next argument; # for a non-negative integer; a dot allows an attached value; + asks
        // for a sub-flag and a value; $ takes a value and ends flag parsing, so -a after -sscript
        // is left as an argument.
        const char* opts;
        // Governs how many arguments may remain after the flags: OPT_OPT allows none or one,
        // OPT_THREE takes three but not four, and OPT_DEFAULT supplies one when there is none.
        int flag;
        std::string error;
        std::vector<std::string> recorded;
        std::vector<std::string> rest;
    } cases[] = {
        // Value kinds of short flags.
        { { "-cfoo", "x" }, "c:", OPT_ONE, "", { "c=foo" }, { "x" } },
        { { "-c", "foo", "x" }, "c:", OPT_ONE, "", { "c=foo" }, { "x" } },
        { { "-ab", "x" }, "ab", OPT_ONE, "", { "a=true", "b=true" }, { "x" } },
        { { "-m", "12", "-m0" }, "m#", OPT_NONE, "", { "m=12", "m=0" }, {} },
        { { "-dw", "-d" }, "d.", OPT_NONE, "", { "d=w", "d=" }, {} },
        { { "-Xcvalue", "-Xd", "v2" }, "X+", OPT_NONE, "", { "Xc=value", "Xd=v2" }, {} },
        { { "-sscript", "-a", "b" }, "s$a", OPT_ANY, "", { "s=script" }, { "-a", "b" } },
        { { "-as", "x", "-b" }, "as:b", OPT_NONE, "", { "a=true", "s=x", "b=true" }, {} },
        // Not flags.
        { { "-", "x" }, "a", OPT_TWO, "", {}, { "-", "x" } },
        { {}, "a", OPT_NONE, "", {}, {} },
        { { "x", "-a" }, "a", OPT_TWO, "", {}, { "x", "-a" } },
        // Long options.
        { { "--change=5", "--max", "7", "--preview" }, "", OPT_NONE, "", { "c=5", "m=7", "n=true" },
            {} },
        { { "--progress", "--progress=2" }, "", OPT_NONE, "", { "p=", "p=2" }, {} },
        { { "--no-rejournal", "--client", "cl" }, "", OPT_NONE, "",
            { std::to_string(Options::NoRejournal) + "=true", "c=cl" }, {} },
        { { "--script", "x.lua", "-c", "1" }, "c:", OPT_SOME, "",
            { std::to_string(Options::Script) + "=x.lua" }, { "-c", "1" } },
        // Failures, each followed by the usage message.
        { { "-c" }, "c:", OPT_NONE, "Usage: cmd [flags] args\nOption: -c needs argument.", {}, {} },
        { { "-aqz" }, "a", OPT_NONE, "Usage: cmd [flags] args\nInvalid option: -qz.", { "a=true" },
            {} },
        { { "--bogus=1" }, "", OPT_NONE, "Usage: cmd [flags] args\nInvalid option: --bogus.", {},
            {} },
        { { "--user=u" }, "", OPT_NONE, "Usage: cmd [flags] args\nInvalid option: --user.", {},
            {} },
        { { "--preview=yes" }, "", OPT_NONE, "Usage: cmd [flags] args\nUnexpected arguments.", {},
            {} },
        { { "--change" }, "", OPT_NONE, "Usage: cmd [flags] args\nOption: --change needs argument.",
            {}, {} },
        { { "-m", "-1" }, "m#", OPT_NONE,
            "Usage: cmd [flags] args\nOption: -m needs a non-negative integer argument.", {}, {} },
        { { "-m12k" }, "m#", OPT_NONE,
            "Usage: cmd [flags] args\nOption: -m needs a non-negative integer argument.", {}, {} },
        { { "-m", "99999999999999999999" }, "m#", OPT_NONE,
            "Usage: cmd [flags] args\nOption: -m needs a non-negative integer argument.", {}, {} },
        { { "--max=-3" }, "", OPT_NONE,
            "Usage: cmd [flags] args\nOption: --max needs a non-negative integer argument.", {},
            {} },
        { { "-X" }, "X+", OPT_NONE,
            "Usage: cmd [flags] args\nOption: -X needs a flag and an argument.", {}, {} },
        { { "-Xc" }, "X+", OPT_NONE,
            "Usage: cmd [flags] args\nOption: -X needs a flag and an argument.", {}, {} },
        // Argument counts.
        { { "a", "b" }, "", OPT_OPT, "Usage: cmd [flags] args\nMissing/wrong number of arguments.",
            {}, { "a", "b" } },
        { { "a" }, "", OPT_OPT, "", {}, { "a" } },
        { {}, "", OPT_OPT, "", {}, {} },
        { { "a" }, "", OPT_NONE, "Usage: cmd [flags] args\nUnexpected arguments.", {}, { "a" } },
        { {}, "", OPT_ONE, "Usage: cmd [flags] args\nMissing/wrong number of arguments.", {}, {} },
        { { "a", "b", "c", "d" }, "", OPT_SOME, "", {}, { "a", "b", "c", "d" } },
        { { "a", "b", "c", "d" }, "", OPT_THREE,
            "Usage: cmd [flags] args\nMissing/wrong number of arguments.", {},
            { "a", "b", "c", "d" } },
        { { "a", "b", "c" }, "", OPT_THREE, "", {}, { "a", "b", "c" } },
        { {}, "", OPT_DEFAULT, "", {}, { "(default)" } },
        { { "a" }, "", OPT_DEFAULT, "", {}, { "a" } },
        { {}, "", OPT_ANY, "", {}, {} },
    };
    for (const Case& c : cases) {
        Outcome o = ParseArgs(c.args, c.opts, longOpts, c.flag);
        std::string label;
        for (const std::string& a : c.args)
            label += a + " ";
        label += "| " + std::string(c.opts);
        EXPECT_EQ(o.error, c.error) << label;
        EXPECT_EQ(o.recorded, c.recorded) << label;
        EXPECT_EQ(o.rest, c.rest) << label;
    }
}

// The trust command's flags and long forms: each long form records the
// short flag the command reads.
TEST(Options, TrustForms)
{
    // Status, not ChangeStatus, is listed here. Both are called --status, and the list decides
    // which one is meant: l as a switch here, s with a value for ChangeStatus.
    const int trust[] = { Options::InputValue, Options::Delete, Options::Status, Options::Yes,
        Options::No, Options::Force, Options::Replacement, 0 };
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> recorded;
    } cases[] = {
        { { "--yes", "--status", "--input-file=AB:CD" }, { "y=true", "l=true", "i=AB:CD" } },
        { { "--no", "--delete", "--force", "--replacement" },
            { "n=true", "d=true", "f=true", "r=true" } },
        { { "-y", "-fr", "-i", "12" }, { "y=true", "f=true", "r=true", "i=12" } },
    };
    for (const Case& c : cases) {
        Outcome o = ParseArgs(c.args, "hyndflri:", trust, OPT_NONE);
        EXPECT_EQ(o.error, "") << c.args[0];
        EXPECT_EQ(o.recorded, c.recorded) << c.args[0];
    }
}

TEST(Options, Explain)
{
    // Only these two are described, and -m comes first in the text although Change is listed
    // first.
    const int accepted[] = { Options::Change, Options::Max, 0 };
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        { { "--explain" }, "-m, --max <number>\n-c, --change <value>\nUsage: cmd [flags] args" },
        { { "--explain", "--max" }, "-m, --max <number>\nUsage: cmd [flags] args" },
        { { "--explain", "-c" }, "-c, --change <value>\nUsage: cmd [flags] args" },
        { { "--explain", "--explain", "x" },
            "-m, --max <number>\n-c, --change <value>\nUsage: cmd [flags] args" },
    };
    for (const Case& c : cases) {
        // --explain answers through the Error, with nothing recorded. A following option narrows
        // the text to that option; a second --explain does not.
        Outcome o = ParseArgs(c.args, "c:m#", accepted, OPT_ANY);
        // Names the second argument, or the first when there is only one, as 1 % 1 is 0.
        EXPECT_EQ(o.error, c.error) << c.args[1 % c.args.size()];
        EXPECT_TRUE(o.recorded.empty());
    }
}

TEST(Options, TooMany)
{
    // One more than the 256 options that fit; those before the failing one stay recorded.
    std::vector<std::string> args(257, "-a");
    Options o;
    Outcome out = ParseArgs(args, "a", nullptr, OPT_NONE, &o);
    EXPECT_EQ(out.error, "Usage: cmd [flags] args\nToo many options on command!");
    EXPECT_EQ(o.Count(), 256);
    EXPECT_TRUE(o.HasOption(255));
    EXPECT_FALSE(o.HasOption(256));
    EXPECT_FALSE(o.HasOption(-1));
}

TEST(Options, ValuesAndOccurrences)
{
    Options o;
    // Kept in a named variable because the values in o refer to these strings until the end of the
    // test.
    const std::vector<std::string> args = { "-c1", "-Xk", "v", "-c", "2", "-q", "--no-rejournal",
        "-c3" };
    Outcome out = ParseArgs(args, "c:X+q", longOpts, OPT_NONE, &o);
    ASSERT_EQ(out.error, "");
    // The last argument is the occurrence of that flag, counted from 0 in command line order: c
    // has the values 1, 2 and 3, so occurrence 1 is 2 and occurrence 3 is null.
    ASSERT_NE(o.GetValue('c', 0, 1), nullptr);
    EXPECT_EQ(Str(*o.GetValue('c', 0, 1)), "2");
    EXPECT_EQ(Str(*o.GetValue('c', 0, 0)), "1");
    EXPECT_EQ(o.GetValue('c', 0, 3), nullptr);
    EXPECT_EQ(o.GetValue('X', 0, 0), nullptr) << "the sub-flag is part of the key";
    EXPECT_EQ(Str(*o.GetValue('X', 'k', 0)), "v");
    EXPECT_EQ(Str(*o.GetValue('q', 0, 0)), "true");
    EXPECT_EQ(Str(*o.GetValue(Options::NoRejournal, 0, 0)), "true");
    EXPECT_EQ(o.GetValue('z', 0, 0), nullptr);

    StrBuf sb;
    // Here the index counts all recorded options together, not one flag's occurrences: 0 is -c1, 1
    // is -Xk v and 4 is --no-rejournal.
    o.GetOptionName(1, sb);
    EXPECT_EQ(Str(sb), "Xk");
    o.GetOptionValue(1, sb);
    EXPECT_EQ(Str(sb), "v");
    o.FormatOption(1, sb);
    EXPECT_EQ(Str(sb), "-Xk v");
    o.FormatOption(4, sb);
    EXPECT_EQ(Str(sb), "--no-rejournal true");
    Error e;
    o.FormatOption(0, &e);
    EXPECT_EQ(Text(e), "-c='1'");
    EXPECT_EQ(e.GetSeverity(), E_INFO);
    o.GetOptionName(99, sb);
    EXPECT_EQ(Str(sb), "");

    // Copies see the same values; discarding keeps the order of the rest.
    Options copy(o);
    // Removes the 2, so the 3 moves up to occurrence 1. The result is the number removed, 0 when
    // there is no such occurrence.
    EXPECT_EQ(copy.Discard('c', 0, 1), 1);
    EXPECT_EQ(copy.Discard('c', 0, 5), 0);
    EXPECT_EQ(Str(*copy.GetValue('c', 0, 1)), "3");
    EXPECT_EQ(copy.Count(), o.Count() - 1);
    EXPECT_EQ(Str(*o.GetValue('c', 0, 1)), "2");

    StrBuf dump("stale");
    // Dump replaces what the buffer held. Flags print as numbers: 99 is c, 88 is X with 107 for k,
    // and 113 is q.
    copy.Dump(&dump);
    EXPECT_EQ(Str(dump),
        "Flag 99 Flags2 0 Val 1\nFlag 88 Flags2 107 Val v\nFlag 113 Flags2 0 Val true\n"
        "Flag 2001 Flags2 0 Val true\nFlag 99 Flags2 0 Val 3\n");
}

TEST(Options, CharVector)
{
    const char* raw[] = { "-c", "v", "rest", nullptr };
    char** argv = const_cast<char**>(raw);
    int argc = 3;
    Options o;
    Error e;
    o.Parse(argc, argv, "c:", OPT_ONE, usage, &e);
    EXPECT_FALSE(e.Test()) << Text(e);
    ASSERT_EQ(argc, 1);
    EXPECT_STREQ(argv[0], "rest");
    EXPECT_EQ(Str(*o.GetValue('c', 0, 0)), "v");

    // A made-up default argument reads as the vector's terminating null.
    const char* only[] = { "-c", "v", nullptr };
    argv = const_cast<char**>(only);
    argc = 2;
    Options d;
    d.Parse(argc, argv, "c:", OPT_DEFAULT, usage, &e);
    EXPECT_FALSE(e.Test());
    // The count says 1 but the entry is null, so a caller must test argv[0] before reading it.
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(argv[0], nullptr);
}

TEST(Options, ParseTestFindsFlagsAnywhere)
{
    std::vector<std::string> args = { "file", "-c", "5", "other", "--max=3", "-q" };
    std::vector<StrRef> views;
    for (const std::string& a : args)
        views.emplace_back(a.c_str(), static_cast<unsigned>(a.size()));
    int argc = static_cast<int>(views.size());
    StrPtr* argv = views.data();
    Options o;
    Error e;
    // Flags are picked up between plain arguments and the whole vector stays in place: the count
    // is still 6 and the pointer is unchanged.
    o.ParseTest(argc, argv, "c:q", longOpts, &e);
    EXPECT_FALSE(e.Test()) << Text(e);
    EXPECT_EQ(Recorded(o), (std::vector<std::string> { "c=5", "m=3", "q=true" }));
    EXPECT_EQ(argc, 6);
    EXPECT_EQ(argv, views.data());

    Options bad;
    argc = 1;
    StrRef z("-z");
    StrPtr* one = &z;
    bad.ParseTest(argc, one, "c:", longOpts, &e);
    EXPECT_EQ(Text(e), "Invalid option: -z.") << "no usage message";
}

TEST(OptionsTable, RowsAndLookups)
{
    // The table ends with its end row, and every index below the count is
    // a row.
    ASSERT_GT(Options::listCount, 0);
    // The end row lies one past the last counted index and can be read.
    EXPECT_EQ(Options::list[Options::listCount].name, nullptr);
    for (int i = 0; i < Options::listCount; ++i) {
        const Options::OptionInfo& r = Options::list[i];
        ASSERT_NE(r.name, nullptr) << i;
        ASSERT_NE(r.help, nullptr) << r.name;
        EXPECT_TRUE(r.valueType == 0 || strchr(":#$?", r.valueType)) << r.name;
        // Codes below this bound are the short flag characters themselves, so the code and the
        // short form must agree.
        if (r.optionCode < Options::InfrequentShortFormOptions)
            EXPECT_EQ(r.optionCode, r.shortForm) << r.name;
        EXPECT_LT(r.optionCode, Options::UnusedLastOption) << r.name;
    }
    Error e;
    // The count itself is the first index out of range. A failed lookup returns -1 here and null
    // for the long form, and sets the error.
    EXPECT_EQ(Options::GetShortForm(Options::listCount, &e), -1);
    EXPECT_EQ(Text(e), "List index " + std::to_string(Options::listCount) + " is not valid.");
    e.Clear();
    EXPECT_EQ(Options::GetLongForm(-1, &e), nullptr);
    EXPECT_EQ(Text(e), "List index -1 is not valid.");
    EXPECT_STREQ(Options::GetLongForm(Options::listCount - 1, nullptr), "zip");
    EXPECT_EQ(Options::GetShortForm(0, nullptr), 'c');

    e.Clear();
    // The result is a row index, not a code: Client is in row 3.
    EXPECT_EQ(Options::FindCode(5000, &e), -1);
    EXPECT_EQ(Text(e), "Option code 5000 not found in list.");
    EXPECT_EQ(Options::FindCode(Options::Client, nullptr), 3);

    // The first rows and fixed codes.
    struct Row {
        int code;
        const char* name;
        int shortForm;
        int valueType;
        const ErrorId* help;
    } rows[] = {
        { Options::Change, "change", 'c', ':', &MsgSupp::OptionChange },
        { Options::Client, "client", 'c', ':', &MsgSupp::OptionClient },
        { Options::Added, "added", 'a', 0, &MsgSupp::OptionAdded },
        { Options::Max, "max", 'm', '#', &MsgSupp::OptionMax },
        { Options::ChangeStatus, "status", 's', ':', &MsgSupp::OptionChangeStatus },
        { Options::ClientName, "client", 'C', ':', &MsgSupp::OptionClientName },
        { Options::Password, "password", 'P', ':', &MsgSupp::OptionPassword },
        { Options::Progress, "progress", 'p', '?', nullptr },
        { Options::Script, "script", 0, '$', nullptr },
        { Options::Run, "run", 0, '$', nullptr },
        { Options::MonitorUser, "user", 0, '?', nullptr },
        { Options::InputValue, "input-file", 'i', ':', nullptr },
        { Options::Yes, "yes", 'y', 0, nullptr },
        { Options::No, "no", 'n', 0, nullptr },
        { Options::Replacement, "replacement", 'r', 0, nullptr },
        { Options::Status, "status", 'l', 0, nullptr },
        { Options::Delete, "delete", 'd', 0, &MsgSupp::OptionDelete },
        { Options::Force, "force", 'f', 0, &MsgSupp::OptionForce },
    };
    for (const Row& r : rows) {
        // Looks up by code because names repeat: client has rows for c and C, status for s and l.
        int i = Options::FindCode(r.code, nullptr);
        ASSERT_GE(i, 0) << r.name;
        EXPECT_STREQ(Options::list[i].name, r.name);
        EXPECT_EQ(Options::list[i].shortForm, r.shortForm) << r.name;
        EXPECT_EQ(Options::list[i].valueType, r.valueType) << r.name;
        if (r.help)
            EXPECT_EQ(Options::list[i].help, r.help) << r.name;
    }
    // These numbers are seen outside the enum, as in the 2001 that Dump prints, so a shifted enum
    // shows up here.
    EXPECT_EQ(Options::Version, 1001);
    EXPECT_EQ(Options::NoRejournal, 2001);
    EXPECT_EQ(Options::Zip, 2130);
    EXPECT_EQ(Options::UnusedLastOption, 2131);

    // Codes are unique; rows from 1000 all have a short flag but two, rows
    // from 2000 none but two.
    std::set<int> codes;
    int noShort1000 = 0, short2000 = 0;
    for (int i = 0; i < Options::listCount; ++i) {
        const Options::OptionInfo& r = Options::list[i];
        EXPECT_TRUE(codes.insert(r.optionCode).second) << r.name;
        if (r.optionCode >= 1000 && r.optionCode < 2000 && !r.shortForm)
            ++noShort1000;
        if (r.optionCode >= 2000 && r.shortForm)
            ++short2000;
    }
    // A new row that departs from the rule for its range changes these counts.
    EXPECT_EQ(noShort1000, 2);
    EXPECT_EQ(short2000, 2);
}

} // namespace
