// Talks to the stand-in server peer over the RPC layer: starts the peer as
// an "rsh" command (or connects to one already listening), invokes a
// command, and prints each function the peer sends back.
//
//   rpcexample tests/peers/z9peer.py     run the peer as the command
//   rpcexample --port 127.0.0.1:1666     connect to a listening peer
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"

namespace {

// What the peer plays for "user-info" when the example starts it.
const char script[] = R"({
  "protocol": {"server2": "60"},
  "commands": [{"name": "user-info", "steps": [
    {"send": "client-Message", "vars": {"fmt0": "Hello from the peer.", "confirm": "dm-Ack"}},
    {"expect": "dm-Ack"},
    {"send": "client-Info", "vars": {"serverVersion": "stand-in", "userName": "example"},
     "args": ["first", "second"]}
  ]}]
})";

class ExampleClient : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_CLIENT; }
};

// Every received function: its variables and arguments.
void Show(Rpc* rpc, Error*)
{
    StrRef var, val;
    printf("%s\n", rpc->GetVar("func")->Text());
    for (int i = 0; rpc->GetVar(i, var, val); ++i)
        if (var != "func")
            printf("  %s = %s\n", var.Text(), val.Text());
    for (int i = 0; i < rpc->GetArgc(); ++i)
        printf("  [%d] %s\n", i, rpc->GetArgi(i)->Text());

    // A function that names a confirmation is answered with it.
    if (StrPtr* confirm = rpc->GetVar("confirm")) {
        StrBuf func(*confirm);
        rpc->Invoke(func.Text());
    }
}

void ShowError(Rpc*, Error* e)
{
    StrBuf text;
    e->Fmt(text);
    fprintf(stderr, "error: %s\n", text.Text());
}

const RpcDispatch exampleTable[] = {
    { "funcHandler", Show },
    { "errorHandler", ShowError },
    { nullptr, nullptr },
};

int Fail(const char* what, const Error& e)
{
    StrBuf text;
    e.Fmt(text);
    fprintf(stderr, "%s: %s\n", what, text.Text());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 3 && !strcmp(argv[1], "--port"))) {
        fprintf(stderr, "usage: %s PEER-SCRIPT | --port HOST:PORT\n", argv[0]);
        return 2;
    }

    std::string port;
    char scriptPath[] = "/tmp/rpcexample.XXXXXX";
    bool ownScript = false;
    if (argc == 3) {
        port = argv[2];
    } else {
        int fd = mkstemp(scriptPath);
        if (fd < 0 ||
            write(fd, script, sizeof script - 1) != static_cast<ssize_t>(sizeof script - 1)) {
            perror("script");
            return 1;
        }
        close(fd);
        ownScript = true;
        port =
            std::string("rsh:/usr/bin/python3 ") + argv[1] + " --mode rsh --script " + scriptPath;
    }

    int status = 0;
    {
        RpcService service;
        service.Dispatcher(exampleTable);
        service.SetProtocol("client", StrRef("example"));
        ExampleClient client(&service);

        Error e;
        service.SetEndpoint(port.c_str(), &e);
        if (!e.Test())
            client.Connect(&e);
        if (e.Test()) {
            status = Fail("connect", e);
        } else {
            client.SetVar("arg", "-s");
            client.Invoke("user-info");
            client.Dispatch();
            if (client.re.Test())
                status = Fail("receive", client.re);
            else
                printf("done (server protocol level %d)\n", client.protocolServer);
            client.Disconnect();
        }
    }
    if (ownScript)
        unlink(scriptPath);
    return status;
}
