// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the text of a note file whichever way it is stored, and as far as it can be read.

#include "platform/text/rtfreader.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace KTNoteText {

struct Result {
    std::optional<platform::RichTextDocument> document;
    /// The file held more than could be read: what was read (if anything) is only a part of it.
    bool damaged = false;
    /// The file's bytes when it is plain RTF that reads cleanly: they read again to the same
    /// document. Read with Reading::Attributes, `document` then holds only the attributes.
    QByteArray rtf;
    QString error;
};

enum class Reading {
    Text,
    /// A plain RTF file that reads cleanly gives its attributes and its bytes, not its text: for a
    /// caller that keeps the bytes and reads the text when it is wanted.
    Attributes,
};

/// Reads the item at `path`: a regular file as RTF, a folder as an RTFD package. An RTF file cut
/// short (its groups left open) is read as far as it goes. `contents`, when given, are the bytes of
/// the regular file at `path` that the caller has just read: they are not read a second time.
[[nodiscard]] Result read(const QString &path, const std::optional<QByteArray> &contents = std::nullopt,
                          Reading reading = Reading::Text);

} // namespace KTNoteText
