#!/usr/bin/env python3
"""The downloader tests' HTTP server, on 127.0.0.1 only.

Usage: fixture_server.py ROOT [--cert CERT --key KEY]

Serves ROOT/files/<path> and answers as ROOT/routes.json says, which it reads
again on every request so that a test can change it between requests. Keys
are "<path>?<query>" or "<path>"; a route may give:
  "body" (text) or "file" (below ROOT/files), "status" (default 200),
  "statuses" (one per request, the last repeats), "headers" (name: value),
  "etag" (sent as ETag; an equal If-None-Match gets 304), "cut" (send only
  that many bytes of the body, then close), "stall" (seconds to wait after
  the headers of a 200 answer before its body; the test's low-speed limit
  ends it first), "drip" (seconds between the bytes of a 200 answer's body,
  sent one at a time).
A POST to "<repo>/streamer.cgi?<md5>" is a package repository's streamer: the
body is the gzipped bit set of the wanted entries of the descriptor
files/<repo>/packages/<md5>.qdp, answered with each wanted pool file of
files/<repo>/pool/ behind its 4-byte big-endian length; its route key is
"/<repo>/streamer.cgi" and "cut", "stall" and "status" apply.
Every request is logged to ROOT/requests.log as one JSON line with the path,
the method and the headers (a streamer request also with "bits", the inflated
bit set in hex). The port is printed on the first line of standard output.
It ends when its standard input closes, so no test can leave it behind.
"""
import gzip
import http.server
import json
import os
import ssl
import struct
import sys
import threading
import time

ROOT = sys.argv[1]
LOCK = threading.Lock()
COUNTS = {}


def load_routes():
    try:
        with open(os.path.join(ROOT, "routes.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # headers and body go out as two writes: with Nagle's algorithm the body of every
    # answer on a kept connection would wait for the client's delayed acknowledgement
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def record(self, **extra):
        entry = {"path": self.path, "method": self.command,
                 "headers": {k.lower(): v for k, v in self.headers.items()}}
        entry.update(extra)
        with LOCK:
            with open(os.path.join(ROOT, "requests.log"), "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

    def route(self):
        routes = load_routes()
        if self.path in routes:
            return self.path, routes[self.path]
        path = self.path.split("?", 1)[0]
        return path, routes.get(path, {})

    def status_of(self, key, route):
        statuses = route.get("statuses")
        if not statuses:
            return route.get("status", 200)
        with LOCK:
            n = COUNTS.get(key, 0)
            COUNTS[key] = n + 1
        return statuses[min(n, len(statuses) - 1)]

    def body_of(self, route):
        if "body" in route:
            return route["body"].encode("utf-8")
        name = route.get("file", self.path.split("?", 1)[0].lstrip("/"))
        full = os.path.realpath(os.path.join(ROOT, "files", name))
        if not full.startswith(os.path.realpath(os.path.join(ROOT, "files")) + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def do_GET(self):
        self.record()
        key, route = self.route()
        self.answer(route, self.status_of(key, route), self.body_of(route))

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            bits = gzip.decompress(body)
        except (OSError, EOFError):
            bits = b""
        self.record(bits=bits.hex())
        path, _, md5 = self.path.partition("?")
        key, route = path, load_routes().get(path, {})
        reply = None
        if path.endswith("/streamer.cgi"):
            reply = self.streamer_reply(path[: -len("/streamer.cgi")].lstrip("/"), md5, bits)
        self.answer(route, self.status_of(key, route), reply)

    def streamer_reply(self, repo, md5, bits):
        files = os.path.join(ROOT, "files", repo)
        try:
            with gzip.open(os.path.join(files, "packages", md5 + ".qdp"), "rb") as f:
                records = f.read()
        except (OSError, EOFError):
            return None
        reply = b""
        pos = 0
        index = 0
        while pos < len(records):
            length = records[pos]
            digest = records[pos + 1 + length: pos + 17 + length].hex()
            pos += 25 + length
            if index // 8 < len(bits) and bits[index // 8] & (1 << (index % 8)):
                try:
                    with open(os.path.join(files, "pool", digest[:2], digest[2:] + ".gz"), "rb") as f:
                        data = f.read()
                except OSError:
                    return None
                reply += struct.pack(">I", len(data)) + data
            index += 1
        return reply

    def answer(self, route, status, body):
        if body is None and status == 200:
            status = 404
        etag = route.get("etag")
        if etag is not None and status == 200 and self.headers.get("If-None-Match") == etag:
            status = 304
        if status >= 300:
            body = b"" if status == 304 else ("status %d" % status).encode()
        self.send_response(status)
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        if etag is not None:
            self.send_header("ETag", etag)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if "stall" in route and status == 200:
            self.wfile.flush()
            time.sleep(route["stall"])
        if "drip" in route and status == 200:
            try:
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    time.sleep(route["drip"])
            except OSError:
                pass  # the client gave up
            self.close_connection = True
            return
        if "cut" in route:
            self.wfile.write(body[: route["cut"]])
            self.wfile.flush()
            self.close_connection = True
            return
        if status != 304:
            self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    # a hundred transfers connect at once; the default backlog of 5 would make them wait a second
    request_queue_size = 256


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    # a client that hangs up (an abort, a time-out) is part of the tests
    server.handle_error = lambda request, address: None
    if "--cert" in sys.argv:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[sys.argv.index("--cert") + 1], sys.argv[sys.argv.index("--key") + 1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


main()
