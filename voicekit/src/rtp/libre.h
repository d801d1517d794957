#pragma once

// libre's umbrella header expects the C integer and socket types to be known.
#include <netinet/in.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <re.h>
