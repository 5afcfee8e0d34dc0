/*
 * Checks the tables of error ids that the msgs headers declare, both as whole catalogs and by
 * single samples. kCatalogs gives each catalog's null-terminated list, its subsystem and its exact
 * size, and Members turns a list into the vector that the table-wide tests walk. ArgNames reads
 * the argument names back out of a format text, so that they can be held against the count packed
 * in the id's code. The other tests pin chosen codes, texts and positions. The tests change no
 * shared state and can run in any order, but a new id needs its catalog's count raised here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "msgs/msgclient.h"
#include "msgs/msgclientlocal.h"
#include "msgs/msgconfig.h"
#include "msgs/msgdb.h"
#include "msgs/msgdm.h"
#include "msgs/msgdm2.h"
#include "msgs/msgos.h"
#include "msgs/msgrpc.h"
#include "msgs/msgscript.h"
#include "msgs/msgserver.h"
#include "msgs/msgsupp.h"

namespace {

// One row per catalog, where count is the exact length of the list without its closing null. A
// catalog that keeps to its own subsystem has -1 and 0 in the last two fields, so even one foreign
// id in it fails the subsystem test.
struct Catalog {
    const char* name;
    const ErrorId* const* all;
    int subsystem;
    size_t count;
    int otherSubsystem; // the one foreign subsystem some of its ids may use, or -1
    size_t otherMax;    // how many may use it
};

// ConfigDescriptionsFollowTableOrder takes MsgConfig by its index, 10, so a row added before it
// must change that index as well. MsgDm may have up to five ES_DB ids among its 15, and MsgServer
// up to three ES_DM ids among its four.
const Catalog kCatalogs[] = {
    { "MsgOs", MsgOs::All, ES_OS, 8, -1, 0 },
    { "MsgSupp", MsgSupp::All, ES_SUPP, 426, -1, 0 },
    { "MsgRpc", MsgRpc::All, ES_RPC, 60, -1, 0 },
    { "MsgDb", MsgDb::All, ES_DB, 19, -1, 0 },
    { "MsgDm", MsgDm::All, ES_DM, 15, ES_DB, 5 },
    { "MsgServer", MsgServer::All, ES_SERVER, 4, ES_DM, 3 },
    { "MsgClient", MsgClient::All, ES_CLIENT, 78, -1, 0 },
    { "MsgClientLocal", MsgClientLocal::All, ES_HELP, 4, -1, 0 },
    { "MsgScript", MsgScript::All, ES_SCRIPT, 13, -1, 0 },
    { "MsgDm2", MsgDm2::All, ES_DM2, 5, -1, 0 },
    { "MsgConfig", MsgConfig::All, ES_CONFIG, 459, -1, 0 },
};

std::vector<const ErrorId*> Members(const Catalog& c)
{
    // The loop stops at the null entry that ends each list. Only the pointers are copied, so
    // comparing two members compares their identity and not their contents.
    std::vector<const ErrorId*> v;
    for (const ErrorId* const* p = c.all; *p; ++p)
        v.push_back(*p);
    return v;
}

// Distinct argument names of a format text, scanned the way expansion
// scans it: %'literal'% and %% are not arguments, and a "%" without a
// closing one ends the scan.
std::vector<std::string> ArgNames(const char* fmt)
{
    // p is where the search resumes and q is the next percent sign found. In
    // "-%flag%%flag2%='%value%'" each sign pairs with the one after it, which gives flag, flag2
    // and value, in order of first use.
    std::vector<std::string> names;
    std::string t(fmt);
    size_t p = 0;
    for (;;) {
        size_t q = t.find('%', p);
        if (q == std::string::npos)
            break;
        // A quoted literal is stepped over whole, so nothing inside it can be taken for a name. In
        // "Too many %'*'%'s in '%arg%'." the scan resumes right after the second percent sign, and
        // arg is the only name found.
        if (q + 1 < t.size() && t[q + 1] == '\'') {
            size_t s = t.find("'%", q + 2);
            if (s == std::string::npos)
                break;
            p = s + 2;
            continue;
        }
        size_t e = t.find('%', q + 1);
        if (e == std::string::npos)
            break;
        // An empty pair is an escaped percent sign: "%%%%x" is two such pairs, adds no name and
        // leaves the scan at the x.
        if (e > q + 1) {
            std::string n = t.substr(q + 1, e - q - 1);
            // A repeated name counts once, so "%file% in %directory% and %directory%" yields two
            // names and not three.
            bool seen = false;
            for (const auto& x : names)
                seen = seen || x == n;
            if (!seen)
                names.push_back(n);
        }
        p = e + 1;
    }
    return names;
}

bool ValidGeneric(int g)
{
    // Built once, on the first call. An id with a generic code outside this set fails
    // EveryMemberIsWellFormed, so an EV_ value used for the first time has to be added here.
    static const std::set<int> kGeneric = { EV_NONE, EV_USAGE, EV_UNKNOWN, EV_CONTEXT, EV_ILLEGAL,
        EV_NOTYET, EV_PROTECT, EV_EMPTY, EV_FAULT, EV_CLIENT, EV_ADMIN, EV_CONFIG, EV_UPGRADE,
        EV_COMM, EV_TOOBIG };
    return kGeneric.count(g) != 0;
}

TEST(msgs_catalog, EveryMemberIsWellFormed)
{
    for (const Catalog& c : kCatalogs) {
        SCOPED_TRACE(c.name);
        auto ids = Members(c);
        EXPECT_EQ(ids.size(), c.count);
        // Compares addresses, so it finds one object listed twice. Two different objects with the
        // same code are left to UniqueCodesAreUnique.
        std::set<const ErrorId*> distinct(ids.begin(), ids.end());
        EXPECT_EQ(distinct.size(), ids.size()) << "a member is listed twice";
        for (const ErrorId* id : ids) {
            // Has to come before strlen, which must not be given null. ASSERT leaves the whole
            // test, so the ids and catalogs after a null text are not looked at in that run.
            ASSERT_NE(id->fmt, nullptr);
            SCOPED_TRACE(id->fmt);
            EXPECT_GT(std::strlen(id->fmt), 0u);
            EXPECT_GE(id->Severity(), E_INFO);
            EXPECT_LE(id->Severity(), E_FATAL);
            EXPECT_TRUE(ValidGeneric(id->Generic())) << id->Generic();
        }
    }
}

TEST(msgs_catalog, SubsystemMatchesCatalog)
{
    for (const Catalog& c : kCatalogs) {
        SCOPED_TRACE(c.name);
        size_t foreign = 0;
        for (const ErrorId* id : Members(c)) {
            if (id->Subsystem() == c.subsystem)
                continue;
            // Here the foreign id must belong to the one permitted subsystem; the check after the
            // loop limits how many of them there may be.
            EXPECT_EQ(id->Subsystem(), c.otherSubsystem) << id->fmt;
            ++foreign;
        }
        EXPECT_LE(foreign, c.otherMax);
    }
}

// Codes whose argument count differs from the names in their text; the
// codes are kept as the server's catalogs have them.
struct ArgException {
    // stated is the count packed in the code and named is the number of distinct names in the
    // text. CantRevertDirectoryNotEmpty, for one, states 3 while its text names 2.
    const ErrorId* id;
    int stated;
    size_t named;
};

const ArgException kArgExceptions[] = {
    { &MsgOs::Net2, 3, 4 },
    { &MsgSupp::DigestAlgNotFound, 1, 2 },
    { &MsgClient::CantRevertDirectoryNotEmpty, 3, 2 },
    { &MsgScript::ExtClientCmdRejected, 1, 2 },
    { &MsgScript::ScriptMaxRunErr, 2, 3 },
};

TEST(msgs_catalog, ArgCountMatchesText)
{
    // Exceptions are looked up by the address of the id. A listed id must still differ in exactly
    // the recorded way, so changing its text or its code means changing or removing its row too.
    std::map<const ErrorId*, const ArgException*> known;
    for (const auto& x : kArgExceptions)
        known[x.id] = &x;
    for (const Catalog& c : kCatalogs) {
        SCOPED_TRACE(c.name);
        for (const ErrorId* id : Members(c)) {
            SCOPED_TRACE(id->fmt);
            size_t named = ArgNames(id->fmt).size();
            auto it = known.find(id);
            if (it == known.end()) {
                EXPECT_EQ(static_cast<size_t>(id->ArgCount()), named);
            } else {
                EXPECT_EQ(id->ArgCount(), it->second->stated);
                EXPECT_EQ(named, it->second->named);
            }
        }
    }
}

TEST(msgs_catalog, ArgNamesScan)
{
    struct Case {
        const char* fmt;
        std::vector<std::string> want;
    };
    // The third text has a lone percent sign that finds no partner, which ends the scan after
    // path. In the fifth the square and curly brackets mean nothing to the scan, so why is found
    // just as h and e are.
    const Case cases[] = {
        { "Only three %'...'% permitted in '%arg%'.", { "arg" } },
        { "Wildcards (*, %%%%x, ...) not allowed in '%id%'.", { "id" } },
        { "Filepath '%path%' contains illegal characters [@%#*]", { "path" } },
        { "%file% in %directory% and %directory%", { "file", "directory" } },
        { "SSL connect to %h% failed %e%[ {%why%}].", { "h", "e", "why" } },
        { "no arguments", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArgNames(c.fmt), c.want) << c.fmt;
}

// No two ids share a subsystem and sub-code.
TEST(msgs_catalog, UniqueCodesAreUnique)
{
    std::map<int, const char*> seen;
    for (const Catalog& c : kCatalogs) {
        for (const ErrorId* id : Members(c)) {
            // emplace leaves an existing entry alone and returns it, so on a clash it->second is
            // the text of the id seen first and the message shows both. The map spans all the
            // catalogs, so a clash between two of them is found as well.
            auto [it, fresh] = seen.emplace(id->UniqueCode(), id->fmt);
            EXPECT_TRUE(fresh) << c.name << " 0x" << std::hex << id->UniqueCode() << ": \""
                               << id->fmt << "\" and \"" << it->second << "\"";
        }
    }
}

// The expected decoding of one id. From the top, the packed code holds the severity, the argument
// count, the generic code, and then the subsystem above the sub-code. 0x33210001 is severity 3
// with 3 arguments, generic 0x21 and sub-code 1.
struct Sample {
    const ErrorId* id;
    int code;
    int severity;
    int args;
    int subsystem;
    int generic;
    const char* text;
};

// The rows run from no arguments to the four of MergeMsg3. MsgConfig has none, since
// ConfigDescriptionsFollowTableOrder compares each of its codes.
const Sample kSamples[] = {
    { &MsgOs::Sys, 0x33210001, E_FAILED, 3, ES_OS, EV_FAULT, "%operation%: %arg%: %errmsg%" },
    { &MsgOs::TooMany, 0x41210005, E_FATAL, 1, ES_OS, EV_FAULT, "%handle%: too many handles!" },
    { &MsgOs::PathTooShortToClassify, 0x1301001e, E_INFO, 3, ES_OS, EV_USAGE,
        "Path '%path%' (length %length%) is too short to classify as %kind%." },
    { &MsgSupp::NoParm, 0x41210409, E_FATAL, 1, ES_SUPP, EV_FAULT,
        "Required parameter '%arg%' not set!" },
    { &MsgSupp::OptionData, 0x1300041f, E_INFO, 3, ES_SUPP, EV_NONE, "-%flag%%flag2%='%value%'" },
    { &MsgSupp::ConvertFailed, 0x23040424, E_WARN, 3, ES_SUPP, EV_ILLEGAL,
        "Translation of %path% from %charset1% to %charset2% failed -- correct before "
        "proceeding." },
    { &MsgRpc::TcpSend, 0x30260c10, E_FAILED, 0, ES_RPC, EV_COMM, "TCP send failed." },
    { &MsgRpc::SslCfgExpire, 0x31260c35, E_FAILED, 1, ES_RPC, EV_COMM,
        "Certificate config.txt: invalid EX value \"%exValue%\", must be number > 0 and <= 24855 "
        "days." },
    { &MsgRpc::HostKeyUnknown, 0x33260c30, E_FAILED, 3, ES_RPC, EV_COMM,
        "The authenticity of '%host%' can't be established,\nthis may be your first attempt to "
        "connect "
        "to this Z9PORT.\nThe fingerprint for the key sent to your client is\n%key%[\nTo allow "
        "connection use the '%cmd%' command.]" },
    { &MsgRpc::SslClientCaPathNotLoaded, 0x21260c56, E_WARN, 1, ES_RPC, EV_COMM,
        "No CA certificates could be loaded from ssl.client.ca.path '%path%'." },
    { &MsgDb::MaxMemory, 0x40271021, E_FATAL, 0, ES_DB, EV_TOOBIG,
        "Request too large for server memory (try later?)." },
    { &MsgDb::ExtraStars, 0x31011024, E_FAILED, 1, ES_DB, EV_USAGE,
        "Too many %'*'%'s in '%arg%'." },
    { &MsgDm::IdWild, 0x3101180b, E_FAILED, 1, ES_DM, EV_USAGE,
        "Wildcards (*, %%%%x, ...) not allowed in '%id%'." },
    { &MsgDm::DomainSave, 0x120018e2, E_INFO, 2, ES_DM, EV_NONE,
        "%domainType% %domainName% saved." },
    { &MsgServer::BadCommand, 0x30011c1a, E_FAILED, 0, ES_SERVER, EV_USAGE,
        "Unknown command.  Try '%'z9 help'%' for info." },
    { &MsgClient::Connect, 0x30262001, E_FAILED, 0, ES_CLIENT, EV_COMM,
        "Connect to server failed; check $Z9PORT." },
    { &MsgClient::MergeMsg3, 0x14222014, E_INFO, 4, ES_CLIENT, EV_CLIENT,
        "Diff chunks: %yours% yours + %theirs% theirs + %both% both + %conflicting% conflicting" },
    { &MsgClient::ClonePathHasIllegal, 0x3122203d, E_FAILED, 1, ES_CLIENT, EV_CLIENT,
        "Filepath '%path%' contains illegal characters [@%#*]" },
    { &MsgClientLocal::trustUsage, 0x30002801, E_FAILED, 0, ES_HELP, EV_NONE,
        "z9 [ -p port ] trust [ -y -n -d -l -f -r -i <fingerprint> ]\n\tOnly one of -y -n -d -l -i "
        "is allowed.\n\tUse z9 trust -h for detailed help.\n" },
    { &MsgScript::ScriptRuntimeError, 0x42214401, E_FATAL, 2, ES_SCRIPT, EV_FAULT,
        "%lang% runtime error:  %error%." },
    { &MsgScript::OsExitRealError, 0x40004415, E_FATAL, 0, ES_SCRIPT, EV_NONE,
        "The Lua os.exit() function was called." },
    { &MsgDm2::ChunkMapFormat, 0x43234c92, E_FATAL, 3, ES_DM2, EV_ADMIN,
        "Chunk map format error: '%source%', '%file%', '%error%'" },
    { &MsgDm2::IdHasEquals, 0x31014c2d, E_FAILED, 1, ES_DM2, EV_USAGE,
        "Equals character not allowed in '%id%'." },
};

TEST(msgs_catalog, SampleDecodes)
{
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(s.id->code, s.code);
        EXPECT_EQ(s.id->Severity(), s.severity);
        EXPECT_EQ(s.id->ArgCount(), s.args);
        EXPECT_EQ(s.id->Subsystem(), s.subsystem);
        EXPECT_EQ(s.id->Generic(), s.generic);
        // The sub-code is the low ten bits: for SslCfgExpire, 0x0c35 & 0x3ff leaves 0x35, and the
        // bits above that belong to the subsystem.
        EXPECT_EQ(s.id->SubCode(), s.code & 0x3ff);
        EXPECT_STREQ(s.id->fmt, s.text);
    }
}

TEST(msgs_catalog, TrustHelpText)
{
    const char* t = MsgClientLocal::trustHelp.fmt;
    EXPECT_EQ(MsgClientLocal::trustHelp.code, 0x10002800);
    // The text is long, so only its two ends are compared. sizeof counts the terminating null,
    // hence the one taken off for a prefix comparison.
    const char head[] = "\n\ttrust -- Establish trust of an SSL connection\n\n";
    EXPECT_EQ(std::strncmp(t, head, sizeof head - 1), 0);
    const char* tail =
        "\twill replace the primary.  This flag can be combined with -l, -i,\n\tor -d.\n";
    // Guards the pointer arithmetic that follows, which would begin before the text if the text
    // were shorter than the tail.
    ASSERT_GE(std::strlen(t), std::strlen(tail));
    EXPECT_STREQ(t + std::strlen(t) - std::strlen(tail), tail);
}

// Configurable descriptions: informational, no arguments, numbered in the
// order of the tunables table.
TEST(msgs_catalog, ConfigDescriptionsFollowTableOrder)
{
    // Index 10 is the MsgConfig row. The size is asserted, not just expected, because positions up
    // to 458 are read further down without another check.
    auto ids = Members(kCatalogs[10]);
    ASSERT_EQ(ids.size(), 459u);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i]->fmt);
        // Sub-codes start at 1, so ids[0] has 1 and ids[458] has 459. A description inserted in
        // the middle therefore moves the code of each one after it.
        EXPECT_EQ(ids[i]->code, ErrorOf(ES_CONFIG, static_cast<int>(i) + 1, E_INFO, EV_NONE, 0));
    }
    struct Named {
        const ErrorId* id;
        const char* tunable;
    };
    // The quotes are part of the search, so 'db' is not satisfied by a longer tunable name that
    // merely starts with db.
    const Named named[] = {
        { &MsgConfig::Db, "'db'" },
        { &MsgConfig::Webserver, "'webserver'" },
        { &MsgConfig::ClusterJournalShared, "'cluster.journal.shared'" },
        { &MsgConfig::NetDeltaTransferThreshold, "'net.delta.transfer.threshold'" },
        { &MsgConfig::ServerOomAdjScore, "'server.oom_adj_score'" },
        { &MsgConfig::Auth2faPersist, "'auth.2fa.persist'" },
        { &MsgConfig::ZlibDisableOptim, "'zlib.disable.optim'" },
        { &MsgConfig::LbrScanIgnorePattern, "'lbr.scan.ignore_pattern'" },
        { &MsgConfig::S3CredentialerrorRetry, "'s3.credentialerror.retry'" },
    };
    for (const Named& n : named)
        EXPECT_NE(std::strstr(n.id->fmt, n.tunable), nullptr) << n.tunable;
    // The loop over the codes cannot tell which description sits where. These lines tie named
    // members to positions at the start, inside and at the end of the table.
    EXPECT_EQ(ids[0], &MsgConfig::Db);
    EXPECT_EQ(ids[46], &MsgConfig::Webserver);
    EXPECT_EQ(ids[47], &MsgConfig::ClusterJournalShared);
    EXPECT_EQ(ids[448], &MsgConfig::ZlibDisableOptim);
    EXPECT_EQ(ids[449], &MsgConfig::LbrScanIgnorePattern);
    EXPECT_EQ(ids[458], &MsgConfig::S3CredentialerrorRetry);
}

TEST(msgs_catalog, OptionHelpTexts)
{
    // The angle brackets are plain text and not arguments: ArgNames finds nothing in "<value>".
    struct Case {
        const ErrorId* id;
        const char* text;
    };
    const Case cases[] = {
        { &MsgSupp::OptionChange, "-c, --change <value>" },
        { &MsgSupp::OptionMax, "-m, --max <number>" },
        { &MsgSupp::OptionClientName, "-C, --client <value>" },
        { &MsgSupp::OptionChangeStatus, "-s, --status <value>" },
        { &MsgSupp::OptionPassword, "-P, --password <value>" },
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.id->fmt, c.text);
        EXPECT_EQ(c.id->Severity(), E_INFO);
        EXPECT_EQ(c.id->Subsystem(), ES_SUPP);
    }
}

} // namespace
