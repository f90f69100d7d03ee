#pragma once

#include <QString>

// Why a page export stopped; `message()` is the sentence the status line shows.
class ArtifactExportError {
 public:
  enum class Case {
    writeFailed,
    invalidMarkdownUsage,
    invalidSliceUsage,
    outputDirectoryUnavailable,
    pdfRequired,
    noPagesAvailable
  };

  ArtifactExportError(Case which) : case_(which) {}  // NOLINT: the cases read as values
  // The write failed; `message` says how, whole.
  static ArtifactExportError writeFailed(const QString& message) {
    ArtifactExportError error(Case::writeFailed);
    error.message_ = message;
    return error;
  }

  Case which() const { return case_; }
  QString message() const {
    switch (case_) {
      case Case::writeFailed: return message_;
      case Case::invalidMarkdownUsage: return QStringLiteral("Usage: :markdown [p|page|a|all|3|3-5|1,3-5] [--reveal]");
      case Case::invalidSliceUsage: return QStringLiteral("Usage: :slice [p|page|a|all|3|3-5|1,3-5]");
      case Case::outputDirectoryUnavailable: return QStringLiteral("Could not create artifacts directory");
      case Case::pdfRequired: return QStringLiteral("PDF slice requires an open PDF-backed document");
      case Case::noPagesAvailable: return QStringLiteral("No pages available for slice");
    }
    return message_;
  }

  bool operator==(const ArtifactExportError&) const = default;

 private:
  Case case_;
  QString message_;
};
