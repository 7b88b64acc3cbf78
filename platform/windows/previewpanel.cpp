// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/previewpanel.h"
#include "platform/base/clock.h"
#include "platform/base/filetypes.h"

#include "platform/base/fileio.h"
#include "platform/base/log.h"
#include "platform/windows/windowlevel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStackedLayout>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>

namespace platform::PreviewPanel {

namespace {

constexpr qint64 kTextLimit = 256 * 1024;
constexpr int kPictureLimit = 4096;

struct Panel {
    QPointer<QWidget> window;
    QLabel *picture = nullptr;
    QPlainTextEdit *text = nullptr;
    QString path;
    Content shown;
    int level = 0;
    // Each preview's number: a read that ends after another preview began is dropped.
    quint64 generation = 0;
    bool reading = false;
    int timeLimitMs = kReadTimeLimitMs;
    std::function<void(const QString &)> beforeRead;
};

Panel &panel()
{
    static Panel p;
    return p;
}

QWidget *window()
{
    Panel &p = panel();
    if (p.window)
        return p.window;
    auto *w = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setWindowTitle(QStringLiteral("Preview"));
    auto *layout = new QStackedLayout(w);
    p.picture = new QLabel(w);
    p.picture->setAlignment(Qt::AlignCenter);
    p.text = new QPlainTextEdit(w);
    p.text->setReadOnly(true);
    layout->addWidget(p.picture);
    layout->addWidget(p.text);
    w->resize(640, 480);
    p.window = w;
    return w;
}

// Reads files for the panel. Never destroyed: a read that never returns (a stalled mount) must
// not hold up the program's exit, which does not wait for it.
QThreadPool &readers()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("Preview Reading"));
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// What a read of the file gives: its picture or text (none for anything else), and whether it is
// a folder. Any thread; it stats and reads the file.
struct Read {
    std::optional<Content> content;
    bool isDir = false;
};

Read readContent(const QString &path)
{
    Read read;
    // Regular files only: opening a named pipe would block until another program writes to it.
    QFile file;
    if (openRegularFile(file, path)) {
        QImageReader reader(&file);
        if (reader.canRead()) {
            // Outside files: a picture larger than the panel can show is read scaled down.
            const QSize size = reader.size();
            if (size.isValid() && (size.width() > kPictureLimit || size.height() > kPictureLimit))
                reader.setScaledSize(size.scaled(kPictureLimit, kPictureLimit, Qt::KeepAspectRatio));
            Content content;
            content.image = reader.read();
            if (!content.image.isNull()) {
                read.content = content;
                return read;
            }
        }
        // The database is given bytes in memory, never the file: it would read it under its lock.
        file.seek(0);
        const QByteArray head = file.read(kFileTypeProbeBytes);
        const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(QFileInfo(path).fileName(), head);
        if (type.inherits(QStringLiteral("text/plain")) && file.seek(0)) {
            read.content = Content{QImage(), QString::fromUtf8(file.read(kTextLimit))};
            return read;
        }
        return read;
    }
    read.isDir = QFileInfo(path).isDir();
    return read;
}

// The icon and name: what the panel shows for other files, and for any file until it is read.
// Main thread; the file is not touched.
Content iconContent(const QString &path, bool isDir)
{
    return Content{iconForFileType(fileTypeByName(path, isDir)).pixmap(256, 256).toImage(), QFileInfo(path).fileName()};
}

void show(const Content &content)
{
    Panel &p = panel();
    p.shown = content;
    auto *layout = static_cast<QStackedLayout *>(p.window->layout());
    if (!content.image.isNull()) {
        const QPixmap pixmap = QPixmap::fromImage(content.image);
        p.picture->setPixmap(pixmap.width() > 1200 || pixmap.height() > 900
                                 ? pixmap.scaled(1200, 900, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                 : pixmap);
        layout->setCurrentWidget(p.picture);
    } else {
        p.text->setPlainText(content.text);
        layout->setCurrentWidget(p.text);
    }
}

// Shows the icon and name of `path` at once, and its contents once a worker has read them, unless
// that takes longer than the time limit or another preview began meanwhile.
void showReading(const QString &path)
{
    Panel &p = panel();
    const quint64 generation = ++p.generation;
    p.reading = true;
    show(iconContent(path, false));
    platform::Clock::current().schedule(p.timeLimitMs / 1000.0, [window = QPointer<QWidget>(p.window), generation, path] {
        if (!window)
            return;
        Panel &now = panel();
        if (now.generation != generation || !now.reading)
            return;
        now.reading = false;
        qCWarning(lcPlatform).noquote() << QStringLiteral("the preview of %1 took too long to read: its icon is shown").arg(path);
    });
    readers().start([generation, path, beforeRead = p.beforeRead] {
        if (beforeRead)
            beforeRead(path);
        Read read = readContent(path);
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(app, [generation, path, read = std::move(read)] {
            Panel &now = panel();
            if (now.generation != generation || !now.reading || !now.window)
                return;
            now.reading = false;
            show(read.content ? *read.content : iconContent(path, read.isDir));
        }, Qt::QueuedConnection);
    });
}

} // namespace

bool isVisible() { return panel().window && panel().window->isVisible(); }

void setLevel(int level)
{
    panel().level = level;
    if (panel().window && panel().window->windowHandle())
        setWindowLevel(panel().window->windowHandle(), level);
}

Content contentForPath(const QString &path)
{
    const Read read = readContent(path);
    return read.content ? *read.content : iconContent(path, read.isDir);
}

void preview(const QString &path, const std::optional<QRect> &sourceFrame)
{
    QWidget *w = window();
    Panel &p = panel();
    p.path = path;
    // The main thread never reads a file: one may never answer.
    showReading(path);
    w->setWindowTitle(QFileInfo(path).fileName());
    if (sourceFrame) {
        const QRect item = *sourceFrame;
        if (QScreen *screen = QGuiApplication::screenAt(item.center())) {
            const QRect available = screen->availableGeometry();
            QRect frame(QPoint(0, 0), w->size());
            frame.moveCenter(item.center());
            frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width())));
            frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - frame.height())));
            w->move(frame.topLeft());
        }
    }
    w->show();
    w->raise();
    if (w->windowHandle())
        setWindowLevel(w->windowHandle(), p.level);
}

Content shownContent() { return isVisible() ? panel().shown : Content(); }

bool isReading() { return isVisible() && panel().reading; }

void setTimeLimitForTesting(int milliseconds) { panel().timeLimitMs = milliseconds > 0 ? milliseconds : kReadTimeLimitMs; }

void setBeforeReadForTesting(std::function<void(const QString &)> hook) { panel().beforeRead = std::move(hook); }

bool waitForReadsForTesting(int milliseconds) { return readers().waitForDone(milliseconds); }

void orderOut()
{
    if (panel().window)
        panel().window->hide();
    panel().path.clear();
    ++panel().generation;
    panel().reading = false;
}

QString currentPath() { return isVisible() ? panel().path : QString(); }

} // namespace platform::PreviewPanel
