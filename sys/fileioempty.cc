/*
 * Holds only the destructor, which takes the object off the interrupt list.
 */
#include "sys/fileioempty.h"

FileIOEmpty::~FileIOEmpty() { DropOnIntr(); }
