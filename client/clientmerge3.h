// Text merges: the server's chunks make the base, theirs and the result
// (with conflict markers) beside the workspace file, counting each kind of
// change. ClientMerge32 is the merge without a common base.
#pragma once

#include "client/clientmerge.h"

class MD5;

class ClientMerge3 : public ClientMerge {
public:
    enum Marker { MARKER_ORIGINAL = 0, MARKER_THEIRS, MARKER_YOURS, MARKER_BOTH, MARKER_END };

    ClientMerge3(ClientUser* ui, FileSysType type, FileSysType resType, FileSysType theirType,
        FileSysType baseType);
    ~ClientMerge3() override;

    MergeStatus AutoResolve(MergeForce force) override;
    MergeStatus Resolve(Error* e) override;
    MergeStatus DetectResolve() override;
    int IsAcceptable() override;

    FileSys* GetBaseFile() override { return base; }
    FileSys* GetYourFile() override { return yours; }
    FileSys* GetTheirFile() override { return theirs; }
    FileSys* GetResultFile() override { return result; }

    int GetYourChunks() override { return chunksYours; }
    int GetTheirChunks() override { return chunksTheirs; }
    int GetBothChunks() override { return chunksBoth; }
    int GetConflictChunks() override { return chunksConflict; }

    const StrPtr* GetMergeDigest() override;
    const StrPtr* GetYourDigest() override { return &yoursDigest; }
    const StrPtr* GetTheirDigest() override { return &theirsDigest; }

    void SetNames(StrPtr* base, StrPtr* theirs, StrPtr* yours) override;
    void SetShowAll() override { showAll = 1; }
    void SetDiffFlags(const StrPtr* f) override;

    void Open(StrPtr* clientPath, Error* e, CharSetCvt* cvt = nullptr, int charset = 0) override;
    void Write(StrPtr* data, StrPtr* bits, Error* e) override;
    void Close(Error* e) override;
    void Select(MergeStatus status, Error* e) override;
    using ClientMerge::Chmod;
    void Chmod(const char* perms, Error* e) override;
    void SetTheirModTime(StrPtr* modTime) override;

    // Whether a line of the file is one of the five marker lines.
    int CheckForMarkers(FileSys* f, Error* e) const;

    const StrPtr& GetMarker(Marker m) const { return markertab[m]; }
    int MarkersInFile() const { return markersInFile; }

    // The lines of the dialogue's help, ending with a null.
    static const char* const helpText[];

protected:
    StrBuf markertab[5];
    FileSys* yours = nullptr;
    FileSys* base = nullptr;
    FileSys* theirs = nullptr;
    FileSys* result = nullptr;
    MD5* yoursMD5 = nullptr;
    MD5* theirsMD5 = nullptr;
    MD5* resultMD5 = nullptr;
    StrBuf yoursDigest;
    StrBuf theirsDigest;
    StrBuf resultDigest;
    int chunksYours = 0;
    int chunksTheirs = 0;
    int chunksConflict = 0;
    int chunksBoth = 0;
    int oldBits = 0;
    int markersInFile = 0;
    int showAll = 0;
    int needNl = 0;
    StrBuf flags;
    CharSetCvt* theirs_cvt = nullptr;
    CharSetCvt* result_cvt = nullptr;

private:
    // Counts the change a chunk of these bits starts, and writes its
    // marker.
    void Classify(int bits, Error* e);
    void WriteMarker(Marker m, Error* e);
    void ToResult(const StrPtr& data, Error* e);

    // The dialogue's commands; false for an answer that is none of them.
    bool Command(const StrBuf& answer, MergeStatus& status, Error* e);
    static const char* Suggestion(MergeStatus status, int markers);

    // No chunk has been written since Open: the first one starts a change
    // like any other.
    bool started = false;
};

class ClientMerge32 : public ClientMerge3 {
public:
    using ClientMerge3::ClientMerge3;

    MergeStatus AutoResolve(MergeForce force) override;
};
