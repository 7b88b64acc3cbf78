// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// RTFD packages: a folder holding TXT.rtf and one file (or folder) per attachment, named in the
// text's attachment groups.

#include "platform/text/filewrapper.h"
#include "platform/text/rtfreader.h"
#include "platform/text/rtfwriter.h"

#include <optional>

namespace platform {

/// The name of the text inside a package.
inline constexpr char RtfdTextFileName[] = "TXT.rtf";

/// Reads a package held in a directory wrapper. An attachment name is looked up only among the
/// package's own children: a name holding "/", "\0", or being "." or ".." is refused (the
/// attachment is dropped with a log line). A missing TXT.rtf, or bad RTF, fails.
[[nodiscard]] std::optional<RichTextDocument> readRtfd(const FileWrapper &package, QString *error = nullptr,
                                                       const TextLimits &limits = {});
/// Reads the package folder at `path`: only TXT.rtf and the files it names are read; a named file
/// that is a link leading out of the package is refused.
[[nodiscard]] std::optional<RichTextDocument> readRtfd(const QString &path, QString *error = nullptr,
                                                       const TextLimits &limits = {});

/// Reads a rich-text file whatever way it is stored: a regular file as RTF (attachments dropped), a
/// folder as an RTFD package. Document type in the result tells which it was.
[[nodiscard]] std::optional<RichTextDocument> readRichTextFile(const QString &path, QString *error = nullptr,
                                                               const TextLimits &limits = {});

/// The package of `text`: TXT.rtf and one child per attachment under a safe, unique name.
[[nodiscard]] FileWrapper rtfdFileWrapper(const AttributedString &text, const DocumentAttributes &attributes = {});
/// Writes the package to `path` atomically (built beside, then swapped in).
[[nodiscard]] bool writeRtfd(const QString &path, const AttributedString &text,
                             const DocumentAttributes &attributes = {}, QString *error = nullptr);

/// A file name safe inside a package: "/", ":" and "\" become "_", a leading "." becomes "_",
/// control characters are dropped, a name longer than 255 UTF-8 bytes is shortened before its
/// extension, and an empty name becomes "Attachment". (Uniqueness, and keeping clear of TXT.rtf,
/// is the package writer's: it adds "-2", "-3"... ignoring case.)
[[nodiscard]] QString safeAttachmentFileName(const QString &name);
/// True when `name` may be looked up as a child of a package.
[[nodiscard]] bool isPlainChildName(const QString &name);

} // namespace platform
