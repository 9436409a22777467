"""The mail servers that the provider tests run on loopback, and an independent IMAP client.

  cyrus DIR CERT KEY IMAPS_PORT HTTP_PORT RELAY_PORT USER...  configures Cyrus in DIR, runs it
  smtp PORT OUTDIR CERT KEY [plain]                   a submission server that records what it gets
  relay PORT OUTDIR                                   a plain SMTP server that records what it gets
  stall PORT                                          an SMTP server that greets, then never answers
  proxy PORT UPSTREAM USER [drop-set]                 JMAP with a bearer token, over Cyrus's Basic;
                                                      drop-set hangs up on any Email/set call
  imap PORT CA USER OPERATION ARGS...                 one operation of an independent client
  tap PORT UPSTREAM LOG CERT KEY [no-move]            relays IMAP over TLS, logging client lines
  scripted PORT CERT KEY SCENARIO                     an IMAP server that does what SCENARIO says
"""

import base64
import email
import http.client
import http.server
import imaplib
import json
import os
import pwd
import socket
import ssl
import subprocess
import sys

PASSWORD = "secret"
CYRUS = "/usr/lib/cyrus/bin"


def cyrus(directory, cert, key, imaps, http_port, relay, users):
    for sub in ("conf", "spool", "search", "run", "sock"):
        os.makedirs(os.path.join(directory, sub), exist_ok=True)
    for source, name in ((cert, "cert.pem"), (key, "key.pem")):
        with open(source, "rb") as data, open(f"{directory}/{name}", "wb") as out:
            out.write(data.read())
    # Started by root, Cyrus gives up root for its own user, which must then own its folder;
    # started by anyone else, it runs as that user.
    root_started = os.geteuid() == 0
    account = pwd.getpwnam("cyrus") if root_started else pwd.getpwuid(os.geteuid())
    config = f"{directory}/imapd.conf"
    with open(config, "w") as out:
        out.write(f"""cyrus_user: {account.pw_name}
configdirectory: {directory}/conf
partition-default: {directory}/spool
defaultpartition: default
admins: admin
sasl_pwcheck_method: auxprop
sasl_auxprop_plugin: sasldb
sasl_sasldb_path: {directory}/sasldb2
sasl_mech_list: PLAIN
allowplaintext: yes
virtdomains: userid
unixhierarchysep: yes
tls_server_cert: {directory}/cert.pem
tls_server_key: {directory}/key.pem
httpmodules: jmap
conversations: yes
search_engine: xapian
defaultsearchtier: t1
t1searchpartition-default: {directory}/search
lmtpsocket: {directory}/sock/lmtp
idlesocket: {directory}/sock/idle
notifysocket: {directory}/sock/notify
mboxname_lockpath: {directory}/run/lock
proc_path: {directory}/run/proc
httpallowcompress: no
smtp_backend: host
smtp_host: 127.0.0.1:{relay}
""")
    with open(f"{directory}/cyrus.conf", "w") as out:
        out.write(f"""START {{
  recover cmd="ctl_cyrusdb -r -C {config}"
}}
SERVICES {{
  imaps cmd="imapd -s -C {config}" listen="127.0.0.1:{imaps}" prefork=0
  http cmd="httpd -C {config}" listen="127.0.0.1:{http_port}" prefork=0
}}
EVENTS {{
}}
DAEMON {{
}}
""")
    for user in ["admin"] + users:
        subprocess.run(["saslpasswd2", "-p", "-c", "-f", f"{directory}/sasldb2", "-u", "", user],
                       input=PASSWORD.encode(), check=True)
    if root_started:
        for root, dirs, files in os.walk(directory):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.chown(name, account.pw_uid, account.pw_gid)
    os.chmod(directory, 0o755)
    os.execv(f"{CYRUS}/master", ["master", "-C", config, "-M", f"{directory}/cyrus.conf",
                                 "-p", f"{directory}/run/master.pid", "-D"])


class Recorder:
    """Writes each message it is given as one JSON file: envelope, data and login."""

    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        record = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                  "data": envelope.content.decode("utf-8", "replace")}
        with open(os.path.join(self.outdir, f"message-{self.count}.json"), "w") as out:
            json.dump(record, out)
        if self.lose_reply():
            server.transport.abort()
        return "250 OK"

    def lose_reply(self):
        """Takes one of the replies that the file "lose" says to lose after the data."""
        path = os.path.join(self.outdir, "lose")
        try:
            with open(path) as given:
                left = int(given.read() or "0")
        except FileNotFoundError:
            return False
        if left <= 0:
            return False
        with open(path, "w") as out:
            out.write(str(left - 1))
        return True


def note_login(outdir, login):
    with open(os.path.join(outdir, "logins.txt"), "a") as out:
        out.write(login + "\n")


def smtp(port, outdir, cert, key, plain=False, auth=True, implicit=False):
    import asyncio
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult

    def authenticator(server, session, envelope, mechanism, auth_data):
        note_login(outdir, auth_data.login.decode())
        ok = auth_data.password.decode() == PASSWORD
        return AuthResult(success=ok)

    options = {}
    if auth:
        # Over implicit TLS the whole session is encrypted, which the library does not count as
        # TLS for AUTH: it would not offer it.
        options = {"authenticator": authenticator, "auth_required": True,
                   "auth_require_tls": not plain and not implicit}
    if not plain:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
        if implicit:
            options.update(ssl_context=context)
        else:
            options.update(tls_context=context, require_starttls=True)
    controller = Controller(Recorder(outdir), hostname="127.0.0.1", port=port, **options)
    controller.start()
    print("ready", flush=True)
    asyncio.new_event_loop().run_forever()


def stall(port):
    """Greets every client and then keeps its connection open without a word, until it ends."""
    listener = socket.create_server(("127.0.0.1", port), backlog=128)
    held = []
    print("ready", flush=True)
    while True:
        client, _ = listener.accept()
        client.sendall(b"220 localhost ESMTP\r\n")
        held.append(client)


class Proxy(http.server.BaseHTTPRequestHandler):
    upstream = ""
    user = ""
    base = ""
    drop_set = False

    def forward(self):
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length) if length else None
        if self.drop_set and body and b'"Email/set"' in body:
            self.close_connection = True
            self.connection.shutdown(2)
            return
        dropped = ("host", "authorization", "accept-encoding")
        headers = {k: v for k, v in self.headers.items() if k.lower() not in dropped}
        token = self.headers.get("Authorization", "")
        if token.startswith("Bearer "):
            pair = f"{self.user}:{token[len('Bearer '):]}".encode()
            headers["Authorization"] = "Basic " + base64.b64encode(pair).decode()
        connection = http.client.HTTPConnection(self.upstream)
        connection.request(self.command, self.path, body=body, headers=headers)
        answer = connection.getresponse()
        data = answer.read()
        # The session resource and the API share one path; only the session is read by GET.
        if self.command == "GET" and self.path.rstrip("/") == "/jmap" and answer.status == 200:
            session = json.loads(data)
            for key in ("apiUrl", "downloadUrl", "uploadUrl", "eventSourceUrl"):
                session[key] = self.base + session[key]
            data = json.dumps(session).encode()
        self.send_response(answer.status)
        for key, value in answer.getheaders():
            if key.lower() not in ("content-length", "transfer-encoding", "connection"):
                self.send_header(key, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def guarded(self):
        try:
            self.forward()
        except Exception:
            import traceback
            traceback.print_exc()
            raise

    do_GET = guarded
    do_POST = guarded

    def log_message(self, *args):
        pass


def proxy(port, upstream, user, drop_set=False):
    Proxy.upstream = upstream
    Proxy.user = user
    Proxy.drop_set = drop_set
    Proxy.base = f"http://127.0.0.1:{port}"
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Proxy)
    print("ready", flush=True)
    server.serve_forever()


def imap(port, ca, user, operation, args):
    context = ssl.create_default_context(cafile=ca)
    client = imaplib.IMAP4_SSL("localhost", port, ssl_context=context)
    client.login(user, PASSWORD)
    if operation == "create-user":
        for name in args:
            check(client.create(f"user/{name}"))
    elif operation == "create":
        name, use = args[0], args[1] if len(args) > 1 else ""
        if use:
            check(client._simple_command("CREATE", name, f"(USE ({use}))"))
        else:
            check(client.create(name))
    elif operation == "append":
        mailbox, path, flags = args[0], args[1], args[2] if len(args) > 2 else ""
        with open(path, "rb") as source:
            data = source.read()
        # One MULTIAPPEND with non-synchronising literals, however many messages.
        command = b"A1 APPEND " + mailbox.encode()
        for message in data.split(b"\n--next--\n"):
            if flags:
                command += f" ({flags})".encode()
            command += b" {%d+}\r\n" % len(message) + message
        client.send(command + b"\r\n")
        while True:
            line = client.readline()
            if line.startswith(b"A1 "):
                if not line.startswith(b"A1 OK"):
                    sys.exit(f"APPEND failed: {line!r}")
                break
    elif operation == "list":
        # One line per message: UID, flags and Message-ID.
        check(client.select(args[0], readonly=True))
        typ, data = client.uid("FETCH", "1:*", "(UID FLAGS BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])")
        check((typ, data))
        for item in data:
            if not isinstance(item, tuple):
                continue
            head = item[0].decode()
            uid = head.split("UID ")[1].split()[0]
            flags = " ".join(flag for flag in head.split("FLAGS (")[1].split(")")[0].split()
                             if flag != "\\Recent")
            mid = email.message_from_bytes(item[1]).get("Message-ID", "").strip()
            print(uid, mid, flags)
    elif operation == "status":
        typ, data = client.status(args[0], "(UIDVALIDITY UIDNEXT MESSAGES)")
        check((typ, data))
        print(data[0].decode())
    client.logout()


def tls_server(port, cert, key):
    import socket
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    listener = socket.create_server(("127.0.0.1", port))
    print("ready", flush=True)
    while True:
        client, _ = listener.accept()
        try:
            yield context.wrap_socket(client, server_side=True)
        except (ssl.SSLError, OSError):
            client.close()


def tap(port, upstream, log, cert, key, strip_move):
    import socket
    import threading

    def pump(source, sink, record):
        pending = b""
        try:
            while data := source.recv(65536):
                if record:
                    pending += data
                    while b"\r\n" in pending:
                        line, pending = pending.split(b"\r\n", 1)
                        with open(log, "ab") as out:
                            out.write(line + b"\n")
                elif strip_move:
                    data = data.replace(b" MOVE", b"")
                sink.sendall(data)
        except OSError:
            pass
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    outward = ssl.create_default_context(cafile=cert)
    for client in tls_server(port, cert, key):
        with open(log, "ab") as out:
            out.write(b"-- connection\n")
        server = outward.wrap_socket(socket.create_connection(("127.0.0.1", upstream)),
                                     server_hostname="localhost")
        threading.Thread(target=pump, args=(client, server, True), daemon=True).start()
        threading.Thread(target=pump, args=(server, client, False), daemon=True).start()


def scripted(port, cert, key, scenario):
    """An IMAP server that logs anyone in and then follows the scenario:
    drop-at-select   lists INBOX and Trash and hangs up at the first SELECT;
    no-greeting      hangs up before its greeting;
    silent           greets and then keeps the connection open without a word, until it ends;
    odd-fetch        serves UID 5 of INBOX among unsolicited FETCH answers, then refuses LOGOUT;
    deep-fetch       serves UID 5 of INBOX after an item nested 100 lists deep, then UID 6;
    huge-literal     answers a FETCH with a literal of 100,000,000 bytes, of which it sends 1 MiB;
    paren-flood      answers a FETCH with lines of 300 "(" joined by empty literals;
    no-flagged       keeps no \\Flagged in INBOX (UID 5) and refuses every STORE;
    refusing         serves UID 5 of INBOX, refuses EXAMINE of Trash, opens Archive without
                     UIDNEXT and refuses UID SEARCH in Junk.
    """
    message = b"Message-ID: <five@x>\r\nSubject: five\r\n\r\nBody {5}\r\n"
    held = []
    for client in tls_server(port, cert, key):
        if scenario == "silent":
            client.sendall(b"* OK ready\r\n")
            held.append(client)
            continue
        reader = client.makefile("rb")
        if scenario == "no-greeting":
            reader.close()
            client.close()
            continue
        client.sendall(b"* OK ready\r\n")
        selected = b""
        while line := reader.readline():
            tag, command = line.split(b" ", 2)[:2]
            command = command.strip().upper()
            words = line.upper().split()
            if command == b"SELECT" and scenario == "drop-at-select":
                break
            if command == b"CAPABILITY":
                client.sendall(b"* CAPABILITY IMAP4rev1 MOVE UIDPLUS\r\n")
            if command == b"LIST":
                client.sendall(b'* LIST (\\HasNoChildren) "/" INBOX\r\n'
                               b'* LIST (\\Trash) "/" Trash\r\n')
                if scenario == "refusing":
                    client.sendall(b'* LIST (\\Archive) "/" Archive\r\n'
                                   b'* LIST (\\Junk) "/" Junk\r\n')
            if command in (b"EXAMINE", b"SELECT"):
                selected = words[2].strip(b'"')
                if scenario == "refusing" and command == b"EXAMINE" and selected == b"TRASH":
                    client.sendall(tag + b" NO no access\r\n")
                    continue
                if scenario == "refusing" and selected == b"ARCHIVE":
                    client.sendall(b"* OK [UIDVALIDITY 7] ok\r\n" + tag + b" OK done\r\n")
                    continue
                client.sendall(b"* 3 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n* OK [UIDNEXT 9] ok\r\n")
                if scenario == "no-flagged":
                    client.sendall(b"* OK [PERMANENTFLAGS (\\Seen \\Deleted)] ok\r\n")
            if command == b"UID" and words[2] == b"STORE" and scenario == "no-flagged":
                client.sendall(tag + b" BAD no STORE here\r\n")
                continue
            if command == b"UID" and words[2] == b"SEARCH":
                if scenario == "refusing" and selected == b"JUNK":
                    client.sendall(tag + b" NO search refused\r\n")
                    continue
                client.sendall(b"* SEARCH 5\r\n")
            if command == b"UID" and words[2] == b"FETCH" and scenario == "deep-fetch":
                client.sendall(b"* 1 FETCH (X-DEEP " + b"(" * 100 + b"x" + b")" * 100 +
                               b" UID 5 BODY[] {%d}\r\n" % len(message) + message + b")\r\n"
                               b"* 2 FETCH (FLAGS (\\Seen) UID 6)\r\n")
            elif command == b"UID" and words[2] == b"FETCH" and scenario == "huge-literal":
                client.sendall(b"* 1 FETCH (UID 5 BODY[] {100000000}\r\n" + b"x" * (1 << 20))
                break
            elif command == b"UID" and words[2] == b"FETCH" and scenario == "paren-flood":
                client.sendall(b"* 1 FETCH (UID 5 X-FLOOD " + (b"(" * 300 + b" {0}\r\n") * 4 +
                               b")\r\n")
            elif command == b"UID" and words[2] == b"FETCH":
                client.sendall(b"* 1 FETCH (FLAGS (\\Seen) UID 3)\r\n"
                               b"* 2 FETCH (UID 5 FLAGS () BODY[] {%d}\r\n" % len(message) +
                               message + b")\r\n* 4 EXPUNGE\r\n")
            if command == b"LOGOUT":
                client.sendall(b"* BYE\r\n" + tag + b" NO not today\r\n")
                continue
            client.sendall(tag + b" OK done\r\n")
        reader.close()
        client.close()


def check(result):
    typ, data = result
    if typ != "OK":
        sys.exit(f"IMAP said {typ}: {data}")


if __name__ == "__main__":
    command, rest = sys.argv[1], sys.argv[2:]
    if command == "cyrus":
        cyrus(rest[0], rest[1], rest[2], rest[3], rest[4], rest[5], rest[6:])
    elif command == "smtp":
        smtp(int(rest[0]), rest[1], rest[2], rest[3], plain="plain" in rest[4:],
             implicit="implicit" in rest[4:])
    elif command == "relay":
        smtp(int(rest[0]), rest[1], "", "", plain=True, auth=False)
    elif command == "stall":
        stall(int(rest[0]))
    elif command == "proxy":
        proxy(int(rest[0]), rest[1], rest[2], drop_set="drop-set" in rest[3:])
    elif command == "tap":
        tap(int(rest[0]), int(rest[1]), rest[2], rest[3], rest[4], "no-move" in rest[5:])
    elif command == "scripted":
        scripted(int(rest[0]), rest[1], rest[2], rest[3])
    elif command == "imap":
        imap(int(rest[0]), rest[1], rest[2], rest[3], rest[4:])
