#include "peers/sip_message.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace peers {
namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string LongName(const std::string& name) {
    static const std::pair<const char*, const char*> kCompact[] = {{"i", "call-id"},
                                                                   {"m", "contact"},
                                                                   {"e", "content-encoding"},
                                                                   {"l", "content-length"},
                                                                   {"c", "content-type"},
                                                                   {"f", "from"},
                                                                   {"s", "subject"},
                                                                   {"k", "supported"},
                                                                   {"t", "to"},
                                                                   {"v", "via"},
                                                                   {"o", "event"},
                                                                   {"u", "allow-events"}};
    std::string n = Lower(name);
    for (const auto& [c, l] : kCompact)
        if (n == c) return l;
    return n;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type pos = 0;
    while (pos <= text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

}  // namespace

std::vector<std::string> SipMessage::Headers(const std::string& name) const {
    std::vector<std::string> out;
    std::string want = LongName(name);
    for (const auto& [n, v] : headers)
        if (LongName(n) == want) out.push_back(v);
    return out;
}

std::string SipMessage::Header(const std::string& name) const {
    auto all = Headers(name);
    return all.empty() ? std::string() : all.front();
}

bool SipMessage::Has(const std::string& name) const {
    return !Headers(name).empty();
}

std::string SipMessage::CSeqMethod() const {
    std::string cseq = Header("CSeq");
    auto sp = cseq.find(' ');
    return sp == std::string::npos ? std::string() : Trim(cseq.substr(sp + 1));
}

std::optional<SipMessage> ParseSip(const std::string& text) {
    auto split = text.find("\r\n\r\n");
    std::string head = text.substr(0, split);
    SipMessage m;
    if (split != std::string::npos) m.body = text.substr(split + 4);
    auto lines = SplitLines(head);
    if (lines.empty() || lines[0].empty()) return std::nullopt;
    std::istringstream first(lines[0]);
    std::string a, b;
    first >> a >> b;
    if (a.rfind("SIP/2.0", 0) == 0) {
        m.code = std::atoi(b.c_str());
        std::getline(first, m.reason);
        m.reason = Trim(m.reason);
        if (m.code < 100 || m.code > 699) return std::nullopt;
    } else {
        m.is_request = true;
        m.method = a;
        m.uri = b;
        if (a.empty() || b.empty()) return std::nullopt;
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) continue;
        if ((line[0] == ' ' || line[0] == '\t') && !m.headers.empty()) {
            m.headers.back().second += " " + Trim(line);
            continue;
        }
        auto colon = line.find(':');
        if (colon == std::string::npos) return std::nullopt;
        m.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return m;
}

std::optional<std::string> HeaderParam(const std::string& value, const std::string& name) {
    std::string want = Lower(name);
    std::string::size_type pos = value.find(';');
    while (pos != std::string::npos) {
        auto next = value.find(';', pos + 1);
        std::string item = value.substr(pos + 1, next == std::string::npos ? next : next - pos - 1);
        auto eq = item.find('=');
        std::string key = Lower(Trim(item.substr(0, eq)));
        if (key == want) {
            if (eq == std::string::npos) return std::string();
            std::string v = Trim(item.substr(eq + 1));
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return v;
        }
        pos = next;
    }
    return std::nullopt;
}

std::string HeaderValueHead(const std::string& value) {
    return Trim(value.substr(0, value.find(';')));
}

std::vector<std::pair<std::string, std::string>> BodyLines(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& line : SplitLines(body)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        out.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return out;
}

std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
    std::string hex;
    char buf[3];
    for (unsigned int i = 0; i < len; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        hex += buf;
    }
    return hex;
}

std::string DigestAnswer(const std::string& challenge, const std::string& method,
                         const std::string& uri, const std::string& user,
                         const std::string& password) {
    // Challenge parameters are comma-separated; reuse the ';' reader.
    std::string params = challenge.substr(challenge.find(' ') + 1);
    std::replace(params.begin(), params.end(), ',', ';');
    params = ";" + params;
    std::string realm = HeaderParam(params, "realm").value_or("");
    std::string nonce = HeaderParam(params, "nonce").value_or("");
    auto opaque = HeaderParam(params, "opaque");
    auto qop = HeaderParam(params, "qop");
    std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
    std::string ha2 = Md5Hex(method + ":" + uri);
    std::string answer = "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" +
                         nonce + "\", uri=\"" + uri + "\", algorithm=MD5";
    if (qop && qop->find("auth") != std::string::npos) {
        const std::string nc = "00000001", cnonce = "0a4f113b";
        answer += ", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + "\", response=\"" +
                  Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2) + "\"";
    } else {
        answer += ", response=\"" + Md5Hex(ha1 + ":" + nonce + ":" + ha2) + "\"";
    }
    if (opaque) answer += ", opaque=\"" + *opaque + "\"";
    return answer;
}

}  // namespace peers
