/*
 * Checks the ZPB helper functions against fixed values: topic-name hashes, the eight-byte first
 * frame that carries a topic id and the protocol version, the rules a ZPB URI must meet for
 * binding or connecting and for publish-subscribe or request-reply, and the helpers that read
 * frames from a ZeroMQ socket. Each test stands alone. The URI and frame cases are tables that are
 * looped over, and each expected exception is caught by type and its exact message compared.
 */
#include <gtest/gtest.h>

#include "dax/DaxException.h"
#include "dax/ZpbDax.h"
#include "dax/util/ZpbUtil.h"

namespace {

using namespace orv::dax::util;
using orv::dax::DaxException;
using orv::dax::Uri;

TEST(ZpbUtil, TopicNameHashGoldenValues) {
  // FNV-1a 32: the same in every process and build.
  const std::pair<const char*, int32_t> cases[] = {{"", -2128831035},
                                                   {"a", -468965076},
                                                   {"/SaCmds", -341114261},
                                                   {"/PsCmds", -1667390186},
                                                   {"/PAXOR_QVS_CUR_OBS_ALTAZ", -373439218}};
  for (const auto& [name, hash] : cases) EXPECT_EQ(topicNameHash(name), hash) << name;
}

TEST(ZpbUtil, Frame0RoundTrip) {
  // Zero, both ends of the int32 range, -1 and a real topic hash, so sign handling and byte order
  // both have to round-trip.
  for (int32_t id : {0, 1, -1, 2147483647, -2147483647 - 1, -341114261}) {
    const std::string frame = createFrame0(id);
    ASSERT_EQ(frame.size(), 8u);
    EXPECT_EQ(getFrame0TopicId(frame), id);
    EXPECT_EQ(getFrame0Version(frame), orv::dax::ZpbDax::ZPB_VERSION);
  }
  // The exact hex pins the byte layout, which a round trip alone would not catch.
  EXPECT_EQ(hexStr(createFrame0(-341114261)), "ebab026b00000001");
  EXPECT_EQ(getSubscriberId(createFrame0(5)), "topic:5/v1");
  // Two bytes are too short for a frame 0 and come back as the hex of their characters.
  EXPECT_EQ(getSubscriberId("ab"), "6162");
  try {
    // Seven bytes, one short of the eight that createFrame0 writes.
    getFrame0Version("1234567");
    // Reached only when nothing was thrown.
    ADD_FAILURE();
  } catch (const DaxException& e) {
    EXPECT_STREQ(e.what(), "Frame 0 too short: 7 bytes");
  }
}

TEST(ZpbUtil, UriChecks) {
  struct Case {
    const char* uri;
    bool bind, pubSub;
    const char* error;  // nullptr: accepted
  };
  // bind marks the publisher side, the only one that may use host *; pubSub chooses which scheme
  // is required, zpb.ps or zpb.rr.
  const Case cases[] = {
      {"zpb.ps://127.0.0.1:5555/topic", true, true, nullptr},
      {"zpb.ps://*:5555/topic", true, true, nullptr},
      {"zpb.ps://localhost:5555/a/b", false, true, nullptr},
      {"zpb.rr://127.0.0.1:5555/SaCmds", true, false, nullptr},
      {"zpb.ps://*:5555/topic", false, true, "host * only for publishers"},
      {"zpb.rr://127.0.0.1:5555/SaCmds", true, true, "scheme must be zpb.ps"},
      {"zpb.ps://127.0.0.1:5555/t", true, false, "scheme must be zpb.rr"},
      {"zpb.ps://127.0.0.1/t", true, true, "port must be 1..65535"},
      {"zpb.ps://127.0.0.1:0/t", true, true, "port must be 1..65535"},
      {"zpb.ps://127.0.0.1:65536/t", true, true, "port must be 1..65535"},
      {"zpb.ps://127.0.0.1:5555/", true, true, "name missing"},
      {"zpb.ps://127.0.0.1:5555", true, true, "name missing"},
      {"zpb.ps:///t", true, true, "host missing"},
  };
  for (const auto& c : cases) {
    const Uri uri(c.uri);
    if (!c.error) {
      EXPECT_NO_THROW(checkZpbUri(uri, c.bind, c.pubSub)) << c.uri;
      continue;
    }
    try {
      checkZpbUri(uri, c.bind, c.pubSub);
      ADD_FAILURE() << c.uri;
    } catch (const DaxException& e) {
      // Every message is the URI as given, then the reason from the table.
      EXPECT_EQ(std::string(e.what()), std::string("Invalid ZPB URI ") + c.uri + ": " + c.error);
    }
  }
  EXPECT_TRUE(orv::dax::ZpbUriHelper::isPubSubUri(Uri("zpb.ps://h:1/t")));
  EXPECT_FALSE(orv::dax::ZpbUriHelper::isPubSubUri(Uri("zpb.rr://h:1/t")));
  EXPECT_TRUE(orv::dax::ZpbUriHelper::isReqResUri(Uri("zpb.rr://h:1/t")));
  EXPECT_EQ(tcpEndpoint(Uri("zpb.ps://127.0.0.1:5555/t")), "tcp://127.0.0.1:5555");
}

TEST(ZpbUtil, FrameReadingHelpers) {
  zmq::context_t context;
  zmq::socket_t a(context, zmq::socket_type::pair), b(context, zmq::socket_type::pair);
  // The binding side goes first, so the inproc endpoint exists when b connects.
  a.bind("inproc://frames");
  b.connect("inproc://frames");
  b.set(zmq::sockopt::routing_id, "me");
  // A three-part message followed by a one-part message, so the helpers' handling of message
  // boundaries is tested.
  a.send(zmq::str_buffer("one"), zmq::send_flags::sndmore);
  a.send(zmq::str_buffer("two"), zmq::send_flags::sndmore);
  a.send(zmq::str_buffer("three"), zmq::send_flags::none);
  a.send(zmq::str_buffer("next"), zmq::send_flags::none);
  EXPECT_EQ(readFrame(b), "one");
  EXPECT_TRUE(getSocketHasRcvMore(b));
  EXPECT_NO_THROW(requireMoreFrames(b));
  // Drops two and three, the rest of the first message, so that the next read returns next.
  discardFrames(b);
  EXPECT_FALSE(getSocketHasRcvMore(b));
  EXPECT_EQ(readFrame(b), "next");
  try {
    // The single-part message next has no further frame, so this throws.
    requireMoreFrames(b);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Missing frames in message");
  }
  EXPECT_EQ(getSocketIdentity(b), "me");
  EXPECT_STREQ(orv::dax::toString(orv::dax::HEARTBEAT_REQUEST), "HEARTBEAT_REQUEST");
}

}  // namespace
