/*
 * Sorts what a command produces into Python lists it owns: text by severity into output, warnings
 * or errors, a message object for each error, and tracking items on their own. A list that could
 * not be created stays null and is treated as empty. Python exceptions met while adding or
 * formatting an item are cleared, so losing one item does not stop the command. Reset starts a new
 * round, and GetOutput gives the output list away until then.
 */
#include "python/z9result.h"

#include <cstdio>

#include "python/pythondebug.h"
#include "python/pythonmessage.h"
#include "python/specmgr.h"
#include "support/error.h"
#include "support/strbuf.h"

namespace z9py {

Z9Result::Z9Result(SpecMgr* specMgr, PythonDebug* debug) : specMgr(specMgr), debug(debug)
{
    Reset();
}

Z9Result::~Z9Result()
{
    Py_XDECREF(output);
    Py_XDECREF(warnings);
    Py_XDECREF(errors);
    Py_XDECREF(messages);
    Py_XDECREF(track);
}

void Z9Result::Reset()
{
    PyObject** lists[] = { &output, &warnings, &errors, &messages, &track };
    bool failed = false;
    for (PyObject** list : lists) {
        // Py_XSETREF stores the new list before it releases the old one, so code run by that
        // release does not meet a freed list.
        Py_XSETREF(*list, PyList_New(0));
        failed |= !*list;
    }
    fatal = false;
    if (failed) {
        PyErr_Clear();
        fprintf(stderr, "[Z9Result::Z9Result] Error creating lists\n");
    }
}

PyObject* Z9Result::GetOutput()
{
    PyObject* list = output;
    output = nullptr;
    return list;
}

// Takes over the reference to item. PyList_Append adds its own, so the release at the end is
// needed on success as well as on failure.
static void Append(PyObject* list, PyObject* item)
{
    if (list && item && PyList_Append(list, item) < 0)
        PyErr_Clear();
    Py_XDECREF(item);
}

void Z9Result::AddOutput(const char* text, Py_ssize_t length)
{
    PyObject* item = specMgr->CreatePyStringAndSize(text, length);
    if (!item)
        PyErr_Clear();
    Append(output, item);
}

void Z9Result::AddOutput(PyObject* item) { Append(output, item); }

void Z9Result::AddTrack(PyObject* item) { Append(track, item); }

void Z9Result::ClearTrack() { Py_XSETREF(track, PyList_New(0)); }

PyObject* Z9Result::LastOutput() const
{
    Py_ssize_t n = output ? PyList_GET_SIZE(output) : 0;
    return n ? PyList_GET_ITEM(output, n - 1) : nullptr;
}

void Z9Result::AddError(Error* e)
{
    StrBuf text;
    e->Fmt(text, EF_PLAIN);
    PyObject* list;
    switch (e->GetSeverity()) {
    case E_EMPTY:
    case E_INFO:
        list = output;
        debug->info(text.Text());
        break;
    case E_WARN:
        list = warnings;
        debug->warning(text.Text());
        break;
    case E_FAILED:
        list = errors;
        debug->error(text.Text());
        break;
    default:
        // Severities not named above land here; fatal then stays set until the next Reset.
        list = errors;
        fatal = true;
        debug->critical(text.Text());
        break;
    }
    PyObject* item = specMgr->CreatePyStringAndSize(text.Text(), text.Length());
    if (!item)
        PyErr_Clear();
    Append(list, item);
    // The message object is added even when the text could not be converted.
    PyObject* message = NewZ9Message(e, specMgr);
    if (!message)
        PyErr_Clear();
    Append(messages, message);
}

int Z9Result::ErrorCount() const { return errors ? static_cast<int>(PyList_GET_SIZE(errors)) : 0; }

int Z9Result::WarningCount() const
{
    return warnings ? static_cast<int>(PyList_GET_SIZE(warnings)) : 0;
}

void Z9Result::Fmt(PyObject* list, const char* label, StrBuf& out)
{
    Py_ssize_t n = list ? PyList_GET_SIZE(list) : 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        // The lists are handed out as attributes and may hold objects that are not strings, hence
        // PyObject_Str. The UTF-8 pointer belongs to s, so s is released after the text is
        // written.
        PyObject* s = PyObject_Str(PyList_GET_ITEM(list, i));
        const char* text = s ? PyUnicode_AsUTF8(s) : nullptr;
        if (!text)
            PyErr_Clear();
        out << "\n\t" << label << (text ? text : "");
        Py_XDECREF(s);
    }
}

void Z9Result::FmtErrors(StrBuf& out) { Fmt(errors, "[Error]: ", out); }

void Z9Result::FmtWarnings(StrBuf& out) { Fmt(warnings, "[Warning]: ", out); }

} // namespace z9py
