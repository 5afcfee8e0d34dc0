// Form definitions: the compact definition string ("specdef") decoded into
// an ordered list of field descriptors, and written back.
#pragma once

#include "support/strbuf.h"
#include "support/vararray.h"

class Error;
class SpecData;
class StrDict;

// A new type needs its name at the same place in typeNames and a larger count in FmtType.
enum SpecType {
    SDT_WORD = 0,
    SDT_WLIST = 1,
    SDT_SELECT = 2,
    SDT_LINE = 3,
    SDT_LLIST = 4,
    SDT_DATE = 5,
    SDT_TEXT = 6,
    SDT_BULK = 7
};

// Key is both required and read-only, as IsRequired and IsReadOnly show. Empty counts as required,
// once and always as read-only.
enum SpecOpt {
    SDO_OPTIONAL = 0,
    SDO_DEFAULT = 1,
    SDO_REQUIRED = 2,
    SDO_ONCE = 3,
    SDO_ALWAYS = 4,
    SDO_KEY = 5,
    SDO_EMPTY = 6
};

enum SpecFmt { SDF_NORMAL = 0, SDF_LEFT = 1, SDF_RIGHT = 2, SDF_INDENT = 3, SDF_COMMENT = 4 };

enum SpecOpen { SDO_NOTOPEN = 0, SDO_ISOLATE = 1, SDO_PROPAGATE = 2 };

// Describes one field. The member defaults are part of the string format: Encode omits members
// that hold them and Decode relies on them, so changing one changes the meaning of existing
// definitions.
class SpecElem {
public:
    // Word-valued fields are split into words; lists hold several values;
    // text and bulk are multi-line blocks.
    bool IsWords() const { return type == SDT_WORD || type == SDT_WLIST || type == SDT_SELECT; }
    bool IsList() const { return type == SDT_WLIST || type == SDT_LLIST; }
    bool IsText() const { return type == SDT_TEXT || type == SDT_BULK; }
    bool IsSelect() const { return type == SDT_SELECT; }
    bool IsRequired() const { return opt == SDO_REQUIRED || opt == SDO_KEY || opt == SDO_EMPTY; }
    bool IsReadOnly() const { return opt == SDO_ONCE || opt == SDO_ALWAYS || opt == SDO_KEY; }

    const char* FmtType() const;
    const char* FmtOpt() const;
    const char* FmtFmt() const;
    const char* FmtOpen() const;

    void SetType(const char* name, Error* e);
    void SetOpt(const char* name, Error* e);
    void SetOpen(const char* name, Error* e);
    void SetFmt(const char* name, Error* e);

    int Compare(const SpecElem& other) const;

    void Encode(StrBuf* out, int position) const;
    void Decode(StrRef* in, Error* e);

    bool CheckValue(StrBuf& value) const;
    const StrPtr* GetPreset(const char* name = nullptr);

    SpecType type = SDT_WORD;
    StrBuf tag;
    StrBuf fixed;
    // For a select, comma-separated entries, optionally with a name and slash in front; otherwise
    // one plain text.
    StrBuf presets;
    // The choices of a select, separated by slashes.
    StrBuf values;
    int code = 0;
    StrBuf subCode;
    // With maxWords 0 a value needs exactly nWords words; with nWords 1 and maxWords 3 it may have
    // one to three.
    char nWords = 1;
    char maxWords = 0;
    short maxLength = 0;
    SpecOpt opt = SDO_OPTIONAL;
    SpecOpen open = SDO_NOTOPEN;
    SpecFmt fmt = SDF_NORMAL;
    int seq = 0;
    int index = 0;
    // Holds the answer of the last GetPreset call.
    StrBuf preset;
};

class Spec {
public:
    Spec();
    Spec(const char* encoded, const char* comment, Error* e);
    ~Spec();

    // A copy would share the element pointers, and both destructors would delete them.
    Spec(const Spec&) = delete;
    Spec& operator=(const Spec&) = delete;

    int Count() const { return elems.Count(); }
    SpecElem* Get(int i) const { return static_cast<SpecElem*>(elems.Get(i)); }

    SpecElem* Find(const StrPtr& tag, Error* e = nullptr) const;
    // A non-empty fixedTag lets an element match by its fixed text as well as by code.
    SpecElem* Find(int code, Error* e = nullptr, const StrPtr* fixedTag = nullptr) const;

    SpecElem* Add(const StrPtr& tag);
    SpecElem* Add(const SpecElem* se, int atIndex, Error* e);

    void Decode(StrPtr* encoded, Error* e);
    void Encode(StrBuf* out) const;
    void EncodeFieldMapToString(StrBuf* out, Error* e) const;
    void ExtractFieldMapToDict(StrDict* map, Error* e, int skipAuto = 0) const;
    void Dump(const char* msg) const;

    const StrPtr& GetComment() const { return comment; }

    // Form text (see specparse.cc).
    void Parse(const char* text, SpecData* data, Error* e, int validate);
    void Format(SpecData* data, StrBuf* out);
    void Format(SpecData* data, StrDict* out);

private:
    StrRef comment;
    VarArray elems;
    // Keeps the text that Decode walks through, apart from the caller's string.
    StrBuf decoderBuffer;
};
