#!/usr/bin/env python3
"""A certificate-server stand-in for the tests, on 127.0.0.1 at a free port
(printed as the first line of output).

Answers every GET and POST with the reply set for its path in the --replies
file (JSON: {"/path": "text"}), read again at each request so a test can
change it between calls; the text goes out in Big5, as the broker's server
writes it. A path without a reply gets 404. Every request is appended to
--transcript as one JSON line (method, path with query, body).
"""
import argparse
import json
import threading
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
        text = replies.get(urlsplit(self.path).path)
        code = 200 if text is not None else 404
        data = (text if text is not None else "no reply set").encode("big5")
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


class Server(ThreadingMixIn, HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
