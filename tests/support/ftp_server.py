#!/usr/bin/python3
"""Serves a folder over FTP on a free loopback port for tests and prints the port.

Logins: anonymous (read-only), and the named user given on the command line (read-only, or
allowed to store files and make folders with --writable). Every
command is logged (passwords masked) to the log file, so a test can see what a client sent.
Runs until it is terminated.
"""
import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--user", default="zyd")
    parser.add_argument("--password", default="zyd-secret")
    parser.add_argument("--rate", type=int, default=0, help="bytes per second per transfer")
    parser.add_argument("--log", help="log file (default: standard error)")
    parser.add_argument("--writable", action="store_true", help="the named user may upload")
    args = parser.parse_args()

    logging.basicConfig(filename=args.log, level=logging.DEBUG, format="%(message)s")
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root,
                        perm="elradfmw" if args.writable else "elr")
    authorizer.add_anonymous(args.root)

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0.05  # a refused login answers at once, not after 3 s
    if args.rate > 0:
        class Throttled(ThrottledDTPHandler):
            read_limit = args.rate
            write_limit = args.rate
        Handler.dtp_handler = Throttled

    server = FTPServer((args.address, 0), Handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
