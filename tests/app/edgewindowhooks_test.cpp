// SPDX-License-Identifier: GPL-3.0-or-later
// Close through the tab: the delete gesture on a folder item, the poof over the tab or the
// unfolded content, and the steps after it in virtual time.
#include "app/edgewindowhooks.h"

#include "core/documents/ktdocument.h"
#include "core/model/datamodel.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "platform/base/clock.h"
#include "platform/windows/poofeffect.h"
#include "tests/fakes/testservices.h"
#include "themes/thememanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the closing effect and the delete gesture on a real folder document, saved in a temporary
// directory and shown by an edge window controller. SetUp() installs the virtual clock and the
// window factories, saves the document and only then creates its windows; TearDown() lets the
// document go before it takes these away again. The tests move the effect forward with run(),
// which advances virtual time, and use waitFor() for the file's removal, which is polled in real
// time. One test follows a deletion to its end, the other only plays the effect and counts its
// callbacks.
class CloseThroughTheTab : public ::testing::Test
{
protected:
    // First, so the services outlive what the test made from them.
    skptest::TestServices m_services;
    void SetUp() override
    {
        m_services.installThemes();
        platform::Clock::setCurrent(&clock);
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(QFile(folder() + QStringLiteral("/kept.txt")).open(QIODevice::WriteOnly));
        // Both factories must be in place before makeWindowControllers() below, which relies on
        // them to produce the edge controller and its folder content.
        KTEdgeWindowController::setContentControllerFactory([](KTDocument &d) -> std::unique_ptr<KTWindowController> {
            return std::make_unique<KTFolderWindowController>(&d);
        });
        KTEdgeWindowController::setSaveHandler([](KTDocument &) {});
        KTDocument::setWindowControllerFactory([](KTDocument &d) -> std::unique_ptr<KTWindowController> {
            auto controller = std::make_unique<KTEdgeWindowController>(&d);
            controller->showWindows();
            return controller;
        });
        doc = std::make_unique<KTDocument>();
        doc->setFileType(FolderDocumentType);
        doc->setFileURL(QUrl::fromLocalFile(item()));
        std::unique_ptr<DataModel> model = DataModel::defaultModelForType(FolderDocumentType);
        model->setFolderURL(QUrl::fromLocalFile(folder()));
        model->setWindowSize({300, 500});
        doc->setModel(std::move(model));
        // save() returns an optional error, so an empty result means success. The item has to be
        // on disk, or its later disappearance would prove nothing.
        ASSERT_FALSE(doc->save().has_value());
        ASSERT_TRUE(QFileInfo::exists(item()));
        doc->makeWindowControllers();
        // A borrowed pointer: the document keeps the controller, so the tests do not touch it once
        // a deletion has run to its end.
        edge = dynamic_cast<KTEdgeWindowController *>(doc->windowController());
        ASSERT_NE(edge, nullptr);
    }
    void TearDown() override
    {
        doc.reset();
        KTDocument::setWindowControllerFactory({});
        KTEdgeWindowController::setContentControllerFactory({});
        KTEdgeWindowController::setSaveHandler({});
        // Deletions still queued are carried out while the virtual clock is current. The clock is
        // a member of the fixture, so it must be unset before the fixture is destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::Clock::setCurrent(nullptr);
    }
    [[nodiscard]] QString folder() const { return m_dir.path() + QStringLiteral("/Shown"); }
    [[nodiscard]] QString item() const { return m_dir.path() + QStringLiteral("/Shown.ktfolder"); }
    // Time moves in steps of 1/120 s, so that what falls due on the way happens in turn instead of
    // in one jump. The small tolerance absorbs rounding in the sum: run(1.0) takes 120 steps, not
    // 121.
    void run(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 120)
            clock.advance(1.0 / 120);
    }
    static bool waitFor(const std::function<bool()> &done, int ms = 3000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QTest::qWait(10);
        // Asked once more after the loop, so a condition that comes true during the last wait
        // still counts.
        return done();
    }

    platform::VirtualClock clock;
    QTemporaryDir m_dir;
    std::unique_ptr<KTDocument> doc;
    KTEdgeWindowController *edge = nullptr;
};

} // namespace

TEST_F(CloseThroughTheTab, TheDeleteGestureClosesAFolderItemAfterThePoofAndKeepsItsFolder)
{
    // A QPointer becomes null when its window is destroyed, which lets the end of the test tell a
    // hidden tab from a deleted one. The frame is copied now, while the tab surely exists.
    QPointer<HeaderWindow> tab = edge->headerWindow();
    ASSERT_NE(tab, nullptr);
    const platform::Rect tabFrame = tab->frame();
    EdgeWindowHooks::deleteFromTab(*edge);
    // Invisible at once; the windows and the file wait for the end of the puff.
    EXPECT_EQ(tab->alphaValue(), 0);
    EXPECT_TRUE(QFileInfo::exists(item()));
    QWidget *puff = nullptr;
    // The puff is recognised by its place: a visible edge window other than the tab whose frame is
    // the square computed from the tab's frame.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != tab && w->isVisible() && qobject_cast<platform::EdgeWindow *>(w) && qobject_cast<platform::EdgeWindow *>(w)->frame() == platform::PoofEffect::squareFor(tabFrame))
            puff = w;
    EXPECT_NE(puff, nullptr) << "the puff plays over the folded tab";
    run(platform::PoofEffect::kDuration / 2);
    EXPECT_NE(edge->headerWindow(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(item()));

    // With the half already played this reaches one and a half durations, well past the end of the
    // puff.
    run(platform::PoofEffect::kDuration);
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(item()); })) << "the folder item's file goes";
    EXPECT_TRUE(doc->isClosed());
    EXPECT_TRUE(!tab || !tab->isVisible()) << "its windows left the screen";
    // The window may be hidden with its deletion only queued. Delivering those events here is what
    // lets the next check expect a null pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tab, nullptr) << "and went";
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/kept.txt"))) << "the folder it showed stays";
}

TEST_F(CloseThroughTheTab, ThePoofCoversTheContentWindowWhileUnfoldedAndTheTabOtherwise)
{
    int ended = 0;
    const platform::Rect tabFrame = edge->headerWindow()->frame();
    QPointer<platform::EdgeWindow> folded = EdgeWindowHooks::poofWindows(*edge, [&ended] { ++ended; });
    ASSERT_NE(folded, nullptr);
    EXPECT_EQ(folded->frame(), platform::PoofEffect::squareFor(tabFrame));
    // The extra 0.05 s, about six steps, carries the clock past the end of the effect, so the
    // callback is due.
    run(platform::PoofEffect::kDuration + 0.05);
    EXPECT_EQ(ended, 1);

    edge->expandWithoutMakingKeyWindow(true);
    // Lets the unfolding finish in virtual time, so that the content window's frame, read below,
    // is its final one.
    run(1.0);
    ASSERT_NE(edge->contentWindow(), nullptr);
    ASSERT_TRUE(doc->model()->isExpanded());
    const platform::Rect contentFrame = edge->contentWindow()->frame();
    QPointer<platform::EdgeWindow> unfolded = EdgeWindowHooks::poofWindows(*edge, [&ended] { ++ended; });
    ASSERT_NE(unfolded, nullptr);
    EXPECT_EQ(unfolded->frame(), platform::PoofEffect::squareFor(contentFrame));
    EXPECT_EQ(edge->contentWindow()->alphaValue(), 0);
    run(platform::PoofEffect::kDuration + 0.05);
    // The counter is shared by both effects: 2 means each reported its end exactly once.
    EXPECT_EQ(ended, 2);
}
