#pragma once

#include "base/PageTexts.h"
#include "documents/DocumentDriver.h"
#include "documents/Section.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// An outline guessed from the page texts of a document that has none of its own.
//
// Lines repeated on many pages (running heads and feet) are set aside first. A heading is
// then a short line that does not end like a sentence and is numbered ("2.1 Methods" is
// level 2), starts with a word like "Chapter" or "Appendix", or is written in capitals. A
// page gives at most one heading per level. The pages are read a page at a time, twice.
namespace HeadingInference {

inline constexpr int maximumSections = 2000;
inline constexpr int maximumHeadingLength = 80;

// Sections in page order, each with a new id.
QList<Section> inferSections(const PageTexts& pageTexts);

// The title of the last section that starts on or before the page; none before the first.
std::optional<QString> pageHeading(const QList<Section>& sections, int pageIndex);

// The outline to show once the page texts are known: the driver's own when it has one,
// else the sections cached for this document, else inferred now and cached. An empty cache
// folder means the standard one.
QList<Section> outlineForDocument(const QString& documentId, const DocumentDriver& driver, const PageTexts& pageTexts,
                                  const QString& cacheFolder = {});

}  // namespace HeadingInference
