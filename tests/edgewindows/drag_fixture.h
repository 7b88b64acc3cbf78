// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A note's windows on the offscreen screens (A 1440 by 900 at the origin, B 1920 by 1200 on its
// right), driven by a fake pointer: each gesture moves the cursor and sends the mouse event to
// the view it lands on, with virtual time stepped in between so that the view's speed is known.

#include "core/documents/ktdocument.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "edgewindows/snapshotwindow.h"
#include "notewindows_fixture.h"
#include "platform/data/userdefaults.h"
#include "platform/screens/screen.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

namespace skptest {

class DragTest : public NoteWindowsTest
{
protected:
    void SetUp() override
    {
        NoteWindowsTest::SetUp();
        ASSERT_GE(platform::Screen::screens().size(), 2) << "the two-screen offscreen configuration";
        SnapshotWindow::install();
        KTEdgeWindowController::setSaveHandler([this](KTDocument &d) {
            ++saves;
            d.model()->setDirty(false);
        });
        defaults().setDouble(0.2, kFoldSpeed);
    }
    void TearDown() override
    {
        c.reset();
        for (const QString &key : {kFoldSpeed, kSizeRTF, kSizeOther})
            defaults().removeObjectForKey(key);
        KTEdgeWindowController::setSaveHandler({});
        KTEdgeWindowController::setAnimationWindowFactory({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NoteWindowsTest::TearDown();
    }
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standard(); }
    static inline const QString kFoldSpeed = QStringLiteral("KTFoldAnimationSpeed");
    static inline const QString kSizeRTF = QStringLiteral("DataModelWindowSizeRTFDocumentType");
    static inline const QString kSizeOther = QStringLiteral("DataModelWindowSize");

    /// A note on `anchor` of the first screen at `along` (fraction), folded or unfolded at rest.
    void open(KTAnchor anchor, bool expanded = false, double along = 0.5, const QString &type = RTFDocumentType)
    {
        c.reset();
        doc = std::make_unique<KTDocument>();
        doc->setFileType(type);
        auto model = modelOnEdge(anchor, type);
        platform::Point l = model->location();
        (KTIsVerticalAnchor(anchor) ? l.x : l.y) = along;
        model->setLocation(l);
        doc->setModel(std::move(model));
        c = std::make_unique<KTEdgeWindowController>(doc.get());
        c->showWindows();
        if (expanded) {
            c->expand();
            run(1);
        }
        this->model().setDirty(false);
    }
    /// `seconds` of virtual time in frame-sized steps.
    void run(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 120)
            clock.advance(1.0 / 120);
    }
    [[nodiscard]] DataModel &model() const { return *doc->model(); }
    [[nodiscard]] MovableView *tab() const { return c->headerWindow()->imageView(); }
    [[nodiscard]] SnapshotWindow *snapshot() const { return qobject_cast<SnapshotWindow *>(c->animationWindow()); }
    /// The content window's handle that moves `type`'s edges.
    [[nodiscard]] MovableView *handle(KTMoveType type) const
    {
        if (!c->contentWindow())
            return nullptr;
        for (MovableView *h : c->contentWindow()->handles()) {
            if (h->moveType() == type)
                return h;
        }
        return nullptr;
    }
    /// The middle of the tab picture in global coordinates.
    [[nodiscard]] platform::Point tabCentre() const
    {
        const platform::Rect f = c->headerWindow()->frame();
        return {f.x() + f.width() / 2, f.y() + f.height() / 2};
    }

    // The fake pointer. Every step first moves the cursor, so that what reads it agrees.
    void press(MovableView *view, platform::Point at)
    {
        ASSERT_NE(view, nullptr);
        pressed = view;
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    }
    /// One drag step to `at`, `dt` seconds after the one before.
    void dragTo(platform::Point at, double dt = 1.0 / 60)
    {
        clock.advance(dt);
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    /// Drag steps of at most 10 points from the last position to `at`, 1/60 s apart.
    void dragAlong(platform::Point from, platform::Point to)
    {
        const double d = std::hypot(to.x - from.x, to.y - from.y);
        const int steps = std::max(1, int(std::ceil(d / 10)));
        for (int i = 1; i <= steps; ++i) {
            const double f = double(i) / steps;
            dragTo({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        }
    }
    void release(platform::Point at)
    {
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        pressed = nullptr;
    }
    static void movePointer(platform::Point at) { QCursor::setPos(platform::Screen::toQtGlobal(at).toPoint()); }

    std::unique_ptr<KTDocument> doc;
    std::unique_ptr<KTEdgeWindowController> c;
    QPointer<MovableView> pressed;
    int saves = 0;

private:
    void send(QEvent::Type type, platform::Point at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        movePointer(at);
        ASSERT_TRUE(pressed) << "the pressed view went away";
        const QPointF global = platform::Screen::toQtGlobal(at);
        QMouseEvent e(type, pressed->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(pressed.data(), &e);
    }
};

} // namespace skptest
