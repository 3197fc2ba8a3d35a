#!/usr/bin/env python3
"""A scripted HTTP peer for the tests, on 127.0.0.1 at a free port (printed
as the first line of output).

Routes:
  /echo                  the request as JSON (method, path, headers, body)
  /cookie?set=TEXT       one Set-Cookie header per set value
  /redirect?code=N&to=U  answer N (302 by default) with Location U
  /located?to=U          answer 200 with Location U
  /big5, /big5meta       a Big5 body named by Content-Type, or by a meta tag
  /utf8                  a UTF-8 body named by Content-Type
  /zero                  a body with a zero byte inside
  /slow                  headers and a first chunk, then silence
  /drip                  headers, then a byte every 200 ms for a minute
  /big?n=N               a body of N bytes
  /status?code=N         answer N
  /errorpage/...         answer 200 with an error page
  /qel/.../NAME          the file NAME of --root; 404 with a "not found" page
                         when it is missing
Every request is appended to --transcript as one JSON line.
"""
import argparse
import json
import os
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer
from socketserver import ThreadingMixIn
from urllib.parse import parse_qs, urlsplit

parser = argparse.ArgumentParser()
parser.add_argument("--root", default="")
parser.add_argument("--transcript", default="")
parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
args = parser.parse_args()
lock = threading.Lock()

NOT_FOUND = "<html><head><title>找不到這個網頁</title></head><body>404</body></html>".encode("big5")
ERROR_PAGE = "<html><head><title>錯誤</title></head><body>伺服器錯誤</body></html>".encode("big5")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def handle_any(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        request = {
            "method": method,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
        }
        if args.transcript:
            with lock, open(args.transcript, "a", encoding="utf-8") as f:
                f.write(json.dumps(request) + "\n")
        url = urlsplit(self.path)
        q = parse_qs(url.query, keep_blank_values=True)
        p = url.path
        if p == "/echo":
            self.reply(200, json.dumps(request).encode(), [("Content-Type", "application/json")])
        elif p == "/cookie":
            self.reply(200, b"ok", [("Set-Cookie", c) for c in q.get("set", [])])
        elif p == "/redirect":
            self.reply(int(q.get("code", ["302"])[0]), b"moved", [("Location", q["to"][0])])
        elif p == "/located":
            self.reply(200, b"stay here", [("Location", q["to"][0])])
        elif p == "/big5":
            self.reply(200, "測試中文".encode("big5"), [("Content-Type", "text/html; charset=big5")])
        elif p == "/big5meta":
            page = "<html><head><META http-equiv='Content-Type' content='text/html; charset=big5'></head>測試</html>"
            self.reply(200, page.encode("big5"), [("Content-Type", "text/html")])
        elif p == "/utf8":
            self.reply(200, "測試".encode("utf-8"), [("Content-Type", "text/plain; charset=UTF-8")])
        elif p == "/zero":
            self.reply(200, b"abc\x00def")
        elif p == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"first")
            self.wfile.flush()
            time.sleep(20)
        elif p == "/drip":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(300):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.2)
            except OSError:
                pass
        elif p == "/big":
            n = int(q["n"][0])
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            chunk = b"x" * (1 << 20)
            try:
                while n > 0:
                    self.wfile.write(chunk[:n])
                    n -= min(n, len(chunk))
            except OSError:
                pass
        elif p == "/status":
            code = int(q["code"][0])
            self.reply(code, ("status %d" % code).encode())
        elif p.startswith("/errorpage/"):
            self.reply(200, ERROR_PAGE, [("Content-Type", "text/html")])
        elif p.startswith("/qel/"):
            name = os.path.basename(p)
            path = os.path.join(args.root, name)
            if args.root and name and os.path.isfile(path):
                with open(path, "rb") as f:
                    self.reply(200, f.read(), [("Content-Type", "application/octet-stream")])
            else:
                self.reply(404, NOT_FOUND, [("Content-Type", "text/html")])
        else:
            self.reply(404, NOT_FOUND)

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


class Server(ThreadingMixIn, HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
if args.tls:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.tls[0], args.tls[1])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
