"""What every test peer shares: it ends when its standard input closes (the test's end), reads
exact byte counts, and serves TCP clients on loopback one after the other."""
import os
import socket
import sys
import threading


def end_with_stdin():
    def watch():
        sys.stdin.read()
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()


def exact(conn, n):
    out = b""
    while len(out) < n:
        piece = conn.recv(n - len(out))
        if not piece:
            raise EOFError
        out += piece
    return out


def serve_forever(serve, address="127.0.0.1"):
    """Prints the port chosen on a loopback address, then hands each client to serve(conn)."""
    end_with_stdin()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind((address, 0))
    listener.listen(4)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        try:
            serve(conn)
        except (EOFError, ConnectionError):
            pass
        conn.close()
