/*
 * Builds one process-wide VrxCallListener whose callbacks each print a single "event ..." line to
 * stdout and flush it, so a reader of the driver's output sees events as they arrive. Null strings
 * print as "(null)". PrintSipMessage prints a message's direction, its byte count and only its
 * first line.
 */
#include "event_printer.h"

#include <cstdio>
#include <cstring>

namespace driver {
namespace {

// Passing a null pointer to %s is undefined, so every string argument goes through this.
const char* T(const char* text) {
    return text ? text : "(null)";
}

void Print(const char* format, auto... args) {
    std::printf(format, args...);
    // Flushing after each line keeps events in order with the driver's other output, even when
    // stdout is a pipe and so fully buffered.
    std::fflush(stdout);
}

VrxCallListener MakeListener() {
    // Value-initialised, so any callback not assigned below stays null.
    VrxCallListener l{};
    // Every lambda captures nothing and ignores the leading void* context argument.
    l.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent* e) {
        Print("event incoming id=%d source=%s name=%s caller=%s ip=%s registration=%d\n", id,
              T(e->source_address), T(e->caller_name), T(e->caller_id), T(e->caller_ip_address),
              e->registration_id);
    };
    l.OnCallStatus = [](void*, int id, int status, int code, const char* reason, int warning,
                        const char* host, const char* text) {
        Print("event status id=%d status=%d code=%d reason=%s warning=%d host=%s text=%s\n", id,
              status, code, T(reason), warning, T(host), T(text));
    };
    l.OnHoldStatus = [](void*, int id, int flags) {
        Print("event hold id=%d flags=%d\n", id, flags);
    };
    l.OnVoicemailStatus = [](void*, int id, int waiting, int fresh, int old) {
        Print("event voicemail id=%d waiting=%d new=%d old=%d\n", id, waiting, fresh, old);
    };
    l.OnUcfStatus = [](void*, int id, int enabled) {
        Print("event ucf id=%d enabled=%d\n", id, enabled);
    };
    l.OnEngineNotify = [](void*, int id, const char* event, const char* type, const char* subtype,
                          const char* contents) {
        // Only the length of contents is printed, 0 when it is null, never the text itself.
        Print("event notify id=%d event=%s type=%s/%s length=%zu\n", id, T(event), T(type),
              T(subtype), contents ? std::strlen(contents) : 0);
    };
    l.OnRendezvousStatus = [](void*, int added, const char* name, const char* description,
                              const char* address, int port) {
        Print("event discovery added=%d name=%s desc=%s address=%s port=%d\n", added, T(name),
              T(description), T(address), port);
    };
    l.OnBalanceQueryResult = [](void*, int id, const VrxBalanceEvent* e) {
        Print("event balance id=%d balance=%d currency=%s account=%s status=%s\n", id, e->balance,
              T(e->currency), T(e->account), T(e->account_status));
    };
    l.OnRateInfo = [](void*, int id, const VrxRateInfoEvent* e) {
        Print("event rate id=%d plan=%s time-left=%d\n", id, T(e->plan), e->time_left);
    };
    l.OnCallDetail = [](void*, int code, const void*) { Print("event detail code=%d\n", code); };
    return l;
}

}  // namespace

VrxCallListener* PrintingListener() {
    // Built once on the first call; being static, the returned pointer stays valid for the rest of
    // the process.
    static VrxCallListener listener = MakeListener();
    return &listener;
}

void PrintSipMessage(const VrxSipMessageEvent* message) {
    const char* text = message->text ? message->text : "";
    // The first line ends at the first CR or LF. For "OPTIONS sip:a SIP/2.0\r\n..." it is the 21
    // characters before the CR, printed through %.*s with that length. A null text counts as
    // empty, giving bytes=0 and an empty line.
    const char* end = std::strpbrk(text, "\r\n");
    const int first_line = static_cast<int>(end ? end - text : std::strlen(text));
    // A nonzero direction prints as "rx" and zero as "tx".
    Print("event sip dir=%s bytes=%zu line=%.*s\n", message->direction ? "rx" : "tx",
          std::strlen(text), first_line, text);
}

}  // namespace driver
