// A workspace file in a temporary directory and the chunks a server would
// stream for a text merge of it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/clientmerge3.h"
#include "sys/filesysops.h"
#include "tests/client/scripteduser.h"
#include "tests/sys/tempdir.h"

// Bits -1: the chunk comes without bits.
struct Chunk {
    int bits;
    const char* data;
};

// The names in a directory, sorted.
inline std::vector<std::string> NamesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (auto& ent : std::filesystem::directory_iterator(dir))
        names.push_back(ent.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class MergeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path.empty());
        ws = dir / "file.txt";
        tempdir::Spew(ws, "yours on disk\n");
    }

    // A text merge of the workspace file fed with the chunks and closed.
    ClientMerge3* Feed(const std::vector<Chunk>& chunks, bool showAll = false,
        MergeType kind = CMT_3WAY, FileSysType type = FST_TEXT, CharSetCvt* cvt = nullptr)
    {
        merge.reset(static_cast<ClientMerge3*>(ClientMerge::Create(&ui, type, type, kind)));
        StrBuf b("base"), t("theirs"), y("yours");
        merge->SetNames(&b, &t, &y);
        if (showAll)
            merge->SetShowAll();
        StrBuf path(ws.c_str());
        Error e;
        merge->Open(&path, &e, cvt, 0);
        EXPECT_FALSE(e.Test()) << tempdir::Fmt(e);
        for (const Chunk& c : chunks) {
            StrBuf data(c.data), bits;
            bits << c.bits;
            merge->Write(&data, c.bits < 0 ? nullptr : &bits, &e);
        }
        merge->Close(&e);
        EXPECT_FALSE(e.Test()) << tempdir::Fmt(e);
        return merge.get();
    }

    static std::string Content(FileSys* f) { return tempdir::Slurp(f->Path()->Text()); }

    static std::string DigestOf(FileSys* f)
    {
        StrBuf d;
        Error e;
        FileSysOps::Digest(f, &d, &e);
        EXPECT_FALSE(e.Test()) << tempdir::Fmt(e);
        return d.Text();
    }

    std::vector<std::string> Names() const { return NamesIn(dir.path); }

    tempdir::TempDir dir;
    std::string ws;
    ScriptedUser ui;
    std::unique_ptr<ClientMerge3> merge;
};
