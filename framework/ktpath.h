// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// File-name and path helpers on strings. The unique-name rule here is the one used everywhere a
// note, folder item, theme or picture gets a new file.

#include "framework/stringrange.h"

#include <QString>

#include <cstdint>

namespace KTPath {

/// `path` itself when no directory entry lies there (a dangling symbolic link counts as taken),
/// otherwise the first free "<path without extension>-N.<extension>" (or "<path>-N"), N = 2, 3, ...
/// Creates nothing: callers still create the file exclusively.
[[nodiscard]] QString uniquePathForFolder(const QString &path);
/// The free file name for `name` inside `folder`: a bare name, never a path.
[[nodiscard]] QString uniqueFilenameForFolder(const QString &name, const QString &folder);
/// `name` with ":", "/" and "\" made blanks and line feeds removed; a leading "." gets a blank before it.
[[nodiscard]] QString safeFilename(const QString &name);
/// `path` without as many trailing characters as its last path component has ("/a/b/c.rtf" -> "/a/b/").
[[nodiscard]] QString folderPath(const QString &path);
/// Natural order: runs of digits compare by value ("file2" < "file10", "a01" == "a1"); -1, 0 or 1.
[[nodiscard]] int compareNumerically(const QString &string, const QString &other);
/// Font-family order: names beginning with "." last, otherwise a case-sensitive compare; -1, 0 or 1.
[[nodiscard]] int comparForFontFamilyName(const QString &string, const QString &other);
/// The range over the whole string.
[[nodiscard]] StringRange fullRange(const QString &string);
/// length - 1 - i in unsigned 32-bit arithmetic (wraps, unchecked).
[[nodiscard]] std::uint32_t reverseLocation(const QString &string, std::uint32_t i);
/// Without blanks, commas and line feeds at either end.
[[nodiscard]] QString omitSpacesReturnsAndCommaAtBothEnds(const QString &string);
/// Without blanks and U+FFFC at the start and without blanks at the end.
[[nodiscard]] QString omitSpacesAtBothEnds(const QString &string);

/// The last path component ("/a/b/" -> "b", "/" -> "/").
[[nodiscard]] QString lastPathComponent(const QString &path);
/// The text after the last dot of the last path component; empty when there is none.
[[nodiscard]] QString pathExtension(const QString &path);
/// `path` joined with `component` by exactly one separator.
[[nodiscard]] QString appendingPathComponent(const QString &path, const QString &component);

} // namespace KTPath
