#!/usr/bin/env python3
"""A certificate-server stand-in for the tests, on 127.0.0.1 at a free port
(printed as the first line of output).

Answers every GET and POST with the reply set for its path in the --replies
file (JSON: {"/path": "text"}), read again at each request so a test can
change it between calls; the text goes out in Big5, as the broker's server
writes it. A path without a reply gets 404. Every request is appended to
--transcript as one JSON line (method, path with query, body).

A reply may also be an object, for a server that misbehaves:
  {"text": "...", "status": 500}   another status with the text
  {"text": "...", "drip": 4}       the header at once, then the body at 4
                                   bytes a second, padded with blanks to
                                   last far longer than any test
  {"silent": true}                 the request is read and never answered
  "when": "part"                   the misbehaviour only for requests whose
                                   path or body holds the part; others get
                                   the text with 200
When the client hangs up on a dripping or silent answer, a line
{"closed": path, "sent": bytes} goes to the transcript.
"""
import argparse
import json
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer
from socketserver import ThreadingMixIn
from urllib.parse import urlsplit

parser = argparse.ArgumentParser()
parser.add_argument("--replies", required=True)
parser.add_argument("--transcript", required=True)
args = parser.parse_args()
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def handle_any(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with lock:
            with open(args.transcript, "a", encoding="utf-8") as f:
                f.write(json.dumps({"method": method, "path": self.path,
                                    "body": body.decode("latin-1")}) + "\n")
            try:
                with open(args.replies, encoding="utf-8") as f:
                    replies = json.load(f)
            except (OSError, ValueError):
                replies = {}
        reply = replies.get(urlsplit(self.path).path)
        how = reply if isinstance(reply, dict) else {}
        text = how.get("text", "") if isinstance(reply, dict) else reply
        if how.get("when") and how["when"] not in self.path + body.decode("latin-1"):
            how = {}
        if how.get("silent"):
            self.hold(0)
            return
        code = how.get("status", 200) if text is not None else 404
        data = (text if text is not None else "no reply set").encode("big5")
        if how.get("drip"):
            data += b" " * 100000
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.flush()
        if how.get("drip"):
            self.drip(data, int(how["drip"]))
            return
        self.wfile.write(data)
        self.wfile.flush()

    def record_close(self, sent):
        with lock:
            with open(args.transcript, "a", encoding="utf-8") as f:
                f.write(json.dumps({"closed": self.path, "sent": sent}) + "\n")

    def hold(self, sent):
        # Until the client hangs up.
        self.connection.settimeout(0.25)
        while True:
            try:
                if self.connection.recv(1) == b"":
                    break
            except TimeoutError:
                continue
            except OSError:
                break
        self.record_close(sent)
        self.close_connection = True

    def drip(self, data, rate):
        sent = 0
        try:
            while sent < len(data):
                self.wfile.write(data[sent:sent + rate])
                self.wfile.flush()
                sent += rate
                time.sleep(1)
        except OSError:
            pass
        self.record_close(sent)
        self.close_connection = True

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


class Server(ThreadingMixIn, HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
