"""SIP message text for the service stub: parse, build, headers, digest."""

import hashlib
import os
import re

COMPACT = {"i": "call-id", "m": "contact", "e": "content-encoding", "l": "content-length",
           "c": "content-type", "f": "from", "s": "subject", "k": "supported", "t": "to",
           "v": "via", "o": "event", "u": "allow-events"}

REASONS = {100: "Trying", 180: "Ringing", 200: "OK", 202: "Accepted", 400: "Bad Request",
           401: "Unauthorized", 403: "Forbidden", 404: "Not Found", 408: "Request Timeout",
           481: "Call/Transaction Does Not Exist", 483: "Too Many Hops", 489: "Bad Event",
           500: "Server Internal Error", 503: "Service Unavailable"}

TOKEN_CHARS = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.!*_+`'~")


def _key(name):
    name = name.strip().lower()
    return COMPACT.get(name, name)


class Message:
    def __init__(self):
        self.method = None      # requests
        self.uri = None         # requests
        self.code = 0           # responses
        self.reason = ""
        self.headers = []       # [name, value] in order
        self.body = b""

    @property
    def is_request(self):
        return self.method is not None

    def get(self, name, default=""):
        k = _key(name)
        for n, v in self.headers:
            if _key(n) == k:
                return v
        return default

    def get_all(self, name):
        k = _key(name)
        return [v for n, v in self.headers if _key(n) == k]

    def remove(self, name):
        k = _key(name)
        self.headers = [[n, v] for n, v in self.headers if _key(n) != k]

    def remove_first(self, name):
        k = _key(name)
        for i, (n, _) in enumerate(self.headers):
            if _key(n) == k:
                del self.headers[i]
                return

    def set(self, name, value):
        k = _key(name)
        for h in self.headers:
            if _key(h[0]) == k:
                h[1] = value
                return
        self.headers.append([name, value])

    def prepend(self, name, value):
        self.headers.insert(0, [name, value])

    def cseq_method(self):
        parts = self.get("CSeq").split()
        return parts[1] if len(parts) > 1 else ""

    def encode(self):
        if self.is_request:
            lines = ["%s %s SIP/2.0" % (self.method, self.uri)]
        else:
            lines = ["SIP/2.0 %d %s" % (self.code, self.reason)]
        self.set("Content-Length", str(len(self.body)))
        lines += ["%s: %s" % (n, v) for n, v in self.headers]
        return ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8", "replace") + self.body


def parse(data):
    """A Message, or None for anything that is not SIP (keep-alives)."""
    head, sep, body = data.partition(b"\r\n\r\n")
    if not sep:
        head, sep, body = data.partition(b"\n\n")
    try:
        text = head.decode("utf-8")
    except UnicodeDecodeError:
        return None
    lines = text.replace("\r\n", "\n").split("\n")
    if not lines or not lines[0].strip():
        return None
    m = Message()
    first = lines[0].split(" ", 2)
    if len(first) < 3:
        return None
    if first[0].startswith("SIP/2.0"):
        if not first[1].isdigit():
            return None
        m.code, m.reason = int(first[1]), first[2]
    else:
        m.method, m.uri = first[0], first[1]
    for line in lines[1:]:
        if not line:
            continue
        if line[0] in " \t" and m.headers:
            m.headers[-1][1] += " " + line.strip()
            continue
        name, colon, value = line.partition(":")
        if not colon:
            return None
        m.headers.append([name.strip(), value.strip()])
    length = m.get("Content-Length")
    m.body = body[:int(length)] if length.isdigit() else body
    return m


def split_list(values):
    """Comma-separated header values (Via, Record-Route) as single items."""
    out = []
    for v in values:
        out += [p.strip() for p in re.split(r",(?=(?:[^\"]*\"[^\"]*\")*[^\"]*$)", v) if p.strip()]
    return out


def param(value, name):
    """Parameter `name` of a header value "x;a=b", None when absent."""
    for item in value.split(";")[1:]:
        k, eq, v = item.partition("=")
        if k.strip().lower() == name.lower():
            return v.strip().strip('"') if eq else ""
    return None


def uri_of(value):
    """The URI inside a name-addr, or the value itself."""
    m = re.search(r"<([^>]*)>", value)
    return m.group(1) if m else value.split(";")[0].strip()


def uri_user(uri):
    m = re.match(r"sips?:([^@;>]*)@", uri_of(uri))
    return m.group(1) if m else ""


def uri_hostport(uri, default_port=5060):
    """(host, port) of a SIP URI."""
    rest = re.sub(r"^sips?:", "", uri_of(uri))
    rest = rest.split("@", 1)[-1]
    rest = re.split(r"[;?>]", rest)[0]
    host, _, port = rest.partition(":")
    return host, int(port) if port.isdigit() else default_port


def encode_value(text):
    """A header parameter value: characters outside a token as %XX."""
    return "".join(c if c in TOKEN_CHARS else "".join("%%%02X" % b for b in c.encode("utf-8"))
                   for c in str(text))


def new_tag():
    return os.urandom(6).hex()


def response(request, code, reason=None, to_tag=None):
    r = Message()
    r.code, r.reason = code, reason or REASONS.get(code, "Response")
    to = request.get("To")
    if to_tag and param(to, "tag") is None:
        to += ";tag=" + to_tag
    r.headers = [["Via", v] for v in request.get_all("Via")]
    r.headers += [["From", request.get("From")], ["To", to],
                  ["Call-ID", request.get("Call-ID")], ["CSeq", request.get("CSeq")]]
    return r


def md5(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def digest_params(header):
    """Parameters of a Digest Authorization value as a dict."""
    _, _, rest = header.partition(" ")
    out = {}
    for m in re.finditer(r'(\w+)\s*=\s*("([^"]*)"|[^,\s]+)', rest):
        out[m.group(1).lower()] = m.group(3) if m.group(3) is not None else m.group(2)
    return out


def digest_ok(params, method, password, nonce):
    if params.get("nonce") != nonce:
        return False
    ha1 = md5("%s:%s:%s" % (params.get("username", ""), params.get("realm", ""), password))
    ha2 = md5("%s:%s" % (method, params.get("uri", "")))
    if params.get("qop"):
        want = md5("%s:%s:%s:%s:%s:%s" % (ha1, nonce, params.get("nc", ""),
                                          params.get("cnonce", ""), params["qop"], ha2))
    else:
        want = md5("%s:%s:%s" % (ha1, nonce, ha2))
    return want == params.get("response")
