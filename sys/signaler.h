// The interrupt (SIGINT) handler: runs registered clean-up callbacks,
// newest first, and ends the process, or only records the interrupt while
// it is masked.
#pragma once

#include <pthread.h>

#include <atomic>

typedef void (*SignalFunc)(void* ptr);

struct SignalMan {
    SignalMan* next;
    SignalFunc callback;
    void* ptr;
};

class Signaler {
public:
    constexpr Signaler() = default;
    Signaler(const Signaler&) = delete;
    Signaler& operator=(const Signaler&) = delete;
    ~Signaler();

    // Installs the handler, unless the host program already has one of its
    // own, which then stays in force.
    void Catch();
    // SIGINT is ignored from then on.
    void Block();
    void Init();

    // Masking nests; an interrupt while masked is only recorded.
    void Mask();
    void Unmask();

    void Disable() { disable = 1; }
    void Enable() { disable = 0; }
    bool GetState() const { return disable != 0; }

    bool IsMasked() const { return mask > 0; }
    bool IsIntr() const { return isIntr; }
    bool IsMaskedIntr() const { return isMaskedIntr; }

    void OnIntr(SignalFunc callback, void* ptr);
    void DeleteOnIntr(void* ptr);

    // The handler's body; ends the process unless masked.
    void Intr();

private:
    class Guard;

    SignalMan* list = nullptr;
    // Read from worker threads and the handler as well: lock-free atomics.
    std::atomic<int> mask { 0 };
    std::atomic<int> disable { 0 };
    std::atomic<bool> isIntr { false };
    std::atomic<bool> isMaskedIntr { false };
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

extern Signaler signaler;
