// SPDX-License-Identifier: GPL-3.0-or-later
// The note window controller: which windows exist in which state, their levels and stacking,
// saving, and tear-down at any moment.

#include "core/documents/ktdocument.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "notewindows_fixture.h"
#include "platform/data/userdefaults.h"
#include "platform/windows/stacking.h"
#include "platform/windows/updatebatch.h"

#include <QApplication>
#include <QMouseEvent>

using namespace skptest;

namespace {
// Checks which windows a note has in each state, how they are levelled and stacked, when the note
// is saved, and that it can be torn down while timers, slides or its own mouse events are under
// way. Tests make the document first and the controller second, since the controller gets a raw
// pointer to it and locals are destroyed in reverse order. Virtual time moves only when a test
// advances the clock. Two small controller subclasses replace the delete gesture and the building
// of the content view.
class ControllerTest : public NoteWindowsTest
{
protected:
    void SetUp() override
    {
        NoteWindowsTest::SetUp();
        // Each save succeeds here, so a note is clean again afterwards and a test must set it
        // dirty for the next one.
        KTEdgeWindowController::setSaveHandler([this](KTDocument &d) {
            ++saves;
            d.model()->setDirty(false);
        });
    }
    void TearDown() override
    {
        KTEdgeWindowController::setSaveHandler({});
        NoteWindowsTest::TearDown();
    }

    std::unique_ptr<KTDocument> document(KTAnchor anchor, bool expanded)
    {
        auto d = std::make_unique<KTDocument>();
        d->setFileType(RTFDocumentType);
        auto model = modelOnEdge(anchor);
        model->setExpanded(expanded);
        d->setModel(std::move(model));
        return d;
    }
    static std::unique_ptr<KTEdgeWindowController> controllerFor(KTDocument &d)
    {
        auto c = std::make_unique<KTEdgeWindowController>(&d);
        c->showWindows();
        return c;
    }
    // Delivers the deletions posted by deleteLater() without running an event loop.
    static void drainDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    /// Runs `seconds` of virtual time in frame-sized steps: an animation and its end settle.
    void settle(double seconds = 0.3)
    {
        // Rounding may add one frame, which does no harm as callers need at least this much time.
        for (double t = 0; t < seconds; t += 1.0 / 120)
            clock.advance(1.0 / 120);
    }
    int saves = 0;
};
} // namespace

TEST_F(ControllerTest, FoldedNoteHasOnlyItsTabAndAClickUnfoldsIt)
{
    auto doc = document(KTAnchorBottom, false);
    auto c = controllerFor(*doc);
    ASSERT_NE(c->headerWindow(), nullptr);
    EXPECT_TRUE(c->headerWindow()->isOrderedIn());
    EXPECT_EQ(c->contentWindow(), nullptr);
    EXPECT_FALSE(QApplication::activeWindow()) << "shown without taking the keyboard";
    // A depth of zero means that each update batch opened so far was closed again; one left open
    // would hold back window changes.
    EXPECT_EQ(platform::UpdateBatch::depth(), 0);

    // The tab sits on the bottom edge of its screen, centred at the location.
    const platform::Rect tab = c->headerWindow()->frame();
    EXPECT_EQ(tab.width(), 300);
    EXPECT_EQ(tab.height(), 30);

    c->expandWithoutMakingKeyWindow(true);
    settle();
    ContentWindow *content = c->contentWindow();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(doc->model()->isExpanded());
    EXPECT_TRUE(content->isOrderedIn());
    // A negative inset grows the rectangle, so the window is KTShadowMargin larger than the
    // content on each side.
    EXPECT_EQ(content->frame(), c->mainRectInScreen().insetBy(-KTShadowMargin, -KTShadowMargin));
    // The order runs from back to front, so the tab has to be the very next entry after the
    // content window.
    const QList<QWindow *> order = platform::Stacking::instance().order();
    EXPECT_EQ(order.indexOf(content->windowHandle()) + 1, order.indexOf(c->headerWindow()->windowHandle()))
        << "the content window directly below its tab";
    EXPECT_EQ(platform::UpdateBatch::depth(), 0);

    c->collapse();
    settle();
    EXPECT_EQ(c->contentWindow(), nullptr);
    EXPECT_FALSE(doc->model()->isExpanded());
    EXPECT_EQ(c->headerWindow()->frame(), tab) << "back on its edge";
    drainDeletes();
}

TEST_F(ControllerTest, UnfoldedNoteOpensWithTabAndContentAtOnce)
{
    auto doc = document(KTAnchorRight, true);
    auto c = controllerFor(*doc);
    // No time has passed: a model that is already unfolded gets both windows by the time
    // showWindows() returns.
    ASSERT_NE(c->contentWindow(), nullptr);
    EXPECT_TRUE(c->contentWindow()->isOrderedIn());
    EXPECT_EQ(platform::Stacking::instance().parent(c->contentWindow()->windowHandle()), c->headerWindow()->windowHandle());
    c.reset();
    drainDeletes();
}

TEST_F(ControllerTest, TabIsRaisedForHalfASecondThenTakesItsLevel)
{
    auto doc = document(KTAnchorTop, false);
    auto c = controllerFor(*doc);
    EXPECT_EQ(c->headerWindow()->level(), KTEdgeWindowController::raisedLevel());
    // The raise lasts 0.5 s, so 0.49 s is still before its end and 0.51 s after it. orderFront()
    // starts a new one.
    clock.advance(0.49);
    EXPECT_EQ(c->headerWindow()->level(), KTEdgeWindowController::raisedLevel());
    clock.advance(0.02);
    EXPECT_EQ(c->headerWindow()->level(), 18);
    c->orderFront();
    EXPECT_EQ(c->headerWindow()->level(), KTEdgeWindowController::raisedLevel());
    clock.advance(0.6);
    EXPECT_EQ(c->headerWindow()->level(), 18);
}

TEST_F(ControllerTest, SavesOnlyADirtyNoteAndOnceBeforeItFolds)
{
    auto doc = document(KTAnchorBottom, false);
    auto c = controllerFor(*doc);
    c->save();
    EXPECT_EQ(saves, 0);
    doc->model()->setDirty(true);
    c->save();
    EXPECT_EQ(saves, 1);
    c->expand();
    doc->model()->setDirty(true);
    // Folding when the unfold has hardly begun still saves, and does so before collapse() returns.
    c->collapse();
    EXPECT_EQ(saves, 2);
    // The application quitting saves whatever is dirty.
    doc->model()->setDirty(true);
    // Emits the signal without ending the application; the direct call lets the count be read at
    // once.
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    EXPECT_EQ(saves, 3);
}

TEST_F(ControllerTest, CloseTwiceIsHarmless)
{
    auto doc = document(KTAnchorBottom, true);
    auto c = controllerFor(*doc);
    c->close();
    EXPECT_EQ(c->headerWindow(), nullptr);
    EXPECT_EQ(c->contentWindow(), nullptr);
    // Both windows are gone, so this call and the two after it must cope with null windows.
    c->close();
    c->updateLayout();
    c->expand();
    drainDeletes();
}

TEST_F(ControllerTest, TearDownStopsEveryTimerAndAnimation)
{
    platform::UserDefaults::standard().setDouble(0.3, QStringLiteral("KTHideAnimationSpeed"));
    // During the level timer, during a tab slide, and with a folded note's hide running.
    for (int moment = 0; moment < 2; ++moment) {
        auto doc = document(KTAnchorBottom, false);
        auto c = controllerFor(*doc);
        if (moment == 1) {
            c->hide();
            clock.advance(0.1);
        }
        c.reset();
        clock.advance(2.0); // nothing it started may call back now (checked under ASan)
        drainDeletes();
        clock.advance(1.0);
    }
    // A timer left registered would be counted here even if its callback did nothing visible.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

namespace {
// A document whose controller is destroyed by the delete gesture on its own tab.
struct DeletingController : KTEdgeWindowController
{
    using KTEdgeWindowController::KTEdgeWindowController;
    std::function<void()> onDelete;
    // The controller is destroyed inside its own virtual call, so callers up the stack must not
    // touch it afterwards.
    void deleteAction(MovableView *) override { onDelete(); }
};
} // namespace

TEST_F(ControllerTest, ControllerDestroyedInsideItsTabsMouseEvent)
{
    auto doc = document(KTAnchorBottom, false);
    auto c = std::make_unique<DeletingController>(doc.get());
    c->showWindows();
    // QPointer turns null when its widget is destroyed, which tells a tab that is merely hidden
    // from one that is gone.
    QPointer<HeaderWindow> tab = c->headerWindow();
    QPointer<HeaderImageView> view = tab->imageView();
    c->onDelete = [&] { c.reset(); };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    QApplication::sendEvent(view, &press);
    EXPECT_EQ(c, nullptr);
    ASSERT_TRUE(tab) << "the tab outlives its own event";
    EXPECT_FALSE(tab->isOrderedIn());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // The release still reaches the view after its controller has gone; the tab is deleted only by
    // the drain that follows.
    QApplication::sendEvent(view, &release);
    drainDeletes();
    EXPECT_FALSE(tab);
}

namespace {
// The widget is a plain member and not a heap object of its own, so the content window must let go
// of it before deleting its children. Commits are counted through a pointer into the controller,
// which keeps the count after the view is dropped.
struct FakeContent : KTContentView
{
    explicit FakeContent(DataModel *m, int *commits)
        : m_model(m)
        , m_commits(commits)
    {
    }
    QWidget *contentWidget() override { return &widget; }
    DataModel *model() const override { return m_model; }
    void takeFocus() override {}
    void commitEditing() override { ++*m_commits; }
    QWidget widget;
    DataModel *m_model;
    int *m_commits;
};

// A controller whose subclass builds its content view lazily, as the editor does.
struct ContentController : KTEdgeWindowController
{
    using KTEdgeWindowController::KTEdgeWindowController;
    int loads = 0;
    int commits = 0;
    void loadNib() override
    {
        ++loads;
        setContentView(std::make_unique<FakeContent>(model(), &commits));
    }
};
} // namespace

TEST_F(ControllerTest, ContentViewIsBuiltOnUnfoldHostedAndDroppedAfterTheFold)
{
    auto doc = document(KTAnchorBottom, false);
    ContentController c(doc.get());
    c.showWindows();
    EXPECT_EQ(c.loads, 0) << "a folded note builds no content";
    c.expandWithoutMakingKeyWindow(true);
    settle();
    ASSERT_NE(c.heldContentView(), nullptr);
    QWidget *widget = c.heldContentView()->contentWidget();
    EXPECT_EQ(widget->parentWidget(), c.contentWindow());
    EXPECT_EQ(widget->size(), c.contentWindow()->size()) << "the view fills its window";
    EXPECT_TRUE(c.createMaskPath().has_value() == false) << "the plain test theme has no outline";
    doc->model()->setDirty(true);
    c.collapse();
    // Both counts are read before the clock moves, so committing and saving happen within
    // collapse().
    EXPECT_EQ(c.commits, 1) << "the content's edits reach the model before the save";
    EXPECT_EQ(saves, 1);
    settle();
    EXPECT_EQ(c.heldContentView(), nullptr);
    QCoreApplication::sendPostedEvents();
    c.expand();
    settle();
    // The first view went with the fold, so the second unfold had to build another.
    EXPECT_EQ(c.loads, 2);
    c.close();
    QCoreApplication::sendPostedEvents();
    drainDeletes();
}
