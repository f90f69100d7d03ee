/*
 * Checks the framing under every exchange: an eight-byte header with two lengths, then the JSON
 * part, then the binary part. writeFrame and readFrame work on the two ends of a socket pair, and
 * raw writes stand in for peers that announce too much or stop early. Peeking at the reading end
 * shows what was really sent or left unread.
 */
#include "model_service/ModelServiceFrame.h"

#include <QtEndian>

#include <cerrno>
#include <future>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// fds[0] is the writing end and fds[1] the reading end. A value of -1 marks an end already closed,
// so the destructor does not close a number that may since have been reused.
struct SocketPair {
  int fds[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void closeWriter() {
    ::close(fds[0]);
    fds[0] = -1;
  }
  // Bytes waiting on the reading end, without blocking.
  qsizetype pending() const {
    // Counts at most 64 bytes, enough for the small amounts compared here. MSG_PEEK leaves them in
    // place for a later readFrame, and an empty queue, which recv reports as an error, counts as
    // 0.
    char buffer[64];
    const ssize_t got = ::recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT | MSG_PEEK);
    return got < 0 ? 0 : got;
  }
};

// Both lengths are 32-bit big-endian, JSON first: header(7, 0) is 00 00 00 07 00 00 00 00.
QByteArray header(quint32 json, quint32 binary) {
  QByteArray bytes(8, '\0');
  qToBigEndian(json, bytes.data());
  qToBigEndian(binary, bytes.data() + 4);
  return bytes;
}

void writeRaw(int fd, const QByteArray& bytes) {
  ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
}
}  // namespace

TEST(ModelServiceFrameTest, PartsUpToTheLimitsTravelAndOneByteMoreIsRefusedUnwritten) {
  struct Case {
    qsizetype json;
    qsizetype binary;
    bool sent;
  };
  const Case cases[] = {
      {1'048'576, 0, true},
      {1'048'577, 0, false},
      {2, 16'777'216, true},
      {2, 16'777'217, false},
  };
  for (const auto& c : cases) {
    SocketPair pair;
    const QByteArray json(c.json, 'j'), binary(c.binary, 'b');
    // A frame of megabytes does not fit in the socket's buffer, so the writer needs its own
    // thread: on this one it would block before readFrame could drain it.
    auto writer = std::async(std::launch::async, [&] { return writeFrame(pair.fds[0], json, binary); });
    if (!c.sent) {
      const auto written = writer.get();
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().message, "Model-service frame is too large");
      EXPECT_TRUE(written.error().retryable);
      EXPECT_EQ(pair.pending(), 0) << "nothing may be written";
      continue;
    }
    const auto frame = readFrame(pair.fds[1]);
    ASSERT_TRUE(writer.get());
    ASSERT_TRUE(frame) << frame.error().message.toStdString();
    EXPECT_EQ(frame->json.size(), c.json);
    EXPECT_EQ(frame->binary.size(), c.binary);
    EXPECT_EQ(frame->binary, binary);
  }
}

TEST(ModelServiceFrameTest, AnnouncedOversizeFailsBeforeReadingTheBody) {
  for (const auto& announced : {header(1'048'577, 0), header(0, 16'777'217)}) {
    SocketPair pair;
    writeRaw(pair.fds[0], announced + QByteArray(10, 'x'));
    const auto frame = readFrame(pair.fds[1]);
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error().message, "Invalid model-service frame size");
    // Of the 18 bytes sent, only the 8 of the header were consumed.
    EXPECT_EQ(pair.pending(), 10) << "the body stays unread";
  }
}

TEST(ModelServiceFrameTest, PeerClosingMidFrameIsAReadFailure) {
  // The peer closes before any byte, after a complete header, and after two of five announced JSON
  // bytes. All three end of file cases are reported with the text of ECONNRESET.
  for (const auto& sent : {QByteArray(), header(5, 0), header(5, 0) + "ab"}) {
    SocketPair pair;
    if (!sent.isEmpty()) writeRaw(pair.fds[0], sent);
    pair.closeWriter();
    const auto frame = readFrame(pair.fds[1]);
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error().message, QStringLiteral("read failed: ") + errnoText(ECONNRESET));
    EXPECT_TRUE(frame.error().retryable);
  }
}

TEST(ModelServiceFrameTest, EmptyBinaryPartIsJustTheHeaderAndJson) {
  SocketPair pair;
  ASSERT_TRUE(writeFrame(pair.fds[0], R"({"a":1})"));
  EXPECT_EQ(pair.pending(), 8 + 7);
  QByteArray raw(15, '\0');
  // Peeking lets the raw header be compared while the same 15 bytes stay queued for readFrame
  // below.
  ASSERT_EQ(::recv(pair.fds[1], raw.data(), 15, MSG_PEEK), 15);
  EXPECT_EQ(raw.left(8), header(7, 0));
  const auto frame = readFrame(pair.fds[1]);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->json, R"({"a":1})");
  EXPECT_TRUE(frame->binary.isEmpty());
}

TEST(ModelServiceFrameTest, WritingToAClosedPeerFailsInsteadOfKillingTheProcess) {
  SocketPair pair;
  ::close(pair.fds[1]);
  pair.fds[1] = -1;
  // Writing to a closed stream socket raises SIGPIPE, which by default ends the process. Getting
  // an EPIPE error back shows that the signal did not do so.
  const auto written = writeFrame(pair.fds[0], "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, QStringLiteral("write failed: ") + errnoText(EPIPE));
}
