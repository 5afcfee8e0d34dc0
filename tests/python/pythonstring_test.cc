// The text helpers of the Python layer, in an embedded interpreter.
#include "python/pythonstring.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/python/pyerror.h"

namespace {

// Checks the conversion of text between Python objects and C strings in both directions.
// GetPythonString reads a str or bytes object, and the two Create functions build objects under a
// given encoding; either direction reports failure as a null pointer with a Python exception
// pending. TakeError reads and clears that exception. The interpreter is shared by the suite, so
// the teardown clears whatever a test leaves pending.
class PythonString : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Py_InitializeEx(0); }
    static void TearDownTestSuite() { Py_FinalizeEx(); }

    void TearDown() override { PyErr_Clear(); }

    // The pending exception's type name and text, cleared; "" when none.
    static std::string TakeError() { return TakePythonError(); }
};

TEST_F(PythonString, TakesTheTextOfStrAndBytes)
{
    PyObject* s = PyUnicode_FromString("caf\xc3\xa9");
    // The bytes ff 01 are not valid UTF-8, so getting them back unchanged shows that bytes are
    // passed on without decoding.
    PyObject* b = PyBytes_FromStringAndSize("\xff\x01", 2);
    EXPECT_STREQ(GetPythonString(s), "caf\xc3\xa9");
    EXPECT_STREQ(GetPythonString(b), "\xff\x01");
    Py_DECREF(s);
    Py_DECREF(b);
}

TEST_F(PythonString, RefusesOtherObjectsAndEmbeddedNul)
{
    // Explicit sizes put the NUL inside the object; "ab\0" has size 3 where strlen would stop at
    // 2. The last case decodes to the lone surrogate U+D800, which a str can hold but UTF-8 cannot
    // encode.
    struct Case {
        PyObject* object;
        const char* error;
    } cases[] = {
        { PyLong_FromLong(5), "TypeError: expected str or bytes, not int" },
        { PyList_New(0), "TypeError: expected str or bytes, not list" },
        { PyUnicode_FromStringAndSize("a\0b", 3), "ValueError: embedded null character" },
        { PyBytes_FromStringAndSize("a\0b", 3), "ValueError: embedded null byte" },
        { PyBytes_FromStringAndSize("ab\0", 3), "ValueError: embedded null byte" },
        { PyUnicode_DecodeUTF8("\xed\xa0\x80", 3, "surrogatepass"), "UnicodeEncodeError" },
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.object, nullptr);
        EXPECT_EQ(GetPythonString(c.object), nullptr) << c.error;
        EXPECT_EQ(TakeError().substr(0, strlen(c.error)), c.error);
        Py_DECREF(c.object);
    }
}

TEST_F(PythonString, CreatesByEncoding)
{
    const char text[] = "a\xe9z"; // Latin-1 é: not UTF-8
    PyObject* replaced = CreatePythonStringAndSize(text, 3, "");
    ASSERT_NE(replaced, nullptr);
    EXPECT_STREQ(PyUnicode_AsUTF8(replaced), "a\xef\xbf\xbdz");
    Py_DECREF(replaced);

    PyObject* raw = CreatePythonStringAndSize(text, 3, "raw");
    ASSERT_TRUE(raw && PyBytes_Check(raw));
    EXPECT_EQ(std::string(PyBytes_AS_STRING(raw), PyBytes_GET_SIZE(raw)), text);
    Py_DECREF(raw);

    PyObject* latin = CreatePythonStringAndSize(text, 3, "latin-1");
    ASSERT_NE(latin, nullptr);
    EXPECT_STREQ(PyUnicode_AsUTF8(latin), "a\xc3\xa9z");
    Py_DECREF(latin);

    // Naming utf-8 makes the same e9 byte an error instead of a replacement character.
    EXPECT_EQ(CreatePythonStringAndSize(text, 3, "utf-8"), nullptr);
    EXPECT_EQ(TakeError().substr(0, 18), "UnicodeDecodeError");
    EXPECT_EQ(CreatePythonStringAndSize(text, 3, "no-such-codec"), nullptr);
    EXPECT_EQ(TakeError().substr(0, 11), "LookupError");
}

TEST_F(PythonString, LengthAndNullText)
{
    PyObject* part = CreatePythonStringAndSize("abc\0def", 7, "raw");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(PyBytes_GET_SIZE(part), 7);
    Py_DECREF(part);

    PyObject* cut = CreatePythonString("abc\0def", "");
    // Without a size the text ends at its first NUL, so 3 of the 7 characters arrive.
    ASSERT_NE(cut, nullptr);
    EXPECT_STREQ(PyUnicode_AsUTF8(cut), "abc");
    Py_DECREF(cut);

    for (const char* encoding : { "", "raw", "latin-1" }) {
        PyObject* none = CreatePythonString(nullptr, encoding);
        EXPECT_EQ(none, Py_None);
        Py_DECREF(none);
    }
}

} // namespace
