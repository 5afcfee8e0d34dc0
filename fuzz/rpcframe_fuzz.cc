// Arbitrary bytes as one message body, and as a received stream of frames
// read in small pieces, through everything a receiver does with them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/nettransport.h"
#include "rpc/rpcbuffer.h"
#include "rpc/rpctransport.h"
#include "support/error.h"
#include "support/z9tunable.h"

namespace {

// The input as the bytes a peer sent, handed out a few at a time.
class FuzzTransport : public NetTransport {
public:
    FuzzTransport(const uint8_t* d, size_t n, size_t step) : data(d), size(n), step(step) { }

    int IsAlive() override { return 1; }
    bool HasAddress() override { return false; }
    StrPtr* GetAddress(int) override { return nullptr; }
    StrPtr* GetPeerAddress(int) override { return nullptr; }
    bool IsAccepted() override { return false; }
    void Send(const char*, int, Error*) override { }
    int Receive(char* buf, int len, Error*) override
    {
        size_t n = size - pos;
        if (n > step)
            n = step;
        if (n > static_cast<size_t>(len))
            n = static_cast<size_t>(len);
        memcpy(buf, data + pos, n);
        pos += n;
        return static_cast<int>(n);
    }
    void Close() override { }
    void SetBreak(KeepAlive*) override { }
    int GetSendBuffering() override { return 2048; }
    int GetRecvBuffering() override { return 2048; }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    size_t step;
};

// Every decoded view lies inside the message and ends in 0x00; a message
// that decoded whole encodes back to as many bytes.
void Check(RpcRecvBuffer& r, bool whole)
{
    const char* lo = r.GetBuffer()->Text();
    const char* hi = lo + r.GetBuffer()->Length();
    size_t encoded = 0;
    StrRef var, val;
    for (int i = 0; r.GetVar(i, var, val); ++i) {
        if (val.Text() < lo || val.End() >= hi || *val.End() || var.Text() < lo || var.End() > hi)
            __builtin_trap();
        encoded += var.Length() + val.Length() + 6;
        if (r.GetVar(var) == nullptr)
            __builtin_trap();
    }
    for (int i = 0; i < r.GetArgc(); ++i) {
        StrPtr* a = r.GetArgv(i);
        if (a->Text() < lo || a->End() >= hi || *a->End())
            __builtin_trap();
        encoded += a->Length() + 6;
    }
    if (whole && encoded != r.GetBuffer()->Length())
        __builtin_trap();

    // What a handler does with a received message: copy it on.
    RpcSendBuffer out;
    out.CopyVars(&r);
    if (out.Length() > encoded)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Bodies arrive in pieces this small, so piece boundaries are hit.
    Z9Tunable::Set("net.rcvbufsize=16");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RpcRecvBuffer body;
    body.GetBuffer()->Set(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
    Error e;
    body.Parse(&e);
    Check(body, !e.Test());

    size_t step = size ? 1 + data[0] % 7 : 1;
    RpcTransport stream(new FuzzTransport(data, size, step));
    for (int frames = 0; frames < 1000; ++frames) {
        Error re, se;
        RpcRecvBuffer r;
        int got = stream.Receive(r.GetBuffer(), &re, &se);
        if (got < 1) {
            // A refused frame leaves nothing behind to read.
            if (got < 0 && (!re.Test() || stream.Unread()))
                __builtin_trap();
            break;
        }
        if (r.Length() < RpcFrame::MinMessage || r.Length() > RpcFrame::MaxMessage)
            __builtin_trap();
        Error pe;
        r.Parse(&pe);
        Check(r, !pe.Test());
    }
    return 0;
}
