// A ClientUser that answers prompts from a script and records what the
// resolve objects asked of it: prompts, messages, help, and the files it
// was handed to edit, compare and merge.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/clientuser.h"
#include "msgs/msgclient.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "sys/filesys.h"

class ScriptedUser : public ClientUser {
public:
    using ClientUser::Diff;
    using ClientUser::Help;
    using ClientUser::Prompt;

    // Answers in order; when they run out, the same answer for ever when
    // one is set, else end of input.
    std::deque<std::string> answers;
    std::string forever;
    bool answerForever = false;

    std::vector<std::string> prompts;
    std::vector<std::string> messages;
    // "edit <path>", "diff <path> <path> <page> <flags>", "merge <4 paths>"
    std::vector<std::string> calls;
    std::vector<std::vector<std::string>> helps;
    std::vector<FileSysType> made;

    // Run by Edit and Merge on the file handed to edit or the result.
    std::function<void(FileSys*, Error*)> onEdit;

    void Prompt(const StrPtr& msg, StrBuf& rsp, int, int, Error* e) override
    {
        prompts.push_back(msg.Text());
        rsp.Clear();
        if (!answers.empty()) {
            rsp.Set(answers.front().c_str());
            answers.pop_front();
        } else if (answerForever) {
            rsp.Set(forever.c_str());
        } else {
            e->Set(MsgClient::Eof);
        }
    }

    void Message(Error* err) override
    {
        StrBuf b;
        err->Fmt(b);
        messages.push_back(b.Text());
    }

    void Edit(FileSys* f, Error* e) override
    {
        calls.push_back(std::string("edit ") + f->Path()->Text());
        if (onEdit)
            onEdit(f, e);
    }

    void Diff(FileSys* a, FileSys* b, int doPage, char* flags, Error*) override
    {
        calls.push_back(std::string("diff ") + a->Path()->Text() + " " + b->Path()->Text() + " " +
            std::to_string(doPage) + " " + (flags ? flags : "(none)"));
    }

    void Merge(FileSys* base, FileSys* theirs, FileSys* yours, FileSys* result, Error* e) override
    {
        calls.push_back(std::string("merge ") + base->Path()->Text() + " " +
            theirs->Path()->Text() + " " + yours->Path()->Text() + " " + result->Path()->Text());
        if (onEdit)
            onEdit(result, e);
    }

    void Help(const char* const* help) override
    {
        std::vector<std::string> lines;
        for (; *help; ++help)
            lines.push_back(*help);
        helps.push_back(lines);
    }

    FileSys* File(FileSysType type) override
    {
        made.push_back(type);
        return ClientUser::File(type);
    }
};
