"""Loopback SMTP server for the mail tests.

Prints its port on stdout, then records every message it accepts into the
folder given as first argument (msg-N.txt, one summary per message) until
its stdin is closed. Options: --tls CERT KEY (STARTTLS required), --ssl
CERT KEY (TLS from the first byte) and --auth USER PASS (login required)."""
import asyncio
import base64
import logging
import email
import email.policy
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult


def main():
    # Refused handshakes are part of the tests; keep their tracebacks quiet.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    out_dir = sys.argv[1]
    args = sys.argv[2:]
    tls_ctx = None
    implicit_ctx = None
    credentials = None
    while args:
        if args[0] == "--tls":
            tls_ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            tls_ctx.load_cert_chain(args[1], args[2])
            args = args[3:]
        elif args[0] == "--ssl":
            implicit_ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            implicit_ctx.load_cert_chain(args[1], args[2])
            args = args[3:]
        elif args[0] == "--auth":
            credentials = (args[1].encode(), args[2].encode())
            args = args[3:]
        else:
            raise SystemExit("unknown option " + args[0])

    count = [0]

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
            lines = ["mail_from=" + envelope.mail_from]
            lines += ["rcpt=" + r for r in envelope.rcpt_tos]
            for key in ("subject", "from", "to", "cc", "reply-to"):
                if msg[key] is not None:
                    lines.append(key + "=" + str(msg[key]))
            for part in msg.walk():
                if part.is_multipart():
                    continue
                payload = part.get_payload(decode=True) or b""
                lines.append("part=%s|%s|%s|%s" % (
                    part.get_content_type(), part.get_content_disposition() or "",
                    part.get_filename() or "", base64.b64encode(payload).decode()))
            if session.authenticated:
                lines.append("auth=" + session.auth_data.login.decode())
            encrypted = server.transport.get_extra_info("ssl_object") is not None
            lines.append("tls=%d" % (1 if encrypted else 0))
            count[0] += 1
            path = os.path.join(out_dir, "msg-%d.txt" % count[0])
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            return "250 OK"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = credentials is not None and (auth_data.login, auth_data.password) == credentials
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory():
        kwargs = {}
        if tls_ctx is not None:
            kwargs.update(tls_context=tls_ctx, require_starttls=True)
        if credentials is not None:
            kwargs.update(authenticator=authenticator, auth_required=True)
        return SMTP(Handler(), hostname="localhost", **kwargs)

    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0, ssl=implicit_ctx))
    print(server.sockets[0].getsockname()[1], flush=True)

    def wait_stdin():
        sys.stdin.read()
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=wait_stdin, daemon=True).start()
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    main()
