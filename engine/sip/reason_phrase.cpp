#include "sip/reason_phrase.h"

namespace telvane::sip {

const char* ReasonPhrase(int code) {
    switch (code) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 406:
            return "Not Acceptable";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Unsupported URI Scheme";
        case 420:
            return "Bad Extension";
        case 480:
            return "Temporarily Unavailable";
        case 486:
            return "Busy Here";
        case 488:
            return "Not Acceptable Here";
        case 500:
            return "Server Internal Error";
        case 503:
            return "Service Unavailable";
        case 600:
            return "Busy Everywhere";
        case 603:
            return "Decline";
        default:
            return code < 300   ? "OK"
                   : code < 500 ? "Request Failed"
                   : code < 600 ? "Server Error"
                                : "Failure";
    }
}

}  // namespace telvane::sip
