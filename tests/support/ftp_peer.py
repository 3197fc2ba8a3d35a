#!/usr/bin/env python3
"""An FTP server for the upload tests on 127.0.0.1 at a free port (printed
as the first line of output).

  ftp_peer.py --root DIR --user U --password P   serves DIR to U (write allowed)
  ftp_peer.py --silent                           accepts connections and never answers
"""
import argparse
import socket
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--root")
parser.add_argument("--user", default="qel")
parser.add_argument("--password", default="")
parser.add_argument("--silent", action="store_true")
args = parser.parse_args()

if args.silent:
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print(server.getsockname()[1], flush=True)
    held = []
    while True:
        conn, _ = server.accept()
        held.append(conn)

import logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.CRITICAL)
authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elradfmw")
handler = FTPHandler
handler.authorizer = authorizer
handler.passive_ports = None
server = FTPServer(("127.0.0.1", 0), handler)
print(server.address[1], flush=True)
server.serve_forever()
