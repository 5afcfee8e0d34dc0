// Mapping tables of the double-byte character sets.
#pragma once

#include "i18n/charsettables.h"

// Each pair of tables maps codes to Unicode and back, sorted by cfrom. A
// code is the byte of a single-byte character or lead * 256 + trail; the
// EUC-JP supplementary codes lack their high bits (0x2121-0x7E7E).
extern const MapEnt ShiftJistoUCS2[];
extern const int ShiftJistoUCS2Count;
extern const MapEnt UCS2toShiftJis[];
extern const int UCS2toShiftJisCount;
extern const MapEnt EUCJPtoUCS2[];
extern const int EUCJPtoUCS2Count;
extern const MapEnt UCS2toEUCJP[];
extern const int UCS2toEUCJPCount;
extern const MapEnt Cp949toUCS2[];
extern const int Cp949toUCS2Count;
extern const MapEnt UCS2toCp949[];
extern const int UCS2toCp949Count;
extern const MapEnt Cp936toUCS2[];
extern const int Cp936toUCS2Count;
extern const MapEnt UCS2toCp936[];
extern const int UCS2toCp936Count;
extern const MapEnt Cp950toUCS2[];
extern const int Cp950toUCS2Count;
extern const MapEnt UCS2toCp950[];
extern const int UCS2toCp950Count;
