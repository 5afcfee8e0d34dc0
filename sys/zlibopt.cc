/*
 * Supplies an empty body, so callers link and nothing changes.
 */
#include "sys/zlibopt.h"

void z9zlibng_disable_optimization() { }
