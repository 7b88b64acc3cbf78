// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Opens links clicked in note text. Links arrive from pasted and dropped content and from note
// files written elsewhere, so only http, https, mailto and file links open at once; any other
// scheme opens only after the user agrees.

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace LinkOpener {

/// True for the schemes that open without a question.
[[nodiscard]] bool isSafeScheme(const QUrl &url);

/// The question asked before another scheme opens; answers true to open. Replaceable (tests).
using Question = std::function<bool(const QUrl &url, QWidget *parent)>;
void setQuestion(Question question);
/// What opens a URL (the desktop opener by default). Replaceable (tests).
using Opener = std::function<bool(const QUrl &url)>;
void setOpener(Opener opener);

/// Opens `link` as above; false when it is not a valid URL, was refused, or did not open.
bool open(const QString &link, QWidget *parent = nullptr);

} // namespace LinkOpener
