/*
 * Wraps a MapApi for Python: lines go in as text, and translations and line lists come out as new
 * Python objects. MapText does the parsing, copying and formatting, while Lhs, Rhs and ToA share
 * one list builder that calls a lambda per line. The object owns its MapApi; copying and reversing
 * build a second map and then take it over. The chosen case mode is kept beside the map because a
 * newly made MapApi has to be given it again.
 */
#include "python/z9mapmaker.h"

#include <cstring>
#include <memory>

#include "map/maptext.h"
#include "python/pythonstring.h"
#include "support/strarray.h"
#include "support/strbuf.h"

namespace z9py {

namespace {

PyObject* Text(const StrBuf& s) { return CreatePythonStringAndSize(s.Text(), s.Length(), ""); }

// False when item is null (a text that could not be made).
bool SetItem(PyObject* list, int i, PyObject* item)
{
    if (!item)
        return false;
    // PyList_SET_ITEM takes over the reference to item and does not release an old entry, so it
    // fits only unfilled slots of a fresh list.
    PyList_SET_ITEM(list, i, item);
    return true;
}

} // namespace

Z9MapMaker::Z9MapMaker() : map(new MapApi) { }

Z9MapMaker::Z9MapMaker(MapApi* joined, int mode) : map(joined), caseMode(mode)
{
    if (caseMode >= 0)
        map->SetCaseSensitivity(static_cast<MapCase>(caseMode));
}

Z9MapMaker::Z9MapMaker(const Z9MapMaker& other) : caseMode(other.caseMode)
{
    // The unique_ptr frees the half-built map if CopyLines throws, as the destructor does not run
    // for an object whose constructor failed.
    std::unique_ptr<MapApi> copy(NewMap());
    MapText::CopyLines(other.map, copy.get(), false);
    map = copy.release();
}

Z9MapMaker::~Z9MapMaker() { delete map; }

MapApi* Z9MapMaker::NewMap() const
{
    MapApi* m = new MapApi;
    if (caseMode >= 0)
        m->SetCaseSensitivity(static_cast<MapCase>(caseMode));
    return m;
}

void Z9MapMaker::Insert(const StrPtr& line) { MapText::InsertLine(map, line); }

void Z9MapMaker::Insert(const StrPtr& left, const StrPtr& right)
{
    MapText::InsertSides(map, left, right);
}

void Z9MapMaker::Clear() { map->Clear(); }

PyObject* Z9MapMaker::Translate(const StrPtr& path, int direction)
{
    StrBuf out;
    if (!map->Translate(path, out, direction ? MapLeftRight : MapRightLeft))
        Py_RETURN_NONE;
    return Text(out);
}

PyObject* Z9MapMaker::TranslateArray(const StrPtr& path, int direction)
{
    StrArray out;
    if (!map->Translate(path, out, direction ? MapLeftRight : MapRightLeft))
        Py_RETURN_NONE;
    PyObject* list = PyList_New(out.Count());
    // When a text cannot be made, Py_CLEAR nulls list, which ends the loop and makes the method
    // return null. Slots not yet filled are null, which list deallocation accepts.
    for (int i = 0; list && i < out.Count(); ++i)
        if (!SetItem(list, i, Text(*out.Get(i))))
            Py_CLEAR(list);
    return list;
}

int Z9MapMaker::Count() { return map->Count(); }

void Z9MapMaker::Reverse()
{
    std::unique_ptr<MapApi> reversed(NewMap());
    MapText::CopyLines(map, reversed.get(), true);
    // The old map is deleted after the reversed copy is complete, so a throw during the copy
    // leaves this object as it was.
    delete map;
    map = reversed.release();
}

Z9MapMaker* Z9MapMaker::Join(Z9MapMaker* left, Z9MapMaker* right)
{
    std::unique_ptr<MapApi> joined(MapApi::Join(left->map, MapLeftRight, right->map, MapLeftRight));
    // joined keeps ownership until the maker exists, so the map is still freed if new throws.
    Z9MapMaker* maker = new Z9MapMaker(joined.get(), left->caseMode);
    joined.release();
    return maker;
}

void Z9MapMaker::SetCaseSensitivity(bool sensitive)
{
    caseMode = sensitive ? Sensitive : Insensitive;
    map->SetCaseSensitivity(static_cast<MapCase>(caseMode));
}

// A list of one text per line, made by line(out, i).
template <typename Line> PyObject* Z9MapMaker::List(Line line)
{
    int n = map->Count();
    PyObject* list = PyList_New(n);
    StrBuf out;
    try {
        for (int i = 0; list && i < n; ++i) {
            out.Clear();
            line(out, i);
            if (!SetItem(list, i, Text(out)))
                Py_CLEAR(list);
        }
    } catch (...) {
        // line may throw from C++ code, and no smart pointer holds the partly filled list, so it
        // is dropped here.
        Py_XDECREF(list);
        throw;
    }
    return list;
}

PyObject* Z9MapMaker::Lhs()
{
    return List([this](StrBuf& out, int i) {
        MapText::AppendSide(out, MapText::Marker(map->GetType(i)), map->GetLeft(i));
    });
}

PyObject* Z9MapMaker::Rhs()
{
    return List([this](StrBuf& out, int i) { MapText::AppendSide(out, "", map->GetRight(i)); });
}

PyObject* Z9MapMaker::ToA()
{
    return List([this](StrBuf& out, int i) {
        MapText::AppendLine(out, map->GetType(i), map->GetLeft(i), map->GetRight(i));
    });
}

PyObject* Z9MapMaker::Inspect()
{
    StrBuf out;
    out.Append("Z9.Map object: ");
    int n = map->Count();
    if (!n)
        out.Append("(empty)");
    else
        out.Append("\n");
    for (int i = 0; i < n; ++i) {
        out.Append("\t");
        out.Append(MapText::Marker(map->GetType(i)));
        out.Append(map->GetLeft(i));
        out.Append(" ");
        out.Append(map->GetRight(i));
        out.Append("\n");
    }
    return Text(out);
}

} // namespace z9py
