#include "requests/uri_text.h"

namespace telvane {

std::string UriUser(const std::string& user) {
    const std::size_t colon = user.find(':');
    return colon == std::string::npos ? user : user.substr(colon + 1);
}

std::string UriText(const std::string& user, const std::string& host, int port,
                    const char* transport) {
    const std::size_t colon = user.find(':');
    const bool phone = colon != std::string::npos && user.compare(0, colon, "tel") == 0;
    const std::string uri_user = UriUser(user);
    std::string text = "sip:" + (uri_user.empty() ? host : uri_user + "@" + host);
    if (port <= 65535) text += ":" + std::to_string(port);
    text += ";transport=";
    text += transport;
    if (phone) text += ";user=phone";
    return text;
}

}  // namespace telvane
