// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The JSON form rtf-inspect prints: the text, its runs with their attributes, and the document
// attributes. Members appear only for attributes a run has, so two reads compare as JSON.

#include "platform/text/rtfreader.h"

#include <QByteArray>
#include <QJsonObject>

#include <functional>

namespace rtfinspect {

/// {"documentAttributes": {...}, "runs": [{"location", "length", "attributes"}], "text": ...},
/// handed to `write` in parts (one a run), so that memory does not grow with the number of runs.
/// False when `write` failed.
[[nodiscard]] bool writeDocumentJson(const platform::RichTextDocument &document,
                                     const std::function<bool(const QByteArray &)> &write);
[[nodiscard]] QJsonObject attributesJson(const platform::TextAttributes &attributes);
[[nodiscard]] QJsonObject documentAttributesJson(const platform::DocumentAttributes &attributes);

} // namespace rtfinspect
