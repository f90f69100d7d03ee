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
  EXPECT_EQ(handOverServed(path, {QString(InstanceChannel::maxMessageBytes + 1, u'x')}), HandOver::refused);

  // A peer that claims more than the limit is cut off before it sends it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const char header[] = {0x7f, 0, 0, 0};
  ASSERT_EQ(::write(fd, header, sizeof header), ssize_t(sizeof header));
  char answer = 0;
  EXPECT_TRUE(waitUntil([&] { return ::recv(fd, &answer, 1, MSG_DONTWAIT) == 0; }))
      << "the connection is closed without an answer";
  ::close(fd);
  EXPECT_TRUE(received.isEmpty());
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

// Two real processes: the second start hands its document to the first and ends.
TEST(InstanceChannel, ASecondStartOpensItsDocumentInTheFirstAndExits) {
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
  QProcess first;
  first.setProcessEnvironment(environment);
  first.setProcessChannelMode(QProcess::MergedChannels);
  first.start(binary, {});
  ASSERT_TRUE(first.waitForStarted(hangBoundMs));
  const QString socket = socketIn(QStringLiteral("tarnwick-instance.sock"));
  const auto stop = qScopeGuard([&] {
    first.kill();
    first.waitForFinished(hangBoundMs);
  });
  ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); })) << first.readAll().toStdString();

  QProcess second;
  second.setProcessEnvironment(environment);
  second.setWorkingDirectory(TestEnvironment::home());
  second.start(binary, {QStringLiteral("b.pdf")});
  ASSERT_TRUE(second.waitForFinished(hangBoundMs));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);

  // The first records the document it opened among the recent ones.
  const QString database = QDir(TestEnvironment::dataHome()).filePath(QStringLiteral("Tarnwick/") + Database::fileName);
  const auto opened = [&] {
    Database db(database);
    for (const PersistedRecentDocument& recent : db.recentDocuments(10, 0)) {
      if (recent.source == document) return true;
    }
    return false;
  };
  EXPECT_TRUE(waitUntil(opened)) << first.readAll().toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
}
