// Case-folding tables of Utf8Fold.
#pragma once

#include "i18n/charsettables.h"

struct CaseFoldExt {
    unsigned cfrom;
    unsigned cto;
};

// Simple case folding of the Basic Multilingual Plane above ASCII, sorted.
extern const MapEnt caseFold[];
extern const int caseFoldCount;

// Simple case folding of U+10400-U+10427, sorted.
extern const CaseFoldExt extendedCaseFold[];
extern const int extendedCaseFoldCount;
