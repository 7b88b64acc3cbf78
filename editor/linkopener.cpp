// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/linkopener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>

namespace {

// Parses a clicked link, asks the user first when its scheme is outside a short list, and passes
// the URL on to be opened. The question and the opener are kept as replaceable functions in
// function-local statics, made on first use.
LinkOpener::Question &question()
{
    static LinkOpener::Question q = [](const QUrl &url, QWidget *parent) {
        const QString text = QCoreApplication::translate("LinkOpener", "Open the link “%1”?")
                                 .arg(url.toDisplayString(QUrl::RemovePassword));
        return QMessageBox::question(parent, QCoreApplication::translate("LinkOpener", "Open Link"), text,
                                     QMessageBox::Open | QMessageBox::Cancel, QMessageBox::Cancel)
            == QMessageBox::Open;
    };
    return q;
}

LinkOpener::Opener &opener()
{
    static LinkOpener::Opener o = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return o;
}

} // namespace

bool LinkOpener::isSafeScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"file";
}

void LinkOpener::setQuestion(Question q) { question() = std::move(q); }

void LinkOpener::setOpener(Opener o) { opener() = std::move(o); }

bool LinkOpener::open(const QString &link, QWidget *parent)
{
    // Strict parsing refuses malformed text instead of mending it. A link without a scheme, such
    // as "example/page", also ends here, before the question or the opener is called.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    if (!isSafeScheme(url) && !question()(url, parent))
        return false;
    return opener()(url);
}
