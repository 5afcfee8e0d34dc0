// The switch of the compression library to its portable routines.
#pragma once

// Makes every later compression in the process use the portable routines.
// The system zlib this library links has no table of processor-specific
// routines, so there is nothing to switch and the call does nothing.
void z9zlibng_disable_optimization();
