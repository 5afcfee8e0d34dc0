// The native side of a Z9API.Z9Map: mapping lines parsed from the texts
// Python passes in, kept in a MapApi, and read back as Python texts.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "support/mapapi.h"

class StrBuf;
class StrPtr;

namespace z9py {

class Z9MapMaker {
public:
    Z9MapMaker();
    // A new map with the same case mode and every line, in order.
    Z9MapMaker(const Z9MapMaker& other);
    Z9MapMaker& operator=(const Z9MapMaker&) = delete;
    ~Z9MapMaker();

    // One whole line: left and right side split at the first blank
    // outside double quotes, an optional type marker in front.
    void Insert(const StrPtr& line);
    // Two sides; a type marker in either, the right one's winning.
    void Insert(const StrPtr& left, const StrPtr& right);
    void Clear();

    // Not 0: left to right. None when nothing maps; null after raising.
    PyObject* Translate(const StrPtr& path, int direction);
    PyObject* TranslateArray(const StrPtr& path, int direction);

    int Count();
    // Swaps the sides of every line, keeping order, type and case mode.
    void Reverse();
    // The two maps read left to right, composed; the case mode is left's.
    static Z9MapMaker* Join(Z9MapMaker* left, Z9MapMaker* right);
    void SetCaseSensitivity(bool sensitive);
    int CaseMode() const { return caseMode; }

    // Lists of str (null after raising) and the repr text.
    PyObject* Lhs();
    PyObject* Rhs();
    PyObject* ToA();
    PyObject* Inspect();

private:
    explicit Z9MapMaker(MapApi* joined, int mode);
    MapApi* NewMap() const;
    template <typename Line> PyObject* List(Line line);

    MapApi* map;
    // -1 until set: the map follows the process-wide case handling.
    int caseMode = -1;
};

} // namespace z9py
