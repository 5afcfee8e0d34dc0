#include "sys/echoctl.h"

#include <stdio.h>
#include <termios.h>
#include <unistd.h>

#include "sys/signaler.h"

struct EchoContext {
    struct termios tio;  // in force while the object lives
    struct termios tio2; // saved at construction
    bool saved = false;  // standard input is a terminal
};

static void EchoCallback(void* p) { NoEcho::EchoCleanup(static_cast<NoEcho*>(p)); }

NoEcho::NoEcho() : context(new EchoContext), cleanup(false)
{
    if (tcgetattr(0, &context->tio) == 0) {
        context->tio2 = context->tio;
        context->saved = true;
        context->tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL);
        tcsetattr(0, TCSANOW, &context->tio);
    }
    signaler.OnIntr(EchoCallback, this);
    cleanup = !signaler.GetState();
}

NoEcho::~NoEcho()
{
    if (context->saved)
        tcsetattr(0, TCSANOW, &context->tio2);
    // The Enter key that ended the input was not echoed.
    fputc('\n', stdout);
    fflush(stdout);
    if (cleanup)
        signaler.DeleteOnIntr(this);
    delete context;
}

void NoEcho::EchoCleanup(NoEcho* ne)
{
    ne->cleanup = false;
    delete ne;
}
