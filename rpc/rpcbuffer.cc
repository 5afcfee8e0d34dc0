/*
 * Encodes outgoing variables into one flat byte buffer and decodes a received buffer back into a
 * dictionary and an argument list. When sending, MakeVar writes a name with a blank length field,
 * the caller appends the value, and EndVar measures what was added and fills the length in. When
 * receiving, the buffer has to be filled and Parse run before variables or arguments can be read.
 * The frame functions deal only with the five bytes ahead of a message.
 */
#include "rpc/rpcbuffer.h"

#include <cstdint>
#include <cstring>

#include "msgs/msgrpc.h"
#include "msgs/z9tag.h"
#include "support/bytes.h"
#include "support/error.h"
#include "support/strops.h"
#include "support/z9debug.h"

// ---- RpcFrame ----

void RpcFrame::MakeHeader(unsigned length, unsigned char hdr[HeaderLength])
{
    // The length is stored first because the check byte is computed from its bytes: 300 becomes 2C
    // 01 00 00, which gives the check byte 2D.
    Bytes::WriteLE32(hdr + 1, length);
    hdr[0] = hdr[1] ^ hdr[2] ^ hdr[3] ^ hdr[4];
}

bool RpcFrame::ParseHeader(const unsigned char hdr[HeaderLength], unsigned* length)
{
    unsigned m = Bytes::ReadLE32(hdr + 1);
    *length = m;
    if ((hdr[1] ^ hdr[2] ^ hdr[3] ^ hdr[4]) != hdr[0])
        return false;
    // Five zero bytes pass the XOR test, so it is the lower bound that rejects them.
    return m >= MinMessage && m <= MaxMessage;
}

// ---- the trace ----

namespace RpcTrace {

static const unsigned bigValue = 109;
static const unsigned truncatedShown = 40;

bool IsSecret(const StrPtr& name) { return StrOps::IsSecretName(name); }

void ShowValue(const StrPtr& name, const StrPtr& value, int level, StrBuf& out)
{
    out.Clear();
    // Tested before the length, so that a masked value does not even reveal whether it is long.
    if (IsSecret(name)) {
        out.Set("<masked>");
    } else if (value.Length() <= bigValue) {
        out.Set(value);
    } else if (level > 8) {
        // A 110-byte value gets here at level 9; at level 8 it falls through to the branch below.
        out.Set("<truncated> ");
        StrBuf shown;
        StrOps::EncodeNonPrintable(StrRef(value.Text(), truncatedShown), shown);
        out.Append(&shown);
    } else {
        out.Set("<big>");
    }
}

} // namespace RpcTrace

// ---- RpcSendBuffer ----

StrBuf* RpcSendBuffer::MakeVar(const StrPtr& name)
{
    if (lastLength)
        EndVar();
    varStart = ioBuffer.Length();
    ioBuffer.Append(name.Text(), name.Length());
    // The NUL after the name and four length bytes, filled in by EndVar.
    char* p = ioBuffer.Alloc(5);
    memset(p, 0, 5);
    // For "func" in an empty buffer this is 4 + 5 = 9. It is at least 5 even for an empty name,
    // which lets 0 mean that no variable is open.
    lastLength = static_cast<int>(ioBuffer.Length());
    return &ioBuffer;
}

void RpcSendBuffer::DropVar()
{
    if (!lastLength)
        return;
    ioBuffer.SetLength(varStart);
    ioBuffer.Terminate();
    lastLength = 0;
}

void RpcSendBuffer::EndVar()
{
    if (!lastLength)
        return;
    // With "func" opened at offset 0 and "abc" appended, the length is 12 - 9 = 3, written at
    // offset 5.
    unsigned len = ioBuffer.Length() - static_cast<unsigned>(lastLength);
    unsigned char* l = ioBuffer.UText() + lastLength - 4;
    Bytes::WriteLE32(l, len);
    // This NUL belongs to the message but is not counted in the value's length; Parse rejects a
    // variable that lacks it.
    ioBuffer.Extend('\0');
    ioBuffer.Terminate();
    lastLength = 0;
}

void RpcSendBuffer::SetVar(const StrPtr& name, const StrPtr& value)
{
    MakeVar(name)->Append(value.Text(), value.Length());
    EndVar();

    int level = z9debug.Level(DT_RPC);
    if (level >= 3) {
        StrBuf shown;
        RpcTrace::ShowValue(name, value, level, shown);
        z9debug.printf("RpcSendBuffer %s = %s\n", name.Text(), shown.Text());
    }
}

void RpcSendBuffer::CopyVars(RpcRecvBuffer* from)
{
    StrRef var, val;
    // Positional arguments are not copied, because this walk covers only the named variables.
    for (int i = 0; from->GetVar(i, var, val); ++i) {
        if (var == Z9Tag::v_func || var == Z9Tag::v_data)
            continue;
        SetVar(var, val);
    }
}

void RpcSendBuffer::Append(const RpcSendBuffer* from)
{
    // Left open, the variable would count the appended message as part of its own value.
    if (lastLength)
        EndVar();
    ioBuffer.Append(from->ioBuffer.Text(), from->ioBuffer.Length());
}

// ---- RpcRecvBuffer ----

StrPtr* RpcRecvBuffer::GetArgv(int i)
{
    if (i < 0 || i >= GetArgc())
        return nullptr;
    return &args[static_cast<size_t>(i)];
}

void RpcRecvBuffer::Clear()
{
    ioBuffer.Clear();
    syms.Clear();
    args.clear();
}

void RpcRecvBuffer::Reset()
{
    ioBuffer.Reset();
    syms.Clear();
    args.clear();
    // Clear keeps the vector's capacity for the next message; here it is asked to give it back.
    args.shrink_to_fit();
}

void RpcRecvBuffer::Parse(Error* e)
{
    // Takes the error when the caller passes null; a failure then simply ends the decoding early.
    Error local;
    if (!e)
        e = &local;
    syms.Clear();
    args.clear();

    // Offsets and lengths in 64 bits: a length field near 2^32 must not
    // wrap an end offset back below the message end.
    const char* base = ioBuffer.Text();
    const uint64_t end = ioBuffer.Length();
    uint64_t p = 0;
    int level = z9debug.Level(DT_RPC);

    while (p != end) {
        const char* z = static_cast<const char*>(memchr(base + p, 0, end - p));
        const char* reason = nullptr;
        if (!z)
            reason = "unterminated variable name";
        else if (end - static_cast<uint64_t>(z - base) < 5)
            reason = "truncated length field";
        if (reason) {
            if (level > 2)
                z9debug.printf("Rpc Buffer parse failure (%s), %d bytes remaining!\n", reason,
                    static_cast<int>(end - p));
            e->Set(MsgRpc::NotZ9);
            return;
        }

        uint64_t nul = static_cast<uint64_t>(z - base);
        const unsigned char* lf = reinterpret_cast<const unsigned char*>(z + 1);
        uint64_t len = Bytes::ReadLE32(lf);
        uint64_t start = nul + 5;
        // For "func" = "abc" at offset 0, nul is 4, start is 9 and varEnd is 13, one past the
        // closing NUL.
        uint64_t varEnd = start + len + 1;

        // The end test has to precede the byte test, which would otherwise read beyond the
        // message.
        if ((len & 0x80000000u) || varEnd > end || base[varEnd - 1] != 0) {
            if (level > 2)
                z9debug.printf("Rpc Buffer parse failure %s %lld!\n", base + p,
                    static_cast<long long>(varEnd) - static_cast<long long>(end));
            e->Set(MsgRpc::NotZ9);
            return;
        }

        StrRef name(base + p, static_cast<unsigned>(nul - p));
        StrRef value(base + start, static_cast<unsigned>(len));
        if (name.Length())
            syms.SetVar(name, value);
        else
            args.push_back(value);

        if (level >= 3) {
            StrBuf shown;
            RpcTrace::ShowValue(name, value, level, shown);
            // Repeats the limits in ShowValue, so the two must change together; a truncated value
            // is printed without the equals sign.
            bool big = value.Length() > 109 && level > 8 && !RpcTrace::IsSecret(name);
            z9debug.printf(big ? "RpcRecvBuffer %s %s\n" : "RpcRecvBuffer %s = %s\n", name.Text(),
                shown.Text());
        }
        p = varEnd;
    }
}
