"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the mail tests.

Usage: smtpserver.py FOLDER MODE [USER PASSWORD]

MODE is one of
  plain   anonymous delivery, AUTH not offered
  auth    AUTH LOGIN or AUTH CRAM-MD5 with USER and PASSWORD required
  noehlo  EHLO refused with 502, so clients have to greet with HELO

Every mode refuses a receiver whose local part is "nobody" with 550.

Files in FOLDER, each written under a temporary name and renamed into place:
  port           the port listened on, once the server accepts connections
  mail-N.json    the N-th received message (N from 1), all details
  mail-N.txt     the same in lines for programs without a JSON reader:
                   greeting: EHLO name
                   mail_from: address          (empty for MAIL FROM:<>)
                   rcpt_to: address            (one line each)
                   auth_mechanism: LOGIN       (both only when authenticated)
                   auth_user: name
                   multipart: yes|no
                   header: Name: value         (parsed, in order)
                   body: <bytes>               then that many bytes and a LF
                   raw: <bytes>                then that many bytes and a LF
                 The body has LF line ends, in UTF-8; raw is the data as
                 received (in the JSON form also as raw_base64).
  server.log     what the server printed
  failed         why it did not start; "unavailable: ..." when aiosmtpd is missing
  stopped        written last, when the server is gone

The server ends when FOLDER/stop appears or FOLDER vanishes, and after
MAX_LIFETIME seconds in any case, so a test that dies cannot leave it behind.
The test programs under Wine cannot wait for or kill a host process: the
stopped file is all they have.
"""

import asyncio
import base64
import email
import email.policy
import hashlib
import hmac
import json
import os
import secrets
import sys
import time
import traceback

MAX_LIFETIME = 600.0
POLL_INTERVAL = 0.1
SERVER_NAME = "smtpserver.test"
BAD_CREDENTIALS = "535 5.7.8 Authentication credentials invalid"
MODES = ("plain", "auth", "noehlo")


def write_atomically(folder, name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    temp = os.path.join(folder, "." + name + ".tmp")
    with open(temp, "wb") as out:
        out.write(data)
    os.replace(temp, os.path.join(folder, name))


class AUTHENTICATED:
    """Kept by the server as session.auth_data after a successful AUTH."""

    def __init__(self, user, mechanism):
        self.user = user
        self.mechanism = mechanism


def parse_message(content):
    message = email.message_from_bytes(content, policy=email.policy.default)
    headers = [[name, str(value)] for name, value in message.items()]
    multipart = message.is_multipart()
    if multipart:
        part = message.get_body(preferencelist=("plain",))
        body = part.get_content() if part is not None else ""
    else:
        body = message.get_content()
    if isinstance(body, bytes):
        body = body.decode("utf-8", "replace")
    # The parser may leave CRs from the wire in the text.
    body = body.replace("\r\n", "\n")
    return headers, multipart, body


def line_form(record, raw):
    lines = ["greeting: %s %s" % (record["greeting"]["verb"], record["greeting"]["name"])]
    lines.append("mail_from: %s" % record["envelope"]["mail_from"])
    lines += ["rcpt_to: %s" % address for address in record["envelope"]["rcpt_tos"]]
    if record["auth"]["mechanism"] is not None:
        lines.append("auth_mechanism: %s" % record["auth"]["mechanism"])
        lines.append("auth_user: %s" % record["auth"]["user"])
    lines.append("multipart: %s" % ("yes" if record["parsed"]["multipart"] else "no"))
    # Unfolded values have no line ends; any left would break the line form.
    lines += ["header: %s: %s" % (name, value.replace("\r", " ").replace("\n", " "))
              for name, value in record["parsed"]["headers"]]
    text = ("\n".join(lines) + "\n").encode("utf-8")
    # The raw data goes in as the bytes received, whatever their encoding.
    for key, data in (("body", record["parsed"]["body"].encode("utf-8")), ("raw", raw)):
        text += ("%s: %d\n" % (key, len(data))).encode("ascii") + data + b"\n"
    return text


class HANDLER:
    def __init__(self, folder, user, password):
        self.folder = folder
        self.user = user
        self.password = password
        self.count = 0

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        session.greeting = ("EHLO", hostname)
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        session.host_name = hostname
        session.greeting = ("HELO", hostname)
        return "250 %s" % server.hostname

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.rpartition("@")[0].lower() == "nobody":
            return "550 5.1.1 <%s>: no such user here" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content
        try:
            headers, multipart, body = parse_message(raw)
        except Exception:
            # Still recorded: the raw data shows what the parser choked on.
            traceback.print_exc()
            headers, multipart, body = [], False, ""
        verb, name = getattr(session, "greeting", (None, None))
        auth = session.auth_data if isinstance(session.auth_data, AUTHENTICATED) else None
        record = {
            # The null reverse path MAIL FROM:<> is kept as "<>": recorded as empty.
            "envelope": {"mail_from": "" if envelope.mail_from == "<>" else envelope.mail_from,
                         "rcpt_tos": list(envelope.rcpt_tos)},
            "greeting": {"verb": verb, "name": name},
            "auth": {"user": auth.user if auth else None, "mechanism": auth.mechanism if auth else None},
            "raw": raw.decode("utf-8", "replace"),
            "raw_base64": base64.b64encode(raw).decode("ascii"),
            "parsed": {"headers": headers, "multipart": multipart, "body": body},
        }
        self.count += 1
        write_atomically(self.folder, "mail-%d.json" % self.count, json.dumps(record, indent=2))
        write_atomically(self.folder, "mail-%d.txt" % self.count, line_form(record, raw))
        return "250 2.0.0 OK queued as mail-%d" % self.count

    # RFC 2195: the client answers the challenge with "user HMAC-MD5(password, challenge)".
    async def auth_CRAM__MD5(self, server, args):
        from aiosmtpd.smtp import MISSING, AuthResult

        if len(args) > 1:
            return AuthResult(success=False, handled=False, message="501 5.5.2 CRAM-MD5 takes no initial response")
        challenge = "<%d.%d@%s>" % (secrets.randbelow(10**9), int(time.time()), server.hostname)
        response = await server.challenge_auth(challenge)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        user, _, digest = response.decode("utf-8", "replace").rpartition(" ")
        expected = hmac.new(self.password.encode("utf-8"), challenge.encode("ascii"), hashlib.md5).hexdigest()
        if user == self.user and hmac.compare_digest(digest.lower(), expected):
            return AuthResult(success=True, auth_data=AUTHENTICATED(user, "CRAM-MD5"))
        return AuthResult(success=False, handled=False, message=BAD_CREDENTIALS)


def login_authenticator(user, password):
    from aiosmtpd.smtp import AuthResult, LoginPassword

    def authenticate(server, session, envelope, mechanism, auth_data):
        if mechanism == "LOGIN" and isinstance(auth_data, LoginPassword):
            login = auth_data.login.decode("utf-8", "replace")
            if login == user and hmac.compare_digest(auth_data.password, password.encode("utf-8")):
                return AuthResult(success=True, auth_data=AUTHENTICATED(login, mechanism))
        return AuthResult(success=False, handled=False, message=BAD_CREDENTIALS)

    return authenticate


def make_server_class(mode):
    from aiosmtpd.smtp import SMTP

    if mode != "noehlo":
        return SMTP

    class NOEHLO(SMTP):
        async def smtp_EHLO(self, arg):
            await self.push("502 5.5.1 command not implemented")

    return NOEHLO


async def serve(folder, mode, user, password):
    server_class = make_server_class(mode)
    handler = HANDLER(folder, user, password)
    options = {"hostname": SERVER_NAME}
    if mode == "auth":
        # Only the mechanisms the client under test knows; no TLS in a test.
        options.update(auth_required=True, auth_require_tls=False, auth_exclude_mechanism=["PLAIN"],
                       authenticator=login_authenticator(user, password))
    loop = asyncio.get_running_loop()
    listener = await loop.create_server(lambda: server_class(handler, **options), host="127.0.0.1", port=0)
    port = listener.sockets[0].getsockname()[1]
    write_atomically(folder, "port", "%d\n" % port)
    print("listening on 127.0.0.1:%d, mode %s" % (port, mode), file=sys.stderr, flush=True)
    deadline = time.monotonic() + MAX_LIFETIME
    stop = os.path.join(folder, "stop")
    while time.monotonic() < deadline and os.path.isdir(folder) and not os.path.exists(stop):
        await asyncio.sleep(POLL_INTERVAL)
    listener.close()
    await listener.wait_closed()
    print("stopped", file=sys.stderr, flush=True)


def main():
    if len(sys.argv) not in (3, 5) or sys.argv[2] not in MODES:
        print(__doc__, file=sys.stderr)
        return 2
    folder, mode = sys.argv[1], sys.argv[2]
    user, password = (sys.argv[3], sys.argv[4]) if len(sys.argv) == 5 else ("", "")
    if mode == "auth" and not (user and password):
        print("mode auth needs a user and a password", file=sys.stderr)
        return 2
    log = open(os.path.join(folder, "server.log"), "a", buffering=1)
    sys.stdout = sys.stderr = log
    try:
        try:
            import aiosmtpd.smtp  # noqa: F401
        except ImportError as error:
            write_atomically(folder, "failed", "unavailable: %s (%s)\n" % (error, sys.executable))
            return 1
        try:
            asyncio.run(serve(folder, mode, user, password))
        except Exception:
            traceback.print_exc()
            if not os.path.exists(os.path.join(folder, "port")):
                write_atomically(folder, "failed", traceback.format_exc())
            return 1
        return 0
    finally:
        if os.path.isdir(folder):
            write_atomically(folder, "stopped", "")


if __name__ == "__main__":
    sys.exit(main())
