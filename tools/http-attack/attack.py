#!/usr/bin/env python3
"""Attacks a running mail service's HTTP port and times a real request beside the attack.

    attack.py PORT TOKEN MODE [--count N] [--peers P] [--seconds S] [--size BYTES] [--path PATH]
              [--pid PID] [--real-token TOKEN] [--real-path PATH] [--workspace ID]

MODE is one of
  idle     connections that send nothing, opened again as soon as the service closes them
  drip     connections that send a request head one byte a second, opened again when closed
  streams  GET /events streams with the token, opened again when closed
  bodies   POST PATH heads that declare SIZE bytes and send all but the last, without a token
  tokened  the same with the token, PUT /drafts/{id}

The attackers come from P loopback addresses (127.0.0.1 onwards, the real request's own first). Twice a second a real request,
GET /replica/state (or --real-path) with the token (or --real-token) from 127.0.0.1 on a fresh
connection, is timed. At the end it
prints the times of the real requests, how many failed, and with --pid the service's peak and
current resident memory.
"""

import argparse
import errno
import selectors
import socket
import statistics
import threading
import time


def real_request(port, token, path):
    started = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as connection:
            connection.sendall(
                f"GET {path} HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {token}\r\n"
                "Connection: close\r\n\r\n".encode())
            reply = b""
            while b"\r\n\r\n" not in reply:
                got = connection.recv(65536)
                if not got:
                    break
                reply += got
            if not reply.startswith(b"HTTP/1.1 200"):
                return None, reply[:40]
    except OSError as error:
        return None, str(error)
    return time.monotonic() - started, None


def memory(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields.get("VmHWM"), fields.get("VmRSS")


class Attack:
    def __init__(self, options):
        self.options = options
        self.selector = selectors.DefaultSelector()
        self.opened = 0
        self.drafts = 0
        self.body = memoryview(b"x" * (options.size - 1))

    def head(self):
        o = self.options
        if o.mode == "streams":
            workspace = f"Zarno-Workspace: {o.workspace}\r\n" if o.workspace else ""
            return (f"GET /events HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {o.token}\r\n"
                    f"{workspace}\r\n").encode()
        if o.mode in ("bodies", "tokened"):
            self.drafts += 1
            line = (f"POST {o.path}" if o.mode == "bodies" else f"PUT /drafts/attack{self.drafts}")
            auth = f"Authorization: Bearer {o.token}\r\n" if o.mode == "tokened" else ""
            if o.workspace and o.mode == "tokened":
                auth += f"Zarno-Workspace: {o.workspace}\r\n"
            return (f"{line} HTTP/1.1\r\nHost: x\r\n{auth}Content-Type: application/json\r\n"
                    f"Content-Length: {o.size}\r\n\r\n").encode()
        return b"GET /replica/state HTTP/1.1\r\nHost: x\r\n"  # drip: never ends

    def open(self, index):
        o = self.options
        source = f"127.0.0.{1 + index % o.peers}"
        connection = socket.socket()
        connection.setblocking(False)
        try:
            connection.bind((source, 0))
            connection.connect_ex(("127.0.0.1", o.port))
        except OSError:
            connection.close()
            return
        self.opened += 1
        pending = [] if o.mode in ("idle", "drip") else [memoryview(self.head())]
        if o.mode in ("bodies", "tokened"):
            pending.append(self.body)
        state = {"index": index, "pending": pending, "next_byte": 0, "head": self.head()
                 if o.mode == "drip" else b""}
        self.selector.register(connection, selectors.EVENT_READ | selectors.EVENT_WRITE, state)

    def run(self):
        o = self.options
        for index in range(o.count):
            self.open(index)
        end = time.monotonic() + o.seconds
        last_drip = time.monotonic()
        while time.monotonic() < end:
            for key, events in self.selector.select(timeout=0.1):
                connection, state = key.fileobj, key.data
                closed = False
                if events & selectors.EVENT_READ:
                    try:
                        got = connection.recv(65536)
                        closed = not got
                    except BlockingIOError:
                        pass
                    except OSError:
                        closed = True
                if not closed and events & selectors.EVENT_WRITE:
                    if state["pending"]:
                        try:
                            sent = connection.send(state["pending"][0][:1 << 20])
                            state["pending"][0] = state["pending"][0][sent:]
                            if not state["pending"][0]:
                                state["pending"].pop(0)
                        except BlockingIOError:
                            pass
                        except OSError:
                            closed = True
                    if not closed and not state["pending"]:
                        self.selector.modify(connection, selectors.EVENT_READ, state)
                if closed:
                    self.selector.unregister(connection)
                    connection.close()
                    self.open(state["index"])
            if o.mode == "drip" and time.monotonic() - last_drip >= 1:
                last_drip = time.monotonic()
                for key in list(self.selector.get_map().values()):
                    state = key.data
                    if state["next_byte"] < len(state["head"]):
                        byte = state["head"][state["next_byte"]:state["next_byte"] + 1]
                        try:
                            key.fileobj.send(byte)
                            state["next_byte"] += 1
                        except OSError:
                            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("token")
    parser.add_argument("mode", choices=["idle", "drip", "streams", "bodies", "tokened"])
    parser.add_argument("--count", type=int, default=5000)
    parser.add_argument("--peers", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--size", type=int, default=2 * 1024 * 1024)
    parser.add_argument("--path", default="/nope")
    parser.add_argument("--pid", type=int)
    parser.add_argument("--real-token", help="the real request's token; the attack's by default")
    parser.add_argument("--real-path", default="/replica/state")
    parser.add_argument("--workspace", help="the workspace the attack's requests name")
    options = parser.parse_args()

    attack = Attack(options)
    times, failures = [], []
    stop = threading.Event()

    def probe():
        time.sleep(2)  # let the attack take the slots first
        while not stop.is_set():
            took, why = real_request(options.port, options.real_token or options.token,
                                     options.real_path)
            (times.append(took) if took is not None else failures.append(why))
            time.sleep(0.5)

    prober = threading.Thread(target=probe)
    prober.start()
    attack.run()
    stop.set()
    prober.join()
    print(f"{options.mode} from {options.peers} address(es), {options.count} at once, "
          f"{attack.opened} opened in {options.seconds:.0f} s")
    if times:
        print(f"real requests: {len(times)} answered, median {statistics.median(times) * 1000:.1f} ms,"
              f" slowest {max(times) * 1000:.1f} ms; {len(failures)} failed {failures[:3]}")
    else:
        print(f"real requests: none answered; {len(failures)} failed {failures[:3]}")
    if options.pid:
        peak, now = memory(options.pid)
        print(f"service memory: peak {peak}, now {now}")


if __name__ == "__main__":
    main()
