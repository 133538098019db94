// The platform layer: the few operating-system services fontscan uses, behind one seam so
// that tests can stand in for the disk, the console and standard output. An umbrella over its
// three parts: the path rules, the file-system seam and the process's streams.
#ifndef FONTSCAN_PLATFORM_H
#define FONTSCAN_PLATFORM_H

#include "fontscan/file_system.h"
#include "fontscan/path_rules.h"
#include "fontscan/process_streams.h"

#endif  // FONTSCAN_PLATFORM_H
