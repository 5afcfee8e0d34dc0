// RPC layer, network transports, TLS and trust.
#pragma once

#include "support/error.h"

// Names the messages for the connection between client and server, from resolving a host and
// listening on a port to checking certificates and sending data. They are static members with one
// definition each, so their addresses are the same throughout the program and match the pointers
// in the array. Changing a text touches only the definitions, not the code that includes this
// header.
class MsgRpc {
public:
    static const ErrorId BadZ9Port;
    static const ErrorId Break;
    static const ErrorId Closed;
    static const ErrorId HostKeyMismatch;
    static const ErrorId HostKeyUnknown;
    static const ErrorId Listen;
    static const ErrorId MaxWait;
    static const ErrorId NameResolve;
    static const ErrorId NoHostnameForPort;
    static const ErrorId NoPoss;
    static const ErrorId NotZ9;
    static const ErrorId Operat;
    static const ErrorId RateLimit;
    static const ErrorId Read;
    // Raised for a connect on a connection that already exists; Unconn is for an attempt on an rpc
    // that was not opened.
    static const ErrorId Reconn;
    static const ErrorId SslAccept;
    static const ErrorId SslAcceptFailed;
    static const ErrorId SslAcceptTimeout;
    static const ErrorId SslBadDir;
    static const ErrorId SslBadFsSecurity;
    static const ErrorId SslBadKeyFile;
    static const ErrorId SslCaExport;
    static const ErrorId SslCertBad;
    // The chain as a whole failed, as distinct from SslCertBad, which speaks of a single
    // certificate.
    static const ErrorId SslCertBadChain;
    static const ErrorId SslCertBadDates;
    static const ErrorId SslCertBadSubject;
    static const ErrorId SslCertGen;
    static const ErrorId SslCertMalformed;
    // Rejects the number given for EX; a bad unit for it is reported by SslCfgUnits.
    static const ErrorId SslCfgExpire;
    static const ErrorId SslCfgUnits;
    static const ErrorId SslCleartext;
    static const ErrorId SslClientCaPathNotLoaded;
    static const ErrorId SslCloseEOF;
    static const ErrorId SslConnectFailed;
    static const ErrorId SslConnectTimeout;
    static const ErrorId SslCredsBadOwner;
    static const ErrorId SslCtx;
    static const ErrorId SslDirHasCreds;
    static const ErrorId SslFailGetExpire;
    static const ErrorId SslGetPubKey;
    static const ErrorId SslInit;
    static const ErrorId SslInvalid;
    static const ErrorId SslKeyNotRSA;
    static const ErrorId SslLibMismatch;
    static const ErrorId SslNoCredentials;
    static const ErrorId SslNoOsTrustAnchors;
    static const ErrorId SslProtocolError;
    static const ErrorId SslRecv;
    static const ErrorId SslSend;
    static const ErrorId TcpAccept;
    static const ErrorId TcpConnect;
    static const ErrorId TcpListen;
    static const ErrorId TcpPeerSsl;
    static const ErrorId TcpPortInvalid;
    static const ErrorId TcpRecv;
    static const ErrorId TcpSend;
    // Concerns a buffer to be sent, while Read reports a message that arrived only in part.
    static const ErrorId TooBig;
    static const ErrorId UnReg;
    static const ErrorId Unconn;
    static const ErrorId UnixDomainOpen;

    // Every member above, ending with nullptr.
    static const ErrorId* const All[];
};
