// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/singleinstance.h"

#include "tests/fakes/steppedclock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::SingleInstance;

// Plays several starts of one program against a local socket in a temporary folder and checks the
// answer of `claim`. The first start gets Running and from then on listens; a later one with the
// same name and folder hands over its arguments, which the first reports through `activated`, and
// gets HandedOver. Something other than a socket at the path gives Refused, with a reason. The
// listening side works through the event loop, so the tests wait for signals or conditions instead
// of checking at once. The flood test also moves time with a stepped clock, so that timeouts and
// rates need no real waiting.
TEST(SingleInstance, ASecondStartHandsItsArgumentsToTheFirstAndIsTurnedAway)
{
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("instance"), dir.path());
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::Running);
    QSignalSpy activated(&first, &SingleInstance::activated);

    // The second start blocks on its socket, so it runs beside the first one's event loop.
    std::future<SingleInstance::Claim> second = std::async(std::launch::async, [&] {
        // Built inside the thread that uses it, because a QObject belongs to the thread that
        // creates it.
        SingleInstance other(QStringLiteral("instance"), dir.path());
        return other.claim({QStringLiteral("skiffpane:open?x"), QStringLiteral("--flag")});
    });
    // This wait has to come before `second.get()`. That call blocks the thread whose event loop
    // serves the second start, so in the other order the second start would get no answer.
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_EQ(second.get(), SingleInstance::Claim::HandedOver);
    EXPECT_EQ(activated.first().first().toStringList(),
              (QStringList{QStringLiteral("skiffpane:open?x"), QStringLiteral("--flag")}));
    EXPECT_TRUE(QFile::permissions(first.socketPath()) & QFileDevice::ReadOwner);
    EXPECT_FALSE(QFile::permissions(first.socketPath()) & QFileDevice::ReadOther) << "this user only";
}

TEST(SingleInstance, ASocketLeftByAnEndedProcessDoesNotBlockTheStart)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("instance")));
    // A socket bound and never removed, as a killed process leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds. The structure was zeroed above, so the
    // path stays terminated.
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    // Binding creates the file at the path, and closing the descriptor does not remove it. What
    // stays is a socket file with nobody listening behind it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    SingleInstance instance(QStringLiteral("instance"), dir.path());
    EXPECT_EQ(instance.claim({}), SingleInstance::Claim::Running);
}

TEST(SingleInstance, AnythingButASocketAtThePathRefusesTheStartAndStaysThere)
{
    // `what` names the row in a failure and is also the text expected in the refusal.
    struct Case {
        const char *what;
        std::function<void(const QString &)> make;
    };
    const QList<Case> cases{
        {"a folder", [](const QString &p) { QDir().mkpath(p); }},
        {"a file", [](const QString &p) { QFile f(p); (void)f.open(QIODevice::WriteOnly); }},
        {"a symbolic link", [](const QString &p) { (void)QFile::link(QStringLiteral("/nowhere"), p); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        c.make(dir.filePath(QStringLiteral("instance")));
        SingleInstance instance(QStringLiteral("instance"), dir.path());
        EXPECT_EQ(instance.claim({}), SingleInstance::Claim::Refused);
        EXPECT_TRUE(instance.refusal().contains(QLatin1String(c.what))) << instance.refusal().toStdString();
        // The link is asked for first because `exists` follows links, and this one points to a
        // target that is not there, so `exists` alone would call it gone.
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("instance"))).isSymLink()
                    || QFileInfo::exists(dir.filePath(QStringLiteral("instance"))));
    }
}

TEST(SingleInstance, AFloodOfConnectionsIsTurnedAwayAndIdleOnesAreClosed)
{
    skptest::SteppedClock clock;
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("instance"), dir.path());
    ASSERT_EQ(first.claim({}), SingleInstance::Claim::Running);
    QSignalSpy activated(&first, &SingleInstance::activated);
    // Counts from the client's side, so a connection the server has closed drops out once this end
    // has noticed it.
    const auto connected = [](const std::vector<std::unique_ptr<QLocalSocket>> &sockets) {
        return std::count_if(sockets.begin(), sockets.end(),
                             [](const auto &s) { return s->state() == QLocalSocket::ConnectedState; });
    };

    // Connections that send nothing: a few are served, the rest turned away at once.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 20; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(first.socketPath());
        idle.push_back(std::move(socket));
    }
    ASSERT_TRUE(clock.until([&] { return connected(idle) == SingleInstance::kMaximumConnections; }));
    // Those served are closed once they have idled for the time allowed, and not before.
    clock.advance(SingleInstance::kIdleTimeout * 0.9);
    // Gives a connection closed too early the chance to show before the count is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(connected(idle), SingleInstance::kMaximumConnections);
    clock.advance(SingleInstance::kIdleTimeout * 0.2);
    EXPECT_TRUE(clock.until([&] { return connected(idle) == 0; }));

    // Many messages in one burst: only so many a second are heard.
    std::vector<std::unique_ptr<QLocalSocket>> talkers;
    for (int i = 0; i < 20; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(first.socketPath());
        // A message is a JSON array of strings ended by a newline, and its strings become the
        // argument list of `activated`.
        socket->write("[\"x\"]\n");
        socket->flush();
        talkers.push_back(std::move(socket));
    }
    ASSERT_TRUE(clock.until([&] { return connected(talkers) == 0; })) << "each is heard or turned away";
    // Only the bounds are fixed: at least one message gets through, and no more than one second's
    // allowance of the twenty sent.
    EXPECT_GE(activated.size(), 1);
    EXPECT_LE(activated.size(), SingleInstance::kMaximumConnectionsPerSecond);

    // A second later the door is open again, but an oversized message is dropped unread.
    activated.clear();
    // A little over one second, so that the connections counted in the burst no longer weigh on
    // the new ones.
    clock.advance(1.1);
    QLocalSocket big;
    big.connectToServer(first.socketPath());
    // Ten bytes over the limit and without a newline, so the message has no end for the server to
    // wait for.
    big.write(QByteArray(SingleInstance::kMaximumMessage + 10, 'a'));
    big.flush();
    ASSERT_TRUE(clock.until([&] { return big.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(activated.size(), 0);
    // A proper message straight afterwards shows that dropping the big one did not stop the
    // server. The spy was cleared, so its first entry is this message.
    QLocalSocket heard;
    heard.connectToServer(first.socketPath());
    heard.write("[\"y\"]\n");
    heard.flush();
    ASSERT_TRUE(clock.until([&] { return !activated.isEmpty(); }));
    EXPECT_EQ(activated.first().first().toStringList(), QStringList{QStringLiteral("y")});
}
