#pragma once

#include <QString>

#include <optional>

// What a "tarnwick:" URL asks to open: a file and, optionally, the page to show (1 or more).
struct AppURLTarget {
  QString path;
  std::optional<qint64> page;

  bool operator==(const AppURLTarget&) const = default;
};

// The scheme of a URL text, lower-cased; none when the text does not start with one.
std::optional<QString> urlScheme(const QString& text);

// Whether the text is one of our own URLs (scheme "tarnwick", any case).
bool isAppURL(const QString& text);

// Reads "tarnwick://open?path=…&page=…" and the path forms "tarnwick:///abs/path" and
// "tarnwick://first-folder/rest". Scheme, the host "open" and the query item names compare
// without regard to case; the path keeps its case, is percent-decoded and has a leading "~"
// expanded. None for another scheme or when no path is named.
std::optional<AppURLTarget> parseAppURL(const QString& text);
