/*
 * Tests `traceLine`, which turns a frame into one text line. The line holds a direction marker,
 * the address, a burst marker where set, a P or S marker, the command and the byte count. Replies
 * add the response code and device status, then the data bytes in hex and, optionally, decoded
 * field values. Fields named in the secret list are masked both in the hex and in their value.
 */
#include "hart/trace.hpp"

#include <gtest/gtest.h>

namespace {

using hart::Address;
using hart::Frame;
using hart::FrameType;

TEST(Trace, OneLinePerFrame) {
    Frame request;
    request.address = Address::longForm(0x2A, 0x4D, 0x0A13EC);
    request.command = 145;
    request.data = {0x89, 0x00, 0x04, 0xD2};
    // Each field gives a name, a byte offset into the data, a length and its text.
    // manu_alarm_enable_code covers data bytes 2 and 3.
    const hart::TraceField fields[] = {{"unit_none", 1, 1, "0"}, {"manu_alarm_enable_code", 2, 2, "1234"}};
    EXPECT_EQ(hart::traceLine(request), "-> 2A:4D:0A13EC P cmd 145 bc 4 | 89 00 04 D2");
    EXPECT_EQ(hart::traceLine(request, fields),
              "-> 2A:4D:0A13EC P cmd 145 bc 4 | 89 00 04 D2 | unit_none=0 manu_alarm_enable_code=1234");
    const std::string_view secret[] = {"manu_alarm_enable_code"};
    const auto masked = hart::traceLine(request, fields, secret);
    // Masking replaces exactly the field's bytes (offset 2, length 2) with ** in the hex, and its
    // value with ****. Other bytes and fields stay as they are.
    EXPECT_EQ(masked, "-> 2A:4D:0A13EC P cmd 145 bc 4 | 89 00 ** ** | unit_none=0 manu_alarm_enable_code=****");

    Frame reply = request;
    reply.type = FrameType::reply;
    reply.responseCode = 0;
    reply.deviceStatus = 0x40;
    // A reply's bc is the data length plus 2 (4 + 2 = 6), counting the response code and device
    // status bytes that precede the data.
    EXPECT_EQ(hart::traceLine(reply, fields, secret),
              "<- 2A:4D:0A13EC P cmd 145 bc 6 rc 0 ds 0x40 | 89 00 ** ** | unit_none=0 manu_alarm_enable_code=****");

    Frame commError;
    commError.type = FrameType::reply;
    commError.address = Address::shortForm(3, false);
    commError.responseCode = 0x88;
    // Response code 0x88 is printed as "comm 0x88", in place of rc and ds, and no data is printed.
    EXPECT_EQ(hart::traceLine(commError), "<- poll 3 S cmd 0 bc 2 comm 0x88");

    Frame burst = reply;
    burst.type = FrameType::burst;
    burst.address.burst = true;
    burst.command = 1;
    burst.data = {0x20};
    // A burst frame is marked << and B; its bc 3 is 1 data byte plus the two status bytes.
    EXPECT_EQ(hart::traceLine(burst), "<< 2A:4D:0A13EC B P cmd 1 bc 3 rc 0 ds 0x40 | 20");
}

}  // namespace
