// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Document-wide attributes of a rich-text file: what it is, its comment, page and view settings.

#include "platform/base/color.h"
#include "platform/base/geometry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

enum class DocumentType {
    RTF,  ///< one RTF file; attachments are dropped
    RTFD, ///< a package folder holding TXT.rtf and one file per attachment
};

/// An \info field that the reader does not model (\title, \author, \creatim ...), kept so that
/// writing the document back keeps it.
struct InfoField {
    /// The control word without its backslash, e.g. "title".
    QByteArray keyword;
    /// The field's text for text fields; for date fields the control words themselves
    /// ("\yr2024\mo3\dy1"), with `isRaw` set.
    QString value;
    bool isRaw = false;

    friend bool operator==(const InfoField &, const InfoField &) = default;
};

struct DocumentAttributes {
    DocumentType documentType = DocumentType::RTF;
    /// The \doccomm of the information group; nothing when the file has none.
    std::optional<QString> comment;
    /// The page background colour; nothing when the document has none.
    std::optional<Color> backgroundColor;
    /// Window size the text was laid out for (\vieww, \viewh), in points.
    std::optional<Size> viewSize;
    /// \paperw, \paperh in points.
    std::optional<Size> paperSize;
    /// \margt, \margl, \margb, \margr in points.
    std::optional<EdgeInsets> margins;
    /// \viewkind: 0 normal, 1 page layout.
    std::optional<int> viewMode;
    /// \viewscale in percent.
    std::optional<int> viewZoom;
    /// \readonlydoc.
    std::optional<bool> readOnly;
    /// Document-wide default tab interval (\deftab), in points.
    std::optional<double> defaultTabInterval;
    /// Info fields other than the comment, in file order.
    QList<InfoField> otherInfo;

    friend bool operator==(const DocumentAttributes &, const DocumentAttributes &) = default;
};

} // namespace platform
