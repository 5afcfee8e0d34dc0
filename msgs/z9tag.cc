/*
 * Expands one list twice, into the constants and the table naming them.
 */
#include "msgs/z9tag.h"

#define Z9TAG(name, text) const char Z9Tag::name[] = text;
#include "msgs/z9tag.def"
#undef Z9TAG

const Z9Tag::Entry Z9Tag::All[] = {
#define Z9TAG(name, text) { #name, name },
#include "msgs/z9tag.def"
#undef Z9TAG
    { nullptr, nullptr },
};
