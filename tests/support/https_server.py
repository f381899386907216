#!/usr/bin/env python3
"""Loopback HTTPS server for tests (standard library only).

Listens on 127.0.0.1 at --port (0, the default, for a free one), writes the
port to --port-file once it accepts connections (or prints it when there is
no port file), and stops by itself after --lifetime seconds (0: never), or
once process --parent is no longer its parent (it ended).

Every request is recorded as one line of --log, tab separated:
  method, path, peer subject ("CN=..,O=.." or "-"), client port,
  base64 of the raw header block, base64 of the body.

The answer is chosen by the path:
  /status/<code>        that status with the body "<status>code</status>"
  /delay/<ms>           waits, then 200
  /truncate             announces more body than it sends, then closes
  /fechar               closes the connection without an answer
  /reset                resets the connection (RST) without an answer
  /grande/<bytes>       200 with a body of that many bytes, its length announced
  /sem-fim              200 with a body that never ends and no length
  /html                 200 with an HTML page
  /vazio                200 with an empty body
  /recusa               500 with a SOAP 1.1 Client fault "Pedido recusado"
  anything else         200 with the body "<ok/>"
A 401 answer asks for Basic credentials. With --plain it speaks plain HTTP.
Every request is read whole and recorded before it is answered or refused.

With --fechar-reusada a request that comes on a connection which already
carried one is recorded, then the connection is closed without an answer,
as a server that drops idle connections may do to a client reusing them.

With --script FILE it plays a municipal SOAP web service instead, whatever
the path; see soap_script.py for the script's format.
"""

import argparse
import base64
import os
import socket
import ssl
import struct
import threading
import time
import warnings
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import parent_watch
import soap_script


def subject_text(cert):
    if not cert:
        return "-"
    parts = []
    for rdn in cert.get("subject", ()):
        for key, value in rdn:
            short = {"commonName": "CN", "organizationName": "O",
                     "organizationalUnitName": "OU", "countryName": "C"}.get(key, key)
            parts.append(f"{short}={value}")
    return ",".join(parts) or "-"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = None
    script = None  # soap_script.Script when playing a web service
    fechar_reusada = False
    lock = threading.Lock()

    def log_message(self, fmt, *args):  # keep test output quiet
        pass

    def do_POST(self):
        self.handle_any()

    def do_GET(self):
        self.handle_any()

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        getpeercert = getattr(self.connection, "getpeercert", None)
        peer = subject_text(getpeercert()) if getpeercert else "-"
        raw_headers = (self.requestline + "\r\n" + str(self.headers)).encode("latin-1", "replace")
        line = "\t".join([
            self.command, self.path, peer, str(self.client_address[1]),
            base64.b64encode(raw_headers).decode(), base64.b64encode(body).decode(),
        ])
        if Handler.log_path:
            with Handler.lock, open(Handler.log_path, "a", encoding="utf-8") as log:
                log.write(line + "\n")
        # One handler serves one connection, request after request.
        self.pedidos = getattr(self, "pedidos", 0) + 1
        if Handler.fechar_reusada and self.pedidos > 1:
            self.close_connection = True
            return

        if Handler.script is not None:
            with Handler.lock:
                status, content_type, answer = Handler.script.answer(
                    body, self.headers.get("SOAPAction"), self.headers.get("Content-Type") or "")
                espera_ms = Handler.script.espera_ms
                segurar_ate = Handler.script.segurar_ate
                cortar = Handler.script.cortar
            if espera_ms:
                time.sleep(espera_ms / 1000.0)
            while segurar_ate and not os.path.exists(segurar_ate):
                time.sleep(0.01)
            self.reply(status, content_type, answer, cortar)
            return

        path = self.path
        status, answer = 200, b"<ok/>"
        content_type = "text/xml; charset=utf-8"
        if path.startswith("/vazio"):
            answer = b""
        elif path.startswith("/html"):
            content_type, answer = "text/html", b"<html><body>erro</body></html>"
        elif path.startswith("/recusa"):
            status, answer = 500, (
                b'<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">'
                b"<soap:Body><soap:Fault><faultcode>soap:Client</faultcode>"
                b"<faultstring>Pedido recusado</faultstring></soap:Fault></soap:Body>"
                b"</soap:Envelope>")
        elif path.startswith("/status/"):
            status = int(path.split("/")[2])
            answer = f"<status>{status}</status>".encode()
        elif path.startswith("/delay/"):
            time.sleep(int(path.split("/")[2]) / 1000.0)
        elif path.startswith("/grande/") or path.startswith("/sem-fim"):
            self.stream(int(path.split("/")[2]) if path.startswith("/grande/") else None)
            return
        elif path.startswith("/fechar"):
            self.close_connection = True
            return
        elif path.startswith("/reset"):
            # Closed at once with no linger: the peer gets a reset, not an end.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
            return
        elif path.startswith("/truncate"):
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"<parte")
            self.wfile.flush()
            self.close_connection = True
            return
        self.reply(status, content_type, answer)

    def stream(self, size):
        """Sends `size` bytes (None: until the client goes away)."""
        piece = b"x" * (1 << 20)
        try:
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            if size is not None:
                self.send_header("Content-Length", str(size))
            self.end_headers()
            sent = 0
            while size is None or sent < size:
                n = len(piece) if size is None else min(len(piece), size - sent)
                self.wfile.write(piece[:n])
                sent += n
        except OSError:  # the client went away
            pass
        self.close_connection = True

    def reply(self, status, content_type, answer, cortar=False):
        """With cortar, announces more than `answer` and closes after it."""
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            if status == 401:
                self.send_header("WWW-Authenticate", 'Basic realm="teste"')
            self.send_header("Content-Length", str(len(answer) + (1000 if cortar else 0)))
            self.end_headers()
            self.wfile.write(answer)
            if cortar:
                self.wfile.flush()
                self.close_connection = True
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", help="server certificate chain (PEM)")
    ap.add_argument("--key")
    ap.add_argument("--client-ca", help="CA that client certificates must chain to")
    ap.add_argument("--optional-client-cert", action="store_true")
    ap.add_argument("--port", type=int, default=0, help="0 for a free port")
    ap.add_argument("--port-file", help="written with the port; printed when absent")
    ap.add_argument("--log", help="request log (see above)")
    ap.add_argument("--lifetime", type=float, default=60.0, help="seconds; 0 for no limit")
    ap.add_argument("--parent", type=int, default=0, help="ends with this parent; 0: never")
    ap.add_argument("--script", help="play a SOAP web service from this JSON script")
    ap.add_argument("--plain", action="store_true", help="plain HTTP, no TLS")
    ap.add_argument("--fechar-reusada", action="store_true",
                    help="close, unanswered, a request on a connection already used")
    ap.add_argument("--tls-max", choices=["1.2", "1.3"], default=None)
    ap.add_argument("--tls-1.0-only", dest="tls10", action="store_true",
                    help="speak only TLS 1.0, as old servers do")
    args = ap.parse_args()

    Handler.log_path = args.log
    Handler.fechar_reusada = args.fechar_reusada
    if args.log:
        open(args.log, "a").close()
    if args.script:
        Handler.script = soap_script.Script(args.script)

    if not args.plain and not (args.cert and args.key):
        ap.error("--cert and --key are needed unless --plain")
    ctx = None
    if not args.plain:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        if args.client_ca:
            ctx.load_verify_locations(args.client_ca)
            ctx.verify_mode = (ssl.CERT_OPTIONAL if args.optional_client_cert
                               else ssl.CERT_REQUIRED)
        if args.tls_max == "1.2":
            ctx.maximum_version = ssl.TLSVersion.TLSv1_2
        if args.tls10:
            warnings.simplefilter("ignore", DeprecationWarning)
            ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
            ctx.minimum_version = ssl.TLSVersion.TLSv1
            ctx.maximum_version = ssl.TLSVersion.TLSv1

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.handle_error = lambda request, address: None  # refused peers are expected
    # The handshake runs in the request's thread, so a stalled client never
    # blocks the accept loop.
    if ctx is not None:
        server.socket = ctx.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)

    port = server.server_address[1]
    if Handler.script is not None:
        Handler.script.porta = port
    if args.port_file:
        # The port file appears whole, so a reader never sees half a number.
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(port))
        os.replace(tmp, args.port_file)
    else:
        print(port, flush=True)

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
