#!/usr/bin/python3
"""Device servers and remote SCSI servers that answer multicast probes, for the discovery
tests, which run it inside a private network namespace. Prints 1 once every socket is set up
and runs until its standard input closes.

  multicast_peers.py devices N     N device servers on the probe ports 12300..12315 of
                                   234.3.2.1; server i answers every probe twice with ">i",
                                   from 127.0.0.(i+2); one more answers "hello" (no '>').
  multicast_peers.py scsi GROUP PORT CLIENT_PORT
                                   two remote SCSI servers listening on GROUP:PORT; each
                                   probe (the client's group address) is answered to that
                                   group and CLIENT_PORT from 127.0.0.5 (twice) and
                                   127.0.0.6 (once with too few fields).
"""
import select
import socket
import sys

from peer_loop import end_with_stdin



def listener(group, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("", port))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 socket.inet_aton(group) + socket.inet_aton("127.0.0.1"))
    return s


def sender(address):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    s.bind((address, 0))
    return s


def devices(count):
    listeners = {}
    for i in range(count):
        listeners[listener("234.3.2.1", 12300 + i % 16)] = i
    stranger = sender("127.0.0.250")
    senders = [sender("127.0.0.%d" % (i + 2)) for i in range(count)]
    print(1, flush=True)
    while True:
        ready, _, _ = select.select(list(listeners), [], [])
        for s in ready:
            data, _ = s.recvfrom(256)
            if data != b"Knock, knock.\0":
                continue
            i = listeners[s]
            for _ in range(2):
                senders[i].sendto(b">%d\0" % i, ("234.3.2.1", 12320))
            if i == 0:
                stranger.sendto(b"hello\0", ("234.3.2.1", 12320))


def scsi(group, port, client_port):
    s = listener(group, port)
    first = sender("127.0.0.5")
    second = sender("127.0.0.6")
    print(1, flush=True)
    while True:
        data, _ = s.recvfrom(256)
        client_group = data.split(b"\0")[0].decode()
        to = (client_group, client_port)
        # A name, a port, an address; the address written is not where the reply comes from.
        first.sendto(b'"early name", 4000, 10.1.2.3\0', to)
        first.sendto(b' tapes ,4000 , 10.1.2.3 \0', to)
        second.sendto(b"changer,4100,127.0.0.6\0", to)
        second.sendto(b"too,few\0", to)


end_with_stdin()
if sys.argv[1] == "devices":
    devices(int(sys.argv[2]))
else:
    scsi(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
