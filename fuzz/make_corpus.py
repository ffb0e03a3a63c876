#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: frames and HART-IP messages of
the kinds the unit tests use, good and bad. Run from this folder; the files it
writes are kept in the repository."""
import os
import struct
from functools import reduce


def checksum(frame):
    return reduce(lambda a, b: a ^ b, frame, 0)


def frame(delimiter, address, command, body):
    head = [delimiter] + address + [command, len(body)] + body
    return head + [checksum(head)]


LONG = [0xAA, 0x4D, 0x0A, 0x13, 0xEC]
SHORT = [0x80]
SERIAL, IP = 0, 1


def floats(*values):
    return list(b"".join(struct.pack(">f", v) for v in values))


def pre(n, f):
    return [0xFF] * n + f


frames = {
    "command0_short_request": (SERIAL, pre(5, frame(0x02, SHORT, 0, []))),
    "command0_short_request_ip": (IP, frame(0x02, SHORT, 0, [])),
    "command0_reply": (SERIAL, pre(5, frame(0x86, LONG, 0, [0, 0, 254, 42, 77, 5, 5, 2, 3, 0x29, 0, 0x0A, 0x13, 0xEC]))),
    "command3_request": (IP, frame(0x82, LONG, 3, [])),
    "command3_reply": (IP, frame(0x86, LONG, 3, [0, 0x40] + floats(12.5) + [59] + floats(7.25) + [32] + floats(25.0))),
    "command13_reply": (SERIAL, pre(2, frame(0x86, LONG, 13, [0, 0] + [0x40, 0x8B, 0x71, 0x82, 0x08, 0x20] + [0x82, 0x08, 0x20] * 4 + [1, 12, 126]))),
    "command144_reply": (IP, frame(0x86, LONG, 144, [0, 0, 0x89, 0x00, 0x04, 0xD2])),
    "command145_request": (SERIAL, pre(20, frame(0x82, LONG, 145, [0x89, 0x00, 0x04, 0xD2]))),
    "error_only_reply": (IP, frame(0x06, SHORT, 0, [16, 0x40])),
    "communication_error_reply": (SERIAL, pre(3, frame(0x06, SHORT, 0, [0x88, 0x00]))),
    "burst_frame": (SERIAL, pre(5, frame(0x81, [0xEA, 0x4D, 0x0A, 0x13, 0xEC], 1, [0, 0, 59] + floats(7.25)))),
    "secondary_master_reply": (IP, frame(0x86, [0x2A, 0x4D, 0x0A, 0x13, 0xEC], 1, [0, 0, 59] + floats(7.25))),
    "longest_request": (IP, frame(0x82, LONG, 17, list(range(255)))),
    "noise_then_frame": (SERIAL, [0x00, 0x13, 0xFF, 0x7E, 0xFF, 0xFF, 0x55] + pre(5, frame(0x86, LONG, 3, [0, 0, 1, 2, 3]))),
    "two_frames": (SERIAL, pre(5, frame(0x02, SHORT, 0, [])) + pre(5, frame(0x06, SHORT, 0, [0, 0]))),
    "bad_checksum": (IP, frame(0x82, LONG, 3, [])[:-1] + [0x3C]),
    "truncated_reply": (SERIAL, pre(5, frame(0x86, LONG, 3, [0, 0, 1, 2, 3]))[:12]),
    "reply_byte_count_1": (IP, [0x06, 0x80, 0x00, 0x01, 0x00, 0x87]),
    "expansion_delimiter": (IP, [0x42, 0x80, 0x00, 0x00, 0xC2]),
    "one_preamble": (SERIAL, [0xFF] + frame(0x02, SHORT, 0, [])),
}


def message(kind, mid, sequence, body, status=0):
    return [1, kind, mid, status, sequence >> 8, sequence & 0xFF, (8 + len(body)) >> 8, (8 + len(body)) & 0xFF] + body


messages = {
    "session_initiate": message(0, 0, 1, [1, 0x00, 0x00, 0xEA, 0x60]),
    "session_initiate_response": message(1, 0, 1, [1, 0x00, 0x00, 0xEA, 0x60], status=8),
    "session_initiate_short_body": message(0, 0, 1, [1, 0x00, 0x00]),
    "session_close": message(0, 1, 7, []),
    "keep_alive": message(0, 2, 0x1234, []),
    "pdu_command0": message(0, 3, 2, frame(0x02, SHORT, 0, [])),
    "pdu_command3_reply": message(1, 3, 3, frame(0x86, LONG, 3, [0, 0x40] + floats(12.5) + [59] + floats(7.25) + [32] + floats(25.0))),
    "pdu_bad_frame": message(0, 3, 4, [0x82, 0xAA, 0x4D]),
    "two_messages": message(0, 2, 1, []) + message(0, 3, 2, frame(0x82, LONG, 13, [])),
    "truncated_message": message(0, 3, 5, frame(0x82, LONG, 13, []))[:10],
    "version_2": [2, 0, 2, 0, 0, 1, 0, 8],
    "byte_count_7": [1, 0, 2, 0, 0, 1, 0, 7],
    "unknown_type_and_id": message(7, 9, 1, [1, 2, 3]),
}


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(bytes(data))


for name, (medium, data) in frames.items():
    write("corpus/frame_parser", name, [medium] + data)
for name, data in messages.items():
    write("corpus/hart_ip", name, data)
