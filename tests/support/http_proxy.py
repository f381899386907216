#!/usr/bin/env python3
"""Loopback HTTP proxy for tests (standard library only).

Listens on 127.0.0.1 at a free port, writes the port to --port-file once it
accepts connections, and stops by itself after --lifetime seconds (0:
never), or once process --parent is no longer its parent (it ended).

Tunnels CONNECT requests and forwards plain-HTTP requests. Every request it
receives is recorded as one line of --log, tab separated:
  method, target, Proxy-Authorization value or "-", Authorization value or "-".
"""

import argparse
import http.client
import os
import select
import socket
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import parent_watch


class Proxy(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = None
    lock = threading.Lock()

    def log_message(self, fmt, *args):
        pass

    def record(self):
        line = "\t".join([self.command, self.path,
                          self.headers.get("Proxy-Authorization", "-"),
                          self.headers.get("Authorization", "-")])
        with Proxy.lock, open(Proxy.log_path, "a", encoding="utf-8") as log:
            log.write(line + "\n")

    def do_CONNECT(self):
        self.record()
        host, _, port = self.path.rpartition(":")
        try:
            upstream = socket.create_connection((host, int(port)), timeout=10)
        except OSError:
            self.send_error(502)
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.close_connection = True
        sockets = [self.connection, upstream]
        try:
            while True:
                ready, _, _ = select.select(sockets, [], [], 30)
                if not ready:
                    break
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.connection else self.connection).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()

    def forward(self):
        self.record()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else None
        url = urllib.parse.urlsplit(self.path)
        headers = {k: v for k, v in self.headers.items()
                   if not k.lower().startswith("proxy-") and k.lower() != "connection"}
        try:
            conn = http.client.HTTPConnection(url.hostname, url.port or 80, timeout=10)
            target = url.path or "/"
            if url.query:
                target += "?" + url.query
            conn.request(self.command, target, body=body, headers=headers)
            answer = conn.getresponse()
            data = answer.read()
        except OSError:
            self.send_error(502)
            return
        self.send_response(answer.status)
        for k, v in answer.getheaders():
            if k.lower() not in ("content-length", "connection", "transfer-encoding"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        conn.close()

    do_POST = forward
    do_GET = forward


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--lifetime", type=float, default=60.0)
    ap.add_argument("--parent", type=int, default=0)
    args = ap.parse_args()

    Proxy.log_path = args.log
    open(args.log, "a").close()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
    server.daemon_threads = True
    server.handle_error = lambda request, address: None

    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)

    def stop_later():
        time.sleep(args.lifetime)
        os._exit(0)

    if args.lifetime > 0:
        threading.Thread(target=stop_later, daemon=True).start()
    if args.parent > 0:
        parent_watch.end_with_parent(args.parent)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
