#!/usr/bin/env python3
"""Service stub: plays the calling service on loopback for tests and the
demo. It is the softphone's first-hop proxy: it answers the service's
subscriptions itself and relays everything else to the upstream proxy
(Kamailio), adding the rate header to call responses and reporting each
finished call. See tests/support/README.md.

    service_stub.py CONFIG.json

A control socket (TCP, one JSON object per line each way) lets a test
change accounts and failures, send NOTIFYs and read what happened. With
"stream" in the configuration it listens for SIP on TCP and TLS too."""

import json
import selectors
import signal
import socket
import sys

from stub_service import Service
from stub_stream import StreamListeners


class Stub:
    def __init__(self, config):
        ip, port = config["listen"]["ip"], int(config["listen"]["port"])
        self.sel = selectors.DefaultSelector()
        self.sip = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sip.bind((ip, port))
        # A second socket: NOTIFYs "from a stranger" leave from here.
        self.stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.stranger.bind((ip, 0))
        self.control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.control.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.control.bind((ip, int(config["control_port"])))
        self.control.listen(4)
        self.stream = None
        if config.get("stream"):
            self.stream = StreamListeners(self.sel, ip, config["stream"], self.on_message)
        self.service = Service(config, self.send, self.stream)
        self.sel.register(self.sip, selectors.EVENT_READ, self.on_sip)
        self.sel.register(self.stranger, selectors.EVENT_READ, self.on_stranger)
        self.sel.register(self.control, selectors.EVENT_READ, self.on_accept)
        self.buffers = {}
        self.running = True

    def send(self, data, addr, stranger=False):
        if not stranger and self.stream and self.stream.send(data, addr):
            return
        (self.stranger if stranger else self.sip).sendto(data, addr)

    def on_sip(self, sock):
        data, addr = sock.recvfrom(65536)
        self.on_message(data, addr)

    def on_message(self, data, addr):
        try:
            self.service.on_datagram(data, addr)
        except Exception as e:  # a malformed message must not stop the stub
            print("error handling message from %s: %r" % (addr, e), flush=True)

    def on_stranger(self, sock):
        sock.recvfrom(65536)  # answers to stranger NOTIFYs are not looked at

    def on_accept(self, sock):
        conn, _ = sock.accept()
        self.buffers[conn] = b""
        self.sel.register(conn, selectors.EVENT_READ, self.on_control)

    def on_control(self, conn):
        data = conn.recv(65536)
        if not data:
            self.sel.unregister(conn)
            del self.buffers[conn]
            conn.close()
            return
        self.buffers[conn] += data
        while b"\n" in self.buffers[conn]:
            line, _, rest = self.buffers[conn].partition(b"\n")
            self.buffers[conn] = rest
            try:
                answer = self.command(json.loads(line))
            except Exception as e:
                answer = {"ok": False, "error": repr(e)}
            conn.sendall(json.dumps(answer, separators=(",", ":")).encode() + b"\n")

    def command(self, c):
        s = self.service
        cmd = c.get("cmd")
        if cmd == "ping":
            return {"ok": True, "sip_port": s.self_addr[1]}
        if cmd == "set_account":
            s.accounts.setdefault(c["account"], {}).update(c.get("fields", {}))
            return {"ok": True}
        if cmd == "set_rate":
            s.rate.update(c.get("fields", {}))
            return {"ok": True}
        if cmd == "set_failure":
            s.failure = {"mode": c.get("mode"), "methods": c.get("methods")}
            return {"ok": True}
        if cmd == "notify":
            return {"ok": True, "sent": s.notify_account(c["account"], c["event"])}
        if cmd == "notify_out_of_dialog":
            ip, _, port = c["target"].partition(":")
            s.notify_out_of_dialog(c["account"], c["event"], (ip, int(port)),
                                   bool(c.get("stranger")), s.last_call(c["account"]))
            return {"ok": True}
        if cmd == "events":
            events = list(s.events)
            if c.get("clear"):
                s.events.clear()
            return {"ok": True, "events": events}
        if cmd == "accounts":
            return {"ok": True, "accounts": s.accounts}
        return {"ok": False, "error": "unknown command %r" % cmd}

    def run(self):
        while self.running:
            for key, _ in self.sel.select(timeout=0.5):
                key.data(key.fileobj)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        config = json.load(f)
    stub = Stub(config)

    def stop(*_):
        stub.running = False
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("service stub ready on %s:%d" % stub.service.self_addr, flush=True)
    stub.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
