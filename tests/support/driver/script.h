#pragma once

#include <istream>
#include <string>

#include "engine_binding.h"

namespace driver {

// Runs one script (one command a line) against the bound engine, printing a
// result line per command and an "event ..." line per event. Returns the
// process exit status: 0, or 2 for an unknown command or missing ordinal.
//
// Commands ("-" stands for a null text; $last is the last id created):
//   bind                            number of ordinals bound
//   set <id> int|byte|short|i64 <n> SetConfig with that width
//   set <id> text <rest of line>    SetConfig of a text
//   get <id> int|text [size]        GetConfig
//   init [direct]                   Init with the driver's notify callback
//                                   (direct: none, events delivered at once)
//   terminate                       Terminate (prints the time it took)
//   listen | unlisten               the printing listener
//   sipmessages on|off              SIP message records printed
//   call <dest> <host> <port> [user [password [display]]]    CallPeer
//   register <host> <port> <user> <password> [time]         RegisterPeer
//   subscribe <host> <port> <user> <password> <event> <type> <subtype> <time> <refresh>
//   query <host> <port> <user> <password>                   balance query
//   checknet <host> <port>          CheckNetworkPeer
//   hangup <id> | status <id> | list
//   op <ordinal> [int ...]          any ordinal taking up to three integers
//   process                         ProcessEvents
//   wait <ms>                       deliver notified events for that long
int RunScript(EngineBinding& engine, std::istream& input);

}  // namespace driver
