/*
 * Checks that the protocol's name constants in Z9Tag have the right spelling on the wire. The main
 * test walks Z9Tag::All up to its entry with a null name and compares each value with what
 * Expected derives from the constant's name. kRenamed and kLevels hold the values that cannot be
 * derived, so a new constant that breaks the naming rule needs an entry there. Each new constant
 * also changes a group count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "msgs/z9tag.h"

namespace {

// Constants whose wire name is not the constant's name without its prefix.
const std::map<std::string, std::string> kRenamed = {
    { "v_roamMigrate", "roam-migrate" },
    { "v_author", "Author" },
    { "v_tagJnl", "tagjnl" },
    { "v_permmax", "permMax" },
    { "v_maxMem", "maxMemory" },
    { "v_leof_sequence", "leofSequence" },
    { "v_leof_num", "leofNum" },
    { "v_lbrReplication", "lbr.replication" },
    { "v_digestTypeSHA256", "sha256" },
    { "v_digestTypeGitBinary", "GitBinary" },
    { "v_digestTypeGitText", "GitText" },
    { "v_digestTypeMD5", "md5" },
    { "v_descKey", "oldChange" },
    { "v_laddr", "listenAddr" },
    { "v_commitAuthorEmail", "authorEmail" },
    { "v_commitAuthor", "author" },
    { "z_jnloffst", "journaloffset" },
    { "z_jnlnum", "journalnumber" },
    { "z_genNum", "generationNum" },
};

// Values of the l_ constants, which are numbers kept as text. Their names give no hint of the
// value, so an l_ constant missing here makes Expected return "?" and the comparison fail.
const std::map<std::string, std::string> kLevels = {
    { "l_altSync", "1" },
    { "l_proxy", "14" },
    { "l_server2", "63" },
    { "l_server", "3" },
    { "l_xfiles", "7" },
    { "l_client", "101" },
};

// What the wire name must be, given the constant's name.
std::string Expected(const std::string& name)
{
    // The exceptions come first and win over the rule for the letter: v_author gives "Author",
    // where the rule would give "author".
    auto r = kRenamed.find(name);
    if (r != kRenamed.end())
        return r->second;
    // Drops the group letter and the underscore. The caller has already made sure that the name is
    // longer than two characters.
    std::string rest = name.substr(2);
    switch (name[0]) {
    case 'l': {
        auto l = kLevels.find(name);
        return l == kLevels.end() ? "?" : l->second;
    }
    case 'c':
        // c_FstatInfo becomes "client-FstatInfo"; the case of the rest is kept.
        return "client-" + rest;
    default:
        return rest;
    }
}

TEST(msgs_z9tag, WholeTableFollowsTheNamingRule)
{
    std::map<char, int> perGroup;
    std::set<std::string> names;
    // Wire names are kept apart by group letter, so one name may serve two groups but not two
    // constants of the same group.
    std::map<char, std::set<std::string>> values;
    std::set<std::string> renamedSeen;
    for (const Z9Tag::Entry* e = Z9Tag::All; e->name; ++e) {
        std::string name = e->name;
        SCOPED_TRACE(name);
        ASSERT_NE(e->value, nullptr);
        // These three assertions protect Expected, which indexes and cuts the name, and they stop
        // a new group letter from passing under the default rule.
        ASSERT_GT(name.size(), 2u);
        ASSERT_EQ(name[1], '_');
        ASSERT_NE(std::string("lpcuvz").find(name[0]), std::string::npos);
        EXPECT_TRUE(names.insert(name).second) << "constant listed twice";
        EXPECT_TRUE(values[name[0]].insert(e->value).second)
            << "wire name used twice: " << e->value;
        EXPECT_EQ(e->value, Expected(name));
        if (kRenamed.count(name))
            renamedSeen.insert(name);
        ++perGroup[name[0]];
    }
    // Fails when kRenamed still lists a constant that the table no longer has.
    EXPECT_EQ(renamedSeen.size(), kRenamed.size());
    // The counts catch a constant dropped from the table, which the walk by itself cannot notice.
    EXPECT_EQ(perGroup['l'], 6);
    EXPECT_EQ(perGroup['p'], 10);
    EXPECT_EQ(perGroup['c'], 51);
    EXPECT_EQ(perGroup['u'], 78);
    EXPECT_EQ(perGroup['z'], 12);
    EXPECT_EQ(perGroup['v'], 574);
}

TEST(msgs_z9tag, Spellings)
{
    struct Case {
        const char* got;
        const char* want;
    };
    // Names the constants directly, without going through the table. The spellings are case
    // sensitive: v_author and v_commitAuthor differ only in the capital A.
    const Case cases[] = {
        { Z9Tag::l_client, "101" },
        { Z9Tag::l_server2, "63" },
        { Z9Tag::p_protocol, "protocol" },
        { Z9Tag::p_release2, "release2" },
        { Z9Tag::p_funcHandler, "funcHandler" },
        { Z9Tag::p_compress1, "compress1" },
        { Z9Tag::c_FstatInfo, "client-FstatInfo" },
        { Z9Tag::c_WriteVarPartial, "client-WriteVarPartial" },
        { Z9Tag::c_SSO, "client-SSO" },
        { Z9Tag::c_Ack, "client-Ack" },
        { Z9Tag::u_fstat, "fstat" },
        { Z9Tag::u_diff2, "diff2" },
        { Z9Tag::u_add, "add" },
        { Z9Tag::v_func, "func" },
        { Z9Tag::v_clientFile, "clientFile" },
        { Z9Tag::v_z9Username, "z9Username" },
        { Z9Tag::v_rMoveReaddIntegConflictSkip, "rMoveReaddIntegConflictSkip" },
        { Z9Tag::v_true, "true" },
        { Z9Tag::v_accessToken, "accessToken" },
        { Z9Tag::v_zksEntity, "zksEntity" },
        { Z9Tag::v_roamMigrate, "roam-migrate" },
        { Z9Tag::v_lbrReplication, "lbr.replication" },
        { Z9Tag::v_author, "Author" },
        { Z9Tag::v_commitAuthor, "author" },
        { Z9Tag::z_jnloffst, "journaloffset" },
        { Z9Tag::z_z9port, "z9port" },
        { Z9Tag::z_clusterid, "clusterid" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.got, c.want);
}

// The table points at the constants themselves, not at copies.
TEST(msgs_z9tag, TableHoldsTheConstants)
{
    std::map<std::string, const char*> byName;
    for (const Z9Tag::Entry* e = Z9Tag::All; e->name; ++e)
        byName[e->name] = e->value;
    // Both sides are character pointers, so EXPECT_EQ compares addresses and not text. A name
    // missing from the table yields null here and fails.
    EXPECT_EQ(byName["v_func"], Z9Tag::v_func);
    EXPECT_EQ(byName["c_Message"], Z9Tag::c_Message);
    EXPECT_EQ(byName["u_zip"], Z9Tag::u_zip);
    EXPECT_EQ(byName["l_altSync"], Z9Tag::l_altSync);
}

} // namespace
