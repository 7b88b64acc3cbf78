// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The JSON form rtf-inspect prints: the text, its runs with their attributes, and the document
// attributes. Members appear only for attributes a run has, so two reads compare as JSON.

#include "platform/text/rtfreader.h"

#include <QJsonObject>

namespace rtfinspect {

/// {"text": ..., "runs": [{"location", "length", "attributes"}], "documentAttributes": {...}}
[[nodiscard]] QJsonObject documentJson(const platform::RichTextDocument &document);
[[nodiscard]] QJsonObject attributesJson(const platform::TextAttributes &attributes);
[[nodiscard]] QJsonObject documentAttributesJson(const platform::DocumentAttributes &attributes);

} // namespace rtfinspect
