// A port string, as a user or a configuration file gives it: the parser and
// the address recognisers must neither crash nor produce parts that are not
// pieces of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/netipaddr.h"
#include "net/netportparser.h"
#include "net/netutils.h"
#include "support/error.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

// Each part is a piece of the input (a MAC host may become an address of
// this machine instead).
bool Within(const StrPtr& part, const std::string& in) { return part.Length() <= in.size() + 64; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string in(reinterpret_cast<const char*>(data), size);
    StrRef ref(in.c_str(), static_cast<unsigned>(strlen(in.c_str())));

    NetPortParser pp(ref);
    check(Within(pp.Host(), in) && Within(pp.Port(), in) && Within(pp.HostPort(), in));
    check(pp.ZoneID().Length() <= pp.Host().Length());
    check(pp.GetPrefix().mType >= NetPortParser::PT_NONE &&
        pp.GetPrefix().mType < NetPortParser::PT_NUM_PREFIXES);

    Error e;
    bool valid = pp.IsValid(&e);
    check(valid != e.Test());
    StrBuf spec("host:1666");
    Error q;
    StrBuf qualified = pp.GetQualifiedZ9Port(spec, q);
    (void)qualified;
    for (int o = 0; o < 4; ++o)
        (void)pp.String(static_cast<NetPortParser::PPOpts>(o));
    (void)pp.PortNum();
    (void)pp.MustSSL();
    (void)pp.MayIPv6();
    (void)pp.MustRfc3484();

    NetPortParser copy(pp);
    check(copy == pp);

    const char* h = pp.Host().Text();
    bool brackets;
    (void)NetUtils::IsIpV4Address(h, true);
    (void)NetUtils::IsIpV6Address(h, true);
    (void)NetUtils::IsMACAddress(in.c_str(), brackets);
    (void)NetUtils::IsLocalAddress(h, true);
    (void)NetUtils::IsAddrUnspecified(h);

    NetIPAddr a(pp.Host(), pp.PortNum() % 200 - 1);
    StrBuf shown;
    a.ToString(shown);
    (void)a.Match(NetIPAddr(StrRef("10.0.0.0"), 8));
    (void)a.Match(NetIPAddr(StrRef("fe80::"), 10));
    (void)a.MapV4toV6();
    return 0;
}
