"""SIP over TCP and TLS for the service stub: listeners, one buffer per
connection cut into messages by Content-Length, and the way back to a
client over the connection it opened (by the connection's address, or by
the address its Via names, as a service proxy keeps a client's flow)."""

import re
import selectors
import socket
import ssl

import stub_sip as sip

HANDSHAKE_SECONDS = 3
MAX_BUFFER = 65536
_LENGTH = re.compile(rb"^(?:content-length|l)[ \t]*:[ \t]*(\d+)[ \t]*$", re.I | re.M)


def split_messages(buffer):
    """(messages, pings, rest): whole messages at the start of `buffer`,
    how many CRLFCRLF keep-alives came before them, and what is left."""
    messages, pings = [], 0
    while buffer:
        if buffer.startswith(b"\r\n\r\n"):
            buffer, pings = buffer[4:], pings + 1
            continue
        if buffer == b"\r\n":
            break                        # maybe the first half of a keep-alive
        if buffer.startswith(b"\r\n"):
            buffer = buffer[2:]          # a keep-alive's answer
            continue
        end = buffer.find(b"\r\n\r\n")
        if end < 0:
            break
        found = _LENGTH.search(buffer[:end])
        total = end + 4 + (int(found.group(1)) if found else 0)
        if len(buffer) < total:
            break
        messages.append(buffer[:total])
        buffer = buffer[total:]
    return messages, pings, buffer


class Connection:
    def __init__(self, sock, addr, transport):
        self.sock = sock
        self.addr = addr
        self.transport = transport   # "TCP" or "TLS"
        self.buffer = b""


class StreamListeners:
    """TCP and TLS listeners on `ip`; `deliver(data, addr)` gets each
    message with the connection's address."""

    def __init__(self, sel, ip, stream, deliver):
        self.sel = sel
        self.deliver = deliver
        self.ports = {}                  # "TCP"/"TLS" -> port
        self.conns = {}                  # client address -> Connection
        self.aliases = {}                # address its Via names -> Connection
        self.context = None
        if stream.get("tls_port"):
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(stream["certificate"], stream["key"])
        for transport, key in (("TCP", "tcp_port"), ("TLS", "tls_port")):
            port = int(stream.get(key) or 0)
            if not port:
                continue
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind((ip, port))
            listener.listen(16)
            self.ports[transport] = port
            sel.register(listener, selectors.EVENT_READ,
                         lambda s, t=transport: self.on_accept(s, t))

    def transport_of(self, addr):
        conn = self.conns.get(addr) or self.aliases.get(addr)
        return conn.transport if conn else None

    def send(self, data, addr):
        """True when `addr` is reached over one of our connections."""
        conn = self.conns.get(addr) or self.aliases.get(addr)
        if conn is None:
            return False
        try:
            conn.sock.sendall(data)
        except OSError:
            self.close(conn)
        return True

    def on_accept(self, listener, transport):
        sock, addr = listener.accept()
        if transport == "TLS":
            # On loopback the handshake is short; a client that refuses our
            # certificate ends it at once.
            sock.settimeout(HANDSHAKE_SECONDS)
            try:
                sock = self.context.wrap_socket(sock, server_side=True)
            except (OSError, ssl.SSLError) as e:
                print("TLS handshake with %s:%d failed: %r" % (addr + (e,)), flush=True)
                sock.close()
                return
        sock.setblocking(False)
        conn = Connection(sock, addr, transport)
        self.conns[addr] = conn
        self.sel.register(sock, selectors.EVENT_READ, lambda s: self.on_readable(conn))

    def on_readable(self, conn):
        data = b""
        try:
            while True:
                piece = conn.sock.recv(MAX_BUFFER)
                if not piece:
                    break
                data += piece
                if not isinstance(conn.sock, ssl.SSLSocket) or not conn.sock.pending():
                    break
        except (ssl.SSLWantReadError, BlockingIOError):
            pass
        except OSError:
            data = b""
        if not data:
            self.close(conn)
            return
        conn.buffer += data
        messages, pings, conn.buffer = split_messages(conn.buffer)
        for _ in range(pings):
            self.send(b"\r\n", conn.addr)   # the keep-alive's answer
        if len(conn.buffer) > MAX_BUFFER:
            self.close(conn)
            return
        for message in messages:
            self.remember_via(message, conn)
            self.deliver(message, conn.addr)

    def remember_via(self, data, conn):
        msg = sip.parse(data)
        if msg is None or not msg.is_request:
            return
        vias = sip.split_list(msg.get_all("Via"))
        if vias:
            sent_by = vias[0].split()[-1].split(";")[0]
            self.aliases[sip.uri_hostport("sip:" + sent_by)] = conn

    def close(self, conn):
        try:
            self.sel.unregister(conn.sock)
        except (KeyError, ValueError):
            pass
        conn.sock.close()
        self.conns.pop(conn.addr, None)
        for addr in [a for a, c in self.aliases.items() if c is conn]:
            del self.aliases[addr]
