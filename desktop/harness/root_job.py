#!/usr/bin/python3
"""Root's own job on the member harness's installed service, as another user of the machine
runs one beside the member: the script is put into the program folder under a key, JobStart
names it as root, and the job is followed to its end (its row in the catalogue's job table,
and no job in progress). Prints the job's key. The harness's hand runs it for a member's test:

    root_job.py BUS-ADDRESS PROGRAM-FOLDER SCRIPT-FILE ACTIVITY
"""
import os
import struct
import subprocess
import sys
import time

BUS_NAME = "org.quorlith.Quorkeeper"
OBJECT_PATH = "/org/quorlith/Quorkeeper/QrCtrl"
INTERFACE = "org.quorlith.Quorkeeper.IQrCtrl"
JOBINFO_SIZE = 592  # control/control_records.h: _QR_JOBINFO
STATUS_SIZE = 24    # _QR_STATUS
PATIENCE_SECONDS = 300


def call(address, method, record):
    """The record bytes a method answered with."""
    text = "array:byte:" + ",".join(str(b) for b in record)
    out = subprocess.run(["dbus-send", "--bus=" + address, "--print-reply",
                          "--reply-timeout=60000", "--dest=" + BUS_NAME, OBJECT_PATH,
                          INTERFACE + "." + method, text],
                         check=True, capture_output=True, text=True).stdout
    hex_bytes = out[out.index("[") + 1:out.index("]")].split()
    return bytes(int(h, 16) for h in hex_bytes)


def job_rows(home):
    """The keys of the catalogue's job table (a dBASE table: fixed-length records)."""
    try:
        data = open(os.path.join(home, "Data", "JobsTable.dbf"), "rb").read()
    except OSError:
        return set()
    count, header, length = struct.unpack("<IHH", data[4:12])
    width = data[32 + 16]  # REC_ID is the first column
    keys = set()
    for i in range(count):
        row = data[header + i * length:header + (i + 1) * length]
        if row[:1] != b"*":
            keys.add(row[1:1 + width].decode("latin-1").strip())
    return keys


def main():
    address, home, script, activity = sys.argv[1:5]
    wanted = "%08x" % int(time.time())
    with open(os.path.join(home, wanted + ".xml"), "wb") as out:
        out.write(open(script, "rb").read())
    info = bytearray(JOBINFO_SIZE)
    info[0:len(activity)] = activity.encode()
    reference = ("~x/" + wanted + ".xml").encode()
    info[40:40 + len(reference)] = reference
    answer = call(address, "JobStart", info)
    key = answer[564:572].decode()
    deadline = time.monotonic() + PATIENCE_SECONDS
    while time.monotonic() < deadline:
        status = call(address, "GetStatus", bytes(STATUS_SIZE))
        if key in job_rows(home) and struct.unpack("<i", status[0:4])[0] == 0:
            print(key)
            return 0
        time.sleep(0.1)
    print("the job " + key + " did not end", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
