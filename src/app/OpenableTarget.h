#pragma once

#include <QString>

// Whether the text names something the document controller can open: a web or file URL, one of
// our own URLs, an existing file or folder (trimmed, "~" expanded, a relative path taken from
// the launch folder), or a name ending in ".pdf", ".html", ".htm" or ".md" (which the document
// controller then reports if it cannot open it). The text is not trimmed here; callers trim.
bool isOpenableTarget(const QString& text);

// The same test for launch targets, except that a plain path must exist: a stray argument that
// merely ends in ".pdf" is not routed as a document at launch.
bool isOpenableLaunchTarget(const QString& text);
