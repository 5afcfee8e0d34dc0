// The break callback: long waits poll it to learn whether the command may
// go on, and how long to wait between polls.
#pragma once

class KeepAlive {
public:
    virtual ~KeepAlive() = default;

    // Non-zero while the command may go on.
    virtual int IsAlive() = 0;
    // Resets the implementation's own break state.
    virtual void Clear() { }
    virtual int PollMs() { return 500; }
};
