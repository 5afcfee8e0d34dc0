// The process-wide table of tunables: named integers (the debug levels of
// the library's areas first) and named strings, set from name=value lists.
#pragma once

struct ErrorId;
class Error;

// The rows come from support/z9tunable.def, in its order.
#define Z9DEBUG(e, name, value, min, max, desc) e,
#define Z9TUNE(e, ...)
#define Z9TUNE_OPEN(e, ...)
#define Z9TUNE_STR(e, ...)
enum Z9DebugType {
#include "support/z9tunable.def"
    DT_LAST // 47
};
#undef Z9DEBUG
#undef Z9TUNE
#undef Z9TUNE_OPEN
#undef Z9TUNE_STR

#define Z9DEBUG(e, ...)
#define Z9TUNE(e, ...) e,
#define Z9TUNE_OPEN(e, ...) e,
#define Z9TUNE_STR(e, ...)
enum Z9TunableName {
    // The integer rows count on from the debug areas.
    Z9TUNE_DEBUG_AREAS_END = DT_LAST - 1,
#include "support/z9tunable.def"
    Z9TUNE_LAST, // the end row of the integer table, 449
#undef Z9TUNE
#undef Z9TUNE_OPEN
#undef Z9TUNE_STR
#define Z9TUNE(e, ...)
#define Z9TUNE_OPEN(e, ...)
#define Z9TUNE_STR(e, ...) e,
#include "support/z9tunable.def"
    Z9TUNE_LAST_STR // 460
};
#undef Z9DEBUG
#undef Z9TUNE
#undef Z9TUNE_OPEN
#undef Z9TUNE_STR

enum Z9TunableApplicability {
    CONFIG_APPLY_NONE = 0,
    CONFIG_APPLY_CLIENT = 1,
    CONFIG_APPLY_SERVER = 2,
    CONFIG_APPLY_PROXY = 4,
    CONFIG_APPLY_BROKER = 8,
    CONFIG_APPLY_ALL = 15
};

enum Z9TunableRestart {
    CONFIG_RESTART_NONE = 0,
    CONFIG_RESTART_NO_RESTART = 1,
    CONFIG_RESTART_RESTART = 2,
    CONFIG_RESTART_STOP = 3,
    CONFIG_RESTART_REF_DOC = 4
};

enum Z9TunableSupport {
    CONFIG_SUPPORT_NONE = 0,
    CONFIG_SUPPORT_NODOC = 1,
    CONFIG_SUPPORT_UNDOC = 2,
    CONFIG_SUPPORT_DOC = 3
};

enum Z9TunableCategory {
    CONFIG_CAT_MISC = 1,
    CONFIG_CAT_SECURITY = 2,
    CONFIG_CAT_STREAMS = 4,
    CONFIG_CAT_REPLICATION = 8,
    CONFIG_CAT_NETWORK = 16,
    CONFIG_CAT_PERFORMANCE = 32,
    CONFIG_CAT_MONITORING = 64,
    CONFIG_CAT_TRIGGERS = 128,
    CONFIG_CAT_EXTENSIONS = 256,
    CONFIG_CAT_ARCHIVE_MANAGEMENT = 1024,
    CONFIG_CAT_DVCS = 2048
};

class Z9Tunable {
public:
    struct tunable {
        const char* name;
        int isSet;
        int value;
        int minVal;
        int maxVal;
        int modVal;
        int k;
        int original;
        int sensitive;
        const ErrorId* description;
        const char* recVal;
        int svr;
        int restart;
        int support;
        int cat;
    };

    struct stunable {
        const char* name;
        int isSet;
        const char* def;
        char* value;
        int sensitive;
        const ErrorId* description;
        const char* recVal;
        int svr;
        int restart;
        int support;
        int cat;
        const char* accepted;
    };

    // The current value of integer row t (a Z9TunableName or Z9DebugType);
    // read at the moment of use so that a change applies at the next read.
    static int Get(int t) { return list[t].value; }

    static int IsKnown(const char* name);
    static int GetIndex(const char* name);
    static const char* GetName(int t);
    static bool IsStringTunable(int t) { return t > Z9TUNE_LAST; }
    static bool IsStringTunable(const char* name);
    static tunable* GetTunable(int t);
    static stunable* GetStringTunable(int i);
    static int IsSet(int t);
    static int IsSet(const char* name);
    static int IsSensitive(int t);
    static int GetLevel(const char* name);
    static const char* GetString(int t);
    static const char* GetString(const char* name);

    static void Set(const char* list);
    static void Set(const char* name, const char* value);
    static void SetTLocal(const char* list);
    static void SetActive(int t, int v);
    static void Unset(const char* name);
    static void UnsetAll();
    static bool IsValid(const char* name, const char* value, Error* e);
    static bool IsNumeric(const char* text);
    static void Unbuffer();

    static tunable list[];
    static stunable slist[];
};

extern Z9Tunable z9tunable;
