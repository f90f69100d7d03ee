/*
 * Judges the text by its scheme first, and only without a known one looks for an existing file.
 * The wider test adds the name's ending as a last resort.
 */
#include "app/OpenableTarget.h"

#include "documents/AppURL.h"
#include "documents/DocumentIdentity.h"

namespace {
bool hasOpenableScheme(const QString& text) {
  const auto scheme = urlScheme(text);
  if (!scheme) return false;
  return *scheme == u"http" || *scheme == u"https" || *scheme == u"file" || *scheme == u"tarnwick";
}

bool hasOpenableExtension(const QString& text) {
  // Lower-cased once, so "Report.PDF" passes too; nothing here asks whether the file exists.
  const QString lower = text.toLower();
  for (const char* extension : {".pdf", ".html", ".htm", ".md"}) {
    if (lower.endsWith(QLatin1String(extension))) return true;
  }
  return false;
}
}  // namespace

bool isOpenableLaunchTarget(const QString& text) {
  return hasOpenableScheme(text) || existingFileURL(text).has_value();
}

bool isOpenableTarget(const QString& text) { return isOpenableLaunchTarget(text) || hasOpenableExtension(text); }
