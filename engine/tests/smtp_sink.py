#!/usr/bin/python3
"""An SMTP server on loopback for the engine's mail tests.

Usage: smtp_sink.py OUT_FOLDER [USER:PASSWORD]
Prints the port it listens on, then keeps every message it takes as OUT_FOLDER/msgN.eml
(the envelope first, as X-Envelope-* lines) until its standard input closes. With
USER:PASSWORD it offers AUTH without TLS and takes mail only from clients that logged in
with those credentials.
"""
import os
import socket
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

out = sys.argv[1]
credentials = sys.argv[2] if len(sys.argv) > 2 else ""


class Sink:
    async def handle_DATA(self, server, session, envelope):
        count = len([n for n in os.listdir(out) if n.endswith(".eml")])
        final = os.path.join(out, "msg%d.eml" % count)
        with open(final + ".part", "wb") as f:
            f.write(b"X-Envelope-From: " + envelope.mail_from.encode() + b"\r\n")
            f.write(b"X-Envelope-To: " + ",".join(envelope.rcpt_tos).encode() + b"\r\n")
            f.write(b"X-Envelope-Auth: " + (b"yes" if session.authenticated else b"no") + b"\r\n")
            f.write(envelope.original_content)
        os.rename(final + ".part", final)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword):
        given = auth_data.login.decode() + ":" + auth_data.password.decode()
        if given == credentials:
            return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()

options = {"auth_require_tls": False}
if credentials:
    options.update(authenticator=authenticator, auth_required=True)
controller = Controller(Sink(), hostname="127.0.0.1", port=port, **options)
controller.start()
print(port, flush=True)
sys.stdin.read()
controller.stop()
