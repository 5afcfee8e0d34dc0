// The character sets a client may use: numbers, names and discovery.
#pragma once

class StrBuf;
class Enviro;

class CharSetApi {
public:
    enum CharSet : int {
        CSLOOKUP_ERROR = -1,
        NOCONV = 0,
        UTF_8 = 1,
        ISO8859_1 = 2,
        UTF_16 = 3,
        SHIFTJIS = 4,
        EUCJP = 5,
        WIN_US_ANSI = 6,
        WIN_US_OEM = 7,
        MACOS_ROMAN = 8,
        ISO8859_15 = 9,
        ISO8859_5 = 10,
        KOI8_R = 11,
        WIN_CP_1251 = 12,
        UTF_16_LE = 13,
        UTF_16_BE = 14,
        UTF_16_LE_BOM = 15,
        UTF_16_BE_BOM = 16,
        UTF_16_BOM = 17,
        UTF_8_BOM = 18,
        UTF_32 = 19,
        UTF_32_LE = 20,
        UTF_32_BE = 21,
        UTF_32_LE_BOM = 22,
        UTF_32_BE_BOM = 23,
        UTF_32_BOM = 24,
        UTF_8_UNCHECKED = 25,
        UTF_8_UNCHECKED_BOM = 26,
        CP949 = 27,
        CP936 = 28,
        CP950 = 29,
        CP850 = 30,
        CP858 = 31,
        CP1253 = 32,
        CP737 = 33,
        ISO8859_7 = 34,
        CP1250 = 35,
        CP852 = 36,
        ISO8859_2 = 37
    };

    virtual ~CharSetApi() = default;

    // Null outside 0 to CharSetCount() - 1.
    static const char* Name(int cs);
    // "auto" discovers from LANG; any other name must match exactly.
    static CharSet Lookup(const char* name, Enviro* env = nullptr);
    static CharSet Discover(Enviro* env);
    static bool isUnicode(int cs);
    // Bytes per code unit; 0 for an unknown set.
    static int Granularity(int cs);
    // en_us.UTF-8 becomes en-US.
    static void NormalizeLanguage(StrBuf& lang);
    static int CharSetCount() { return 38; }
};
