#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class HtmlElement;

// The publisher's layer of a book's reader page: every stylesheet its content documents link or
// hold, rewritten into one style sheet whose rules reach only the chapters that asked for them.
//
// Each sheet gets a scope class, "tw-css-N"; a chapter's section carries the classes of the
// sheets it uses and its body content sits in a "tw-chapter-body" element, so the publisher's
// "html" and ":root" become the section, "body" becomes that element, and every other selector
// is read inside the section. The scope is written with :where() so the publisher's own
// specificities still decide among its rules, and the whole layer sits in the cascade layer
// "tw-book": the reader's defaults (layer "tw-reader") give way to it, and the reader's theme
// (unlayered) is always on top. "!important" is dropped, so a book cannot outrank the reader's
// theme either. While the page's root element carries "tarnwick-book-styles-off" the layer
// matches nothing, except the sheets of SVG content, without which a picture falls apart.
//
// References are rewritten to what the page can load: a member the manifest lists becomes a
// root-relative address in the book's extraction folder (`extract` writes it there); anything
// else, including every remote address, becomes "none", and a remote @import is dropped, so no
// style of a book makes a request leave the machine. @font-face families are renamed
// "tw-book-<name>", and a family the book names is looked for under that name first and its own
// after, so a book's font can never stand in for the reader's fonts or the math fonts.
class EPUBStyles {
 public:
  // Reads a member of the archive; none when it is missing.
  using ReadMember = std::function<std::optional<QString>(const QString& path)>;
  // Makes a manifest member loadable; returns its root-relative address, or none.
  using ExtractMember = std::function<std::optional<QString>(const QString& path)>;

  EPUBStyles(ReadMember read, ExtractMember extract);

  // The scope class of a linked stylesheet (read once, however many chapters link it); none
  // when the member cannot be read.
  std::optional<QString> linkedSheet(const QString& path);
  // The scope class of a style element's text, from a document in `folder`. Structural sheets
  // (an SVG's own styles) stay on when the book's styles are turned off.
  QString inlineSheet(const QString& css, const QString& folder, bool structural = false);
  // Records that the section of this spine item uses the sheet: its "#id" selectors name the
  // ids of that section, which the page prefixes with the item ("#top" is "#ch-3-top" there).
  void noteUse(const QString& scopeClass, int spineIndex) { users_[scopeClass].insert(spineIndex); }
  // A style attribute rewritten the same way (references, font names, vendor properties).
  QString styleAttribute(const QString& declarations, const QString& folder);
  // Takes a content document's stylesheets out of it, in the order it names them: the members
  // its <link rel="stylesheet"> elements name and its <style> elements (their media attribute
  // kept as @media, their text first passed through `rewriteInline` when given; a style element
  // of an inline SVG is structural). Returns their scope classes.
  QStringList takeDocumentSheets(const HtmlElement& root, const QString& folder,
                                 const std::function<QString(const QString&)>& rewriteInline = {});
  // "#id" selectors name the ids as the document wrote them, not as the sections using the sheet
  // renamed them: for a page shown alone, whose ids stay its own.
  void keepIdsAsWritten() { idsAsWritten_ = true; }

  // The writing mode the sheet gives the document's root or body ("vertical-rl",
  // "vertical-lr"), or empty.
  QString writingModeOf(const QString& scopeClass) const { return writingModes_.value(scopeClass); }
  // The writing mode a style attribute sets, or empty.
  static QString writingModeIn(const QString& declarations);

  bool isEmpty() const { return fontFaces_.isEmpty() && rules_.isEmpty() && structural_.isEmpty(); }
  // The whole layer as one style sheet.
  QString styleSheet() const;

  static constexpr const char* offClass = "tarnwick-book-styles-off";

 private:
  QString addSheet(const QString& css, const QString& folder, bool structural, QSet<QString>& importing);

  ReadMember read_;
  ExtractMember extract_;
  QHash<QString, QString> linked_;        // member path → scope class
  QHash<QString, QString> writingModes_;  // scope class → writing mode of its root
  QString fontFaces_;
  QList<std::pair<QString, QString>> rules_;       // scope class → its rules, ids still marked
  QList<std::pair<QString, QString>> structural_;  // the same, for sheets that stay on
  QHash<QString, QSet<int>> users_;                // scope class → spine indexes
  int nextSheet_ = 1;
  bool idsAsWritten_ = false;
};
