#!/usr/bin/env python3
"""Loopback HTTP(S) server for the transfer tests.

Binds 127.0.0.1 on a port the system picks, prints the port on a line of its
own and serves until its standard input closes (the test that started it
stops it or dies), so that it never outlives the test. Routes:

  /files/NAME        a file of the folder given with --root
  /redirect/N?to=U   a 302 to U after N more hops (N > 0: to /redirect/N-1)
  /missing           404
  /stall             headers and 100 bytes, then nothing until the end
  /silent            nothing at all until the end
  /short             claims 1000 bytes and sends 10
  /endless           bytes without end (no length given)
  /slow              10 bytes each 200 ms, 50 times
  /headers           the request's headers as the body
  /blocks/N?fail=1   N blocks of 512 bytes, 100 ms apart; with fail, 1000 bytes
                     more are promised and never sent

Usage: httpserver.py [--root DIR] [--tls CERT KEY] [--log FILE]
"""
import argparse
import http.server
import os
import socketserver
import ssl
import sys
import time
import urllib.parse

from lifeline import quit_when_input_closes

# How long /stall and /silent keep a connection without a word.
LIFETIME = 120


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    root = None
    log = None

    def log_message(self, fmt, *args):
        if self.log:
            with open(self.log, "a") as f:
                f.write("%s\n" % (fmt % args))

    def send_plain(self, status, body=b"", length=None, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not False:
            self.send_header("Content-Length", str(len(body) if length is None else length))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if body:
            self.wfile.write(body)
            self.wfile.flush()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/")
        query = urllib.parse.parse_qs(url.query)
        try:
            route = parts[1] if len(parts) > 1 else ""
            if route == "files" and self.root:
                name = urllib.parse.unquote("/".join(parts[2:]))
                path = os.path.realpath(os.path.join(self.root, name))
                if not path.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(path):
                    return self.send_plain(404, b"no such file")
                self.send_response(200)
                self.send_header("Content-Length", str(os.path.getsize(path)))
                self.end_headers()
                with open(path, "rb") as f:
                    while True:
                        block = f.read(1 << 16)
                        if not block:
                            break
                        self.wfile.write(block)
            elif route == "redirect":
                hops = int(parts[2]) if len(parts) > 2 and parts[2] else 0
                target = query.get("to", ["/files/"])[0]
                if hops > 0:
                    target = "/redirect/%d?%s" % (hops - 1, urllib.parse.urlencode({"to": target}))
                self.send_plain(302, extra=[("Location", target)])
            elif route == "missing":
                self.send_plain(404, b"not here")
            elif route == "stall":
                self.send_plain(200, b"s" * 100, length=100000)
                time.sleep(LIFETIME)
            elif route == "silent":
                time.sleep(LIFETIME)
            elif route == "short":
                self.send_plain(200, b"0123456789", length=1000)
            elif route == "endless":
                self.send_plain(200, length=False)
                block = b"e" * 65536
                while True:
                    self.wfile.write(block)
            elif route == "slow":
                self.send_plain(200, length=500)
                for _ in range(50):
                    self.wfile.write(b"0123456789")
                    self.wfile.flush()
                    time.sleep(0.2)
            elif route == "blocks":
                count = int(parts[2]) if len(parts) > 2 and parts[2] else 1
                fail = query.get("fail", ["0"])[0] == "1"
                self.send_plain(200, length=count * 512 + (1000 if fail else 0))
                for i in range(count):
                    self.wfile.write(bytes([65 + i % 26]) * 512)
                    self.wfile.flush()
                    time.sleep(0.1)
            elif route == "headers":
                self.send_plain(200, str(self.headers).encode())
            else:
                self.send_plain(404, b"unknown route")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--log")
    args = parser.parse_args()
    Handler.root = args.root
    Handler.log = args.log
    server = Server(("127.0.0.1", 0), Handler)
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    quit_when_input_closes()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
