// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/notificationcenter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {
// Checks which observers a posted notification reaches and in what order. The tests register
// lambdas that write to a string list or raise a counter, post by name, and compare the record as
// soon as the post returns, with no event loop run in between, so delivery has to be synchronous.
// Observers are tied to a context object, a sender, both or neither, and the tests end those
// objects or remove tokens before or during delivery. The tests build a center of their own to
// keep observers apart, except for the last one, which uses the shared center under a name found
// nowhere else here.
const QString kA = QStringLiteral("A");
const QString kB = QStringLiteral("B");
} // namespace

TEST(NotificationCenter, DeliversByNameInOrderWithUserInfo)
{
    NotificationCenter center;
    QObject context;
    QStringList calls;
    center.addObserver(kA, &context, [&](const Notification &n) {
        calls << QStringLiteral("first:") + n.userInfo.value(QStringLiteral("k")).toString();
    });
    center.addObserver(kA, &context, [&](const Notification &) { calls << QStringLiteral("second"); });
    center.addObserver(kB, &context, [&](const Notification &) { calls << QStringLiteral("b"); });
    // An empty name matches whatever name is posted. It is registered last, so its entry comes
    // last for "A", and it alone answers the lower-case "a" posted further down.
    center.addObserver({}, &context, [&](const Notification &n) { calls << QStringLiteral("any:") + n.name; });
    center.post(kA, nullptr, {{QStringLiteral("k"), QStringLiteral("v")}});
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first:v"), QStringLiteral("second"), QStringLiteral("any:A")}));
    calls.clear();
    center.post(QStringLiteral("a")); // names are exact
    EXPECT_EQ(calls, QStringList{QStringLiteral("any:a")});
}

TEST(NotificationCenter, SenderFilter)
{
    NotificationCenter center;
    QObject context;
    QObject mine;
    QObject other;
    int fromMine = 0;
    int fromAnyone = 0;
    center.addObserver(kA, &context, [&](const Notification &n) {
        EXPECT_EQ(n.sender.data(), &mine);
        ++fromMine;
    }, &mine);
    center.addObserver(kA, &context, [&](const Notification &) { ++fromAnyone; });
    center.post(kA, &mine);
    center.post(kA, &other);
    center.post(kA, nullptr);
    // One of the three posts names `mine`. The observer without a sender filter hears all three,
    // the one with a null sender included.
    EXPECT_EQ(fromMine, 1);
    EXPECT_EQ(fromAnyone, 3);

    // An observer bound to a sender that died does not start matching null senders.
    auto gone = std::make_unique<QObject>();
    int fromGone = 0;
    // The center has to remember that a sender was asked for. If it kept only a weak pointer, that
    // pointer would turn null with the object and then equal the null sender posted below.
    center.addObserver(kB, &context, [&](const Notification &) { ++fromGone; }, gone.get());
    gone.reset();
    center.post(kB, nullptr);
    EXPECT_EQ(fromGone, 0);
}

TEST(NotificationCenter, ObserversRemovedDuringDeliveryAreNotCalled)
{
    NotificationCenter center;
    QObject context;
    QStringList calls;
    ObserverToken second;
    ObserverToken self;
    // Both tokens are captured by reference and read only while a post runs, by which time
    // `second` has been assigned as well.
    self = center.addObserver(kA, &context, [&](const Notification &) {
        calls << QStringLiteral("first");
        center.removeObserver(self);   // itself
        center.removeObserver(second); // a later one
    });
    second = center.addObserver(kA, &context, [&](const Notification &) { calls << QStringLiteral("second"); });
    // Context of the fourth observer, owned apart from `context` so that the third callback can
    // destroy it while the post is still going through its observers.
    auto dying = std::make_unique<QObject>();
    center.addObserver(kA, &context, [&](const Notification &) {
        calls << QStringLiteral("third");
        dying.reset(); // its observer, next in line, goes with it
    });
    center.addObserver(kA, dying.get(), [&](const Notification &) { calls << QStringLiteral("fourth"); });
    center.post(kA);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
    calls.clear();
    // The first two observers went by token and the fourth with its context, so the third alone is
    // left. Resetting the empty `dying` a second time does nothing.
    center.post(kA);
    EXPECT_EQ(calls, QStringList{QStringLiteral("third")});
    EXPECT_EQ(center.observerCount(), 1);
    center.removeObserver(ObserverToken{}); // ignored
    center.removeObserver(self);            // already gone: ignored
}

TEST(NotificationCenter, ContextDeathRemovesItsObservers)
{
    NotificationCenter center;
    int calls = 0;
    {
        QObject context;
        center.addObserver(kA, &context, [&](const Notification &) { ++calls; });
        center.addObserver(kB, &context, [&](const Notification &) { ++calls; });
        EXPECT_EQ(center.observerCount(), 2);
    }
    EXPECT_EQ(center.observerCount(), 0);
    center.post(kA);
    center.post(kB);
    EXPECT_EQ(calls, 0);

    QObject kept;
    center.addObserver(kA, &kept, [&](const Notification &) { ++calls; });
    // Removes by context while that context is still alive, the other way to drop all of its
    // observers at once.
    center.removeObservers(&kept);
    center.post(kA);
    EXPECT_EQ(calls, 0);
    // Observers without a context live until removed.
    const ObserverToken token = center.addObserver(kA, nullptr, [&](const Notification &) { ++calls; });
    center.post(kA);
    center.removeObserver(token);
    center.post(kA);
    // The counter was still 0 before this part, so the one call is the post made between adding
    // and removing.
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, CallbacksMayPostAndAddObservers)
{
    NotificationCenter center;
    QObject context;
    QStringList calls;
    center.addObserver(kA, &context, [&](const Notification &) {
        calls << QStringLiteral("A");
        // A nested post is delivered in full before this line returns, which puts "B" straight
        // after "A".
        center.post(kB);
        // Added during delivery: called from the next post on.
        center.addObserver(kA, &context, [&](const Notification &) { calls << QStringLiteral("late"); });
    });
    center.addObserver(kB, &context, [&](const Notification &) { calls << QStringLiteral("B"); });
    center.post(kA);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    calls.clear();
    center.post(kA);
    // The first post added one "late" observer, which answers now. This post adds another, which
    // stays silent until a third post, so "late" appears once and not twice.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("late")}));
}

TEST(NotificationCenter, DefaultCenterIsOneObject)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    QObject context;
    int calls = 0;
    // The shared center outlives this test while the lambda refers to the local `calls`. The
    // context ties the observer's life to the test, so no later post can reach a dead variable.
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("NCTestDefault"), &context,
                                                    [&](const Notification &) { ++calls; });
    NotificationCenter::defaultCenter().post(QStringLiteral("NCTestDefault"));
    EXPECT_EQ(calls, 1);
}
