#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: frames and HART-IP messages of
the kinds the unit tests use, sessions of HART-IP clients, values files and
method scripts, and the component's icons, good and bad. Run from this folder; the files it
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


def u16(value):
    return [value >> 8, value & 0xFF]


def u64(value):
    return list(value.to_bytes(8, "big"))


AUDIT_RECORD = [127, 0, 0, 1] + [0] * 15 + [1] + u16(50000) + u16(5094) + u64(0x65000000) + u64(0x65000010) \
    + u16(0x09) + u16(3) + u16(5) + [0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 11]
AUDIT_HEADER = [0, 2] + u64(1) + u64(2) + u16(4)
# The first byte picks the message: 0 direct PDU request, 1 its response, 2 audit log request, 3 audit log.
secured_bodies = {
    "direct_request": [0, 0, 0] + u16(48) + [0] + u16(6) + [1, 5],
    "direct_request_cut": [0, 0, 0] + u16(48) + [3, 1],
    "direct_response": [1, 0x40, 2] + u16(48) + [3, 0, 1, 2] + u16(6) + [1, 7],
    "direct_response_count_0": [1, 0, 0] + u16(48) + [0],
    "direct_request_largest": [0, 0, 0] + (u16(9) + [255] + [0xAA] * 255) * 4,
    "audit_request": [2, 2, 10],
    "audit_log": [3] + AUDIT_HEADER + u16(58) + AUDIT_RECORD * 2,
    "audit_log_wide_records": [3] + AUDIT_HEADER + u16(60) + (AUDIT_RECORD + [0xEE, 0xEE]) * 2,
    "audit_log_narrow_records": [3] + AUDIT_HEADER + u16(57) + AUDIT_RECORD[:57] * 2,
    "audit_log_cut": [3] + AUDIT_HEADER + u16(58) + AUDIT_RECORD + AUDIT_RECORD[:30],
}
for name, data in secured_bodies.items():
    write("corpus/hart_ip_v2", name, data)


values_files = {
    "values": '{"manu_mode": 1, "tag": "PH-1", "manu_meas_value_main": 7.25, "manu_alarm_enable_code": 37}',
    "empty_object": "{}",
    "not_an_object": "[1, 2]",
    "unknown_variable": '{"manu_mode": 1, "no_such_variable": 3}',
    "too_large": '{"manu_mode": 18446744073709551615}',
    "overflow": '{"manu_mode": 1e400}',
    "text_too_long": '{"tag": "123456789"}',
    "float_as_array": '{"manu_meas_value_main": [1]}',
    "after_nul": '{"manu_mode": 1}\0{"manu_mode": 300}',
    "trailing": '{"manu_mode": 1} {"manu_mode": 2}',
    "hidden_name": '{"manu_mode\\u0000x": 1}',
    "deep": '{"tag": ' + "[" * 101 + "]" * 101 + "}",
    "just_under_limit": '{"tag": ' + "[" * 99 + "]" * 99 + "}",
    "broken": '{"manu_mode": ',
}

scripts = {
    "example": """{
  "values": {"manu_mode": 0, "manu_alarm_enable_code": 37},
  "dialog": [
    {"op": "GetLocalVarValue", "result": 0, "value": 37},
    {"op": "Acknowledge"},
    {"op": "SelectFromList", "result": 1},
    {"op": "Delay", "abort": true}
  ],
  "device": [
    {"command": 145, "transaction": 393, "response_code": 0, "device_status": 0},
    {"command": 0, "no_answer": true},
    {"command": 144, "transaction": 394, "reply": {"manu_alarm_enable_code_for_check": 4711}}
  ]
}""",
    "empty": "{}",
    "not_an_object": "[]",
    "unknown_key": '{"dialogs": []}',
    "values_not_object": '{"values": [1]}',
    "dialog_not_array": '{"dialog": {}}',
    "answer_not_object": '{"dialog": [5]}',
    "answer_without_op": '{"dialog": [{"abort": true}]}',
    "unknown_op": '{"dialog": [{"op": "Acknowledge"}, {"op": "Ack"}]}',
    "negative_response_code": '{"device": [{"command": 0, "transmitter_status": {"response_code": -1}}]}',
    "command_too_large": '{"device": [{"command": 18446744073709551615}]}',
    "value_too_large": '{"dialog": [{"op": "GetLocalVarValue", "value": 18446744073709551615}]}',
    "reply_not_object": '{"device": [{"command": 0, "reply": [1]}]}',
    "deep": '{"dialog": ' + "[" * 200 + "]" * 200 + "}",
    "broken": '{"dialog": [',
}


def service_record(action, data):
    return [action, len(data)] + data


def stream(client, data):
    return service_record(client, data)


def datagram(client, data):
    return service_record(0x08 | client, data)


def disconnect(client):
    return service_record(0x80 | client, [])


def wait(tenths):
    return [0xC0, tenths] + [0] * tenths


INITIATE = message(0, 0, 1, [1, 0x00, 0x00, 0xEA, 0x60])
POLL = message(0, 3, 2, frame(0x02, SHORT, 0, []))
COMMAND13 = message(0, 3, 3, frame(0x82, LONG, 13, []))
KEEP_ALIVE = message(0, 2, 4, [])
CLOSE = message(0, 1, 5, [])
SHORT_LIVED = message(0, 0, 1, [1, 0x00, 0x00, 0x03, 0xE8])

service_sessions = {
    "one_session": stream(0, INITIATE) + stream(0, POLL) + stream(0, COMMAND13) + stream(0, KEEP_ALIVE) + stream(0, CLOSE),
    "datagram_session": datagram(1, INITIATE) + datagram(1, POLL) + datagram(1, CLOSE),
    "split_message": stream(2, INITIATE[:5]) + stream(2, INITIATE[5:]) + stream(2, POLL[:3]) + stream(2, POLL[3:]),
    "two_clients": stream(0, INITIATE) + datagram(0, INITIATE) + stream(0, POLL) + datagram(0, COMMAND13) + disconnect(0),
    "pdu_without_session": stream(3, POLL) + datagram(3, KEEP_ALIVE),
    "session_expires": stream(1, SHORT_LIVED) + wait(20) + stream(1, KEEP_ALIVE),
    "half_message_hangs": stream(4, INITIATE[:6]) + wait(30) + stream(4, INITIATE),
    "every_client": sum((stream(n, INITIATE) + datagram(n, INITIATE) for n in range(8)), []),
    "bad_header": stream(5, [2, 0, 2, 0, 0, 1, 0, 8]) + stream(5, [1, 0, 2, 0, 0, 1, 0xFF, 0xFF]),
    "unknown_id": stream(6, INITIATE) + stream(6, message(0, 9, 7, [1, 2, 3])),
    "bad_frame": stream(7, INITIATE) + stream(7, message(0, 3, 4, [0x82, 0xAA, 0x4D])),
    # What a client sends that is no request (response, publish, error, NAK) is not answered, on either transport.
    "every_message_type": sum(
        (send(0, INITIATE) + sum((send(0, message(kind, mid, 8, [])) for kind in (1, 2, 3, 15) for mid in range(4)), [])
         for send in (stream, datagram)),
        [],
    ),
    # Every request id on both transports, with a session and without one.
    "every_request_without_session": sum(
        (send(1, message(0, mid, 9, [])) for send in (stream, datagram) for mid in (1, 2, 3, 4, 255)), []
    ),
    "session_initiate_answers": sum(
        (
            send(2, message(0, 0, 1, [1, 0x00, 0x00]))  # too few data bytes
            + send(2, message(0, 0, 2, [1, 0x00, 0x00, 0x00, 0x00]))  # inactivity 0: set to the nearest
            + send(2, INITIATE)  # already open
            + send(2, message(0, 0, 3, [0, 0xFF, 0xFF, 0xFF, 0xFF]))
            + send(2, CLOSE)
            for send in (stream, datagram)
        ),
        [],
    ),
    "pdu_answers": sum(
        (
            send(3, INITIATE)
            + send(3, message(0, 3, 6, []))  # no frame: too few data bytes
            + send(3, message(0, 3, 7, frame(0x82, LONG, 13, [])[:5]))  # half a frame
            + send(3, message(0, 3, 8, frame(0x02, SHORT, 0, []) + [0x00]))  # a byte after the frame
            + send(3, message(0, 3, 9, frame(0x02, [0x85], 0, [])))  # another polling address
            + send(3, message(0, 3, 10, frame(0x06, SHORT, 0, [0, 0])))  # a reply, not a request
            + send(3, message(0, 3, 11, frame(0x82, LONG, 18, [0x20] * 21)))  # a write
            + send(3, message(0, 3, 12, frame(0x82, LONG, 42, [])))  # a device reset: silent a while
            + wait(40)
            + send(3, POLL)
            for send in (stream, datagram)
        ),
        [],
    ),
    "oversized_and_extra_bytes": datagram(4, INITIATE + KEEP_ALIVE)
    + datagram(4, [1, 0, 2, 0, 0, 1, 0x04, 0x01] + [0] * 100)
    + stream(4, [1, 0, 2, 0, 0, 1, 0x04, 0x01]),
    "many_messages_in_one_read": stream(5, INITIATE + KEEP_ALIVE * 10 + POLL * 5 + CLOSE + KEEP_ALIVE),
}

for name, text in values_files.items():
    write("corpus/values_file", name, text.encode())
for name, text in scripts.items():
    write("corpus/script", name, text.encode())
for name, data in service_sessions.items():
    write("corpus/hart_ip_service", name, data)

for name in ("device", "manufacturer"):
    with open(os.path.join("..", "resources", name + ".ico"), "rb") as icon_file:
        icon = list(icon_file.read())
    write("corpus/icon", name, icon)
    write("corpus/icon", name + "_truncated", icon[: len(icon) // 2])
    write("corpus/icon", name + "_header_only", icon[:22])
    image_offset = int.from_bytes(bytes(icon[18:22]), "little")
    write("corpus/icon", name + "_8_bit", icon[: image_offset + 14] + [8, 0] + icon[image_offset + 16 :])
    write("corpus/icon", name + "_offset_past_end", icon[:18] + [0xFE, 0xFF, 0xFF, 0xFF] + icon[22:])
write("corpus/icon", "two_images", [0, 0, 1, 0, 2, 0])
