#pragma once

// libre's headers, for the few engine files that call it. They expect the
// C99 headers to be announced, and they define min and max as macros, which
// would break the standard library: those go again right here.
#ifndef HAVE_INTTYPES_H
#define HAVE_INTTYPES_H 1
#endif
#ifndef HAVE_INET6
#define HAVE_INET6 1
#endif
#ifndef HAVE_STDBOOL_H
#define HAVE_STDBOOL_H 1
#endif
#include <re.h>
#undef min
#undef max
