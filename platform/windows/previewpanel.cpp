// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/previewpanel.h"
#include "platform/base/filetypes.h"

#include "platform/base/fileio.h"
#include "platform/base/log.h"
#include "platform/windows/windowlevel.h"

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
    int level = 0;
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
    Content content;
    // Regular files only: opening a named pipe would block until another program writes to it.
    QFile file;
    if (openRegularFile(file, path)) {
        QImageReader reader(&file);
        if (reader.canRead()) {
            // Outside files: a picture larger than the panel can show is read scaled down.
            const QSize size = reader.size();
            if (size.isValid() && (size.width() > kPictureLimit || size.height() > kPictureLimit))
                reader.setScaledSize(size.scaled(kPictureLimit, kPictureLimit, Qt::KeepAspectRatio));
            content.image = reader.read();
            if (!content.image.isNull())
                return content;
        }
        // The database is given bytes in memory, never the file: it would read it under its lock.
        file.seek(0);
        const QByteArray head = file.read(kFileTypeProbeBytes);
        const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(QFileInfo(path).fileName(), head);
        if (type.inherits(QStringLiteral("text/plain")) && file.seek(0)) {
            content.text = QString::fromUtf8(file.read(kTextLimit));
            return content;
        }
    }
    content.image = iconForFileType(fileTypeByName(path, QFileInfo(path).isDir())).pixmap(256, 256).toImage();
    content.text = QFileInfo(path).fileName();
    return content;
}

void preview(const QString &path, const std::optional<QRect> &sourceFrame)
{
    QWidget *w = window();
    Panel &p = panel();
    p.path = path;
    const Content content = contentForPath(path);
    auto *layout = static_cast<QStackedLayout *>(w->layout());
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

void orderOut()
{
    if (panel().window)
        panel().window->hide();
    panel().path.clear();
}

QString currentPath() { return isVisible() ? panel().path : QString(); }

} // namespace platform::PreviewPanel
