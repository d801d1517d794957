#pragma once
// Just enough SIP text handling for tests to talk to peers: parse one
// datagram, read headers and header parameters, answer a digest challenge.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace peers {

struct SipMessage {
    bool is_request = false;
    std::string method;  // requests
    std::string uri;     // requests
    int code = 0;        // responses
    std::string reason;  // responses
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // First value of a header (compact forms understood), empty when absent.
    std::string Header(const std::string& name) const;
    std::vector<std::string> Headers(const std::string& name) const;
    bool Has(const std::string& name) const;
    // CSeq method of a response.
    std::string CSeqMethod() const;
};

std::optional<SipMessage> ParseSip(const std::string& text);

// The value of parameter `name` in "value;a=b;c=d" (quotes removed), or
// nullopt when it is absent.
std::optional<std::string> HeaderParam(const std::string& value, const std::string& name);

// The part of a header value before its first ';'.
std::string HeaderValueHead(const std::string& value);

// `body` lines "Name: value" as pairs, in order.
std::vector<std::pair<std::string, std::string>> BodyLines(const std::string& body);

// Authorization value answering the challenge header value `challenge`
// (WWW-Authenticate or Proxy-Authenticate) for `method` and `uri`.
std::string DigestAnswer(const std::string& challenge, const std::string& method,
                         const std::string& uri, const std::string& user,
                         const std::string& password);

// Lower-case hex MD5 of `text`.
std::string Md5Hex(const std::string& text);

}  // namespace peers
