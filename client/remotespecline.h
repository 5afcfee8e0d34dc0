// The mapping lines of a remote spec and the depot paths a clone starts
// from. The lines come from another server, so every reader here stays
// within the line's length and never trusts a terminator.
#pragma once

#include "support/error.h"
#include "support/strbuf.h"

class RemoteSpecLine {
public:
    // Length of the leading run of '+', '-' and '"' markers.
    static unsigned Markers(const StrPtr& line);

    // The left side of a mapping line, markers skipped: the text between
    // the quotes when a quote led, else up to the first space. False for
    // an empty or unterminated quoted side.
    static bool LeftPath(const StrPtr& line, StrBuf& path);

    // The depot of the left side ("depot" of "//depot/x"); empty when the
    // side does not start with "//" or has no '/' after the depot.
    static void GetDepotName(const StrPtr& line, StrBuf& depot);

    // "//depot/stream" of the left side; empty when it is shallower.
    static void GetStreamName(StrBuf& out, const StrPtr& line);

    // The left side below the stream, markers and quotes left out; empty
    // when the side is not in that stream.
    static void Trim(const StrPtr& stream, const StrPtr& line, StrBuf& share);

    // Whether the line's left side lies in the stream: whole path levels,
    // so //depot/main does not take //depot/mainline.
    static bool InStream(const StrPtr& stream, const StrPtr& line);

    // 1 for an at sign, '%', '*' or '#', 2 for "..." within the first n
    // bytes; the first hit decides; 0 when there is none.
    static int InvalidChars(const char* text, int n);

    // 1 when the path is not //depot followed by `levels` levels (exact)
    // or by at least that many and one more character (not exact).
    static int TooWide(const StrPtr& path, int levels, int exact);

    // Whether the value would break out of a one-line form field.
    static bool HasLineBreak(const StrPtr& value);

    // Appends one side of a mapping line, in double quotes when it holds
    // a space.
    static void AppendSide(StrBuf& line, const StrPtr& side);

    // The mapping line that clones the depot path into the stream
    // (//stream/main): a wild path maps below the stream, a plain one
    // deep enough maps onto itself, a shallow one is a single file.
    // Null when built, else the message that refuses the path.
    static const ErrorId* CloneLine(const StrPtr& path, const StrPtr& stream, StrBuf& line);
};
