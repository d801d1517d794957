#!/usr/bin/python3
"""HTTPS server for the program's web-request tests (Python standard library).

  https_server.py --make-certs DIR
      writes a test CA and three certificates into DIR (openssl):
      ca.pem; server.pem/.key (127.0.0.1 and localhost, from the CA);
      elsewhere.pem/.key (only the name elsewhere.test, from the CA);
      stranger.pem/.key (127.0.0.1, self-signed: no CA trusts it).

  https_server.py --ip IP --cert PEM --key KEY --ready-file PATH --log PATH
                  [--reply-config JSON]
      serves every method and path on a free port (written to the ready
      file once it listens). Each request is appended to the log as lines:
      "> METHOD PATH", one "H name: value" per header in order, "B " and the
      body in hex, then "<".

The reply comes from the query string, else from the reply configuration
(read again for every request, so a test can change it between requests):
  size      a body of that many bytes (a repeating pattern)
  body_file the body is that file's bytes (configuration only)
  status    the status code (default 200)
  pieces    comma-separated sizes in which the body is written (the rest
            goes as one last piece)
  gap_ms    pause after each piece but the last (default 0)
  stall_ms  pause after the first piece (a slow body)
  location  a Location header (for redirects)
  delay_ms  pause before the answer (a server that says nothing)
  drip_ms   the body is written one byte at a time with this pause between
  endless   "body": a body without length that never ends; "headers": header
            lines that never end; "continue": "100 Continue" answers that
            never end (each written as fast as the client reads, until it
            goes away or ENDLESS_LIMIT_S has passed)
"""

import argparse
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


ENDLESS_LIMIT_S = 120


def make_certs(folder):
    os.makedirs(folder, exist_ok=True)

    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    leaf = ["-addext", "basicConstraints=CA:FALSE",
            "-addext", "extendedKeyUsage=serverAuth"]
    run("req", "-x509", *key, "-keyout", "server.key", "-out", "server.pem", "-days", "2",
        "-CA", "ca.pem", "-CAkey", "ca.key", "-subj", "/CN=127.0.0.1", *leaf,
        "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost")
    run("req", "-x509", *key, "-keyout", "elsewhere.key", "-out", "elsewhere.pem",
        "-days", "2", "-CA", "ca.pem", "-CAkey", "ca.key", "-subj", "/CN=elsewhere.test",
        *leaf, "-addext", "subjectAltName=DNS:elsewhere.test")
    run("req", "-x509", *key, "-keyout", "stranger.key", "-out", "stranger.pem",
        "-days", "2", "-subj", "/CN=127.0.0.1", *leaf,
        "-addext", "subjectAltName=IP:127.0.0.1")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TestWeb/1.0"
    sys_version = ""

    def log_message(self, fmt, *args):
        sys.stderr.write("%s\n" % (fmt % args))

    def reply_settings(self):
        settings = {}
        config = self.server.reply_config
        if config and os.path.exists(config):
            with open(config, encoding="utf-8") as f:
                settings.update(json.load(f))
        for name, values in parse_qs(urlsplit(self.path).query).items():
            settings[name] = values[-1]
        return settings

    def record(self, body):
        lines = ["> %s %s" % (self.command, self.path)]
        lines += ["H %s: %s" % (k, v) for k, v in self.headers.items()]
        lines += ["B " + body.hex(), "<"]
        with self.server.log_lock, open(self.server.log_path, "a", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.record(self.rfile.read(length) if length else b"")
        settings = self.reply_settings()
        if "size" in settings:
            size = int(settings["size"])
            body = (b"0123456789abcdef" * (size // 16 + 1))[:size]
        elif settings.get("body_file"):
            with open(settings["body_file"], "rb") as f:
                body = f.read()
        else:
            body = b""
        pieces = [int(p) for p in str(settings.get("pieces", "")).split(",") if p]
        gap = int(settings.get("gap_ms", 0)) / 1000.0
        stall = int(settings.get("stall_ms", 0)) / 1000.0

        time.sleep(int(settings.get("delay_ms", 0)) / 1000.0)
        if settings.get("endless"):
            self.send_endless(settings["endless"])
            return
        self.send_response(int(settings.get("status", 200)))
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        if settings.get("location"):
            self.send_header("Location", settings["location"])
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        if settings.get("drip_ms"):
            pieces = [1] * len(body)
            gap = int(settings["drip_ms"]) / 1000.0
        parts, at = [], 0
        for size in pieces:
            parts.append(body[at:at + size])
            at += size
        if at < len(body) or not parts:
            parts.append(body[at:])
        try:
            for k, part in enumerate(parts):
                if k > 0 and gap:
                    time.sleep(gap)
                self.wfile.write(part)
                self.wfile.flush()
                if k == 0 and stall:
                    time.sleep(stall)
        except OSError:
            pass  # the client went away
        self.close_connection = True

    def send_endless(self, kind):
        if kind == "body":
            head = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                    b"Connection: close\r\n\r\n")
            piece = b"0123456789abcdef" * 1024
        elif kind == "headers":
            head = b"HTTP/1.1 200 OK\r\n"
            piece = b"X-More: 0123456789abcdef0123456789abcdef\r\n" * 64
        else:
            head = b""
            piece = b"HTTP/1.1 100 Continue\r\n\r\n" * 64
        end = time.monotonic() + ENDLESS_LIMIT_S
        try:
            self.wfile.write(head)
            while time.monotonic() < end:
                self.wfile.write(piece)
                self.wfile.flush()
        except OSError:
            pass  # the client went away
        self.close_connection = True

    do_GET = do_POST = do_PUT = do_HEAD = handle_any


def serve(args):
    server = ThreadingHTTPServer((args.ip, 0), Handler)
    server.daemon_threads = True
    server.reply_config = args.reply_config
    server.log_path = args.log
    server.log_lock = threading.Lock()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The handshake runs in the request's own thread: a client that gives
    # up on the certificate never holds up the next one.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    open(args.log, "a").close()
    with open(args.ready_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(args.ready_file + ".tmp", args.ready_file)
    server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--make-certs")
    parser.add_argument("--ip", default="127.0.0.1")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--ready-file")
    parser.add_argument("--log")
    parser.add_argument("--reply-config")
    args = parser.parse_args()
    if args.make_certs:
        make_certs(args.make_certs)
        return
    socket.setdefaulttimeout(30)
    serve(args)


if __name__ == "__main__":
    main()
