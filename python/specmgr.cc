/*
 * Turns form text, tagged variables and Python mappings into one another, guided by a definition
 * text kept for each form type. The table of definitions starts from the built-in rows, and
 * AddSpecDef replaces or adds entries. Spec does the parsing and formatting and calls back into
 * PythonSpecData, which fills or reads the fields of one mapping. Tagged variables take another
 * path through InsertItem, which turns numbers at the end of a name into list positions. Failures
 * travel as a Python exception, in an Error, or as both, so callers have to look at each.
 */
#include "python/specmgr.h"

#include <cstdio>
#include <cstring>

#include "python/pythondebug.h"
#include "python/pythonstring.h"
#include "support/error.h"
#include "support/spec.h"
#include "support/strbufdict.h"
#include "support/strdict.h"
#include "support/strops.h"

namespace z9py {

const specdata* const speclist = specDefs;

namespace {

const ErrorId NoSpecDef = { ErrorOf(0, 0, E_FAILED, 0, 0),
    "No specdef available. Cannot convert dict to a Tarnwick form" };
const ErrorId CannotConvert = { ErrorOf(0, 0, E_FAILED, 0, 0),
    "Cannot convert spec field value to a string" };

// 1 with a new reference in *out, 0 when the mapping has no such key, -1
// after raising.
int LookupItem(PyObject* mapping, PyObject* key, PyObject** out)
{
    *out = PyObject_GetItem(mapping, key);
    if (*out)
        return 1;
    // Only KeyError means a missing key; any other exception, such as one from a mapping's own
    // lookup method, stays set for the caller.
    if (!PyErr_ExceptionMatches(PyExc_KeyError))
        return -1;
    PyErr_Clear();
    return 0;
}

int LookupItem(PyObject* mapping, const char* key, PyObject** out)
{
    PyObject* k = PyUnicode_FromString(key);
    if (!k)
        return -1;
    int found = LookupItem(mapping, k, out);
    Py_DECREF(k);
    return found;
}

int StoreItem(PyObject* mapping, const char* key, PyObject* value)
{
    PyObject* k = PyUnicode_FromString(key);
    if (!k)
        return -1;
    int rc = PyObject_SetItem(mapping, k, value);
    Py_DECREF(k);
    return rc;
}

// Appends None until the list has length entries. A list that is already that long is left
// unchanged.
int PadList(PyObject* list, Py_ssize_t length)
{
    while (PyList_GET_SIZE(list) < length)
        if (PyList_Append(list, Py_None) < 0)
            return -1;
    return 0;
}

// One number of a list index; "" counts as 0. Saturates so that an
// oversized number fails the bound instead of wrapping.
Py_ssize_t IndexNumber(const char* p, const char* end)
{
    Py_ssize_t n = 0;
    for (; p < end; ++p) {
        n = n * 10 + (*p - '0');
        // Tested after each digit, so n is at most PY_SSIZE_T_MAX / 20 before the next
        // multiplication, and ten times that plus 9 still fits.
        if (n > PY_SSIZE_T_MAX / 20)
            return PY_SSIZE_T_MAX / 20;
    }
    return n;
}

bool IsIndexChar(char c) { return (c >= '0' && c <= '9') || c == ','; }

} // namespace

// specs must be null before Reset runs, since Reset begins by deleting the table it finds.
SpecMgr::SpecMgr(PythonDebug* debug) : debug(debug), specs(nullptr) { Reset(); }

SpecMgr::~SpecMgr() { delete specs; }

void SpecMgr::Reset()
{
    delete specs;
    specs = new StrBufDict;
    for (const specdata* row = speclist; row->type; ++row)
        specs->SetVar(row->type, row->spec);
}

void SpecMgr::AddSpecDef(const char* type, const char* definition)
{
    specs->RemoveVar(type);
    specs->SetVar(type, definition);
}

bool SpecMgr::HaveSpecDef(const char* type) { return GetSpecDef(type) != nullptr; }

const StrPtr* SpecMgr::GetSpecDef(const char* type) { return specs->GetVar(type); }

PyObject* SpecMgr::SpecFields(const char* type) { return SpecFields(GetSpecDef(type)); }

// Maps each field's tag in lower case to the tag as the definition spells it, so a field "Root"
// gives {"root": "Root"}. The values follow the encoding setting and are bytes under "raw"; the
// keys are str. A definition that parses with so much as a warning gives None.
PyObject* SpecMgr::SpecFields(const StrPtr* definition)
{
    if (!definition)
        Py_RETURN_NONE;
    Error e;
    Spec spec(definition->Text(), "", &e);
    if (e.GetSeverity() >= E_WARN)
        Py_RETURN_NONE;
    PyObject* fields = PyDict_New();
    if (!fields)
        return nullptr;
    for (int i = 0; i < spec.Count(); ++i) {
        const StrBuf& tag = spec.Get(i)->tag;
        StrBuf lower(tag);
        StrOps::Lower(lower);
        PyObject* name = CreatePyStringAndSize(tag.Text(), tag.Length());
        if (!name || PyDict_SetItemString(fields, lower.Text(), name) < 0) {
            Py_XDECREF(name);
            Py_DECREF(fields);
            return nullptr;
        }
        Py_DECREF(name);
    }
    return fields;
}

// Makes the empty form that parsing then fills. Without the Z9 module the import error is cleared
// and a plain dict serves instead, which works because the fields are stored through the mapping
// protocol. When Z9.Spec itself fails, its exception stays set and the result is null.
PyObject* SpecMgr::NewSpec(const StrPtr* definition)
{
    PyObject* package = PyImport_ImportModule("Z9");
    if (!package) {
        fputs("Cannot find module Z9, using <dict> instead of Z9.Spec\n", stderr);
        PyErr_Clear();
        return PyDict_New();
    }
    PyObject* fields = SpecFields(definition);
    PyObject* spec = fields ? PyObject_CallMethod(package, "Spec", "(O)", fields) : nullptr;
    Py_XDECREF(fields);
    Py_DECREF(package);
    if (!spec) {
        fputs("WARNING : could not find spec !!!\n", stdout);
        fflush(stdout);
    }
    return spec;
}

PyObject* SpecMgr::StringToSpec(const char* type, const char* text, Error* e)
{
    const StrPtr* definition = GetSpecDef(type);
    if (!definition)
        Py_RETURN_NONE;
    PyObject* form = NewSpec(definition);
    if (!form)
        return nullptr;
    Spec spec(definition->Text(), "", e);
    if (e->GetSeverity() < E_WARN) {
        PythonSpecData data(form);
        spec.Parse(text, &data, e, 0);
    }
    // A field that could not be stored leaves both a Python exception and CannotConvert in e. The
    // exception is tested first, because returning None while one is pending would break the rules
    // of the C API.
    if (PyErr_Occurred()) {
        Py_DECREF(form);
        return nullptr;
    }
    if (e->GetSeverity() >= E_WARN) {
        Py_DECREF(form);
        Py_RETURN_NONE;
    }
    return form;
}

void SpecMgr::SpecToString(const char* type, PyObject* mapping, StrBuf& text, Error* e)
{
    const StrPtr* definition = GetSpecDef(type);
    if (!definition) {
        e->Set(NoSpecDef);
        return;
    }
    Spec spec(definition->Text(), "", e);
    if (e->Test())
        return;
    PythonSpecData data(mapping);
    spec.Format(&data, &text);
    // GetLine has no Error to fill, so it only records a failure in the data object; here that
    // becomes an error for the caller. The Python exception GetLine raised remains pending.
    if (data.ConversionFailed())
        e->Set(CannotConvert);
}

PyObject* SpecMgr::StrDictToDict(StrDict* variables, PyObject* dict)
{
    // From here on this call owns one reference in either case: it is returned on success and
    // dropped on failure. A dict passed in by the caller keeps the entries stored before a
    // failure.
    if (dict)
        Py_INCREF(dict);
    else if (!(dict = PyDict_New()))
        return nullptr;
    StrRef var, val;
    for (int i = 0; variables->GetVar(i, var, val); ++i) {
        if (var == "specdef" || var == "func" || var == "specFormatted")
            continue;
        if (InsertItem(dict, &var, &val) < 0) {
            Py_DECREF(dict);
            return nullptr;
        }
    }
    return dict;
}

PyObject* SpecMgr::StrDictToSpec(StrDict* variables, const StrPtr* definition)
{
    Error e;
    Spec spec(definition ? definition->Text() : "", "", &e);
    if (!definition || e.GetSeverity() >= E_WARN)
        Py_RETURN_FALSE;

    // The variables are formatted as form text and parsed back, so the form is filled through the
    // same PythonSpecData callbacks that StringToSpec uses.
    SpecDataTable table(variables);
    StrBuf text;
    spec.Format(&table, &text);

    PyObject* form = NewSpec(definition);
    if (!form)
        return nullptr;
    PythonSpecData data(form);
    spec.Parse(text.Text(), &data, &e, 0);
    if (PyErr_Occurred()) {
        Py_DECREF(form);
        return nullptr;
    }
    if (e.GetSeverity() >= E_WARN) {
        Py_DECREF(form);
        Py_RETURN_FALSE;
    }

    // Each extraTag entry holds the name of a further variable to add to the form. The first
    // missing number ends the loop, while a named variable that is absent is merely skipped.
    // InsertItem does the storing, so a name ending in a number goes into a list.
    for (int n = 0;; ++n) {
        StrPtr* tag = variables->GetVar(StrRef("extraTag"), n);
        if (!tag)
            break;
        StrPtr* value = variables->GetVar(*tag);
        if (value && InsertItem(form, tag, value) < 0) {
            Py_DECREF(form);
            return nullptr;
        }
    }
    return form;
}

// Cuts the trailing run of digits and commas off the name: "how1,2" gives base "how" and index
// "1,2". Names starting with "attr-" or "openattr-" stay whole even if they end in a digit, and so
// does a name made only of index characters, such as "123", since its base would be empty.
void SpecMgr::SplitKey(const StrPtr* name, StrBuf& base, StrBuf& index)
{
    const char* text = name->Text();
    const char* end = text + name->Length();
    const char* split = end;
    if (strncmp(text, "attr-", 5) && strncmp(text, "openattr-", 9))
        while (split > text && IsIndexChar(split[-1]))
            --split;
    if (split == text)
        split = end;
    base.Set(text, static_cast<unsigned>(split - text));
    index.Set(split, static_cast<unsigned>(end - split));
}

int SpecMgr::InsertItem(PyObject* dict, const StrPtr* name, const StrPtr* value)
{
    PyObject* v = CreatePyStringAndSize(value->Text(), value->Length());
    if (!v)
        return -1;
    StrBuf base, index;
    SplitKey(name, base, index);
    int rc;
    if (index.Length()) {
        rc = InsertIndexed(dict, name, base, index, v);
    } else {
        StrBuf key(*name);
        PyObject* old;
        rc = LookupItem(dict, key.Text(), &old);
        // A plain name that is already present is not overwritten; the new value goes under the
        // name with an "s" added, so a second "user" is stored as "users".
        if (rc > 0) {
            Py_DECREF(old);
            key << "s";
        }
        if (rc >= 0)
            rc = StoreItem(dict, key.Text(), v);
        if (rc >= 0 && debug && debug->getDebug() >= 3) {
            StrBuf line;
            line << "... " << key << " -> " << *value;
            debug->debug(3, line.Text());
        }
    }
    Py_DECREF(v);
    return rc < 0 ? -1 : 0;
}

// Walks down nested lists, one level for each number of the index, and appends the value at the
// last level. With index "1,2" and nothing stored yet, the outer list is padded to [None] and gets
// a new inner list, which is padded to [None, None] before the value: [None, [None, None, value]].
int SpecMgr::InsertIndexed(
    PyObject* dict, const StrPtr* name, const StrBuf& base, const StrBuf& index, PyObject* value)
{
    PyObject* list;
    int found = LookupItem(dict, base.Text(), &list);
    if (found < 0)
        return -1;
    if (!found) {
        if (!(list = PyList_New(0)))
            return -1;
        // The list goes into the mapping while still empty; the reference kept here lets the loop
        // fill it in place.
        if (StoreItem(dict, base.Text(), list) < 0) {
            Py_DECREF(list);
            return -1;
        }
    } else if (!PyList_Check(list)) {
        // The base name already holds a plain value, so nothing is indexed and the new value is
        // stored under its full name, number included.
        Py_DECREF(list);
        return StoreItem(dict, name->Text(), value);
    }

    StrBuf trace;
    trace << "... " << base << " -> [";
    PyObject* current = list; // owned
    const char* p = index.Text();
    const char* end = p + index.Length();
    for (;;) {
        const char* comma = static_cast<const char*>(memchr(p, ',', static_cast<size_t>(end - p)));
        const char* stop = comma ? comma : end;
        Py_ssize_t n = IndexNumber(p, stop);
        Py_ssize_t size = PyList_GET_SIZE(current);
        // The bound is relative to the present size at this level: an empty list accepts index
        // 1000 and refuses 1001, and a list of 5 accepts up to 1005. It is tested before any
        // padding, so a refused index adds nothing at this level.
        if (n > size + maxListPadding) {
            PyErr_Format(PyExc_ValueError, "List index of '%s' out of range", name->Text());
            Py_DECREF(current);
            return -1;
        }
        trace.Append(p, static_cast<unsigned>(stop - p));
        if (!comma) {
            // PadList brings the list up to n entries, so the append lands in slot n. If the list
            // is already longer, the value goes to its end and the existing entries stay.
            int rc = PadList(current, n) < 0 || PyList_Append(current, value) < 0 ? -1 : 0;
            Py_DECREF(current);
            if (!rc && debug && debug->getDebug() >= 3) {
                trace << "] = ";
                PyObject* shown = PyObject_Str(value);
                const char* text = shown ? PyUnicode_AsUTF8(shown) : nullptr;
                trace << (text ? text : "?");
                Py_XDECREF(shown);
                // A value that cannot be shown is traced as "?"; the exception from that attempt
                // must not make a completed insert look failed.
                PyErr_Clear();
                debug->debug(3, trace.Text());
            }
            return rc;
        }
        trace << "][";
        PyObject* entry = n < size ? PyList_GET_ITEM(current, n) : Py_None;
        PyObject* next = nullptr;
        if (entry != Py_None) {
            if (!PyList_Check(entry)) {
                PyErr_Format(PyExc_TypeError,
                    "Variable '%s' indexes into a value that is not a list", name->Text());
                Py_DECREF(current);
                return -1;
            }
            next = entry;
            Py_INCREF(next);
        } else if (PadList(current, n) < 0 || !(next = PyList_New(0)) ||
            PyList_Append(current, next) < 0) {
            Py_XDECREF(next);
            Py_DECREF(current);
            return -1;
        }
        // next has its own reference by now, so giving up the parent cannot free the list the walk
        // continues in.
        Py_DECREF(current);
        current = next;
        p = comma + 1;
    }
}

PyObject* SpecMgr::CreatePyString(const char* text)
{
    return CreatePythonString(text, encoding.Text());
}

PyObject* SpecMgr::CreatePyStringAndSize(const char* text, Py_ssize_t length)
{
    return CreatePythonStringAndSize(text, length, encoding.Text());
}

PyObject* PythonSpecData::FieldList(SpecElem* sd)
{
    PyObject* list;
    int found = LookupItem(dict, sd->tag.Text(), &list);
    if (found < 0)
        return nullptr;
    if (found && PyList_Check(list)) {
        Py_DECREF(list); // the mapping keeps it
        return list;
    }
    // list is null when the key was missing. A value of another type under this tag is replaced by
    // the new empty list.
    Py_XDECREF(list);
    if (!(list = PyList_New(0)))
        return nullptr;
    int rc = StoreItem(dict, sd->tag.Text(), list);
    Py_DECREF(list);
    return rc < 0 ? nullptr : list;
}

// Stores one parsed line: list fields grow in the order of the calls, whatever line number is
// passed, and other fields are overwritten. Decoding is UTF-8 with replacement here, independent
// of the encoding set in SpecMgr.
void PythonSpecData::SetLine(SpecElem* sd, int, const StrPtr* val, Error* e)
{
    PyObject* v = PyUnicode_DecodeUTF8(val->Text(), val->Length(), "replace");
    int rc = -1;
    if (v) {
        if (sd->IsList()) {
            PyObject* list = FieldList(sd);
            rc = list ? PyList_Append(list, v) : -1;
        } else {
            rc = StoreItem(dict, sd->tag.Text(), v);
        }
        Py_DECREF(v);
    }
    if (rc < 0) {
        conversionFailed = 1;
        e->Set(CannotConvert);
    }
}

// Keeps comments of list fields only. With nl set the comment becomes an entry of its own;
// otherwise it is joined to the last entry by a space, so "a" and "# b" become "a # b".
void PythonSpecData::Comment(SpecElem* sd, int, const char** wv, int nl, Error* e)
{
    if (!sd->IsList())
        return;
    PyObject* list = FieldList(sd);
    if (!list) {
        conversionFailed = 1;
        e->Set(CannotConvert);
        return;
    }
    const char* text = wv[0] ? wv[0] : "";
    if (nl) {
        PyObject* v = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(strlen(text)), "replace");
        if (!v || PyList_Append(list, v) < 0) {
            conversionFailed = 1;
            e->Set(CannotConvert);
        }
        Py_XDECREF(v);
        return;
    }
    Py_ssize_t size = PyList_GET_SIZE(list);
    PyObject* lastItem = size ? PyList_GET_ITEM(list, size - 1) : nullptr;
    // The "%U" format below accepts only a str object, so the entry's type has to be checked
    // first.
    if (!lastItem || !PyUnicode_Check(lastItem)) {
        conversionFailed = 1;
        return;
    }
    PyObject* joined = PyUnicode_FromFormat("%U %s", lastItem, text);
    // PyList_SetItem takes over the reference to joined even when it fails, so joined is not
    // released here.
    if (!joined || PyList_SetItem(list, size - 1, joined) < 0) {
        conversionFailed = 1;
        e->Set(CannotConvert);
    }
}

// Hands out line x of a field as text. Null stands for a missing field, the end of a list or a
// failure; only the failure sets conversionFailed, and from then on each call returns null at
// once.
StrPtr* PythonSpecData::GetLine(SpecElem* sd, int x, const char** cmt)
{
    *cmt = nullptr;
    if (conversionFailed)
        return nullptr;
    PyObject* value;
    int found = LookupItem(dict, sd->tag.Text(), &value);
    if (found <= 0) {
        if (found < 0)
            conversionFailed = 1;
        return nullptr;
    }
    const char* field = sd->tag.Text();
    PyObject* item = nullptr; // borrowed from value
    bool text = PyUnicode_Check(value) || PyBytes_Check(value);
    if (sd->IsList()) {
        if (PyList_Check(value)) {
            if (x >= PyList_GET_SIZE(value)) {
                Py_DECREF(value);
                return nullptr;
            }
            item = PyList_GetItem(value, x);
            if (!item) {
                fputs("GetLine: SEVERE error!\n", stdout);
                fflush(stdout);
                Py_DECREF(value);
                return nullptr;
            }
            if (!PyUnicode_Check(item) && !PyBytes_Check(item)) {
                PyErr_Format(PyExc_TypeError,
                    "Spec field '%s' must contain only str or bytes, not %.200s", field,
                    Py_TYPE(item)->tp_name);
                item = nullptr;
            }
        } else if (text) {
            // A single text under a list field counts as a list of one line: x of 0 gives it and x
            // of 1 ends the field.
            item = x == 0 ? value : nullptr;
            if (!item) {
                Py_DECREF(value);
                return nullptr;
            }
        } else {
            PyErr_Format(PyExc_TypeError, "Spec field '%s' must be str, bytes or list, not %.200s",
                field, Py_TYPE(value)->tp_name);
        }
    } else if (text) {
        item = value;
    } else {
        PyErr_Format(PyExc_TypeError, "Spec field '%s' must be str or bytes, not %.200s", field,
            Py_TYPE(value)->tp_name);
    }
    // A value of the wrong type arrives here with item null and TypeError raised, and
    // GetPythonString raises for a text with a NUL, so both leave through the same failure exit
    // below.
    const char* s = item ? GetPythonString(item) : nullptr;
    if (s)
        last.Set(s);
    // s points into an object that value may be keeping alive, so the text is put into last before
    // this release. The returned pointer is to last, which the next successful call overwrites.
    Py_DECREF(value);
    if (!s) {
        conversionFailed = 1;
        return nullptr;
    }
    return &last;
}

} // namespace z9py
