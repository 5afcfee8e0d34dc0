// The server's compact file-type codes.
#pragma once

#include "sys/filesys.h"

class Error;
class StrPtr;

// One to three characters: the base type (a digit or a letter), then an
// optional hexadecimal line-end flag and uncompress flag. A bad code sets
// an error and still yields the type decoded so far.
FileSysType LookupType(const StrPtr* code, Error* e);
