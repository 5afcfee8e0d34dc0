// The classes taken from the companion package at start-up. They live in
// the layer's library, not with the entry point, so that code embedding
// the interpreter can set them without the module.
#include "python/z9apimodule.h"

PyObject* Z9Error = nullptr;
PyObject* Z9OutputHandler = nullptr;
PyObject* Z9Progress = nullptr;
