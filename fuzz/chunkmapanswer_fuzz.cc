// Random serialized maps as a server's chunk map of a fixed local file:
// taken or refused by the map check, and answered without a crash, with
// any map taken having the exact size of its records.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>

#include "client/client.h"
#include "client/clientdelta.h"
#include "fuzz/fuzzdir.h"
#include "msgs/z9tag.h"
#include "rpc/rpcbuffer.h"
#include "support/chunkmap.h"
#include "support/error.h"
#include "sys/enviro.h"

namespace {

std::string local;

Client* Make()
{
    fuzzdir::Make({ "w", "t" });
    setenv("TEMP", fuzzdir::Path("t").c_str(), 1);
    setenv("TMP", fuzzdir::Path("t").c_str(), 1);
    local = fuzzdir::Path("w/f");
    std::string content;
    for (unsigned i = 0; i < 300000; ++i)
        content += static_cast<char>((i * 7919u) >> 5);
    std::ofstream(local, std::ios::binary) << content;
    Client* c = new Client;
    c->GetEnviro()->Update("Z9CLIENTPATH", fuzzdir::Path("w").c_str());
    return c;
}

void Receive(Client* c, const StrRef& map)
{
    c->SetVar(Z9Tag::v_path, local.c_str());
    c->SetVar(Z9Tag::v_index, "1");
    c->SetVar(Z9Tag::v_chunkMap, map);
    Error e;
    c->Loopback(&e);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Client* c = Make();
    StrRef map(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));

    Receive(c, map);
    Error e;
    std::unique_ptr<ChunkMap> got(clientReceiveChunkMap(c, &e));
    if (got && (e.Test() || got->GetBuf()->Length() != 33 + 36 * got->ChunkCount()))
        abort();

    Receive(c, map);
    Error he;
    clientChunkMap(c, &he);
    c->GetSendBuffer()->Clear();
    return 0;
}
