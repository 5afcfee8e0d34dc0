// Personal server creation: the checks of the directory, the three files
// written into it, the one run of the local server program, the server
// spec and the first stream.
#include "client/serverhelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/client.h"
#include "i18n/charcvt.h"
#include "i18n/charset.h"
#include "msgs/msgclient.h"
#include "msgs/msgsupp.h"
#include "support/datetime.h"
#include "support/ignore.h"
#include "support/strarray.h"
#include "support/strops.h"
#include "sys/enviro.h"
#include "sys/filesys.h"
#include "sys/hostenv.h"
#include "sys/pathsys.h"
#include "sys/runcommand.h"

namespace {

// The server program's own output, shown as it came.
const ErrorId serverOutput = { 0x10000000, "%output%" };

// Both names are relative and depend on Exists having changed the process's working directory to
// the server's directory.
const char rootName[] = ".z9root";
const char serverIdPath[] = ".z9root/server.id";

// The process's file-creation mask for as long as the guard lives.
class UmaskGuard {
public:
    // umask returns the mask it replaces, so one call both sets the new one and saves the old for
    // the destructor.
    explicit UmaskGuard(mode_t m) : old(umask(m)) { }
    ~UmaskGuard() { umask(old); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t old;
};

// Size of a regular file, -1 when there is none.
long long FileSize(const char* path)
{
    // A directory counts as no file, and an empty file gives 0. WriteConfig needs that difference
    // to know whether to remove the file or to cut it back.
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

// Whether a non-empty file ends without a newline, so an append would
// join its first line to the last one there.
bool LacksFinalNewline(const char* path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    char c = '\n';
    // Only the last byte is read. An empty file or a failed read leaves c as a newline, so the
    // answer is false and no extra newline is written.
    if (fstat(fd, &st) == 0 && st.st_size > 0 && pread(fd, &c, 1, st.st_size - 1) != 1)
        c = '\n';
    close(fd);
    return c != '\n';
}

// Writes the text to a new (or truncated) file, or appends it after the
// lines already there, starting a new line when the last has no newline.
void WriteLines(const StrPtr& path, FilePerm perms, bool append, const StrPtr& text, Error* e)
{
    FileSysUPtr f = FileSys::CreateUPtr(append ? FST_ATEXT : FST_TEXT);
    f->Set(path);
    f->perms = perms;
    bool joinLine = append && LacksFinalNewline(path.Text());
    f->Open(FOM_WRITE, e);
    if (e->GetSeverity() >= E_FAILED)
        return;
    if (joinLine)
        f->Write("\n", 1, e);
    f->Write(text.Text(), static_cast<int>(text.Length()), e);
    // The file is closed after a failed write too, but then into a separate error, so that the
    // first failure is the one reported.
    Error ce;
    f->Close(e->GetSeverity() >= E_FAILED ? &ce : e);
}

// RunLabel stores the label before each run, which lets the callbacks below tell which command is
// talking to them.
bool IsLabel(const StrPtr& command, const char* label) { return command == label; }

} // namespace

// ---- construction ----

ServerHelper::ServerHelper(Error* e) : ClientUserProgress(0, -1)
{
    Error local;
    if (!e)
        e = &local;
    prog.Set("z9api");
    {
        // The build text is program/platform/release/change; the version
        // sent is release/platform/change.
        Client c;
        // Splits at each '/', so "a/b/c/d" becomes the version "c/b/d". A text with fewer than
        // four parts is sent unchanged.
        StrBuf build(c.GetBuild());
        StrArray parts;
        const char* p = build.Text();
        for (;;) {
            const char* slash = strchr(p, '/');
            parts.Put()->Set(p, slash ? static_cast<unsigned>(slash - p) : strlen(p));
            if (!slash)
                break;
            p = slash + 1;
        }
        if (parts.Count() >= 4)
            version << *parts.Get(2) << "/" << *parts.Get(1) << "/" << *parts.Get(3);
        else
            version.Set(build);
    }
    config.Set(".z9config");
    ignore.Set(".z9ignore");
    serverExe.Set("z9d");
    defaultStream.Set("//stream/main");

    Enviro env;
    // A name already in the settings wins over the default. Otherwise the default is stored there,
    // so that other programs find the same configuration file.
    if (const char* c = env.Get("Z9CONFIG"))
        config.Set(c);
    else {
        // Not being able to store it is a warning, whatever the reason.
        Error se;
        env.Set("Z9CONFIG", config.Text(), &se);
        if (se.Test())
            e->Set(MsgSupp::NoUnixReg);
    }
    // Taken before Exists changes directory; a relative server directory is resolved against this
    // one later.
    HostEnv::GetCwd(pwd, &env);
}

ServerHelper::~ServerHelper() = default;

// Lifts a warning out of the caller's error for the length of a method, so that the tests made
// there see just what the method itself raised.
ServerHelper::WarningAside::WarningAside(Error* e) : err(e)
{
    if (err->Test() && err->GetSeverity() < E_FAILED) {
        kept = *err;
        err->Clear();
    }
}

ServerHelper::WarningAside::~WarningAside()
{
    // The warning comes back only when nothing newer was set; a failure from the method is not
    // overwritten.
    if (kept.Test() && !err->Test())
        *err = kept;
}

// ---- settings ----

void ServerHelper::SetCaseFlag(const StrPtr* value, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    const char* p = value ? value->Text() : "";
    // Both "1" and "-C1" are accepted, and both are stored as "-C1".
    if (p[0] == '-' && p[1] == 'C')
        p += 2;
    long n = strtol(p, nullptr, 10);
    // The cast turns a negative number into a huge one, so a single comparison limits the value to
    // 0, 1 or 2.
    if (static_cast<unsigned long>(n) > 2) {
        e->Set(MsgClient::InitCaseFlagUnset);
        return;
    }
    caseFlag.Clear();
    caseFlag << "-C" << static_cast<int>(n);
}

void ServerHelper::SetDefaultStream(const StrPtr* name, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    // A name without a '/' is taken as it stands, while one with a '/' must have exactly the form
    // //depot/stream. "//stream/main" passes; "//stream/main/x" has a level too many and is
    // refused.
    StrRef n(name ? name->Text() : "", name ? name->Length() : 0);
    // An empty name or one with a control character can name no stream,
    // and would break the mapping line it goes into.
    bool bad = !n.Length() || !SafeValue(n, 0) ||
        InvalidChars(n.Text(), static_cast<int>(n.Length())) != 0 ||
        (strchr(n.Text(), '/') && TooWide(n.Text(), 2, 1));
    if (bad) {
        e->Set(MsgClient::NotValidStreamName) << n;
        return;
    }
    defaultStream.Set(n);
    // PostInit passes the name to the switch command only when this is set.
    defaultStreamChanged = 1;
}

void ServerHelper::SetTrans(int output, int content, int fnames, int dialog)
{
    hasTrans = 1;
    outputTrans = output;
    contentTrans = content;
    fnamesTrans = fnames;
    dialogTrans = dialog;
}

int ServerHelper::GetTrans(int& output, int& content, int& fnames, int& dialog)
{
    // The caller's variables are left untouched when no translations were set, so the return value
    // must be checked before they are used.
    if (!hasTrans)
        return 0;
    output = outputTrans;
    content = contentTrans;
    fnames = fnamesTrans;
    dialog = dialogTrans;
    return 1;
}

// ---- text checks (the mapping-line readers are in serverhelperclone.cc) ----

bool ServerHelper::SafeValue(const StrPtr& value, int shellWord)
{
    // There are two levels of strictness. A plain value may hold blanks and bytes above 0x7f, but
    // no control characters, quotes or backslashes. A shell word must also be non-empty and
    // consist of the listed characters alone, because it stands unquoted in a command line.
    if (shellWord && !value.Length())
        return false;
    for (unsigned i = 0; i < value.Length(); ++i) {
        // Unsigned, so that bytes from 0x80 up do not compare as negative and get refused as
        // control characters.
        unsigned char c = static_cast<unsigned char>(value.Text()[i]);
        if (c < 0x20 || c == 0x7f || c == '\'' || c == '"' || c == '\\')
            return false;
        if (!shellWord)
            continue;
        // strchr would also match a terminating zero, but the test for control characters has
        // already turned that away.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            strchr("-_./+,:=@%^", c);
        if (!plain)
            return false;
    }
    return true;
}

// ---- the ClientUser side ----

void ServerHelper::InputData(StrBuf* buf, Error*)
{
    // These two commands read a form, which must be in inputData before they run; for others the
    // buffer is left alone.
    if (IsLabel(command, "remote-in") || IsLabel(command, "server-in"))
        buf->Set(inputData);
}

void ServerHelper::OutputError(const char* text)
{
    // A demand for a login is counted instead of shown. The comparison covers only the start of
    // the message, so whatever follows it does not matter.
    if ((IsLabel(command, "remotes") || IsLabel(command, "login-s")) &&
        (!strncmp(text, "Tarnwick password", 17) ||
            !strncmp(text, "Your session has expired", 24))) {
        ++needLogin;
        return;
    }
    if (slaveUi)
        slaveUi->OutputError(text);
}

void ServerHelper::OutputInfo(char level, const char* text)
{
    // The routine output of these two commands is dropped unless debug flags are set; errors take
    // the other path and still get through.
    if (!debug.Length() && (IsLabel(command, "remote-in") || IsLabel(command, "switch")))
        return;
    if (slaveUi)
        slaveUi->OutputInfo(level, text);
}

void ServerHelper::OutputText(const char* data, int length)
{
    if (slaveUi)
        slaveUi->OutputText(data, length);
}

ClientProgress* ServerHelper::CreateProgress(int type)
{
    return slaveUi ? slaveUi->CreateProgress(type) : ClientUserProgress::CreateProgress(type);
}

int ServerHelper::ProgressIndicator()
{
    return slaveUi ? slaveUi->ProgressIndicator() : ClientUserProgress::ProgressIndicator();
}

void ServerHelper::SetQuiet() { quiet = 1; }

// ---- running commands ----

void ServerHelper::SetUserClient(StrBuf* user, StrBuf* client)
{
    Client c;
    if (user->Length())
        user->TrimBlanks();
    if (!user->Length())
        user->Set(c.GetUser());
    if (client->Length())
        client->TrimBlanks();
    // The generated name is stored in the caller's buffer, so a later call finds it filled and
    // keeps it instead of making a second one.
    if (!client->Length()) {
        client->Set(*user);
        *client << "-dvcs-" << DateTime::Now();
    }
}

void ServerHelper::SetupUnicode(Client* client, Error* e)
{
    // Translations set one by one take precedence over a character set given by name.
    if (hasTrans) {
        client->SetTrans(outputTrans, contentTrans, fnamesTrans, dialogTrans);
        return;
    }
    if (!charset.Length())
        return;
    CharSetApi::CharSet cs = CharSetApi::Lookup(charset.Text());
    if (cs >= 0)
        client->SetTrans(cs, -2, -2, -2);
    else if (e)
        e->Set(MsgClient::UnknownCharset) << charset;
}

void ServerHelper::InitClient(Client* client, int useEnv, Error* e)
{
    // Without the environment, port, user and client are set here from the stored values. With it
    // they are left to the configuration file, which holds the lines written by WriteConfig.
    if (!useEnv) {
        if (!z9port.Length())
            z9port.Set(client->GetPort());
        SetUserClient(&z9user, &z9client);
        client->SetPort(z9port.Text());
        client->SetUser(z9user.Text());
        client->SetClient(z9client.Text());
    }
    client->SetProtocol("tag", "");
    client->SetProtocol("enableStreams", "");
    if (app.Length())
        client->SetProtocolV(app.Text());
    SetupUnicode(client, e);
    if (Failed(e))
        return;
    // The personal server's settings are read from its configuration
    // file even when the name could not be stored for other programs.
    if (useEnv)
        client->GetEnviro()->Update("Z9CONFIG", config.Text());
    client->SetCwd(dir.Text());
    if (z9passwd.Length())
        client->SetPassword(z9passwd.Text());
    client->SetProg(prog.Text());
    client->SetVersion(version.Text());
    // Init comes last, because it has to see the settings made above; an unknown character set
    // returns before it is reached.
    client->Init(e);
}

void ServerHelper::RunLabel(Client* client, const char* label, const char* func, int argc,
    const char* const* argv, ClientUser* ui)
{
    // The label and the target must be in place before Run. The command gets this object as its
    // user interface, and the callbacks then use the label to filter and the target to pass on
    // what remains.
    command.Set(label);
    slaveUi = ui;
    client->SetArgv(argc, argv);
    client->Run(func, this);
}

// ---- creation ----

int ServerHelper::Exists(ClientUser* ui, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    WarningAside aside(e);
    PathSysUPtr abs = PathSys::CreateUPtr();
    // The common way out for failures and for a passed check. An error already in commandError is
    // kept, so a more precise message is not replaced. With a user interface it is shown and
    // cleared, and the caller still finds the failure in e; without one it stays for
    // InitLocalServer to report. Zero means just that no server was found, so callers must look at
    // the error as well.
    auto finish = [&]() {
        if (Failed(e) && !Failed(&commandError))
            commandError = *e;
        if (ui && Failed(&commandError)) {
            ui->Message(&commandError);
            commandError.Clear();
        }
        return 0;
    };

    if (!dir.Length())
        dir.Set(pwd);
    abs->SetLocal(pwd, dir);

    // The directory goes into the configuration file and the server's
    // command line, like the names set so far; refuse them before
    // anything is made.
    if (!CheckValues(*abs, e))
        return finish();

    struct stat st;
    if (stat(abs->Text(), &st) != 0) {
        // MkDir is handed the path of a file and makes the directories above it, so a dummy last
        // part is added to have the directory itself made.
        StrBuf probe(*abs);
        probe << "/file";
        FileSysUPtr f = FileSys::CreateUPtr(FST_BINARY);
        f->MkDir(probe, e);
        if (Failed(e))
            return finish();
    }
    // From here on the configuration file, the ignore file and the server root are reached by
    // relative names.
    if (chdir(abs->Text()) != 0) {
        e->Set(MsgClient::ChdirFail) << *abs;
        return finish();
    }

    Enviro env;
    // The settings must follow the move, so that the lookups below read the configuration of the
    // new directory and not that of the old one.
    env.Update("PWD", abs->Text());
    env.Config(*abs);
    dir.Set(*abs);

    // Without the setting, unicode keeps its value, and InitLocalServer refuses a negative one.
    // "none" in either case gives 0, and another name gives 1.
    if (const char* cs = env.Get("Z9CHARSET"))
        unicode = strcasecmp(cs, "none") ? 1 : 0;
    if (const char* ig = env.Get("Z9IGNORE"))
        ignore.Set(ig);
    {
        Ignore matcher;
        StrArray files;
        // The first file found becomes the one WriteIgnore extends. With none found, a default
        // name joins the setting and is used instead.
        matcher.GetIgnoreFiles(ignore, 0, 1, files);
        if (files.Count()) {
            ignoreFile.Set(*files.Get(0));
        } else {
            ignore.Append(";.z9ignore");
            ignoreFile.Set(".z9ignore");
        }
    }

    // Either the setting or the directory itself marks a server that is already there. That is an
    // answer rather than an error, so 1 is returned and e is not set.
    const char* initRoot = env.Get("Z9INITROOT");
    if (initRoot || FileSys::FileExists(rootName)) {
        if (!quiet && ui) {
            Error msg;
            msg.Set(MsgClient::InitRootExists) << (initRoot ? initRoot : rootName);
            ui->Message(&msg);
        }
        return 1;
    }

    // The server cannot run where file locks do not behave.
    {
        FileSysUPtr w = FileSys::CreateUPtr(FST_BINARY);
        FileSysUPtr r = FileSys::CreateUPtr(FST_BINARY);
        StrRef name("db.check");
        w->Set(name);
        r->Set(name);
        w->Open(FOM_WRITE, e);
        if (!Failed(e))
            r->Open(FOM_READ, e);
        if (!Failed(e)) {
            // Two descriptors on one file must exclude each other. While the first holds an
            // exclusive lock, a shared one on the second has to fail; after the release it has to
            // succeed and in turn keep the first from locking again. A file system that grants the
            // conflicting locks fails the test.
            int a = w->GetFd(), b = r->GetFd();
            bool ok = lockFile(a, LOCKF_EX_NB) == 0 && lockFile(b, LOCKF_SH_NB) != 0 &&
                lockFile(a, LOCKF_UN) == 0 && lockFile(b, LOCKF_SH_NB) == 0 &&
                lockFile(a, LOCKF_EX_NB) != 0 && lockFile(b, LOCKF_UN) == 0;
            if (!ok)
                e->Sys("lockFile", "db.check");
        }
        // The test file is removed whatever the outcome, and errors of the cleanup do not hide the
        // result of the check.
        Error ce;
        w->Close(&ce);
        r->Close(&ce);
        w->Unlink(&ce);
        // Set before finish runs, which then keeps this message instead of copying the plain
        // system error over it.
        if (Failed(e))
            commandError.Set(MsgClient::LockCheckFail);
    }
    return finish();
}

int ServerHelper::CheckValues(const StrPtr& directory, Error* e)
{
    // The server program must be a single shell word, as it stands unquoted in the Z9PORT line.
    // The directory may hold blanks but no quotes, because it ends up between single quotes there.
    // The first bad value is named in the message and ends the check.
    struct {
        const char* name;
        const StrPtr* value;
        int shellWord;
    } checks[] = {
        { "Directory", &directory, 0 },
        { "User", &z9user, 0 },
        { "Client", &z9client, 0 },
        { "Server program", &serverExe, 1 },
    };
    for (auto& c : checks) {
        if (!SafeValue(*c.value, c.shellWord)) {
            e->Set(MsgClient::DvcsUnsafeValue) << c.name << *c.value;
            return 0;
        }
    }
    if (debug.Length() && !SafeValue(debug, 1)) {
        e->Set(MsgClient::DvcsUnsafeValue) << "Debug flags" << debug;
        return 0;
    }
    // The ignore setting has a line of the configuration file to itself;
    // only a line break could add another.
    for (unsigned i = 0; i < ignore.Length(); ++i) {
        if (static_cast<unsigned char>(ignore[i]) < 0x20) {
            e->Set(MsgClient::DvcsUnsafeValue) << "Ignore setting" << ignore;
            return 0;
        }
    }
    return 1;
}

int ServerHelper::InitLocalServer(ClientUser* ui, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    WarningAside aside(e);
    // Fills in missing names first, so that CheckValues also sees the generated ones and the files
    // get the same names as the commands.
    SetUserClient(&z9user, &z9client);
    // Once an attempt has succeeded or failed, a further call does nothing and returns 0.
    if (state & CREATED_MASK)
        return 0;
    if (!caseFlag.Length())
        e->Set(MsgClient::InitCaseFlagUnset);
    else if (unicode < 0)
        e->Set(MsgClient::InitUnicodeUnset);
    if (Failed(e) || !CheckValues(dir, e))
        return 0;

    int rc = 0;
    // The configuration goes first, since PostInit reaches the new server through it. A failed
    // write is undone here; CreateLocalServer undoes its own failures, configuration included.
    WriteConfig(e);
    if (Failed(e))
        UndoConfig();
    else
        rc = CreateLocalServer(ui, e);
    // PostInit reports its failures through commandError and not through e, which is why both are
    // examined below.
    if (rc == 0 && !Failed(e) && PostInit(ui))
        WriteIgnore(e);

    if (Failed(e)) {
        if (ui)
            ui->Message(e);
        state |= CREATED_FAIL;
        // The server program's own status is passed on when there is one; a failure elsewhere
        // becomes 1.
        return rc ? rc : 1;
    }
    if (Failed(&commandError)) {
        *e = commandError;
        state |= CREATED_FAIL;
        return rc ? rc : 1;
    }
    state |= rc ? CREATED_FAIL : CREATED_SUCCESS;
    return rc;
}

void ServerHelper::WriteConfig(Error* e)
{
    // The former size is kept so that UndoConfig can restore the file. An existing empty file
    // counts as existing, but is written from the start.
    long long size = FileSize(config.Text());
    configExisted = size >= 0;
    configOldSize = size > 0 ? size : 0;
    bool append = size > 0;

    StrBuf text;
    text << "Z9IGNORE=" << ignore << "\n";
    text << "Z9CHARSET=" << (unicode ? "auto" : "none") << "\n";
    text << "Z9INITROOT=$configdir\n";
    text << "Z9USER=" << z9user << "\n";
    // The command is in double quotes for sh, with the path in single quotes inside. With "z9d"
    // and no debug flags it reads: rsh:/bin/sh -c "umask 077 && exec z9d -i -J off -r
    // '$configdir/.z9root'". $configdir is written literally, to be expanded when the file is
    // read, and the mask keeps what the server creates to its owner.
    text << "Z9PORT=rsh:/bin/sh -c \"umask 077 && exec " << serverExe << " -i ";
    if (debug.Length())
        text << "-v" << debug;
    else
        text << "-J off";
    text << " -r '$configdir/.z9root'\"\n";
    text << "Z9CLIENT=" << z9client << "\n";
    // It names the command that starts the server, and the settings store
    // reads no configuration file that others may write.
    WriteLines(config, FPM_RWO, append, text, e);
}

void ServerHelper::UndoConfig()
{
    // Cutting the file at its former size removes the added lines together with a newline put in
    // front of them. A file that did not exist before is deleted.
    if (configExisted) {
        if (truncate(config.Text(), static_cast<off_t>(configOldSize)) != 0) { }
    } else {
        unlink(config.Text());
    }
}

int ServerHelper::Translate(CharSetCvt* cvt, int cs, const StrPtr& in, StrBuf& out, Error* e)
{
    // One converter serves both the user and the client name, so an error left from the first must
    // not be charged to the second.
    cvt->ResetErr();
    int len = 0;
    char* r = cvt->FastCvt(in.Text(), static_cast<int>(in.Length()), &len);
    if (r)
        out.Set(r, static_cast<unsigned>(len));
    if (cvt->LastErr()) {
        const char* from = CharSetApi::Name(cs);
        e->Set(MsgSupp::ConvertFailed)
            << in << (from ? from : "") << CharSetApi::Name(CharSetApi::UTF_8);
        return 0;
    }
    return 1;
}

int ServerHelper::CreateLocalServer(ClientUser* ui, Error* e)
{
    // Covers the server root, its id file and what the server program creates, since a child
    // process inherits the mask.
    UmaskGuard mask(077);
    // Takes back the configuration, the id file and the root directory, in the order that leaves
    // the directory empty before its removal. Errors met here are dropped so that the cause stays
    // in e.
    auto undo = [&]() {
        UndoConfig();
        unlink(serverIdPath);
        FileSysUPtr d = FileSys::CreateUPtr(FST_BINARY);
        d->preserveCWD = 1;
        Error re;
        d->RmDir(StrRef(serverIdPath), &re);
    };

    PathSysUPtr root = PathSys::CreateUPtr();
    root->SetLocal(dir, StrRef(rootName));
    RunArgv argv;
    argv.AddArg(serverExe);
    argv.AddArg("-r");
    argv.AddArg(*root);

    // These copies start as the names given and remain so when no conversion is needed; just the
    // Unicode branch may replace them with UTF-8.
    StrBuf user(z9user), client(z9client);
    if (!unicode) {
        argv.AddArg("-xnn");
        argv.AddArg("-u");
        argv.AddArg(z9user);
    } else {
        int cs;
        if (hasTrans) {
            cs = fnamesTrans;
        } else {
            Client c;
            // With no character set named, "auto" lets the lookup decide from the client's
            // settings. A converter is sought only for a result above NOCONV.
            cs = CharSetApi::Lookup(charset.Length() ? charset.Text() : "auto", c.GetEnviro());
        }
        std::unique_ptr<CharSetCvt> cvt;
        if (cs > CharSetApi::NOCONV)
            cvt.reset(CharSetCvt::FindCvt(static_cast<CharSetApi::CharSet>(cs), CharSetApi::UTF_8));
        if (cvt &&
            (!Translate(cvt.get(), cs, z9user, user, e) ||
                !Translate(cvt.get(), cs, z9client, client, e))) {
            undo();
            return 1;
        }
        StrBuf encoded;
        // A user name that encoding would change is passed encoded, and "-xne" in place of "-xn"
        // goes with it; the two have to be chosen together.
        StrOps::EncodeNonPrintable(user, encoded, 0, 1);
        argv.AddArg(encoded != user ? "-xne" : "-xn");
        argv.AddArg("-u");
        argv.AddArg(encoded != user ? encoded : user);
    }
    argv.AddArg(caseFlag);
    argv.AddArg("-q");
    argv.AddArg("-Joff");

    {
        FileSysUPtr d = FileSys::CreateUPtr(FST_BINARY);
        // The path names the file, and the call makes the directory that will hold it. This has to
        // come before both the attribute and WriteLines.
        d->MkDir(StrRef(serverIdPath), e);
        if (!Failed(e)) {
            d->Set(StrRef(rootName));
            d->SetAttribute(FSA_HIDDEN, e);
        }
        if (Failed(e)) {
            undo();
            return 1;
        }
        StrBuf line(client);
        line << "\n";
        WriteLines(StrRef(serverIdPath), FPM_RW, false, line, e);
        if (Failed(e)) {
            undo();
            return 1;
        }
    }

    RunCommandIo run;
    StrBuf output;
    int status = run.Run(argv, StrRef::Null(), output, e);
    output.TrimBlanks();
    if (output.Length() && ui) {
        Error msg;
        msg.Set(serverOutput) << output;
        ui->Message(&msg);
    }
    // An error without a failing exit status still has to count as a failure, or the undo below
    // would be skipped.
    if (status == 0 && Failed(e))
        status = -1;
    if (status != 0) {
        undo();
        e->Set(MsgClient::InitServerFail);
        return status;
    }
    return 0;
}

void ServerHelper::SwitchArgs(
    StrDict& map, int first, const StrPtr& stream, int isFirstStream, StrArray& args)
{
    if (isFirstStream) {
        args.Put()->Set("-i");
    } else {
        args.Put()->Set("-m");
        args.Put()->Set("-c");
    }
    // Every later line of the same stream, whatever its markers, shares it.
    StrRef var, val;
    // The first line is the one the stream was taken from, so it needs no comparison. For the
    // first stream, lines for "//s/main/a/..." and "//s/main/b/..." give: -i -s a/... -s b/...
    // //s/main.
    for (int j = first; map.GetVar(j, var, val); ++j) {
        StrBuf other;
        if (j != first)
            GetStreamName(&other, val);
        if (j != first && other != stream)
            continue;
        args.Put()->Set("-s");
        Trim(stream, val, *args.Put());
    }
    args.Put()->Set(stream);
}

int ServerHelper::StreamExists(const StrPtr& stream)
{
    StrRef var, val;
    for (int i = 0; mainlines.GetVar(i, var, val); ++i)
        if (val == stream)
            return 1;
    // Asking about a new stream also records it, so the second question about the same one answers
    // 1 and PostInit creates it once.
    mainlines.SetVar(stream, stream);
    return 0;
}

int ServerHelper::PostInit(ClientUser* ui)
{
    Error local;
    inputData.Clear();
    // Connection failures end the step and fail the creation; what the
    // server refuses reaches the caller's OutputError and does not.
    auto failed = [&](bool report) {
        // The first failure is kept in commandError, where InitLocalServer picks it up. With
        // report off, the message is stored but not shown.
        if (Failed(&local)) {
            if (report && ui)
                ui->Message(&local);
            if (!Failed(&commandError))
                commandError = local;
            return true;
        }
        if (Failed(&commandError)) {
            if (report && ui)
                ui->Message(&commandError);
            return true;
        }
        return false;
    };

    {
        // The server spec has a connection to itself, finished at the end of this block before the
        // one for the streams is set up.
        Client client;
        InitClient(&client, 1, &local);
        if (failed(false))
            return 0;
        // The form is handed over by InputData when the command asks for its input. The client
        // name doubles as the server's id, as in the id file.
        inputData << "\nServerID: " << z9client << "\nType: server"
                  << "\nServices: local"
                  << "\nDescription:\n\tDVCS local personal repo\n";
        const char* args[] = { "-i" };
        RunLabel(&client, "server-in", "server", 1, args, ui);
        client.Final(&local);
        if (failed(true))
            return 0;
    }

    Client client;
    InitClient(&client, 1, &local);
    if (failed(false))
        return 0;

    int created = 0;
    StrRef var, val;
    for (int i = 0; remoteMap.GetVar(i, var, val); ++i) {
        StrBuf stream;
        GetStreamName(&stream, val);
        // A line too shallow to name a stream is skipped, and so is one whose stream was seen
        // before: SwitchArgs has already gathered it with the first.
        if (!stream.Length() || StreamExists(stream))
            continue;
        StrArray args;
        SwitchArgs(remoteMap, i, stream, !created, args);
        // The pointers lead into the strings of args, which must therefore stay alive and
        // unchanged until RunLabel returns.
        std::unique_ptr<const char*[]> argv(new const char*[args.Count()]);
        for (int k = 0; k < args.Count(); ++k)
            argv[k] = args.Get(k)->Text();
        RunLabel(&client, "switch", "switch", args.Count(), argv.get(), ui);
        ++created;
        if (Failed(&commandError))
            break;
    }
    // With no usable mapping line, one stream is still made. The name is passed only when the
    // caller chose it; otherwise the argument count of 1 hides it and "-i" goes alone.
    if (!created) {
        const char* args[] = { "-i", defaultStream.Text() };
        RunLabel(&client, "switch", "switch", defaultStreamChanged ? 2 : 1, args, ui);
    }
    client.Final(&local);
    return failed(true) ? 0 : 1;
}

void ServerHelper::WriteIgnore(Error* e)
{
    long long size = FileSize(ignoreFile.Text());
    bool append = size > 0;
    // With a remote name set, an ignore file that has content is left as it is.
    if (append && remoteName.Length())
        return;
    if (append) {
        FileSysUPtr r = FileSys::CreateUPtr(FST_TEXT);
        r->Set(ignoreFile);
        r->Open(FOM_READ, e);
        if (Failed(e))
            return;
        StrBuf line;
        bool found = false;
        // A line equal to the root's name means the entries are already there, so repeated runs do
        // not add them twice. ReadLine returns 0 at the end of the file.
        while (!found && r->ReadLine(&line, e) != 0 && !Failed(e))
            found = line == rootName;
        Error ce;
        r->Close(&ce);
        if (found || Failed(e))
            return;
    }

    StrBuf text;
    text << config << "\n" << ignore << "\n";
    // The root's name must stay on a line of its own, because the search above compares whole
    // lines.
    text << ".svn\n.git\n.DS_Store\n" << rootName << "\n*.swp\n";
    WriteLines(ignoreFile, FPM_RW, append, text, e);
}
