#pragma once

// libre's umbrella header expects the C integer and socket types to be known.
#include <netinet/in.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>

// Without this libre defines bool as a macro of its own, which C++ compilers
// other than GCC reject inside the standard library's headers.
#ifndef HAVE_STDBOOL_H
#define HAVE_STDBOOL_H 1
#endif
#include <re.h>
