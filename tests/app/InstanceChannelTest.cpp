#include "app/InstanceChannel.h"
#include "persistence/Database.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
using InstanceChannel::HandOver;

// The blocking hand-over on a worker while this thread serves the other end.
HandOver handOverServed(const QString& path, const QStringList& targets,
                        const PeerCredentials::UidReader& reader = PeerCredentials::readPeerUid) {
  QFuture<HandOver> result = QtConcurrent::run([=] { return InstanceChannel::handOver(path, targets, reader); });
  EXPECT_TRUE(waitUntil([&] { return result.isFinished(); }));
  return result.result();
}

QString socketIn(const QString& name) { return QDir(TestEnvironment::runtimeDir()).filePath(name); }

const PeerCredentials::UidReader otherUser = [](int) { return std::optional<uid_t>(::getuid() + 1); };

// A raw peer connected to the socket, for messages the channel itself would never send; -1 when
// the connection fails.
int connectedPeer(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}
}  // namespace

TEST(InstanceChannel, TheSocketLivesPrivatelyInTheRuntimeFolder) {
  const Result<QString> path = InstanceChannel::socketPath();
  ASSERT_TRUE(path) << path.error().message.toStdString();
  EXPECT_EQ(*path, socketIn(QStringLiteral("tarnwick-instance.sock")));

  InstanceServer server;
  ASSERT_TRUE(server.listen(*path));
  EXPECT_EQ(QFileInfo(*path).permissions() &
                (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions{});
}

TEST(InstanceChannel, TargetsArriveWholeAndInOrder) {
  const QString path = socketIn(QStringLiteral("a.sock"));
  InstanceServer server;
  ASSERT_TRUE(server.listen(path));
  QSignalSpy received(&server, &InstanceServer::targetsReceived);

  const QStringList targets = {QStringLiteral("tarnwick://open?path=/tmp/a b.pdf&page=3"),
                               QStringLiteral("/home/ré/Noten.md")};
  EXPECT_EQ(handOverServed(path, targets), HandOver::delivered);
  EXPECT_EQ(handOverServed(path, {}), HandOver::delivered) << "a start without a target asks the window forward";
  ASSERT_EQ(received.size(), 2);
  EXPECT_EQ(received[0][0].toStringList(), targets);
  EXPECT_TRUE(received[1][0].toStringList().isEmpty());
}

TEST(InstanceChannel, RefusesPeersOfAnotherUserAndOverlongMessages) {
  const QString path = socketIn(QStringLiteral("b.sock"));
  {
    InstanceServer server(otherUser);
    ASSERT_TRUE(server.listen(path));
    QSignalSpy received(&server, &InstanceServer::targetsReceived);
    EXPECT_EQ(handOverServed(path, {QStringLiteral("/a.pdf")}), HandOver::refused);
    // The sender was refused once the server had dropped its connection; what that left queued
    // runs now.
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty());
  }
  InstanceServer server;
  ASSERT_TRUE(server.listen(path)) << "the socket left behind is ours and nobody answers on it";
  QSignalSpy received(&server, &InstanceServer::targetsReceived);
  // The sender checks the listener too: nothing goes to another user's socket.
  EXPECT_EQ(handOverServed(path, {QStringLiteral("/a.pdf")}, otherUser), HandOver::refused);
  EXPECT_EQ(handOverServed(path, {QString(InstanceChannel::maxFileMessageBytes + 1, u'x')}), HandOver::refused);

  // A peer that claims more than the limit is cut off before it sends it.
  const int fd = connectedPeer(path);
  ASSERT_GE(fd, 0);
  const char header[] = {0x7f, 0, 0, 0};
  ASSERT_EQ(::write(fd, header, sizeof header), ssize_t(sizeof header));
  char answer = 0;
  EXPECT_TRUE(waitUntil([&] { return ::recv(fd, &answer, 1, MSG_DONTWAIT) == 0; }))
      << "the connection is closed without an answer";
  ::close(fd);
  EXPECT_TRUE(received.isEmpty());
}

// A message too long for the socket goes through a private file that the receiver takes and removes;
// a file named in a message that the sender did not make is refused.
TEST(InstanceChannel, ALongMessageGoesThroughAPrivateFile) {
  const QString path = socketIn(QStringLiteral("long.sock"));
  InstanceServer server;
  ASSERT_TRUE(server.listen(path));
  QSignalSpy received(&server, &InstanceServer::targetsReceived);
  const QStringList targets = {QStringLiteral("tarnwick://open?path=/a.pdf&q=") + QString(200 * 1024, u'q'),
                               QStringLiteral("/b.pdf")};
  EXPECT_EQ(handOverServed(path, targets), HandOver::delivered);
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0][0].toStringList(), targets);
  EXPECT_TRUE(QDir(TestEnvironment::runtimeDir()).entryList({"tarnwick-handover-*"}, QDir::Files).isEmpty())
      << "the file is taken";

  // Named by hand: one readable by others, and one outside the runtime folder.
  const QString shared = socketIn(QStringLiteral("tarnwick-handover-shared"));
  const QString outside = QDir(TestEnvironment::home()).filePath(QStringLiteral("tarnwick-handover-outside"));
  for (const QString& file : {shared, outside}) {
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("/etc/passwd");
    made.close();
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const int fd = connectedPeer(path);
    ASSERT_GE(fd, 0);
    const QByteArray named = QFile::encodeName(file);
    const auto length = quint32(named.size()) | 0x80000000u;
    const char header[] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    ASSERT_EQ(::write(fd, header, sizeof header), ssize_t(sizeof header));
    ASSERT_EQ(::write(fd, named.constData(), size_t(named.size())), ssize_t(named.size()));
    char answer = 0;
    EXPECT_TRUE(waitUntil([&] { return ::recv(fd, &answer, 1, MSG_DONTWAIT) == 0; })) << file.toStdString();
    ::close(fd);
  }
  EXPECT_EQ(received.size(), 1) << "neither is taken for a message";
  EXPECT_TRUE(QFileInfo::exists(outside)) << "a file outside the runtime folder is left alone";
}

// Two starts at the same moment, twenty times: the lock lets exactly one run; the other hands its
// target to the listener and ends. Each claim opens the lock file for itself, as a process does, so
// the two contend exactly as two processes would.
TEST(InstanceChannel, TwoStartsAtOnceLeaveOneRunning) {
  const QString path = socketIn(QStringLiteral("race.sock"));
  InstanceServer server;
  ASSERT_TRUE(server.listen(path));
  QSignalSpy received(&server, &InstanceServer::targetsReceived);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::atomic<int> ready{0};
    const auto start = [&](const QString& target) {
      return QtConcurrent::run([&ready, path, target] {
        ++ready;
        while (ready.load() < 2) {
        }
        return InstanceChannel::claim(path, {target});
      });
    };
    QFuture<InstanceChannel::Claim> a = start(QStringLiteral("/a.pdf"));
    QFuture<InstanceChannel::Claim> b = start(QStringLiteral("/b.pdf"));
    ASSERT_TRUE(waitUntil([&] { return a.isFinished() && b.isFinished(); }));
    using Outcome = InstanceChannel::Claim::Outcome;
    const InstanceChannel::Claim claims[] = {a.result(), b.result()};
    int firsts = 0;
    int handedOver = 0;
    int heldLock = -1;
    for (const InstanceChannel::Claim& claim : claims) {
      if (claim.outcome == Outcome::first) {
        ++firsts;
        heldLock = claim.lockDescriptor;
      }
      if (claim.outcome == Outcome::handedOver) ++handedOver;
    }
    ASSERT_EQ(firsts, 1) << "exactly one start runs";
    EXPECT_EQ(handedOver, 1) << "the other hands over";
    ASSERT_TRUE(waitUntil([&] { return received.size() == round + 1; }));
    ASSERT_NE(heldLock, -1);
    // The running one ends: its lock goes with it.
    ::close(heldLock);
  }
}

TEST(InstanceChannel, NoListenerMeansNoInstanceAndAForeignFileIsNeverReplaced) {
  const QString path = socketIn(QStringLiteral("c.sock"));
  EXPECT_EQ(InstanceChannel::handOver(path, {QStringLiteral("/a.pdf")}), HandOver::noInstance);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  InstanceServer server;
  EXPECT_FALSE(server.listen(path));
  EXPECT_TRUE(QFileInfo(path).isFile()) << "a plain file in the way stays";
}

// Two real starts at the same moment: one window stays, the other hands its document to it and ends.
TEST(InstanceChannel, TwoProgramsStartedTogetherLeaveOneWindowWithTheDocument) {
  const QString document = QDir(TestEnvironment::home()).filePath(QStringLiteral("b.pdf"));
  PdfFixtureWriter writer;
  writer.pages = {PdfFixtureWriter::Page{}};
  writer.write(document);

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.remove(QStringLiteral("TARNWICK_LAUNCH_TARGET"));
  environment.remove(QStringLiteral("TARNWICK_LAUNCH_CWD"));
  environment.insert(QStringLiteral("TARNWICK_CLEAN_LAUNCH"), QStringLiteral("1"));
  const QString binary = QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick");
  QProcess starts[2];
  const auto stop = qScopeGuard([&] {
    for (QProcess& start : starts) {
      start.kill();
      start.waitForFinished(hangBoundMs);
    }
  });
  for (QProcess& start : starts) {
    start.setProcessEnvironment(environment);
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.setWorkingDirectory(TestEnvironment::home());
  }
  starts[0].start(binary, {});
  starts[1].start(binary, {QStringLiteral("b.pdf")});
  for (QProcess& start : starts) ASSERT_TRUE(start.waitForStarted(hangBoundMs));

  // One of them ends, having handed over; the other keeps its window.
  ASSERT_TRUE(waitUntil(
      [&] { return starts[0].state() == QProcess::NotRunning || starts[1].state() == QProcess::NotRunning; }));
  QProcess& ended = starts[0].state() == QProcess::NotRunning ? starts[0] : starts[1];
  QProcess& running = &ended == &starts[0] ? starts[1] : starts[0];
  EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit) << ended.readAll().toStdString();
  EXPECT_EQ(ended.exitCode(), 0);

  // The one that runs opens the document, whichever start was given it.
  const QString database = QDir(TestEnvironment::dataHome()).filePath(QStringLiteral("Tarnwick/") + Database::fileName);
  const auto opened = [&] {
    Database db(database);
    for (const PersistedRecentDocument& recent : db.recentDocuments(10, 0)) {
      if (recent.source == document) return true;
    }
    return false;
  };
  EXPECT_TRUE(waitUntil(opened)) << running.readAll().toStdString();
  EXPECT_EQ(running.state(), QProcess::Running);
}
