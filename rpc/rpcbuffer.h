// One RPC message being built (RpcSendBuffer) or taken apart
// (RpcRecvBuffer), and the frame that carries a message on the stream.
//
// A message is a run of variables: name, 0x00, the value's length as four
// bytes little-endian, the value, 0x00. An empty name is a positional
// argument. A frame is a check byte (XOR of the four length bytes), the
// message length as four bytes little-endian, and the message.
#pragma once

#include <vector>

#include "support/strbuf.h"
#include "support/strbufdict.h"

class Error;
class RpcRecvBuffer;

class RpcFrame {
public:
    static constexpr unsigned HeaderLength = 5;
    static constexpr unsigned MinMessage = 11;
    static constexpr unsigned MaxMessage = 0x1FFFFFFE;

    static void MakeHeader(unsigned length, unsigned char hdr[HeaderLength]);
    // False for a wrong check byte or a length outside MinMessage..
    // MaxMessage; the announced length is stored either way.
    static bool ParseHeader(const unsigned char hdr[HeaderLength], unsigned* length);
};

class RpcSendBuffer {
public:
    RpcSendBuffer() = default;
    RpcSendBuffer(const RpcSendBuffer&) = delete;
    RpcSendBuffer& operator=(const RpcSendBuffer&) = delete;

    // Opens a variable (closing any open one) and returns the buffer, so
    // that the caller appends the value without an intermediate copy.
    StrBuf* MakeVar(const StrPtr& name);
    StrBuf* MakeVar(const char* name) { return MakeVar(StrRef(name)); }
    void EndVar();
    // Takes back the open variable, name and all.
    void DropVar();
    bool VarOpen() const { return lastLength != 0; }

    void SetVar(const StrPtr& name, const StrPtr& value);
    void SetVar(const char* name, const StrPtr& value) { SetVar(StrRef(name), value); }

    // The received named variables, except "func" and "data".
    void CopyVars(RpcRecvBuffer* from);
    // The bytes of another encoded message, appended as they are.
    void Append(const RpcSendBuffer* from);

    StrBuf* GetBuffer() { return &ioBuffer; }
    const StrBuf* GetBuffer() const { return &ioBuffer; }
    unsigned Length() const { return ioBuffer.Length(); }

    void Clear()
    {
        ioBuffer.Clear();
        lastLength = 0;
    }
    void Reset()
    {
        ioBuffer.Reset();
        lastLength = 0;
    }

private:
    StrBuf ioBuffer;
    // Offset at which the open variable's value begins; 0: none open.
    int lastLength = 0;
    // Where the open variable's name begins.
    unsigned varStart = 0;
};

class RpcRecvBuffer {
public:
    RpcRecvBuffer() = default;
    RpcRecvBuffer(const RpcRecvBuffer&) = delete;
    RpcRecvBuffer& operator=(const RpcRecvBuffer&) = delete;

    // Decodes the buffer into variables and arguments; on a failure those
    // decoded before it stay. An empty buffer is an empty message.
    void Parse(Error* e);

    StrBuf* GetBuffer() { return &ioBuffer; }
    unsigned Length() const { return ioBuffer.Length(); }

    StrPtr* GetVar(const StrPtr& name) { return syms.GetVar(name); }
    StrPtr* GetVar(const char* name) { return syms.GetVar(name); }
    int GetVar(int i, StrRef& name, StrRef& value) { return syms.GetVar(i, name, value); }
    int GetVarCount() { return syms.GetCount(); }
    void RemoveVar(const StrPtr& name) { syms.RemoveVar(name); }
    StrPtrDict* GetDict() { return &syms; }

    int GetArgc() const { return static_cast<int>(args.size()); }
    // Null past the end.
    StrPtr* GetArgv(int i);

    // Bytes, variables and arguments.
    void Clear();
    void Reset();

private:
    StrBuf ioBuffer;
    StrPtrDict syms;
    std::vector<StrRef> args;
};

// The rpc debug trace of one variable: the value as the trace shows it
// (masked for secrets, "<big>" or truncated for long values).
namespace RpcTrace {
// Names that carry a password, ticket or token never show their value.
bool IsSecret(const StrPtr& name);
void ShowValue(const StrPtr& name, const StrPtr& value, int level, StrBuf& out);
} // namespace RpcTrace
