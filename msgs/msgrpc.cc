/*
 * Holds the wording for failures between client and server: opening and using TCP and Unix-domain
 * connections, setting up SSL, checking keys and certificates, and breaking the RPC layer's own
 * rules. Each entry joins a numeric code to a text whose %name% parts take the details of the
 * failure. The codes do not follow the order of the entries, so a position in the list says
 * nothing about a code. The table at the end makes the full set reachable through one array.
 */
#include "msgs/msgrpc.h"

// One message a line, as the catalog reads.
// clang-format off

const ErrorId MsgRpc::BadZ9Port = { 0x41260c46, "Z9PORT for this server is not valid: %z9port%." };
const ErrorId MsgRpc::Break = { 0x30260c15, "TCP receive interrupted by client." };
const ErrorId MsgRpc::Closed = { 0x30260c01, "Partner exited unexpectedly." };
// The adjacent string literals join into one text, so there must be no comma between them; a comma
// would start another initialiser. The bracket opens before the line break, which makes that break
// part of the bracketed hint about %cmd%.
const ErrorId MsgRpc::HostKeyMismatch = { 0x33260c31, "******* WARNING Z9PORT IDENTIFICATION HAS CHANGED! *******\n"
        "It is possible that someone is intercepting your connection\n"
        "to the Tarnwick Z9PORT '%host%'\n"
        "If this is not a scheduled key change, then you should contact\n"
        "your Tarnwick administrator.\n"
        "The fingerprint for the mismatched key sent to your client is\n"
        "%key%[\n"
        "To allow connection use the '%cmd%' command.]" };
// Covers a first contact, where no earlier key is known, while HostKeyMismatch reports a key that
// differs from the one seen before.
const ErrorId MsgRpc::HostKeyUnknown = { 0x33260c30, "The authenticity of '%host%' can't be established,\n"
        "this may be your first attempt to connect to this Z9PORT.\n"
        "The fingerprint for the key sent to your client is\n"
        "%key%[\n"
        "To allow connection use the '%cmd%' command.]" };
const ErrorId MsgRpc::Listen = { 0x31260c03, "Listen %address% failed." };
// Here %seconds% is the configured limit that was passed; in RateLimit the same name means how
// long to wait before trying again.
const ErrorId MsgRpc::MaxWait = { 0x32260c27, "TCP %operation% exceeded maximum configured duration of %seconds% seconds." };
// The text is nothing but its parameter, so an empty value leaves an empty message.
const ErrorId MsgRpc::NameResolve = { 0x31260c25, "%errortext%" };
const ErrorId MsgRpc::NoHostnameForPort = { 0x40260c47, "Cannot find hostname to use for Z9PORT." };
const ErrorId MsgRpc::NoPoss = { 0x30260c05, "Required positional parameter missing." };
const ErrorId MsgRpc::NotZ9 = { 0x30260c06, "RpcTransport: partner is not a Tarnwick client/server." };
const ErrorId MsgRpc::Operat = { 0x31260c07, "Operation '%operation%' failed." };
const ErrorId MsgRpc::RateLimit = { 0x31260c55, "Command terminated by rate limit, try again in %seconds% seconds." };
const ErrorId MsgRpc::Read = { 0x30260c08, "RpcTransport: partial message read" };
const ErrorId MsgRpc::Reconn = { 0x40260c09, "Can't connect an existing connection!" };
const ErrorId MsgRpc::SslAccept = { 0x31260c26, "SSL connection accept failed %error%.\n\tClient must add SSL protocol prefix to Z9PORT." };
// The parameter names differ from those of SslAccept and SslAcceptTimeout, so the values of one
// accept failure cannot be taken for those of another.
const ErrorId MsgRpc::SslAcceptFailed = { 0x32260c50, "SSL connection accept failed %acceptFailedError% %failReason%." };
const ErrorId MsgRpc::SslAcceptTimeout = { 0x31260c51, "SSL connection accept failed (timeout) %acceptTimeoutError%." };
const ErrorId MsgRpc::SslBadDir = { 0x40260c29, "Z9SSLDIR not defined or does not reference a valid directory." };
// Concerns how well the directory and files are protected; a wrong owner has its own message,
// SslCredsBadOwner.
const ErrorId MsgRpc::SslBadFsSecurity = { 0x40260c2a, "Z9SSLDIR directory or key and certificate files not secure." };
const ErrorId MsgRpc::SslBadKeyFile = { 0x40260c24, "Either privatekey.txt or certificate.txt files do not exist." };
const ErrorId MsgRpc::SslCaExport = { 0x30260c58, "Failed to export CA certificates for outbound SSL connections." };
const ErrorId MsgRpc::SslCertBad = { 0x40260c4c, "Certificate failed validation." };
const ErrorId MsgRpc::SslCertBadChain = { 0x30260c4f, "Certificate chain failed validation." };
const ErrorId MsgRpc::SslCertBadDates = { 0x40260c2d, "Certificate date range invalid." };
const ErrorId MsgRpc::SslCertBadSubject = { 0x32260c4e, "Certificate's subject (%subject%) doesn't match Z9PORT (%port%)." };
const ErrorId MsgRpc::SslCertGen = { 0x40260c22, "Unable to generate certificate or private key for server." };
const ErrorId MsgRpc::SslCertMalformed = { 0x40260c4d, "Certificate is malformed." };
// The upper bound keeps the lifetime within a signed 32-bit count of seconds: 24855 days are
// 2147472000 seconds, below the maximum of 2147483647, while 24856 days would be 2147558400. Zero
// is refused too, as the value must be greater than 0.
const ErrorId MsgRpc::SslCfgExpire = { 0x31260c35, "Certificate config.txt: invalid EX value \"%exValue%\", must be number > 0 and <= 24855 days." };
const ErrorId MsgRpc::SslCfgUnits = { 0x30260c36, "Certificate config.txt: invalid UNITS value, must be either secs, mins, hours, or days." };
// The client spoke plain TCP to a server that uses SSL. TcpPeerSsl is the reverse case, an SSL
// client meeting a plain server.
const ErrorId MsgRpc::SslCleartext = { 0x30260c21, "Failed client connect, server using SSL.\nClient must add SSL protocol prefix to Z9PORT." };
// Refers to the configured CA path and names it; SslNoOsTrustAnchors is the counterpart for the
// operating system's store and has no path to show.
const ErrorId MsgRpc::SslClientCaPathNotLoaded = { 0x21260c56, "No CA certificates could be loaded from ssl.client.ca.path '%path%'." };
const ErrorId MsgRpc::SslCloseEOF = { 0x31260c54, "SSL received EOF from %hostEOF%, closing connection." };
const ErrorId MsgRpc::SslConnectFailed = { 0x33260c52, "SSL connect to %hostFailed% failed %connectFailedError%[ {%failReason%}]." };
const ErrorId MsgRpc::SslConnectTimeout = { 0x31260c53, "SSL connect to %hostTimeout% timed out." };
const ErrorId MsgRpc::SslCredsBadOwner = { 0x40260c2c, "Z9SSLDIR or credentials files not owned by Tarnwick process effective user." };
const ErrorId MsgRpc::SslCtx = { 0x31260c1d, "Fail create ctx on %service%." };
// Reports credentials that are present where none are wanted, the opposite of SslNoCredentials.
const ErrorId MsgRpc::SslDirHasCreds = { 0x40260c2b, "Z9SSLDIR contains credentials, please remove key and certificate files." };
const ErrorId MsgRpc::SslFailGetExpire = { 0x30260c2f, "Failed to get certificate's expiration date." };
const ErrorId MsgRpc::SslGetPubKey = { 0x40260c28, "Unable to get public key for token generation." };
const ErrorId MsgRpc::SslInit = { 0x40260c20, "Failed to initialize SSL library." };
const ErrorId MsgRpc::SslInvalid = { 0x31260c1c, "Invalid operation for SSL on %service%." };
// The text accepts more than the name suggests: EC, ED25519 and ED448 keys are allowed besides
// RSA.
const ErrorId MsgRpc::SslKeyNotRSA = { 0x30260c37, "Fail load key, not of type RSA/EC/ED25519/ED448." };
const ErrorId MsgRpc::SslLibMismatch = { 0x31260c33, "SSL library must be at least version %sslversion%." };
const ErrorId MsgRpc::SslNoCredentials = { 0x40260c2e, "SSL credentials do not exist." };
const ErrorId MsgRpc::SslNoOsTrustAnchors = { 0x20260c57, "No CA certificates were found in the OS trust store." };
// The line break and indent sit inside the brackets with %protocolError%, so the detail starts on
// a line of its own.
const ErrorId MsgRpc::SslProtocolError = { 0x32260c38, "SSL protocol error (fix the TLS settings): %protocolHost%[\n\t    {%protocolError%}]." };
const ErrorId MsgRpc::SslRecv = { 0x30260c19, "SSL receive failed." };
const ErrorId MsgRpc::SslSend = { 0x30260c1a, "SSL send failed." };
const ErrorId MsgRpc::TcpAccept = { 0x30260c0b, "TCP connection accept failed." };
const ErrorId MsgRpc::TcpConnect = { 0x31260c0c, "TCP connect to %host% failed." };
const ErrorId MsgRpc::TcpListen = { 0x31260c0e, "TCP listen on %service% failed." };
const ErrorId MsgRpc::TcpPeerSsl = { 0x30260c1f, "Failed client SSL connection setup, server not using SSL." };
// TCP ports are 16-bit numbers, so 65536, for example, cannot be one.
const ErrorId MsgRpc::TcpPortInvalid = { 0x31260c16, "TCP port number %service% is out of range." };
const ErrorId MsgRpc::TcpRecv = { 0x30260c0f, "TCP receive failed." };
const ErrorId MsgRpc::TcpSend = { 0x30260c10, "TCP send failed." };
const ErrorId MsgRpc::TooBig = { 0x40260c12, "Rpc buffer too big to send!" };
const ErrorId MsgRpc::UnReg = { 0x41260c13, "Internal function '%function%' unregistered!" };
const ErrorId MsgRpc::Unconn = { 0x40260c14, "Connection attempt on unopened rpc!" };
const ErrorId MsgRpc::UnixDomainOpen = { 0x42260c45, "Fail to setup Unix-domain socket during %function% with error: %error%." };

// Keep the null pointer last: an entry placed after it would never be reached by a loop that stops
// there. The array's length comes from this list, so adding a message needs no count to be
// updated.
const ErrorId* const MsgRpc::All[] = {
    &BadZ9Port,
    &Break,
    &Closed,
    &HostKeyMismatch,
    &HostKeyUnknown,
    &Listen,
    &MaxWait,
    &NameResolve,
    &NoHostnameForPort,
    &NoPoss,
    &NotZ9,
    &Operat,
    &RateLimit,
    &Read,
    &Reconn,
    &SslAccept,
    &SslAcceptFailed,
    &SslAcceptTimeout,
    &SslBadDir,
    &SslBadFsSecurity,
    &SslBadKeyFile,
    &SslCaExport,
    &SslCertBad,
    &SslCertBadChain,
    &SslCertBadDates,
    &SslCertBadSubject,
    &SslCertGen,
    &SslCertMalformed,
    &SslCfgExpire,
    &SslCfgUnits,
    &SslCleartext,
    &SslClientCaPathNotLoaded,
    &SslCloseEOF,
    &SslConnectFailed,
    &SslConnectTimeout,
    &SslCredsBadOwner,
    &SslCtx,
    &SslDirHasCreds,
    &SslFailGetExpire,
    &SslGetPubKey,
    &SslInit,
    &SslInvalid,
    &SslKeyNotRSA,
    &SslLibMismatch,
    &SslNoCredentials,
    &SslNoOsTrustAnchors,
    &SslProtocolError,
    &SslRecv,
    &SslSend,
    &TcpAccept,
    &TcpConnect,
    &TcpListen,
    &TcpPeerSsl,
    &TcpPortInvalid,
    &TcpRecv,
    &TcpSend,
    &TooBig,
    &UnReg,
    &Unconn,
    &UnixDomainOpen,
    nullptr,
};
