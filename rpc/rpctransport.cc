#include "rpc/rpctransport.h"

#include <algorithm>

#include "msgs/msgrpc.h"
#include "rpc/rpcbuffer.h"
#include "support/error.h"
#include "support/z9tunable.h"

void RpcTransport::Send(StrPtr* message, Error* re, Error* se)
{
    unsigned m = message->Length();
    if (m > RpcFrame::MaxMessage) {
        se->Set(MsgRpc::TooBig);
        return;
    }
    unsigned char hdr[RpcFrame::HeaderLength];
    RpcFrame::MakeHeader(m, hdr);
    NetBuffer::Send(reinterpret_cast<char*>(hdr), RpcFrame::HeaderLength, re, se);
    if (se->Test())
        return;
    NetBuffer::Send(message->Text(), static_cast<int>(m), re, se);
}

int RpcTransport::Receive(StrBuf* message, Error* re, Error* se)
{
    if (rejected) {
        if (!re->Test())
            re->Set(MsgRpc::NotZ9);
        return -1;
    }

    unsigned char hdr[RpcFrame::HeaderLength];
    if (NetBuffer::Receive(reinterpret_cast<char*>(hdr), RpcFrame::HeaderLength, re, se) !=
        static_cast<int>(RpcFrame::HeaderLength))
        return 0;

    unsigned m;
    if (!RpcFrame::ParseHeader(hdr, &m)) {
        re->Set(MsgRpc::NotZ9);
        Reject();
        return -1;
    }

    // The body arrives piece by piece and the buffer grows only by what
    // arrived, so a header that lies about its length costs no more memory
    // than the bytes that came plus one piece. Pieces double from the
    // receive buffer's size, so a large body is read in a few large calls.
    unsigned start = message->Length();
    unsigned left = m;
    unsigned piece = 0;
    while (left) {
        int most = Z9Tunable::Get(Z9TUNE_NET_RCVBUFSIZE);
        piece = std::max(piece * 2, most > 0 ? static_cast<unsigned>(most) : 1u);
        piece = std::min(left, piece);
        char* p = message->Alloc(piece);
        if (NetBuffer::Receive(p, static_cast<int>(piece), re, se) != static_cast<int>(piece)) {
            message->SetLength(start);
            message->Terminate();
            re->Set(MsgRpc::Read);
            Reject();
            return -1;
        }
        left -= piece;
    }
    message->Terminate();
    return 1;
}

void RpcTransport::Reject()
{
    rejected = true;
    recvPtr = RecvStart();
    ioPtrs.recvPtr = RecvStart();
    ioPtrs.recvEnd = RecvLimit();
    inflatePending = false;
}

bool RpcTransport::Unread() const
{
    if (rejected)
        return false;
    return RecvBuffered() > 0 || (zin && inflatePending);
}
