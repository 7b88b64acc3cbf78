// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/snapshotwindow.h"

#include "core/model/datamodel.h"
#include "edgewindows/edgewindowpreferences.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "platform/data/userdefaults.h"
#include "platform/screens/screen.h"
#include "settings/settings.h"
#include "themes/theme.h"

#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shows a still picture of a note in a window of its own, with the layer that folds or slides it.
// The constructor copies what it needs from the model into an AnimationWindow, adds the themed tab
// and takes that drawing's view into its layout. Frames, pictures and opacity then reach the
// drawing through the window's methods. The window itself is made through the factory that
// install() registers with the edge window controller, so install() has to run before a controller
// can get one of these windows from it.
AnimationWindow::Note noteOf(const DataModel &model)
{
    AnimationWindow::Note note;
    note.anchor = model.anchor();
    note.windowSize = model.shownWindowSize();
    note.contentSize = model.contentSize();
    note.contentInset = model.windowContentInsetForAnimationWindow();
    note.isFolder = model.fileType() == FolderDocumentType;
    return note;
}

// Pictures are prepared for the densest screen, so they have enough pixels wherever the window
// appears. The result is never below 1, even with no screens listed.
double largestScale()
{
    double scale = 1;
    for (const platform::Screen &screen : platform::Screen::screens())
        scale = std::max(scale, screen.backingScaleFactor());
    return scale;
}

} // namespace

SnapshotWindow::SnapshotWindow(DataModel &model, const QImage &picture, bool startFolded, bool shadow)
{
    m_isFolder = model.fileType() == FolderDocumentType;
    const double scale = largestScale();
    const UIImage image = picture.isNull() ? UIImage() : UIImage(platform::Image(picture));
    // The transparency is passed as a function, not a value, so each call reads the preference as
    // it stands then.
    m_drawing = std::make_unique<AnimationWindow>(noteOf(model), image, shadow, scale, [] {
        return KTEdgeWindowPreferences::shared().transparencyFor(false);
    });
    // Which motion a note shows is fixed when its snapshot is made.
    m_drawing->origamiLayer()->setSlidingAnimation(
        !Settings::shared().foldingEffect());
    // Without a theme no tab layer is installed. The tab's picture is made for the width the
    // layout works out, so the layout has to come first.
    if (Theme *theme = model.theme()) {
        const platform::Size tab = theme->sizeForAnchor(model.anchor());
        const AnimationWindow::HeaderLayout layout =
            AnimationWindow::headerLayout(model.anchor(), tab, model.contentSize());
        m_drawing->updateHeaderLayer(tab, theme->createScaledImageForAnchor(model.anchor(), layout.width),
                                     theme->descenderFor(model.anchor()), scale);
    }
    // The fold comes after the panels and the tab are in place, since the layer's setup ends at
    // progress 0.
    if (startFolded)
        m_drawing->origamiLayer()->setProgress(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // An empty region: no part of the window is offered as an input area, in addition to Qt
    // passing mouse events by.
    setInputShape(QRegion());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_drawing->contentView());
    // The qualified call skips this class's own setAlphaValue, so the drawing's alpha is taken as
    // it is and not swapped for the user's transparency.
    EdgeWindow::setAlphaValue(m_drawing->alphaValue());
}

SnapshotWindow::~SnapshotWindow()
{
    // The layer view is the drawing's: it leaves this window before the window deletes its children.
    if (QWidget *view = m_drawing->contentView())
        view->setParent(nullptr);
}

void SnapshotWindow::refreshTransparency()
{
    // Setting 1 again makes setAlphaValue read the preference anew. A window at a lower alpha, as
    // in the middle of a fade, is left alone, and folders do not follow the preference.
    if (m_atPreferredAlpha && !m_isFolder)
        setAlphaValue(1.0);
}

void SnapshotWindow::setAlphaValue(double alpha)
{
    // An alpha of 1 or more stands for "the user's setting". With a preference of 0.8, a note
    // given 1 shows at 0.8 and a folder at 1, while 0.5 means 0.5 for both. The drawing gets the
    // alpha unaltered.
    m_atPreferredAlpha = alpha >= 1;
    m_drawing->setAlphaValue(alpha);
    // Notes show at the user's transparency, folder items as they are.
    EdgeWindow::setAlphaValue(alpha >= 1 && !m_isFolder ? KTEdgeWindowPreferences::shared().transparencyFor(false) : alpha);
}

void SnapshotWindow::place(const platform::Rect &frame, const platform::Rect &usableArea)
{
    setFrame(frame);
    m_drawing->setFrame(frame, usableArea);
}

void SnapshotWindow::refreshImage(const QImage &picture)
{
    // The scale is worked out again on each refresh, as screens may have come or gone since the
    // window was made.
    m_drawing->refreshImage(picture.isNull() ? UIImage() : UIImage(platform::Image(picture)), largestScale());
}

void SnapshotWindow::install()
{
    KTEdgeWindowController::setAnimationWindowFactory(
        [](KTEdgeWindowController &controller, const QImage &picture, bool startFolded) -> platform::EdgeWindow * {
            DataModel *model = controller.model();
            if (!model)
                return nullptr;
            // The new window has no owner here; whoever called the factory receives it and must
            // see to its deletion. A controller without a model yields null, which callers have to
            // expect.
            return new SnapshotWindow(*model, picture, startFolded, controller.animationWindowHasShadow());
        });
}
