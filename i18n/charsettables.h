// Mapping tables of the 8-bit character sets.
#pragma once

// One mapping pair; tables of them are sorted by cfrom and searched by
// CharSetCvt::MapThru.
struct MapEnt {
    unsigned short cfrom;
    unsigned short cto;
};

// One 8-bit character set. fromMap gives the code point of each byte from
// fromOffset up (U+FFFD: undefined); toMap maps the code points above 127
// back to bytes.
struct SimpleCharSet {
    const MapEnt* toMap;
    int toMapSize;
    const unsigned short* fromMap;
    int fromOffset;
};

enum { SIMPLE_CHARSETS = 15 };

// By index: 0 cp437, 1 Mac OS Roman, 2 ISO 8859-15, 3 ISO 8859-5, 4 KOI8-R,
// 5 Windows-1251, 6 Windows-1252, 7 cp850, 8 cp858, 9 Windows-1253,
// 10 ISO 8859-7, 11 cp737, 12 Windows-1250, 13 cp852, 14 ISO 8859-2.
extern const SimpleCharSet simpleCharSets[SIMPLE_CHARSETS];

// Windows-1252 with its five undefined bytes decoding to Cyrillic letters.
extern const SimpleCharSet cp1252x;
