#pragma once

#include <QString>

#include <functional>

// Answers whether a file or folder exists at the path a user-typed text names (trimmed, with
// "~" expanded and a relative path resolved against the launch folder).
using ExistingPathCheck = std::function<bool(const QString& text)>;

// Whether the text names something the document controller can open: a web or file URL, one of
// our own URLs, an existing file or folder, or a name ending in ".pdf", ".html", ".htm" or
// ".md" (which the document controller then reports if it cannot open it). The text is not
// trimmed here; callers trim first.
bool isOpenableTarget(const QString& text, const ExistingPathCheck& exists);

// The same test for launch targets, except that a plain path must exist: a stray argument that
// merely ends in ".pdf" is not routed as a document at launch.
bool isOpenableLaunchTarget(const QString& text, const ExistingPathCheck& exists);
