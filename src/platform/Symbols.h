#pragma once

#include <QIcon>
#include <QString>

// The design's symbol names ("doc.text", "globe", ...) mapped to freedesktop icon names.
// A name without a mapping, or whose icon the theme lacks, gets a neutral fallback icon.
namespace Symbols {
// The freedesktop icon name for a symbol name, or an empty text when none is mapped.
QString themeName(const QString& symbolName);
QIcon icon(const QString& symbolName);
// The neutral icon used when nothing better exists (never null).
QIcon fallbackIcon();
}  // namespace Symbols
