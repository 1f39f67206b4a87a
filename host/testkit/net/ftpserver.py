#!/usr/bin/env python3
"""Loopback FTP server for the transfer tests (pyftpdlib).

Serves the folder given with --root to one user with a password on
127.0.0.1, on a port the system picks; prints the port on a line of its own
and serves until its standard input closes (the test that started it stops
it or dies).

Usage: ftpserver.py --root DIR --user NAME --password WORD
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

from lifeline import quit_when_input_closes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    args = parser.parse_args()
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    quit_when_input_closes()
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
