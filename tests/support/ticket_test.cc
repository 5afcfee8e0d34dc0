/*
 * Checks how tickets are stored, looked up, listed and removed by running Ticket against a real
 * tickets file in a new directory for each test. A test seeds the file through Update or Spit,
 * acts through a Ticket, then compares the file's whole text, so entry order and line endings
 * count too. Others catches temporary or lock files left in that directory. The later tests add a
 * second thread, forked writers or a lock file made by hand, to see what happens while a rewrite
 * is under way or blocked. Process-wide state they change, the umask and a tunable, is put back at
 * the end of the test body.
 */
#include "support/ticket.h"

#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "msgs/msgdm2.h"
#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "tests/support/temphome.h"

namespace {

using temphome::Exists;
using temphome::Slurp;
using temphome::Spit;
using temphome::Str;

// Files of the test's own directory other than the tickets file.
std::vector<std::string> Others(const std::string& dir)
{
    std::vector<std::string> out;
    std::string cmd = "ls -A '" + dir + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char line[512];
    while (p && fgets(line, sizeof line, p)) {
        // fgets keeps the newline. For "tickets\n" the last other character is at 6, so the erase
        // starts at 7; for a bare newline npos + 1 wraps to 0 and the whole string goes.
        std::string n(line);
        n.erase(n.find_last_not_of('\n') + 1);
        if (n != "tickets")
            out.push_back(n);
    }
    if (p)
        pclose(p);
    return out;
}

// Each test gets its own directory, and TempHomeTest's TearDown deletes it with everything inside.
class TicketTest : public temphome::TempHomeTest {
protected:
    void SetUp() override
    {
        // An ASSERT inside MakeRoot only returns from MakeRoot. Without this wrapper SetUp would
        // carry on with an empty root and point the tests at "/tickets".
        ASSERT_NO_FATAL_FAILURE(MakeRoot("z9ticket"));
        dir = root;
        file = dir + "/tickets";
        path.Set(file.c_str());
    }

    // Builds a new Ticket for each call, so the file is all that carries over from one call to the
    // next. The ASSERT leaves only this helper; a caller that must stop as well has to wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    void Update(const char* port, const char* user, const char* ticket, int remove = 0)
    {
        Ticket t(&path);
        Error e;
        t.UpdateTicket(StrRef(port), StrRef(user), StrRef(ticket), remove, &e);
        StrBuf msg;
        e.Fmt(msg);
        ASSERT_FALSE(e.Test()) << msg.Text();
    }

    // Returns a std::string made while t still exists, with "<null>" standing for no entry, so
    // callers can compare results as text.
    std::string Get(const char* port, const char* user)
    {
        Ticket t(&path);
        return Str(t.GetTicket(StrRef(port), StrRef(user)));
    }

    std::string dir, file;
    StrBuf path;
};

TEST_F(TicketTest, AddReplaceRemoveAndList)
{
    Update("server:1666", "bob", "AAAA");
    // A port with no host is stored under localhost, so "1666" becomes "localhost:1666" in the
    // file. The removal further down uses the long form and finds this same entry.
    Update("1666", "alice", "BBBB");
    Update("other:2000", "bob", "CCCC");
    EXPECT_EQ(
        Slurp(file), "server:1666=bob:AAAA\nlocalhost:1666=alice:BBBB\nother:2000=bob:CCCC\n");

    // The new ticket takes the place of the old one on the same line; the order of the entries
    // does not change.
    Update("server:1666", "bob", "DDDD");
    EXPECT_EQ(
        Slurp(file), "server:1666=bob:DDDD\nlocalhost:1666=alice:BBBB\nother:2000=bob:CCCC\n");

    Ticket lister(&path);
    StrBuf all;
    lister.List(all);
    EXPECT_EQ(std::string(all.Text()),
        "server:1666 (bob) DDDD\nlocalhost:1666 (alice) BBBB\nother:2000 (bob) CCCC\n");
    // ListUser adds to the buffer, so the text already there must survive. Its lines also leave
    // out the user that List shows in parentheses.
    StrBuf bobs("before\n");
    lister.ListUser(StrRef("bob"), bobs);
    EXPECT_EQ(std::string(bobs.Text()), "before\nserver:1666 DDDD\nother:2000 CCCC\n");

    // A user given as a view replaces its own entry rather than adding one.
    {
        Ticket t(&path);
        Error e;
        t.UpdateTicket(StrRef("other:2000"), StrRef("bobby", 3), StrRef("EEEE"), 0, &e);
        ASSERT_FALSE(e.Test());
    }
    EXPECT_EQ(
        Slurp(file), "server:1666=bob:DDDD\nlocalhost:1666=alice:BBBB\nother:2000=bob:EEEE\n");

    Update("localhost:1666", "alice", "", 1);
    EXPECT_EQ(Slurp(file), "server:1666=bob:DDDD\nother:2000=bob:EEEE\n");

    // Deleting what is not there rewrites the same file.
    Update("nowhere:1", "nobody", "", 1);
    EXPECT_EQ(Slurp(file), "server:1666=bob:DDDD\nother:2000=bob:EEEE\n");
    // Neither a temporary file nor a lock may remain once the updates are done.
    EXPECT_TRUE(Others(dir).empty());
}

TEST_F(TicketTest, Lookups)
{
    Spit(file,
        "localhost:1666=bob:T1\r\n"
        "server:1666=alice:T2\n"
        "wild:1=******:T3\n"
        "multi:1=carol:x:T4\n"
        "trust:1=**++**:AA:BB:CC\n"
        "trust:1=++++++:DD:EE\n"
        "no equals line\n"
        "noColon=here\n");
    struct Case {
        const char* port;
        const char* user;
        const char* want;
    };
    // The host is compared without regard to case, and a bare port means localhost. "******" works
    // from both sides: stored, it answers for "anyone"; asked for, it accepts alice's entry.
    // "multi:1=carol:x:T4" divides at its last colon, so "carol:x" has T4 and "carol" has nothing.
    // T1 comes back without the carriage return that ends its line.
    const Case cases[] = {
        { "1666", "bob", "T1" },
        { "localhost:1666", "bob", "T1" },
        { "LOCALHOST:1666", "bob", "T1" },
        { "SERVER:1666", "alice", "T2" },
        { "server:1666", "bob", nullptr },
        { "server:1666", "******", "T2" },
        { "wild:1", "anyone", "T3" },
        { "multi:1", "carol:x", "T4" },
        { "multi:1", "carol", nullptr },
        { "trust:1", "**++**", "AA:BB:CC" },
        { "trust:1", "++++++", "DD:EE" },
        { "noColon", "here", nullptr },
        { "absent:1", "bob", nullptr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.port, c.user), Str(c.want)) << c.port << " " << c.user;

    // A view ends at its length, whatever follows it.
    Ticket t(&path);
    // The lengths 11 and 5 cut the views to "server:1666" and "alice". Code that read on to the
    // terminating zero would look for the longer text and find nothing.
    EXPECT_EQ(
        Str(t.GetTicket(StrRef("server:1666 and more", 11), StrRef("alice and more", 5))), "T2");
    EXPECT_EQ(Str(t.GetTicket(StrRef("server:1666"), StrRef("******+", 6))), "T2");
    StrBuf listed;
    t.ListUser(StrRef("alice and more", 5), listed);
    EXPECT_EQ(std::string(listed.Text()), "server:1666 T2\n");

    // A rewrite drops the lines that are not entries and writes LF.
    Update("new:1", "dan", "T5");
    EXPECT_EQ(Slurp(file),
        "localhost:1666=bob:T1\nserver:1666=alice:T2\nwild:1=******:T3\n"
        "multi:1=carol:x:T4\ntrust:1=**++**:AA:BB:CC\ntrust:1=++++++:DD:EE\n"
        "new:1=dan:T5\n");
}

TEST_F(TicketTest, OneObjectServesSeveralOperations)
{
    Update("server:1", "**++**", "OLD:FP");
    Update("server:1", "++++++", "NEW:FP");

    // The trust command: the replacement becomes the trusted fingerprint.
    Ticket t(&path);
    // This pointer is kept across two updates by the same object and read again at the end, so
    // Ticket must not release or overwrite the text while it rewrites the file.
    char* now = t.GetTicket(StrRef("server:1"), StrRef("++++++"));
    ASSERT_NE(now, nullptr);
    std::string replacement = now;
    Error e;
    t.UpdateTicket(StrRef("server:1"), StrRef("**++**"), StrRef(replacement.c_str()), 0, &e);
    ASSERT_FALSE(e.Test());
    // The removal comes after the store, so the new value is already in the file under the first
    // marker when its old entry goes.
    t.UpdateTicket(StrRef("server:1"), StrRef("++++++"), StrRef(""), 1, &e);
    ASSERT_FALSE(e.Test());
    // The text handed out earlier is still readable.
    EXPECT_EQ(std::string(now), "NEW:FP");
    EXPECT_EQ(Str(t.GetTicket(StrRef("server:1"), StrRef("**++**"))), "NEW:FP");
    EXPECT_EQ(Str(t.GetTicket(StrRef("server:1"), StrRef("++++++"))), "<null>");
    EXPECT_EQ(Slurp(file), "server:1=**++**:NEW:FP\n");
}

TEST_F(TicketTest, MissingFileEmptyPathAndDirectory)
{
    // With no file, a lookup gives null, a listing adds nothing, and neither creates the file.
    Ticket t(&path);
    EXPECT_EQ(t.GetTicket(StrRef("a:1"), StrRef("bob")), nullptr);
    StrBuf out;
    t.List(out);
    EXPECT_EQ(out.Length(), 0u);
    EXPECT_FALSE(Exists(file));

    StrBuf empty;
    // An empty path is not an error: the update reports nothing and a later lookup finds nothing.
    Ticket none(&empty);
    Error e;
    none.UpdateTicket(StrRef("a:1"), StrRef("bob"), StrRef("T"), 0, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(none.GetTicket(StrRef("a:1"), StrRef("bob")), nullptr);

    StrBuf d(dir.c_str());
    Ticket onDir(&d);
    // A path that names a directory is also passed over without an error. The directory must still
    // be there afterwards, with nothing new in it.
    onDir.UpdateTicket(StrRef("a:1"), StrRef("bob"), StrRef("T"), 0, &e);
    EXPECT_FALSE(e.Test());
    struct stat sb;
    ASSERT_EQ(stat(dir.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISDIR(sb.st_mode));
    EXPECT_TRUE(Others(dir).empty());
}

TEST_F(TicketTest, RefusesTextThatWouldChangeOtherLines)
{
    Update("server:1", "bob", "GOOD");
    const std::string before = Slurp(file);
    // The fields are std::string because some values hold a zero byte, at which a plain C string
    // would end.
    struct Case {
        std::string port, user, ticket;
    };
    // Each value would break the one-line form of an entry. The first, written as it stands, would
    // give "server:1=bob:X" and then a second entry, "evil:1=bob:Y". An "=" in the port could be
    // taken for the one that ends the port.
    const Case cases[] = {
        { "server:1", "bob", "X\nevil:1=bob:Y" },
        { "server:1", "bob", "X\rY" },
        { "server:1", std::string("bo\0b", 4), "T" },
        { "server:1", "bob\nevil:1=bob", "T" },
        { "server:1\nevil:1", "bob", "T" },
        { std::string("server:1\0x", 10), "bob", "T" },
        { "evil=server:1", "bob", "T" },
    };
    for (const Case& c : cases) {
        Ticket t(&path);
        Error e;
        // Lengths are passed explicitly so that the bytes after a zero reach the check:
        // "server:1\0x" goes in as 10 bytes, not 8.
        t.UpdateTicket(StrRef(c.port.data(), static_cast<unsigned>(c.port.size())),
            StrRef(c.user.data(), static_cast<unsigned>(c.user.size())),
            StrRef(c.ticket.data(), static_cast<unsigned>(c.ticket.size())), 0, &e);
        EXPECT_TRUE(e.Test()) << c.port << "|" << c.user << "|" << c.ticket;
        EXPECT_EQ(Slurp(file), before);
    }
    EXPECT_TRUE(Others(dir).empty());
}

TEST_F(TicketTest, FileIsTheOwnersAlone)
{
    // With the umask at zero, the mode seen below is what the code itself asked for, not what the
    // tester's environment masked off.
    mode_t old = umask(0);
    Update("server:1", "bob", "T1");
    struct stat sb;
    ASSERT_EQ(stat(file.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0400u);
    // The file is now 0400, which an ordinary owner cannot open for writing, so the second update
    // has to replace the file, and the replacement must have the same mode.
    Update("server:1", "bob", "T2");
    ASSERT_EQ(stat(file.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0400u);
    umask(old);
}

TEST_F(TicketTest, TemporaryFileIsNeverReadableByOthers)
{
    // Enough entries that the rewrite takes a while to watch.
    {
        std::ofstream out(file);
        for (int i = 0; i < 40000; ++i)
            out << "host" << i << ":1666=user" << i << ":" << std::string(40, 'F') << "\n";
    }
    mode_t old = umask(0);

    // The watch must be in place before the first update, or the creation of its temporary file
    // would be missed.
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, dir.c_str(), IN_CREATE), 0);

    std::atomic<bool> stop { false };
    std::vector<unsigned> modes;
    std::thread watcher([&] {
        alignas(struct inotify_event) char buf[8192];
        while (!stop) {
            // The 20 ms limit lets the thread notice stop even when no event arrives.
            struct pollfd p = { fd, POLLIN, 0 };
            if (poll(&p, 1, 20) <= 0)
                continue;
            ssize_t n = read(fd, buf, sizeof buf);
            for (char* q = buf; n > 0 && q < buf + n;) {
                auto* ev = reinterpret_cast<struct inotify_event*>(q);
                if (ev->len && !strncmp(ev->name, "tmp.", 4)) {
                    struct stat sb;
                    if (lstat((dir + "/" + ev->name).c_str(), &sb) == 0)
                        modes.push_back(sb.st_mode & 0777);
                }
                // Records vary in size: the name's length, padding included, follows the fixed
                // part, so both are needed to reach the next one.
                q += sizeof(struct inotify_event) + ev->len;
            }
        }
    });

    for (int i = 0; i < 20; ++i) {
        Update("server:1", "bob", i % 2 ? "T1" : "T2");
        if (!modes.empty())
            break;
    }
    // The thread is joined before fd is closed and before the modes are checked, since it uses
    // both.
    stop = true;
    watcher.join();
    close(fd);
    umask(old);

    ASSERT_FALSE(modes.empty()) << "no temporary file was seen";
    // The mask keeps the group and other bits: 0600 gives 0, while 0644 would give 044 and fail.
    for (unsigned m : modes)
        EXPECT_EQ(m & 0077, 0u) << std::oct << m;
}

TEST_F(TicketTest, ConcurrentWritersLoseNothing)
{
    // Set before the forks so that the children inherit it. Four writers compete for one lock, and
    // with few tries some could give up, as HeldLockFailsTheUpdate shows with two.
    Z9Tunable::Set("filesys.locktry=10000");
    const int procs = 4;
    const int each = 3;
    std::vector<pid_t> kids;
    for (int p = 0; p < procs; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int bad = 0;
            for (int i = 0; i < each; ++i) {
                std::string port = "host" + std::to_string(p) + ":" + std::to_string(i);
                Ticket t(&path);
                Error e;
                t.UpdateTicket(StrRef(port.c_str()), StrRef("user"), StrRef("T"), 0, &e);
                bad |= e.Test();
            }
            // _exit keeps the child from returning into the test framework, where its TearDown
            // would delete the directory its siblings are still writing to.
            _exit(bad);
        }
        kids.push_back(pid);
    }
    // Every child is waited for before the file is read. Status 0 means that all of its updates
    // went through.
    for (pid_t k : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(k, &status, 0), k);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Z9Tunable::Unset("filesys.locktry");

    std::set<std::string> lines;
    std::istringstream in(Slurp(file));
    for (std::string l; std::getline(in, l);)
        lines.insert(l);
    // 4 writers with 3 entries each make 12 distinct lines. An update based on an outdated copy of
    // the file would drop another writer's entry and leave fewer.
    EXPECT_EQ(lines.size(), static_cast<size_t>(procs * each));
    for (int p = 0; p < procs; ++p)
        for (int i = 0; i < each; ++i)
            EXPECT_TRUE(
                lines.count("host" + std::to_string(p) + ":" + std::to_string(i) + "=user:T"));
    EXPECT_TRUE(Others(dir).empty());
}

TEST_F(TicketTest, HeldLockFailsTheUpdate)
{
    Update("server:1", "bob", "T1");
    const std::string before = Slurp(file);
    // The lock is made by hand and nobody releases it, so the update has to run out of tries.
    Spit(file + ".lck", "");
    Z9Tunable::Set("filesys.locktry=2");
    Ticket t(&path);
    Error e;
    t.UpdateTicket(StrRef("server:1"), StrRef("bob"), StrRef("T2"), 0, &e);
    Z9Tunable::Unset("filesys.locktry");
    EXPECT_TRUE(e.CheckId(MsgSupp::TooManyLockTrys));
    EXPECT_EQ(Slurp(file), before);
    // Someone else's lock is left alone.
    EXPECT_TRUE(Exists(file + ".lck"));
}

TEST_F(TicketTest, SwappedTemporaryNameNeverReceivesTheSecret)
{
    // Enough entries that the rewrite is still writing when the name goes.
    {
        std::ofstream out(file);
        for (int i = 0; i < 40000; ++i)
            out << "host" << i << ":1666=user" << i << ":" << std::string(40, 'F') << "\n";
    }
    chmod(file.c_str(), 0600);
    const std::string before = Slurp(file);
    const std::string decoy = dir + "/decoy";
    Spit(decoy, "decoy");
    // Sets a known mode whatever the umask, so that a later change shows up; under umask 077 the
    // file would have started as 0600.
    chmod(decoy.c_str(), 0644);

    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, dir.c_str(), IN_CREATE), 0);

    // Replaces the first temporary file by a link to the decoy.
    std::atomic<bool> stop { false };
    std::atomic<bool> swapped { false };
    std::thread swapper([&] {
        alignas(struct inotify_event) char buf[8192];
        while (!stop && !swapped) {
            struct pollfd p = { fd, POLLIN, 0 };
            if (poll(&p, 1, 20) <= 0)
                continue;
            ssize_t n = read(fd, buf, sizeof buf);
            for (char* q = buf; n > 0 && q < buf + n && !swapped;) {
                auto* ev = reinterpret_cast<struct inotify_event*>(q);
                if (ev->len && !strncmp(ev->name, "tmp.", 4)) {
                    std::string name = dir + "/" + ev->name;
                    std::string aside = name + ".gone";
                    // The rename raises no IN_CREATE event, so the moved file is not taken for a
                    // new temporary one, although its name still begins with "tmp.".
                    if (rename(name.c_str(), aside.c_str()) == 0) {
                        EXPECT_EQ(symlink(decoy.c_str(), name.c_str()), 0);
                        swapped = true;
                    }
                }
                q += sizeof(struct inotify_event) + ev->len;
            }
        }
    });

    Ticket t(&path);
    Error e;
    // Called directly, not through Update, because an error is an accepted outcome here.
    t.UpdateTicket(StrRef("server:1"), StrRef("bob"), StrRef("SECRET"), 0, &e);
    stop = true;
    swapper.join();
    close(fd);

    ASSERT_TRUE(swapped) << "the temporary file was never seen";
    // Writing or changing the mode by name would follow the link and show up in the decoy; its
    // text and its mode must both be as before.
    EXPECT_EQ(Slurp(decoy), "decoy");
    struct stat sb;
    ASSERT_EQ(stat(decoy.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0644u);
    // The tickets file is still a file of its own: either the rewrite saw
    // the swap and stopped, or it finished before the name went.
    ASSERT_EQ(lstat(file.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISREG(sb.st_mode));
    if (e.Test())
        EXPECT_EQ(Slurp(file), before);
    else
        EXPECT_EQ(Get("server:1", "bob"), "SECRET");
}

TEST_F(TicketTest, ColonsThatWouldNotReadBackAreRefused)
{
    Update("server:1", "bob", "GOOD");
    const std::string before = Slurp(file);
    struct Case {
        const char *user, *ticket;
    };
    // The reader divides at the last ":", or the first after a marker.
    const Case refused[] = {
        { "bob", "AB:CD" },
        { "**++**:x", "AB:CD" },
        { "******:x", "T" },
    };
    for (const Case& c : refused) {
        Ticket t(&path);
        Error e;
        t.UpdateTicket(StrRef("server:1"), StrRef(c.user), StrRef(c.ticket), 0, &e);
        EXPECT_TRUE(e.CheckId(MsgDm2::IdHasColon)) << c.user << "|" << c.ticket;
        EXPECT_EQ(Slurp(file), before);
    }
    // Colons are accepted where the division still falls in the right place: "dom:bob:T1" divides
    // at the last one, and "**++**:AB:CD:EF" at the first after the marker.
    const Case stored[] = {
        { "dom:bob", "T1" },
        { "**++**", "AB:CD:EF" },
        { "++++++", "12:34" },
    };
    for (const Case& c : stored) {
        // Stops the test if the store fails, so that Get is not judged on an entry that was never
        // written.
        ASSERT_NO_FATAL_FAILURE(Update("server:2", c.user, c.ticket));
        EXPECT_EQ(Get("server:2", c.user), c.ticket) << c.user;
    }
}

} // namespace
