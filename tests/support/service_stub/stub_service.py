"""The calling service as the softphone meets it: answers its subscriptions
(the balance query among them), relays its calls to the upstream proxy and
back while adding the rate header, and reports each finished call."""

import math
import os
import re
import time

import stub_bodies
import stub_sip as sip

NOTIFY_BRANCH = "z9hG4bKstubn"
EXPIRES_MAX = 3600


class Subscription:
    def __init__(self, request, account, event, addr):
        self.account = account
        self.event = event
        self.call_id = request.get("Call-ID")
        self.remote = request.get("From")         # their From, with their tag
        self.local_tag = sip.new_tag()
        self.local = sip.uri_of(request.get("To")) if request.get("To") else request.uri
        self.target = sip.uri_of(request.get("Contact")) or sip.uri_of(request.get("From"))
        self.addr = addr
        self.cseq = 0
        self.expires_at = 0


class Service:
    def __init__(self, config, send, stream=None):
        self.config = config
        self.send = send                      # send(bytes, (ip, port), stranger=False)
        self.stream = stream                  # StreamListeners, or None
        ip, port = config["listen"]["ip"], int(config["listen"]["port"])
        self.self_addr = (ip, port)
        up = config.get("upstream")
        self.upstream = (up["ip"], int(up["port"])) if up else None
        self.accounts = config.setdefault("accounts", {})
        self.rate = config.setdefault("rate", {})
        self.rate_header = config.get("rate_header", "X-Rate-Info")
        self.realm = config.get("realm", "telvane.test")
        self.server = config.get("server", "ServiceStub/1.0")
        self.failure = config.get("failure") or {}
        self.nonces = []
        self.subs = {}                        # (call-id, remote tag) -> Subscription
        self.calls = {}                       # call-id -> call record
        self.cdr_counter = 0
        self.events = []

    # ---- helpers -------------------------------------------------------

    def hostport(self):
        return "%s:%d" % self.self_addr

    def is_self(self, uri):
        host, port = sip.uri_hostport(uri)
        ports = [self.self_addr[1]] + (list(self.stream.ports.values()) if self.stream else [])
        return host == self.self_addr[0] and port in ports

    def local_for(self, addr):
        """(Via transport, our address, URI transport parameter) toward a
        client at `addr`: its connection's when it came over one."""
        transport = self.stream.transport_of(addr) if self.stream else None
        if transport is None:
            return "UDP", self.hostport(), ""
        return (transport, "%s:%d" % (self.self_addr[0], self.stream.ports[transport]),
                ";transport=" + transport.lower())

    def log(self, **kw):
        kw["time"] = round(time.time(), 3)
        self.events.append(kw)
        del self.events[:-1000]

    def reply(self, request, addr, code, reason=None, to_tag=None, extra=()):
        r = sip.response(request, code, reason, to_tag)
        r.headers.append(["Server", self.server])
        for n, v in extra:
            r.headers.append([n, v])
        self.send(r.encode(), addr)
        return r

    def failure_code(self, request):
        mode = self.failure.get("mode")
        methods = self.failure.get("methods")
        if not mode or (methods and request.method not in methods):
            return None
        return mode

    # ---- entry ---------------------------------------------------------

    def on_datagram(self, data, addr):
        msg = sip.parse(data)
        if msg is None:
            return
        if msg.is_request:
            self.on_request(msg, addr)
        else:
            self.on_response(msg, addr)

    def on_request(self, req, addr):
        from_upstream = addr == self.upstream
        if not from_upstream and req.method != "ACK":
            mode = self.failure_code(req)
            if mode == "silence":
                self.log(kind="request", method=req.method, answer=None)
                return
            if mode:
                self.log(kind="request", method=req.method, answer=int(mode))
                self.reply(req, addr, int(mode))
                return
        if req.method == "SUBSCRIBE" and not from_upstream:
            self.on_subscribe(req, addr)
        elif (req.method == "OPTIONS" and not sip.uri_user(req.uri) and self.is_self(req.uri)):
            self.log(kind="request", method="OPTIONS", answer=200)
            self.reply(req, addr, 200)
        else:
            self.relay_request(req, addr, from_upstream)

    # ---- subscriptions -------------------------------------------------

    def authenticate(self, req, addr, account_name):
        """True when the request carries the PIN of its account; otherwise
        answers it (401 challenge or 403) and returns False."""
        account = self.accounts.get(account_name)
        auth = req.get("Authorization")
        if account is None:
            self.reply(req, addr, 403, "Forbidden", sip.new_tag())
            return False
        params = sip.digest_params(auth) if auth else {}
        if not auth or params.get("nonce") not in self.nonces:
            nonce = os.urandom(12).hex()
            self.nonces = (self.nonces + [nonce])[-200:]
            self.reply(req, addr, 401, None, sip.new_tag(), [[
                "WWW-Authenticate",
                'Digest realm="%s", nonce="%s", algorithm=MD5, qop="auth"' % (self.realm, nonce)]])
            return False
        if (params.get("username") != account_name or
                not sip.digest_ok(params, req.method, str(account.get("pin", "")),
                                  params.get("nonce"))):
            self.reply(req, addr, 403, "Forbidden", sip.new_tag())
            return False
        return True

    def on_subscribe(self, req, addr):
        event = req.get("Event").split(";")[0].strip()
        account_name = sip.uri_user(req.get("From"))
        expires = req.get("Expires")
        expires = min(int(expires), EXPIRES_MAX) if expires.isdigit() else 600
        entry = dict(kind="request", method="SUBSCRIBE", event=event, account=account_name,
                     expires=expires, call_id=req.get("Call-ID"))
        if event not in stub_bodies.CONTENT_TYPES:
            self.log(answer=489, **entry)
            self.reply(req, addr, 489, None, sip.new_tag(), [["Allow-Events", ", ".join(
                stub_bodies.CONTENT_TYPES)]])
            return
        if not self.authenticate(req, addr, account_name):
            self.log(answer="challenge or 403", **entry)
            return
        key = (req.get("Call-ID"), sip.param(req.get("From"), "tag"))
        sub = self.subs.get(key)
        if sip.param(req.get("To"), "tag") is not None and sub is None:
            self.log(answer=481, **entry)
            self.reply(req, addr, 481)
            return
        if sub is None:
            sub = Subscription(req, account_name, event, addr)
        sub.expires_at = time.time() + expires
        self.log(answer=200, **entry)
        _, local, uri_transport = self.local_for(addr)
        self.reply(req, addr, 200, None, sub.local_tag, [
            ["Expires", str(expires)], ["Contact", "<sip:service@%s%s>" % (local, uri_transport)]])
        if expires > 0:
            self.subs[key] = sub
        else:
            self.subs.pop(key, None)
        call = self.last_call(account_name) if event == "x-call-detail" else None
        self.notify(sub, terminated=expires == 0, call=call)

    def last_call(self, account_name):
        ended = [c for c in self.calls.values()
                 if c.get("account") == account_name and c.get("ended")]
        return ended[-1] if ended else None

    def notify(self, sub, terminated=False, call=None):
        account = self.accounts.get(sub.account, {})
        body = stub_bodies.body_for(sub.event, account, sub.account, self.rate, call)
        sub.cseq += 1
        n = sip.Message()
        n.method, n.uri = "NOTIFY", sub.target
        left = max(0, int(sub.expires_at - time.time()))
        target = sip.uri_hostport(sub.target)
        transport, local, uri_transport = self.local_for(target)
        n.headers = [
            ["Via", "SIP/2.0/%s %s;branch=%s%s;rport" % (transport, local, NOTIFY_BRANCH,
                                                         sip.new_tag())],
            ["Max-Forwards", "70"],
            ["From", "<%s>;tag=%s" % (sub.local, sub.local_tag)],
            ["To", sub.remote],
            ["Call-ID", sub.call_id],
            ["CSeq", "%d NOTIFY" % sub.cseq],
            ["Contact", "<sip:service@%s%s>" % (local, uri_transport)],
            ["Event", sub.event],
            ["Subscription-State",
             "terminated;reason=timeout" if terminated else "active;expires=%d" % left],
            ["User-Agent", self.server],
        ]
        if body:
            n.headers.append(["Content-Type", stub_bodies.CONTENT_TYPES[sub.event]])
            n.body = body.encode("utf-8")
        self.log(kind="notify", event=sub.event, account=sub.account, in_dialog=True,
                 call_id=sub.call_id, body=body)
        self.send(n.encode(), target)

    def notify_out_of_dialog(self, account_name, event, target, stranger=False, call=None):
        """A NOTIFY outside any subscription to `target` (ip, port)."""
        account = self.accounts.get(account_name, {})
        body = stub_bodies.body_for(event, account, account_name, self.rate, call)
        uri = "sip:%s@%s:%d" % (account_name, target[0], target[1])
        n = sip.Message()
        n.method, n.uri = "NOTIFY", uri
        via_port = "0" if stranger else str(self.self_addr[1])
        n.headers = [
            ["Via", "SIP/2.0/UDP %s:%s;branch=%s%s;rport" % (self.self_addr[0], via_port,
                                                             NOTIFY_BRANCH, sip.new_tag())],
            ["Max-Forwards", "70"],
            ["From", "<sip:service@%s>;tag=%s" % (self.hostport(), sip.new_tag())],
            ["To", "<%s>" % uri],
            ["Call-ID", sip.new_tag() + "@" + self.self_addr[0]],
            ["CSeq", "1 NOTIFY"],
            ["Event", event],
            ["Subscription-State", "active"],
            ["User-Agent", self.server],
        ]
        if body:
            n.headers.append(["Content-Type", stub_bodies.CONTENT_TYPES[event]])
            n.body = body.encode("utf-8")
        self.log(kind="notify", event=event, account=account_name, in_dialog=False,
                 stranger=stranger, body=body)
        self.send(n.encode(), target, stranger)

    def notify_account(self, account_name, event):
        """NOTIFY every live subscription of the account to `event`."""
        now = time.time()
        sent = 0
        for sub in list(self.subs.values()):
            if sub.account == account_name and sub.event == event and sub.expires_at > now:
                call = self.last_call(account_name) if event == "x-call-detail" else None
                self.notify(sub, call=call)
                sent += 1
        return sent

    # ---- relaying ------------------------------------------------------

    def relay_request(self, req, addr, from_upstream):
        if self.upstream is None:
            self.reply(req, addr, 503, "No upstream proxy")
            return
        mf = req.get("Max-Forwards", "70")
        if mf.isdigit() and int(mf) <= 0:
            self.reply(req, addr, 483)
            return
        req.set("Max-Forwards", str(int(mf) - 1) if mf.isdigit() else "69")
        routes = sip.split_list(req.get_all("Route"))
        if routes and self.is_self(routes[0]):
            routes.pop(0)
        req.remove("Route")
        for r in reversed(routes):
            req.prepend("Route", r)
        if routes:
            dest = sip.uri_hostport(routes[0])
        elif from_upstream:
            dest = sip.uri_hostport(req.uri)
        else:
            # We are the first hop: requests aimed at us go to the proxy.
            if self.is_self(req.uri):
                # Whichever of our ports and transports it named.
                req.uri = re.sub(r"^(sips?:(?:[^@;>]*@)?)[^;?>]*(;transport=\w+)?",
                                 lambda m: m.group(1) + "%s:%d" % self.upstream, req.uri)
            dest = self.upstream

        dialog_start = sip.param(req.get("To"), "tag") is None
        if dialog_start and req.method in ("INVITE", "SUBSCRIBE", "REFER"):
            req.prepend("Record-Route", "<sip:%s;lr>" % self.hostport())
        if req.method == "REGISTER" and not from_upstream:
            req.prepend("Path", "<sip:%s;lr>" % self.hostport())

        top = req.get("Via")
        vias = req.get_all("Via")
        if vias:
            # Responses must find their way back to where the request came from.
            items = sip.split_list([vias[0]])
            parts = items[0].split(";")
            first = parts[0] + "".join(";" + p for p in parts[1:]
                                       if p and not p.startswith(("rport", "received")))
            first += ";received=%s;rport=%d" % addr
            req.remove_first("Via")
            req.prepend("Via", ", ".join([first] + items[1:]))
        branch = sip.param(top, "branch") or sip.new_tag()
        req.prepend("Via", "SIP/2.0/UDP %s;branch=z9hG4bKstubr%s" % (
            self.hostport(), sip.md5(branch + req.method.replace("ACK", "INVITE").replace(
                "CANCEL", "INVITE"))[:16]))

        self.track_request(req, addr, from_upstream, dialog_start)
        self.send(req.encode(), dest)

    def on_response(self, resp, addr):
        vias = sip.split_list(resp.get_all("Via"))
        if not vias or sip.uri_hostport("sip:" + vias[0].split()[-1].split(";")[0]) != \
                self.self_addr:
            return
        branch = sip.param(vias[0], "branch") or ""
        if branch.startswith(NOTIFY_BRANCH):
            self.log(kind="notify_answer", code=resp.code, call_id=resp.get("Call-ID"),
                     event=None)
            return
        resp.remove("Via")
        rest = vias[1:]
        for v in reversed(rest):
            resp.prepend("Via", v)
        if not rest:
            return
        nxt = rest[0]
        sent_by = nxt.split()[-1].split(";")[0]
        host, port = sip.uri_hostport("sip:" + sent_by)
        host = sip.param(nxt, "received") or host
        rport = sip.param(nxt, "rport")
        if rport and rport.isdigit():
            port = int(rport)
        self.track_response(resp)
        self.send(resp.encode(), (host, port))

    # ---- calls ---------------------------------------------------------

    def track_request(self, req, addr, from_upstream, dialog_start):
        call_id = req.get("Call-ID")
        if req.method == "INVITE" and dialog_start and not from_upstream:
            if call_id not in self.calls:
                self.calls[call_id] = dict(call_id=call_id,
                                           account=sip.uri_user(req.get("From")),
                                           dialled=sip.uri_user(req.uri), caller=addr,
                                           start=None, ended=False)
                self.log(kind="request", method="INVITE", call_id=call_id,
                         account=self.calls[call_id]["account"])
        elif req.method == "BYE":
            call = self.calls.get(call_id)
            if call and call["start"] and not call["ended"]:
                self.finish_call(call)

    def track_response(self, resp):
        call = self.calls.get(resp.get("Call-ID"))
        if call is None or resp.cseq_method() != "INVITE" or call["ended"]:
            return
        if resp.code in (180, 183, 200):
            account = self.accounts.get(call["account"])
            if account is not None:
                resp.set(self.rate_header, stub_bodies.rate_header(account, self.rate))
        if 200 <= resp.code < 300 and call["start"] is None:
            call["start"] = time.time()
        elif resp.code >= 300 and call["start"] is None:
            self.calls.pop(call["call_id"], None)

    def finish_call(self, call):
        call["ended"] = True
        call["duration"] = int(math.ceil(time.time() - call["start"]))  # started seconds count
        call["cost"] = stub_bodies.call_cost(self.rate, call["duration"])
        self.cdr_counter += 1
        call["cdr_id"] = "cdr%d" % self.cdr_counter
        account = self.accounts.get(call["account"])
        if account is None:
            return
        account["balance"] = int(account.get("balance", 0)) - call["cost"]
        self.log(kind="call_end", call_id=call["call_id"], account=call["account"],
                 duration=call["duration"], cost=call["cost"])
        now = time.time()
        subs = [s for s in self.subs.values() if s.account == call["account"]
                and s.event == "x-call-detail" and s.expires_at > now]
        for sub in subs:
            self.notify(sub, call=call)
        if not subs:
            self.notify_out_of_dialog(call["account"], "x-call-detail", call["caller"],
                                      call=call)
