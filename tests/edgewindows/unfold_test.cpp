// SPDX-License-Identifier: GPL-3.0-or-later
// Unfolding and folding in virtual time: which windows show during and after each animation, the
// excess height near the screen's end, interrupted animations, the save before a fold, and the
// hosted content controller.

#include "core/documents/ktdocument.h"
#include "edges/brinkersextension.h"
#include "edges/ktwindowcontent.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "edgewindows/snapshotwindow.h"
#include "notewindows_fixture.h"
#include "platform/data/userdefaults.h"
#include "platform/windows/windowlevel.h"
#include "themes/titletheme.h"

#include <QApplication>

#include <limits>

using namespace skptest;

namespace {

// Drives the note window controller through unfolds and folds on a virtual clock and checks what
// the controller, its windows and the model report at chosen moments. The fixture builds a
// document with a model on an edge, gives it a controller, and installs a save handler whose
// outcome a test can set. A test then asks for an unfold or a fold, moves time on in frame steps,
// and reads the state along the way. Later tests plug in content controllers to see what the
// window controller tells them.
const QString kFoldSpeed = QStringLiteral("KTFoldAnimationSpeed");
const QString kAutoHide = QStringLiteral("KTAutoHide");
const QString kFoldingEffect = QStringLiteral("KTFoldingEffect");

// Owns the note under test and the state its save handler uses. Members are destroyed in reverse
// order of declaration, so c goes before the doc whose raw pointer it was given.
class UnfoldTest : public NoteWindowsTest
{
protected:
    void SetUp() override
    {
        NoteWindowsTest::SetUp();
        SnapshotWindow::install();
        // The handler reports its outcome through the dirty flag alone: a success clears it, a
        // failure leaves it set. It captures this, so it must be taken out before the fixture
        // ends.
        KTEdgeWindowController::setSaveHandler([this](KTDocument &d) {
            ++saves;
            d.model()->setDirty(!saveSucceeds);
        });
        // The run() lengths in the tests build on this 0.5 s. With the 0.15 s settling delay an
        // animation ends at 0.65 s, so run(0.7) passes the end and run(0.55) stops between the
        // last frame and the end.
        defaults().setDouble(0.5, kFoldSpeed);
        defaults().setBool(true, kFoldingEffect);
    }
    void TearDown() override
    {
        // Preferences outlive a test, so a speed of 0 or an auto-hide left behind would change the
        // timing of the next one.
        for (const QString &key : {kFoldSpeed, kAutoHide, kFoldingEffect})
            defaults().removeObjectForKey(key);
        // An empty function takes a hook out. The hooks are static, but what they capture, the
        // fixture or a test's locals, is not.
        KTEdgeWindowController::setSaveHandler({});
        KTEdgeWindowController::setAnimationWindowFactory({});
        KTEdgeWindowController::setContentControllerFactory({});
        // deleteLater() only posts an event, so the pending deletions are delivered by hand before
        // the base fixture is taken down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NoteWindowsTest::TearDown();
    }
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standard(); }

    // Builds a fresh note and shows its windows. An earlier controller must be reset before the
    // next call, because assigning doc destroys the document that controller was built on.
    void open(KTAnchor anchor = KTAnchorBottom, bool expanded = false)
    {
        doc = std::make_unique<KTDocument>();
        doc->setFileType(RTFDocumentType);
        auto model = modelOnEdge(anchor);
        model->setExpanded(expanded);
        doc->setModel(std::move(model));
        c = std::make_unique<KTEdgeWindowController>(doc.get());
        c->showWindows();
    }
    /// `seconds` of virtual time in frame-sized steps.
    void run(double seconds)
    {
        // The slack keeps rounding from adding a frame: twelve additions of 1/120 may sum to
        // slightly under 0.1, and without the 1e-9 run(0.1) could then take a thirteenth step.
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 120)
            clock.advance(1.0 / 120);
    }
    // Null both when there is no animation window and when it is of another class, so tests assert
    // on it before reading through it.
    [[nodiscard]] SnapshotWindow *snapshot() const { return qobject_cast<SnapshotWindow *>(c->animationWindow()); }
    [[nodiscard]] DataModel &model() const { return *doc->model(); }

    std::unique_ptr<KTDocument> doc;
    std::unique_ptr<KTEdgeWindowController> c;
    int saves = 0;
    // Read by the handler at the moment of a save; false makes the save fail.
    bool saveSucceeds = true;
};

} // namespace

TEST_F(UnfoldTest, UnfoldShowsTheSnapshotFoldingOutOfTheEdgeThenTheContent)
{
    for (const KTAnchor anchor : {KTAnchorBottom, KTAnchorTop, KTAnchorLeft, KTAnchorRight}) {
        SCOPED_TRACE(anchor);
        open(anchor);
        // Read while the note is still folded, because the distance below is measured from it.
        const platform::Point collapsed = model().headerOriginWhenCollapsed();
        c->expandWithoutMakingKeyWindow(false);

        // At once: unfolded in the model, the tab see-through, the content hidden, the snapshot in front.
        EXPECT_TRUE(model().isExpanded());
        EXPECT_TRUE(c->isAnimating());
        EXPECT_EQ(c->headerWindow()->alphaValue(), 0);
        ASSERT_NE(c->contentWindow(), nullptr);
        EXPECT_EQ(c->contentWindow()->alphaValue(), 0);
        ASSERT_NE(snapshot(), nullptr);
        EXPECT_TRUE(snapshot()->isOrderedIn());
        EXPECT_GT(snapshot()->alphaValue(), 0);
        const platform::Point expanded = model().expandedHeaderOrigin();
        // A vertical anchor moves the tab in y, the others in x. A tab going from y 0 to y 200
        // gives a distance of 200, which is also the excess height at the start.
        const double distance = KTIsVerticalAnchor(anchor) ? std::abs(expanded.y - collapsed.y)
                                                           : std::abs(expanded.x - collapsed.x);
        EXPECT_NEAR(c->excessHeight(), distance, 1e-6) << "the whole path lies beyond the screen's end";
        OrigamiLayer *fold = snapshot()->origamiLayer();
        // The fold starts out as tall as its extent less the distance: an extent of 250 and a
        // distance of 200 give 50. The tolerance of 1 allows for the rounding up.
        EXPECT_NEAR(fold->currentHeight(), std::ceil(fold->extent() - distance), 1.0);
        EXPECT_EQ(model().headerOrigin(), expanded) << "the windows wait at the unfolded place";

        // Halfway the fold layer has grown, and the excess shrunk.
        run(0.35);
        EXPECT_GT(fold->currentHeight(), fold->extent() - distance);
        EXPECT_LT(c->excessHeight(), distance);

        // After the duration and the settling delay: the content shows, the snapshot waits unseen.
        run(0.35);
        EXPECT_FALSE(c->isAnimating());
        EXPECT_EQ(c->excessHeight(), 0);
        EXPECT_EQ(c->contentWindow()->alphaValue(), 1);
        EXPECT_EQ(c->headerWindow()->alphaValue(), 1);
        // An unfold keeps its snapshot and only makes it transparent; a fold removes it, as the
        // next test checks.
        ASSERT_NE(snapshot(), nullptr);
        EXPECT_EQ(snapshot()->alphaValue(), 0);
        EXPECT_EQ(c->runningAnimation(), nullptr);
        c.reset();
    }
}

TEST_F(UnfoldTest, FoldEndsOnTheTabAloneAndSlidesAwayWithAutoHide)
{
    // With either speed (0: no animation at all) and either auto-hide.
    struct Case {
        double speed;
        bool autoHide;
    };
    for (const Case k : {Case{0.5, false}, Case{0, false}, Case{0.5, true}, Case{0, true}}) {
        SCOPED_TRACE(testing::Message() << "speed " << k.speed << " autoHide " << k.autoHide);
        // Both preferences are written before open(), so the note is built and animated under
        // them.
        defaults().setDouble(k.speed, kFoldSpeed);
        defaults().setBool(k.autoHide, kAutoHide);
        open();
        const platform::Rect tab = c->headerWindow()->frame();
        c->expand();
        // This is 0.7 s at speed 0.5 and 0.2 s at speed 0, so the time left after the duration is
        // the same in both.
        run(k.speed + 0.2);
        ASSERT_FALSE(c->isAnimating());
        ASSERT_NE(c->contentWindow(), nullptr);

        c->collapse();
        // Holds at speed 0 as well, because a fold counts as running until its settling delay is
        // over.
        EXPECT_TRUE(c->isAnimating());
        EXPECT_TRUE(model().isExpanded()) << "a folding note still counts as unfolded";
        // Stops 0.1 s after the duration, inside the 0.15 s delay; the next run makes it 0.2 s and
        // crosses the end.
        run(k.speed + 0.1);
        EXPECT_NE(c->contentWindow(), nullptr) << "the windows settle 0.15 s after the last frame";
        run(0.1);
        EXPECT_FALSE(c->isAnimating());
        EXPECT_FALSE(model().isExpanded());
        EXPECT_EQ(c->contentWindow(), nullptr);
        EXPECT_EQ(c->animationWindow(), nullptr);
        EXPECT_EQ(c->heldContentView(), nullptr);
        EXPECT_EQ(c->headerWindow()->frame(), tab) << "back on its edge";
        run(0.6);
        EXPECT_EQ(c->headerWindow()->alphaValue(), k.autoHide ? 0 : 1) << "slid out of sight only with auto-hide";
        c.reset();
    }
}

// No exact limit is checked, but unfolding and folding must each be over within 0.7 s. A huge or
// infinite speed therefore cannot be taken as the duration, and a negative one cannot hold up the
// end.
TEST_F(UnfoldTest, AStoredSpeedOutOfRangeIsClampedSoTheNoteStillOpensAndCloses)
{
    // Written by hand or by another program: a note must still finish unfolding.
    for (const double stored : {1e9, std::numeric_limits<double>::infinity(), -5.0}) {
        SCOPED_TRACE(stored);
        defaults().setDouble(stored, kFoldSpeed);
        open();
        c->expand();
        run(0.7);
        EXPECT_FALSE(c->isAnimating());
        EXPECT_NE(c->contentWindow(), nullptr);
        c->collapse();
        run(0.7);
        EXPECT_FALSE(model().isExpanded());
        c.reset();
    }
}

// Three ways for one request to meet another, all on the same note. Each part starts from the
// state the former one left, so their order matters.
TEST_F(UnfoldTest, InterruptedAnimationsEndInTheNewestOnesState)
{
    open();
    // Unfold, fold, and unfold again inside the fold's settling delay: its late end is ignored.
    c->expand();
    run(0.7);
    c->collapse();
    run(0.55); // the fold's last frame ran; its end is pending
    c->expand();
    EXPECT_NE(c->contentWindow(), nullptr);
    // The fold's end would have come 0.1 s into this run (0.65 less 0.55). Acted on, it would have
    // folded the model and removed the content window under the new unfold.
    run(0.7);
    EXPECT_TRUE(model().isExpanded());
    EXPECT_FALSE(c->isAnimating());
    ASSERT_NE(c->contentWindow(), nullptr);
    EXPECT_EQ(c->contentWindow()->alphaValue(), 1);
    EXPECT_EQ(model().headerOrigin(), model().expandedHeaderOrigin());

    // A fold asked for while the note unfolds waits for the unfold's end, then runs.
    c->collapse();
    run(0.7);
    c->expand();
    run(0.2);
    // Unlike collapse(), this request does not cut into the running unfold.
    c->collapeWithRefreshing();
    EXPECT_TRUE(model().isExpanded());
    // Brings the unfold to 0.7 s, past its end. With the pending fold forgotten, isAnimating()
    // would be false by now.
    run(0.5);
    EXPECT_TRUE(c->isAnimating()) << "the pending fold started right after the unfold";
    run(0.7);
    EXPECT_FALSE(model().isExpanded());
    EXPECT_EQ(c->contentWindow(), nullptr);

    // A fold during an unfold takes over at once; the unfold's end never comes.
    c->expand();
    run(0.2);
    // The unfold began 0.2 s ago and would have ended 0.45 s into the next run, so that run is
    // long enough for a stray end to show in the checks.
    c->collapse();
    run(0.7);
    EXPECT_FALSE(model().isExpanded());
    EXPECT_EQ(c->contentWindow(), nullptr);
    EXPECT_FALSE(c->isAnimating());
}

// The fold goes on only when the note is clean after the save handler has run, which is how a
// failed save keeps the text on the screen.
TEST_F(UnfoldTest, DirtyNoteIsSavedOnceBeforeItFoldsAndStaysOpenWhenTheSaveFails)
{
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        saveSucceeds = succeeds;
        saves = 0;
        open(KTAnchorBottom);
        c->expand();
        run(0.7);
        // Made dirty only once the unfold is over, so the save counted below belongs to the fold.
        model().setDirty(true);
        c->collapse();
        // Read before time moves on, so the save happens inside collapse() and not at the end of
        // the animation.
        EXPECT_EQ(saves, 1) << "no second save from the refreshed fold";
        run(0.7);
        // A note whose save failed stays open with its text, dirty for the next try.
        EXPECT_EQ(model().isExpanded(), !succeeds);
        EXPECT_EQ(c->contentWindow() != nullptr, !succeeds);
        EXPECT_EQ(model().isDirty(), !succeeds);
        c.reset();
    }
}

TEST_F(UnfoldTest, FoldingEffectOffMakesASlidingSnapshot)
{
    for (const bool folding : {true, false}) {
        // Written before the unfold, because the kind of snapshot depends on it: a folding one has
        // no screen mask, a sliding one does.
        defaults().setBool(folding, kFoldingEffect);
        open();
        c->expand();
        ASSERT_NE(snapshot(), nullptr);
        EXPECT_EQ(snapshot()->origamiLayer()->slidingAnimation(), !folding);
        EXPECT_EQ(snapshot()->drawing().screenMaskLayer() != nullptr, !folding)
            << "a sliding note is cut off where the usable screen ends";
        run(0.7);
        c.reset();
    }
}

namespace {
// A hosted content controller as the note editor is one: a text controller and a content view.
struct HostedContent : KTTextViewWindowControllerBase, KTContentView
{
    explicit HostedContent(KTDocument *d) : KTTextViewWindowControllerBase(d) {}
    // False makes generateContentView() return null, as for a note whose content cannot be made.
    bool readable = true;
    QWidget *window = nullptr;
    int windowsGiven = 0;
    int saves = 0;
    std::unique_ptr<QWidget> widget;

    // Built on first use, and again after setContentWindow(nullptr) has dropped it.
    QWidget *contentWidget() override
    {
        if (!widget)
            widget = std::make_unique<QWidget>();
        return widget.get();
    }
    DataModel *model() const override { return document()->model(); }
    void takeFocus() override {}
    void commitEditing() override {}
    QWidget *generateContentView() override { return readable ? contentWidget() : nullptr; }
    // A null window means the content is let go. While shown, the view is a child of the window
    // and also owned by the unique_ptr. Deleting it here takes it out of its parent, so the window
    // cannot delete it a second time.
    void setContentWindow(QWidget *w) override
    {
        window = w;
        ++windowsGiven;
        if (!w)
            widget.reset();
    }
    // Counts the call and leaves the dirty flag as it is.
    void save() override { ++saves; }
    bool hasTextView() const override { return widget != nullptr; }
    bool isTextViewInWindow() const override { return window != nullptr; }
    platform::AttributedString textViewText() const override { return platform::AttributedString(QStringLiteral("typed")); }
    void setTextViewText(const platform::AttributedString &) override {}
    void setBackgroundColor(const std::optional<platform::Color> &) override {}
    void setTransparency(double t) override { transparency = t; }
    double transparency = 0;
};
} // namespace

TEST_F(UnfoldTest, HostedContentControllerShowsInTheContentWindowAndTheDocumentReadsIt)
{
    HostedContent *hosted = nullptr;
    bool readable = true;
    // The locals are captured by reference: readable is copied into each content controller when
    // it is made, and hosted follows the newest one. That pointer is only borrowed, as the
    // returned unique_ptr carries the ownership.
    KTEdgeWindowController::setContentControllerFactory([&](KTDocument &d) -> std::unique_ptr<KTWindowController> {
        auto content = std::make_unique<HostedContent>(&d);
        content->readable = readable;
        hosted = content.get();
        return content;
    });

    // A note whose content cannot be made stays folded.
    readable = false;
    open();
    // With no view to show, the unfold has to be given up without leaving an empty content window
    // or an animation that counts as running.
    c->expand();
    run(0.7);
    EXPECT_FALSE(model().isExpanded());
    EXPECT_EQ(c->contentWindow(), nullptr);
    EXPECT_FALSE(c->isAnimating());
    c.reset();

    // Owned by its document, as in the application.
    readable = true;
    c.reset();
    // The document keeps what this factory returns, so the fixture's c stays empty in this part
    // and edge is only borrowed from doc.
    KTDocument::setWindowControllerFactory([](KTDocument &d) -> std::unique_ptr<KTWindowController> {
        auto controller = std::make_unique<KTEdgeWindowController>(&d);
        controller->showWindows();
        return controller;
    });
    doc = std::make_unique<KTDocument>();
    doc->setFileType(RTFDocumentType);
    doc->setModel(modelOnEdge(KTAnchorBottom));
    doc->makeWindowControllers();
    // Taken out as soon as it has been used: it is static, and TearDown does not clear this one.
    KTDocument::setWindowControllerFactory({});
    auto *edge = dynamic_cast<KTEdgeWindowController *>(doc->windowController());
    ASSERT_NE(edge, nullptr);
    // The content controller is made and tied to its host before the note is first unfolded.
    ASSERT_EQ(edge->contentController(), hosted);
    EXPECT_EQ(hosted->hostController(), edge);
    edge->expand();
    run(0.7);
    ASSERT_NE(edge->contentWindow(), nullptr);
    EXPECT_EQ(hosted->window, edge->contentWindow());
    EXPECT_EQ(hosted->widget->parentWidget(), edge->contentWindow()) << "the content fills the window";
    doc->setTransparency(0.42);
    EXPECT_EQ(hosted->transparency, 0.42) << "the document reaches the hosted text controller";

    model().setDirty(true);
    edge->collapse();
    EXPECT_EQ(hosted->saves, 1);
    run(0.7);
    // The content controller outlives its window, so hosted may still be read after the fold.
    EXPECT_EQ(hosted->window, nullptr) << "the content window went";
    EXPECT_EQ(hosted->widget, nullptr);
    // Destroys the window controller too, while the locals that the content factory refers to
    // still exist.
    doc.reset();
}

namespace {
// A hosted controller as the folder popup is one: its background takes the outline, it answers
// the fold's shadow and hears the animations end.
struct HostedOutlineContent : KTWindowController, KTContentView, KTWindowContent
{
    explicit HostedOutlineContent(KTDocument *d) : KTWindowController(d) {}
    std::unique_ptr<QWidget> widget;
    // Empty until setCombinedMask() is called, which tells a missing outline from an empty path.
    std::optional<platform::Path> outline;
    QTransform transform;
    int animationEnds = 0;

    QWidget *contentWidget() override
    {
        if (!widget)
            widget = std::make_unique<QWidget>();
        return widget.get();
    }
    DataModel *model() const override { return document()->model(); }
    void takeFocus() override {}
    void commitEditing() override {}
    void setContentWindow(QWidget *w) override
    {
        if (!w)
            widget.reset();
    }
    void setCombinedMask(const platform::Path &path, const QTransform &t, const platform::Rect &) override
    {
        outline = path;
        transform = t;
    }
    bool animationWindowHasShadow() const override { return false; }
    void windowAnimationDidEnd() override { ++animationEnds; }
};
} // namespace

TEST_F(UnfoldTest, AHostedControllerTakesTheOutlineAnswersTheShadowAndHearsTheAnimationsEnd)
{
    HostedOutlineContent *hosted = nullptr;
    KTEdgeWindowController::setContentControllerFactory([&](KTDocument &d) -> std::unique_ptr<KTWindowController> {
        auto content = std::make_unique<HostedOutlineContent>(&d);
        hosted = content.get();
        return content;
    });
    // A titled tab: its theme has an outline.
    doc = std::make_unique<KTDocument>();
    doc->setFileType(FolderDocumentType);
    std::unique_ptr<DataModel> titled = modelOnEdge(KTAnchorBottom, FolderDocumentType);
    // The theme is handed over by address and lives only in this body, as hosted does. The
    // document and controller are fixture members and would outlast both, hence the two resets at
    // the end.
    const TitleTheme title(1.0);
    titled->setTheme(&title);
    doc->setModel(std::move(titled));
    c = std::make_unique<KTEdgeWindowController>(doc.get());
    c->showWindows();
    ASSERT_NE(hosted, nullptr);
    EXPECT_FALSE(c->animationWindowHasShadow());
    c->expand();
    // The notice belongs to the end of an animation: 0 now, 1 after the unfold, 2 after the fold.
    EXPECT_EQ(hosted->animationEnds, 0);
    run(0.7);
    ASSERT_TRUE(model().isExpanded());
    EXPECT_EQ(hosted->animationEnds, 1);
    ASSERT_TRUE(hosted->outline.has_value()) << "the hosted view's background is drawn to tab and content";
    // Lays the windows out again so that the outline held by hosted and the one made next come
    // from the same layout.
    c->updateLayout();
    const std::optional<platform::Path> outline = c->createMaskPath();
    ASSERT_TRUE(outline.has_value());
    EXPECT_EQ(hosted->outline->boundingBox(), outline->boundingBox());
    const platform::Rect tab = c->headerWindow()->frame();
    const platform::Rect window = c->contentWindow()->frame();
    // The outline is shifted by the tab's origin relative to the window's: a tab at (120, 300)
    // over a window at (90, 140) gives (30, 160).
    EXPECT_EQ(hosted->transform, QTransform::fromTranslate(tab.x() - window.x(), tab.y() - window.y()));
    c->collapse();
    run(0.7);
    EXPECT_EQ(hosted->animationEnds, 2);
    c.reset();
    doc.reset();
}

TEST_F(UnfoldTest, HideAndUnhideActOnlyOnAFoldedTabAtRest)
{
    const int normal = platform::CGWindowLevelForKey(platform::WindowLevelKey::Normal);
    const QString floatOnTop = QStringLiteral("KTFloatOnTop");
    for (const qint64 floating : {0, 1}) {
        SCOPED_TRACE(floating);
        defaults().setInteger(floating, floatOnTop);
        open();
        run(0.6); // past the raised level of a new tab
        const int resting = c->headerWindow()->level();
        c->hide();
        run(0.1);
        EXPECT_EQ(c->headerWindow()->alphaValue(), 0) << "a folded tab slides away";
        c->unhide();
        // The rounds part here: a floating tab returns at its resting level, the other is first
        // put at 18 and drops to the normal level within 0.15 s.
        EXPECT_EQ(c->headerWindow()->level(), floating ? resting : 18) << "without float-on-top it comes back on top";
        run(0.15);
        EXPECT_EQ(c->headerWindow()->level(), floating ? resting : normal) << "then settles among the windows";
        EXPECT_EQ(c->headerWindow()->alphaValue(), 1);

        // Unfolded or animating: neither moves the tab.
        c->expand();
        // This hide falls into the running unfold, the second one on the unfolded note at rest.
        c->hide();
        run(0.7);
        c->hide();
        EXPECT_EQ(c->headerWindow()->alphaValue(), 1);
        c.reset();
    }
    // Not among the keys that TearDown removes.
    defaults().removeObjectForKey(floatOnTop);
}

TEST_F(UnfoldTest, ANoteLargerThanItsScreenUnfoldsWithinItAndKeepsItsStoredSize)
{
    // Edges may touch: a rectangle that fills the frame exactly counts as inside.
    const auto inside = [](const platform::Rect &r, const platform::Rect &f) {
        return r.minX() >= f.minX() && r.maxX() <= f.maxX() && r.minY() >= f.minY() && r.maxY() <= f.maxY();
    };
    struct Case {
        KTAnchor anchor;
        quint64 screen;
        platform::Size stored;
    };
    // Too long along the edge, too deep across it, or both, on the main and the second screen;
    // the last ones fit and keep their size exactly.
    const Case cases[] = {
        {KTAnchorBottom, 0, {500, 1100}}, {KTAnchorTop, 0, {1800, 300}},  {KTAnchorLeft, 0, {400, 1100}},
        {KTAnchorRight, 0, {1700, 1700}}, {KTAnchorBottom, 1, {2000, 2000}}, {KTAnchorLeft, 1, {1500, 1100}},
        {KTAnchorTop, 1, {300, 200}},     {KTAnchorRight, 0, {300, 200}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "anchor " << k.anchor << " screen " << k.screen << " stored "
                                        << k.stored.width << "x" << k.stored.height);
        doc = std::make_unique<KTDocument>();
        doc->setFileType(RTFDocumentType);
        auto m = modelOnEdge(k.anchor);
        m->setScreenIndex(k.screen);
        m->setWindowSize(k.stored);
        doc->setModel(std::move(m));
        c = std::make_unique<KTEdgeWindowController>(doc.get());
        c->showWindows();
        c->expandWithoutMakingKeyWindow(false);
        run(0.7);
        ASSERT_FALSE(c->isAnimating());

        const platform::Rect frame = BrinkersExtension::edgyFrame(model().screen());
        const platform::Rect content = c->mainRectInScreen();
        EXPECT_TRUE(inside(content, frame)) << qPrintable(platform::toString(content)) << " in " << qPrintable(platform::toString(frame));
        EXPECT_TRUE(inside(c->headerWindow()->frame(), frame)) << qPrintable(platform::toString(c->headerWindow()->frame()));
        EXPECT_EQ(c->excessHeight(), 0);
        // windowSize() is the stored size and contentSize() the one shown, so shrinking for the
        // screen must not be written back.
        EXPECT_EQ(model().windowSize(), k.stored) << "the record keeps the size it was given";
        // Shrunk only as far as the screen needs: within the tab and the margins of filling it.
        const platform::Size shown = model().contentSize();
        // Width runs along the edge for a vertical anchor, height for the others.
        const bool vertical = KTIsVerticalAnchor(k.anchor);
        const double along = vertical ? shown.width : shown.height;
        const double across = vertical ? shown.height : shown.width;
        const double storedAlong = vertical ? k.stored.width : k.stored.height;
        const double storedAcross = vertical ? k.stored.height : k.stored.width;
        const double roomAlong = vertical ? frame.width() : frame.height();
        const double roomAcross = vertical ? frame.height() : frame.width();
        // With 1000 points of room, a stored length of 1800 may shrink to no less than 1000 - 42 =
        // 958, and a stored depth of 1100 to no less than 936. For a note that fits, the stored
        // size is the smaller term, so the lower and upper bounds meet and the shown size must
        // equal it.
        EXPECT_GE(along, std::min(storedAlong, roomAlong - 20 - 22));
        EXPECT_GE(across, std::min(storedAcross, roomAcross - 64));
        EXPECT_LE(along, storedAlong);
        EXPECT_LE(across, storedAcross);
        c.reset();
    }
}
