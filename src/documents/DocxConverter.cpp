#include "documents/DocxConverter.h"

#include "documents/DocumentIdentity.h"
#include "documents/DocxInlineMarkdown.h"
#include "documents/DocxPackage.h"
#include "documents/ZipArchive.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

namespace DocxConverter {

namespace {

// Deeper nesting than Word ever writes (a text box in a table in a text box …) is skipped, so a
// crafted file cannot exhaust the stack.
constexpr int kMaxNesting = 40;

enum class NoteKind {
  footnote,
  endnote,
  comment,
  custom,  // only while labelling: a note marked by its own text
};

struct DocxBlock {
  enum class Kind { paragraph, heading, listItem, table, code };
  Kind kind = Kind::paragraph;
  QString text;
};

struct ParagraphContent {
  QList<DocxInline> pieces;
  QList<DocxBlock> anchored;  // the paragraphs of text boxes anchored in it
  QString styleId;
  DocxRunProperties run;  // what its style gives its runs
  bool listItem = false;
  int level = 0;
};

struct CommentNote {
  QString author;
  QString initials;
  QString date;
  QList<DocxBlock> blocks;
};

// Escapes what would start a block (heading, list, quote, rule) at the start of a line.
QString escapeLineStarts(const QString& text) {
  static const QRegularExpression blockStart(QStringLiteral("^\\s*([#+=-]|\\d+[.)])"));
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) {
    const auto match = blockStart.match(line);
    if (!match.hasMatch()) continue;
    // "1." is escaped at its dot, "#" and the like before themselves.
    const bool numbered = line.at(match.capturedStart(1)).isDigit();
    line.insert(numbered ? match.capturedEnd(1) - 1 : match.capturedStart(1), QLatin1Char('\\'));
  }
  return lines.join(QLatin1Char('\n'));
}

QString plainText(const QList<DocxInline>& pieces) {
  QString out;
  for (const DocxInline& piece : pieces) {
    if (piece.kind == DocxInline::Kind::text) out += piece.text;
    if (piece.kind == DocxInline::Kind::lineBreak) out += QLatin1Char('\n');
  }
  return out;
}

// What the conversion of one document shares between its parts.
class Conversion {
 public:
  const ZipArchive* archive = nullptr;
  QString pictureFolder;
  QString documentFolder;  // canonical; empty when there is none
  DocxStyles styles;
  DocxNoteNumbering numbering;
  QHash<QString, CommentNote> comments;
  QSet<QString> anchors;  // bookmark names already given an element

  struct Note {
    NoteKind kind;
    QString id;
    QString label;
  };
  QList<Note> notes;  // in the order they are first referenced

  std::unique_ptr<QIODevice> openPart(const QString& name) const {
    if (!archive || !archive->contains(name)) return nullptr;
    auto member = archive->openMember(name);
    return member ? std::move(*member) : nullptr;
  }

  DocxRelationships relationshipsOf(const QString& partName) const {
    const auto device = openPart(DocxPackage::relationshipsPath(partName));
    return device ? DocxPackage::readRelationships(*device) : DocxRelationships();
  }

  // The Markdown reference of a note, labelled when it is first referenced: by the mark the text
  // gives it (a footnote with a custom mark, such as "*"), else by the next number of its kind.
  QString noteMark(NoteKind kind, const QString& id, const QString& customMark = {}) {
    const auto known = noteIndex_.constFind({static_cast<int>(kind), id});
    if (known != noteIndex_.constEnd()) return QStringLiteral("[^%1]").arg(notes.at(*known).label);
    QString label;
    for (const QChar c : customMark) {
      // What a footnote label cannot hold.
      if (!c.isSpace() && c != QLatin1Char('[') && c != QLatin1Char(']') && c != QLatin1Char('^') &&
          c != QLatin1Char('\\') && label.size() < 16) {
        label += c;
      }
    }
    switch (label.isEmpty() ? kind : NoteKind::custom) {
      case NoteKind::custom: break;
      case NoteKind::footnote:
        label = DocxNoteNumbering::mark(numbering.footnoteStart + footnotes_++, numbering.footnoteFormat);
        break;
      case NoteKind::endnote:
        label = DocxNoteNumbering::mark(numbering.endnoteStart + endnotes_++, numbering.endnoteFormat);
        break;
      case NoteKind::comment: {
        QString initials;
        for (const QChar c : comments.value(id).initials) {
          if (c.isLetterOrNumber() && initials.size() < 8) initials += c;
        }
        label = (initials.isEmpty() ? QStringLiteral("C") : initials) + QString::number(++comments_);
        break;
      }
    }
    // Labels are matched without case; a clash (footnotes and endnotes both in numbers) is primed.
    while (labels_.contains(label.toCaseFolded())) label += QChar(0x2032);
    labels_.insert(label.toCaseFolded());
    noteIndex_.insert({static_cast<int>(kind), id}, notes.size());
    notes << Note{kind, id, label};
    return QStringLiteral("[^%1]").arg(label);
  }

  // Where an embedded or linked picture now is, relative to the picture folder, or why it cannot
  // be shown.
  Result<QString> embeddedPicture(const QString& member) {
    if (const auto found = pictures_.constFind(member); found != pictures_.constEnd()) return *found;
    const QString name = QFileInfo(member).fileName();
    if (!archive || !archive->contains(member) || pictureFolder.isEmpty()) {
      return fail(QStringLiteral("missing picture: %1").arg(name));
    }
    if (!isShowable(member)) {
      return fail(QStringLiteral("picture not shown: %1 is in a format that cannot be shown").arg(name));
    }
    const auto written = archive->extract(member, pictureFolder);
    if (!written) return fail(QStringLiteral("picture not shown: %1").arg(written.error().message));
    pictures_.insert(member, member);
    return member;
  }

  Result<QString> linkedPicture(const QString& target) {
    const QUrl url(target);
    const QString scheme = url.scheme().toLower();
    const QString name = QFileInfo(url.path()).fileName().isEmpty() ? target : QFileInfo(url.path()).fileName();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
      return fail(QStringLiteral("picture not shown: %1 is on the web").arg(name));
    }
    if (documentFolder.isEmpty() || pictureFolder.isEmpty()) {
      return fail(QStringLiteral("missing picture: %1").arg(name));
    }
    // A relative target is beside the document; a file address or an absolute path must be too.
    const QString path = scheme == QLatin1String("file") ? url.toLocalFile()
                         : QDir::isAbsolutePath(target)  ? target
                         : scheme.size() > 1
                             ? QString()
                             : documentFolder + QLatin1Char('/') + QUrl::fromPercentEncoding(target.toUtf8());
    const QFileInfo file(path);
    const QString real = file.canonicalFilePath();
    if (path.isEmpty() || real.isEmpty() || !file.isFile()) {
      return fail(QStringLiteral("missing picture: %1").arg(name));
    }
    if (!real.startsWith(documentFolder + QLatin1Char('/'))) {
      return fail(QStringLiteral("picture not shown: %1 is outside the document's folder").arg(name));
    }
    if (const auto found = pictures_.constFind(real); found != pictures_.constEnd()) return *found;
    if (!isShowable(real)) {
      return fail(QStringLiteral("picture not shown: %1 is in a format that cannot be shown").arg(name));
    }
    if (file.size() > ZipArchive::kMaxMemberSize) {
      return fail(QStringLiteral("picture not shown: %1 is too large").arg(name));
    }
    const QString copy = QStringLiteral("linked/") + DocumentIdentity::sha256Hex(real).left(16) + QLatin1Char('.') +
                         QFileInfo(real).suffix().toLower();
    QFile source(real);
    QDir().mkpath(pictureFolder + QStringLiteral("/linked"));
    QSaveFile out(pictureFolder + QLatin1Char('/') + copy);
    if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(source.readAll()) < 0 ||
        !out.commit()) {
      return fail(QStringLiteral("picture not shown: %1 could not be read").arg(name));
    }
    pictures_.insert(real, copy);
    return copy;
  }

 private:
  int footnotes_ = 0;
  int endnotes_ = 0;
  int comments_ = 0;
  QSet<QString> labels_;
  QHash<QPair<int, QString>, qsizetype> noteIndex_;  // into notes, by kind and id
  QHash<QString, QString> pictures_;                 // by member name or real path

  static bool isShowable(const QString& path) {
    static const QStringList formats = {"png", "jpg", "jpeg", "jpe", "gif", "bmp", "webp", "svg", "ico", "avif"};
    return formats.contains(QFileInfo(path).suffix().toLower());
  }
};

// Reads the WordprocessingML of one part (the main document, the notes, the comments) into
// blocks, from the element the reader stands on to its end.
class PartReader {
 public:
  PartReader(Conversion& conversion, QXmlStreamReader& reader, QString partName)
      : conversion_(conversion),
        reader_(reader),
        partName_(std::move(partName)),
        relationships_(conversion.relationshipsOf(partName_)) {}

  QList<DocxBlock> blocks() {
    QList<DocxBlock> out;
    eachChild([&] { blockChild(out); });
    return out;
  }

 private:
  Conversion& conversion_;
  QXmlStreamReader& reader_;
  QString partName_;
  DocxRelationships relationships_;
  QList<DocxInline> pendingAnchors_;  // bookmarks between paragraphs or in empty ones, for the next one
  int depth_ = 0;

  // Counts one level of nesting for as long as it lives.
  struct Nested {
    explicit Nested(int& counter) : depth(++counter) {}
    ~Nested() { --depth; }
    int& depth;
  };

  bool tooDeep() {
    if (depth_ < kMaxNesting) return false;
    reader_.skipCurrentElement();
    return true;
  }

  // Calls `handle` for each child element, which must read it to its end; of an
  // mc:AlternateContent only the first branch this reader understands is read, as if its
  // children stood in its place.
  template <typename Handle>
  void eachChild(Handle&& handle) {
    while (reader_.readNextStartElement()) {
      if (DocxXml::isMarkupCompatibility(reader_) && reader_.name() == u"AlternateContent") {
        alternateContent(handle);
      } else {
        handle();
      }
    }
  }

  template <typename Handle>
  void alternateContent(Handle& handle) {
    if (tooDeep()) return;
    Nested nested(depth_);
    bool taken = false;
    while (reader_.readNextStartElement()) {
      const bool branch = DocxXml::isMarkupCompatibility(reader_) &&
                          ((reader_.name() == u"Choice" && understood(DocxXml::attribute(reader_, "Requires"))) ||
                           reader_.name() == u"Fallback");
      if (branch && !taken) {
        taken = true;
        eachChild(handle);
      } else {
        reader_.skipCurrentElement();
      }
    }
  }

  // Whether the namespaces a branch requires (by their usual prefixes) hold only shapes, text
  // boxes, pictures and later Word markup that this reader reads or safely passes over.
  static bool understood(const QString& required) {
    static const QSet<QString> known = {"wps",    "wpg",   "wpc", "wp14", "w14", "w15", "w16",   "w16se", "w16cid",
                                        "w16cex", "w16du", "v",   "o",    "w10", "a14", "pic14", "mc",    "wne"};
    for (const QString& prefix : required.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (!known.contains(prefix)) return false;
    }
    return true;
  }

  // Elements whose children stand where they do: content controls, custom markup, insertions.
  bool isContainer() const {
    static constexpr QStringView containers[] = {u"sdt",    u"sdtContent", u"customXml", u"smartTag", u"ins",
                                                 u"moveTo", u"fldSimple",  u"dir",       u"bdo"};
    const QStringView name = reader_.name();
    return std::any_of(std::begin(containers), std::end(containers), [&](QStringView c) { return c == name; });
  }

  // --- blocks ---------------------------------------------------------------------------------

  void blockChild(QList<DocxBlock>& out) {
    if (!DocxXml::isWord(reader_)) {
      reader_.skipCurrentElement();
    } else if (reader_.name() == u"p") {
      paragraph(out);
    } else if (reader_.name() == u"tbl") {
      table(out);
    } else if (reader_.name() == u"bookmarkStart") {
      if (const auto anchor = anchorPiece(DocxXml::attribute(reader_, "name"))) pendingAnchors_ << *anchor;
      reader_.skipCurrentElement();
    } else if (isContainer()) {
      if (tooDeep()) return;
      Nested nested(depth_);
      eachChild([&] { blockChild(out); });
    } else {
      reader_.skipCurrentElement();
    }
  }

  void paragraph(QList<DocxBlock>& out) {
    if (tooDeep()) return;
    Nested nested(depth_);
    ParagraphContent content = readParagraph();
    const QString text = plainText(content.pieces);
    const bool hasMarkup = std::any_of(content.pieces.cbegin(), content.pieces.cend(), [](const DocxInline& piece) {
      return piece.kind == DocxInline::Kind::picture || piece.kind == DocxInline::Kind::noteMark;
    });
    const bool heading = conversion_.styles.headingLevel(content.styleId) > 0 && !text.trimmed().isEmpty();
    const bool code = isCodeParagraph(content);
    if (code) {
      // Blank lines inside a run of code paragraphs belong to the code.
      QString lines = text;
      out << DocxBlock{DocxBlock::Kind::code, lines.replace(QChar(0xA0), QLatin1Char(' '))};
      appendMarks(out, content, true);
    } else if (heading) {
      out << DocxBlock{DocxBlock::Kind::heading, headingMarkdown(content)};
      appendMarks(out, content, false);
    } else if (!text.trimmed().isEmpty() || hasMarkup) {
      out << DocxBlock{content.listItem ? DocxBlock::Kind::listItem : DocxBlock::Kind::paragraph, markdownOf(content)};
    } else {
      // An empty paragraph's bookmarks (where a converter puts a heading's old name) still lead
      // somewhere: to the next paragraph.
      requeueAnchors(content);
    }
    if (code) requeueAnchors(content);
    out << content.anchored;
  }

  ParagraphContent readParagraph() {
    ParagraphContent content;
    content.pieces = std::exchange(pendingAnchors_, {});
    eachChild([&] { paragraphChild(content, QString()); });
    return content;
  }

  void requeueAnchors(const ParagraphContent& content) {
    for (const DocxInline& piece : content.pieces) {
      if (piece.kind == DocxInline::Kind::anchor) pendingAnchors_ << piece;
    }
  }

  void paragraphProperties(ParagraphContent& content) {
    while (reader_.readNextStartElement()) {
      if (DocxXml::isWord(reader_, "pStyle")) {
        content.styleId = DocxXml::attribute(reader_, "val");
      } else if (DocxXml::isWord(reader_, "numPr")) {
        content.listItem = true;
        while (reader_.readNextStartElement()) {
          if (DocxXml::isWord(reader_, "ilvl"))
            content.level = std::clamp(DocxXml::attribute(reader_, "val").toInt(), 0, 8);
          reader_.skipCurrentElement();
        }
        continue;
      }
      reader_.skipCurrentElement();
    }
    content.run = conversion_.styles.runProperties(content.styleId);
  }

  void paragraphChild(ParagraphContent& content, const QString& link) {
    if (!DocxXml::isWord(reader_)) {
      reader_.skipCurrentElement();
      return;
    }
    const QStringView name = reader_.name();
    if (name == u"pPr") {
      paragraphProperties(content);
    } else if (name == u"r") {
      run(content, link);
    } else if (name == u"hyperlink") {
      // A link inside a link keeps the outer one's address.
      const QString target = link.isEmpty() ? hyperlinkTarget() : link;
      if (tooDeep()) return;
      Nested nested(depth_);
      eachChild([&] { paragraphChild(content, target); });
    } else if (name == u"bookmarkStart") {
      if (const auto anchor = anchorPiece(DocxXml::attribute(reader_, "name"))) content.pieces << *anchor;
      reader_.skipCurrentElement();
    } else if (isContainer()) {
      if (tooDeep()) return;
      Nested nested(depth_);
      eachChild([&] { paragraphChild(content, link); });
    } else {
      // Deleted and moved-away text, properties of ranges, field codes.
      reader_.skipCurrentElement();
    }
  }

  QString hyperlinkTarget() const {
    QString address;
    const QString id = DocxXml::attribute(reader_, "id", true);
    if (!id.isEmpty()) {
      const DocxRelationship relationship = relationships_.value(id);
      address = relationship.target;
      // A relative address names a file beside the document; the page itself sits elsewhere.
      if (!address.isEmpty() && QUrl(address).isRelative() && !address.startsWith(QLatin1Char('#')) &&
          !conversion_.documentFolder.isEmpty()) {
        address = QUrl::fromLocalFile(QDir::cleanPath(conversion_.documentFolder + QLatin1Char('/') +
                                                      QUrl::fromPercentEncoding(address.toUtf8())))
                      .toString();
      }
    }
    const QString anchor = DocxXml::attribute(reader_, "anchor");
    if (!anchor.isEmpty()) address += QLatin1Char('#') + anchorId(anchor);
    return address;
  }

  // Bookmarks become elements links can land on. Their ids hold a colon, which heading ids (words
  // joined by dashes) never do.
  static QString anchorId(const QString& name) { return QStringLiteral("bm:") + name; }

  // Each name once: the first of several bookmarks of one name is where links to it lead.
  std::optional<DocxInline> anchorPiece(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.:-]{1,120}$"));
    if (name == QLatin1String("_GoBack") || !plain.match(name).hasMatch() || conversion_.anchors.contains(name)) {
      return std::nullopt;
    }
    conversion_.anchors.insert(name);
    return DocxInline{DocxInline::Kind::anchor, QStringLiteral("<a id=\"%1\"></a>").arg(anchorId(name))};
  }

  // --- runs -----------------------------------------------------------------------------------

  struct RunState {
    DocxTextFormat format;
    bool hidden = false;
  };

  RunState runState(const ParagraphContent& content, const DocxRunProperties& own) const {
    const DocxRunProperties effective =
        content.run.overriddenBy(conversion_.styles.runProperties(own.styleId)).overriddenBy(own);
    RunState state;
    state.format.bold = effective.bold.value_or(false);
    state.format.italic = effective.italic.value_or(false);
    state.format.strike = effective.strike.value_or(false);
    state.format.underline = effective.underline.value_or(false);
    state.format.position = effective.position.value_or(DocxTextFormat::Position::baseline);
    state.format.code = conversion_.styles.isCode(own.styleId) || DocxStyles::isMonospacedFont(effective.font);
    state.hidden = effective.hidden.value_or(false);
    return state;
  }

  void run(ParagraphContent& content, const QString& link) {
    RunState state = runState(content, DocxRunProperties());
    // A link's own underline (its character style) is how links look anyway.
    // A note reference whose mark is the run's own text, which it then takes.
    std::optional<std::pair<NoteKind, QString>> customMarked;
    QString customMark;
    auto append = [&](DocxInline::Kind kind, const QString& text) {
      if (state.hidden) return;
      if (customMarked && kind == DocxInline::Kind::text) {
        customMark += text;
        return;
      }
      DocxTextFormat format = state.format;
      if (!link.isEmpty()) format.underline = false;
      if (kind == DocxInline::Kind::text && !content.pieces.isEmpty() &&
          content.pieces.last().kind == DocxInline::Kind::text && content.pieces.last().format == format &&
          content.pieces.last().link == link) {
        content.pieces.last().text += text;
        return;
      }
      content.pieces << DocxInline{kind, text, format, link};
    };
    eachChild([&] {
      if (!DocxXml::isWord(reader_)) {
        reader_.skipCurrentElement();
        return;
      }
      const QStringView name = reader_.name();
      if (name == u"rPr") {
        state = runState(content, DocxRunProperties::read(reader_));
        return;
      }
      if (name == u"t") {
        append(DocxInline::Kind::text, reader_.readElementText(QXmlStreamReader::SkipChildElements));
        return;
      }
      if (name == u"tab" || name == u"ptab") {
        append(DocxInline::Kind::text, QStringLiteral("\t"));
      } else if (name == u"br" || name == u"cr") {
        append(DocxInline::Kind::lineBreak, QString());
      } else if (name == u"noBreakHyphen") {
        append(DocxInline::Kind::text, QStringLiteral("-"));
      } else if (name == u"drawing" || name == u"pict" || name == u"object") {
        if (!state.hidden) drawing(content, link);
        return;
      } else if (name == u"footnoteReference" || name == u"endnoteReference" || name == u"commentReference") {
        const NoteKind kind = name == u"footnoteReference"  ? NoteKind::footnote
                              : name == u"endnoteReference" ? NoteKind::endnote
                                                            : NoteKind::comment;
        const QString id = DocxXml::attribute(reader_, "id");
        const QString custom = DocxXml::attribute(reader_, "customMarkFollows").toLower();
        if (kind != NoteKind::comment && (custom == QLatin1String("1") || custom == QLatin1String("true"))) {
          customMarked = {kind, id};
        } else if (!state.hidden) {
          content.pieces << DocxInline{DocxInline::Kind::noteMark, conversion_.noteMark(kind, id)};
        }
      }
      reader_.skipCurrentElement();
    });
    if (customMarked && !state.hidden) {
      content.pieces << DocxInline{DocxInline::Kind::noteMark,
                                   conversion_.noteMark(customMarked->first, customMarked->second, customMark)};
    }
  }

  // --- drawings -------------------------------------------------------------------------------

  // Pictures and text boxes anywhere inside a drawing, a VML picture or an embedded object.
  void drawing(ParagraphContent& content, const QString& link) {
    QString alternative;
    std::function<void()> descend = [&] {
      const QStringView name = reader_.name();
      if (name == u"docPr") {
        alternative = DocxXml::attribute(reader_, "descr");
        if (alternative.isEmpty()) alternative = DocxXml::attribute(reader_, "title");
      } else if (name == u"blip") {
        const QString embedded = DocxXml::attribute(reader_, "embed", true);
        picture(content, embedded.isEmpty() ? DocxXml::attribute(reader_, "link", true) : embedded, alternative, link);
      } else if (name == u"imagedata") {
        if (alternative.isEmpty()) alternative = DocxXml::attribute(reader_, "title");
        picture(content, DocxXml::attribute(reader_, "id", true), alternative, link);
      } else if (name == u"txbxContent" && DocxXml::isWord(reader_)) {
        if (tooDeep()) return;
        Nested nested(depth_);
        const QList<DocxInline> anchors = std::exchange(pendingAnchors_, {});
        eachChild([&] { blockChild(content.anchored); });
        pendingAnchors_ = anchors;
        return;
      } else {
        if (tooDeep()) return;
        Nested nested(depth_);
        eachChild(descend);
        return;
      }
      reader_.skipCurrentElement();
    };
    if (tooDeep()) return;
    Nested nested(depth_);
    eachChild(descend);
  }

  void picture(ParagraphContent& content, const QString& id, const QString& alternative, const QString& link) {
    if (id.isEmpty()) return;
    const auto found = relationships_.constFind(id);
    Result<QString> shown = fail(QStringLiteral("missing picture"));
    if (found != relationships_.constEnd()) {
      if (found->external) {
        shown = conversion_.linkedPicture(found->target);
      } else if (const auto member = DocxPackage::memberName(partName_, found->target)) {
        shown = conversion_.embeddedPicture(*member);
      }
    }
    if (shown) {
      content.pieces << DocxInline{
          DocxInline::Kind::picture,
          QStringLiteral("![%1](%2)")
              .arg(DocxInlineMarkdown::escape(alternative.simplified()), DocxInlineMarkdown::destination(*shown)),
          {},
          link};
      return;
    }
    DocxTextFormat italic;
    italic.italic = true;
    const QString note = QStringLiteral("(%1)").arg(shown.error().message);
    content.pieces << DocxInline{
        DocxInline::Kind::text,
        alternative.simplified().isEmpty() ? note : alternative.simplified() + QLatin1Char(' ') + note, italic,
        QString()};
  }

  // --- tables ---------------------------------------------------------------------------------

  // Rows of plain-text cells; what a cell cannot hold follows the table.
  struct TableContent {
    QList<QStringList> rows;
    QList<DocxInline> marks;  // pictures and note marks
    QList<DocxBlock> after;   // text boxes and tables nested in cells
  };

  void table(QList<DocxBlock>& out) {
    if (tooDeep()) return;
    Nested nested(depth_);
    TableContent content;
    std::function<void()> tableChild = [&] {
      if (DocxXml::isWord(reader_, "tr")) {
        content.rows << QStringList();
        std::function<void()> rowChild = [&] {
          if (DocxXml::isWord(reader_, "tc")) {
            content.rows.last() << cellText(content);
          } else if (DocxXml::isWord(reader_) && isContainer() && !tooDeep()) {
            Nested inner(depth_);
            eachChild(rowChild);
          } else {
            reader_.skipCurrentElement();
          }
        };
        eachChild(rowChild);
      } else if (DocxXml::isWord(reader_) && isContainer() && !tooDeep()) {
        Nested inner(depth_);
        eachChild(tableChild);
      } else {
        reader_.skipCurrentElement();
      }
    };
    const QList<DocxInline> anchors = std::exchange(pendingAnchors_, {});
    eachChild(tableChild);
    pendingAnchors_ = anchors;

    const QString markdown = pipeTable(content.rows);
    if (!markdown.isEmpty()) out << DocxBlock{DocxBlock::Kind::table, markdown};
    if (!content.marks.isEmpty()) {
      out << DocxBlock{DocxBlock::Kind::paragraph, DocxInlineMarkdown::write(content.marks, QStringLiteral(" "))};
    }
    out << content.after;
  }

  QString cellText(TableContent& holder) {
    if (tooDeep()) return {};
    Nested nested(depth_);
    QStringList paragraphs;
    std::function<void()> cellChild = [&] {
      if (DocxXml::isWord(reader_, "p")) {
        Nested inner(depth_);
        const ParagraphContent content = readParagraph();
        QString text;
        for (const DocxInline& piece : content.pieces) {
          if (piece.kind == DocxInline::Kind::text || piece.kind == DocxInline::Kind::lineBreak) {
            text += piece.kind == DocxInline::Kind::text ? piece.text : QStringLiteral(" ");
          } else if (piece.kind == DocxInline::Kind::noteMark) {
            // The mark stays in the cell as text; its link follows the table.
            text += QLatin1Char('[') + piece.text.mid(2);
            holder.marks << piece;
          } else if (piece.kind == DocxInline::Kind::picture) {
            holder.marks << piece;
          }
        }
        text = text.simplified();
        if (!text.isEmpty()) paragraphs << text;
        holder.after << content.anchored;
      } else if (DocxXml::isWord(reader_, "tbl")) {
        table(holder.after);
      } else if (DocxXml::isWord(reader_) && isContainer() && !tooDeep()) {
        Nested inner(depth_);
        eachChild(cellChild);
      } else {
        reader_.skipCurrentElement();
      }
    };
    eachChild(cellChild);
    pendingAnchors_.clear();
    return paragraphs.join(QLatin1Char(' ')).replace(QLatin1Char('|'), QStringLiteral("\\|"));
  }

  static QString pipeTable(const QList<QStringList>& rows) {
    qsizetype columns = 0;
    for (const QStringList& row : rows) columns = std::max(columns, row.size());
    if (columns == 0) return {};
    auto line = [&](QStringList cells) {
      while (cells.size() < columns) cells << QString();
      return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
    };
    QStringList lines{line(rows.first()), line(QStringList(columns, QStringLiteral("---")))};
    for (qsizetype i = 1; i < rows.size(); ++i) lines << line(rows[i]);
    return lines.join(QLatin1Char('\n'));
  }

  // --- paragraphs as Markdown -----------------------------------------------------------------

  bool isCodeParagraph(const ParagraphContent& content) const {
    if (content.listItem || conversion_.styles.headingLevel(content.styleId) > 0) return false;
    if (conversion_.styles.isCode(content.styleId)) return true;
    bool anyText = false;
    for (const DocxInline& piece : content.pieces) {
      if (piece.kind != DocxInline::Kind::text || piece.text.trimmed().isEmpty()) continue;
      if (!piece.format.code) return false;
      anyText = true;
    }
    return anyText;
  }

  // A heading is its plain text, so its outline entry and its element's id read the same; its
  // anchors lead and its note marks follow.
  QString headingMarkdown(const ParagraphContent& content) const {
    QString anchors;
    QString marks;
    for (const DocxInline& piece : content.pieces) {
      if (piece.kind == DocxInline::Kind::anchor) anchors += piece.text;
      if (piece.kind == DocxInline::Kind::noteMark) marks += piece.text;
    }
    QString text = plainText(content.pieces);
    text = DocxInlineMarkdown::escape(text.replace(QLatin1Char('\t'), QLatin1Char(' ')).simplified());
    // Hashes closing a heading line would be read as its closing sequence, not its text.
    if (text.endsWith(QLatin1Char('#'))) text.insert(text.size() - 1, QLatin1Char('\\'));
    return QString(conversion_.styles.headingLevel(content.styleId), QLatin1Char('#')) + QLatin1Char(' ') + anchors +
           text + marks;
  }

  QString markdownOf(ParagraphContent& content) const {
    // Tabs read as spaces outside code.
    for (DocxInline& piece : content.pieces) {
      if (piece.kind == DocxInline::Kind::text && !piece.format.code)
        piece.text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    }
    if (content.listItem) {
      const QString indent(content.level * 2, QLatin1Char(' '));
      const QString text =
          DocxInlineMarkdown::write(content.pieces, QStringLiteral("\\\n") + indent + QStringLiteral("  ")).trimmed();
      return indent + QStringLiteral("- ") + escapeLineStarts(text);
    }
    return escapeLineStarts(DocxInlineMarkdown::write(content.pieces, QStringLiteral("\\\n")).trimmed());
  }

  // The pictures (and, with `noteMarks`, the note marks) of a paragraph written as code or as a
  // heading, which cannot hold them, as a paragraph after it.
  static void appendMarks(QList<DocxBlock>& out, const ParagraphContent& content, bool noteMarks) {
    QList<DocxInline> marks;
    for (const DocxInline& piece : content.pieces) {
      if (piece.kind == DocxInline::Kind::picture || (noteMarks && piece.kind == DocxInline::Kind::noteMark)) {
        marks << piece;
      }
    }
    if (!marks.isEmpty()) {
      out << DocxBlock{DocxBlock::Kind::paragraph, DocxInlineMarkdown::write(marks, QStringLiteral(" "))};
    }
  }
};

// --- assembling -------------------------------------------------------------------------------

QString fencedCode(const QStringList& lines) {
  qsizetype longest = 2;
  for (const QString& line : lines) {
    const QString trimmed = line.trimmed();
    qsizetype run = 0;
    while (run < trimmed.size() && trimmed.at(run) == QLatin1Char('`')) ++run;
    longest = std::max(longest, run);
  }
  const QString fence(longest + 1, QLatin1Char('`'));
  return fence + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + fence;
}

QString joinBlocks(const QList<DocxBlock>& blocks) {
  QString out;
  DocxBlock::Kind previous = DocxBlock::Kind::paragraph;
  bool first = true;
  for (qsizetype i = 0; i < blocks.size();) {
    QString text;
    const DocxBlock::Kind kind = blocks[i].kind;
    if (kind == DocxBlock::Kind::code) {
      // Consecutive code paragraphs are one block; blank lines at its ends are not code.
      QStringList lines;
      for (; i < blocks.size() && blocks[i].kind == DocxBlock::Kind::code; ++i)
        lines << blocks[i].text.split(QLatin1Char('\n'));
      while (!lines.isEmpty() && lines.first().trimmed().isEmpty()) lines.removeFirst();
      while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
      if (lines.isEmpty()) continue;
      text = fencedCode(lines);
    } else {
      text = blocks[i].text;
      ++i;
    }
    if (!first) {
      out += kind == DocxBlock::Kind::listItem && previous == DocxBlock::Kind::listItem ? QStringLiteral("\n")
                                                                                        : QStringLiteral("\n\n");
    }
    out += text;
    previous = kind;
    first = false;
  }
  return out;
}

// A footnote definition: the note's blocks with every line after the first indented, so lists,
// code and later paragraphs stay inside it.
QString definition(const QString& label, const QString& body) {
  const QStringList lines = (body.trimmed().isEmpty() ? QStringLiteral("(no text)") : body).split(QLatin1Char('\n'));
  QString out = QStringLiteral("[^%1]: ").arg(label) + lines.first();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    out += QLatin1Char('\n');
    if (!lines[i].isEmpty()) out += QStringLiteral("    ") + lines[i];
  }
  return out;
}

QString commentHeading(const CommentNote& comment) {
  QString heading = QStringLiteral("Comment");
  if (!comment.author.trimmed().isEmpty()) heading += QStringLiteral(" by ") + comment.author.simplified();
  const QDateTime when = QDateTime::fromString(comment.date, Qt::ISODate);
  if (when.isValid())
    heading += QStringLiteral(", ") + QLocale::c().toString(when.date(), QStringLiteral("d MMMM yyyy"));
  return QLatin1Char('*') + DocxInlineMarkdown::escape(heading) + QStringLiteral(":*");
}

// Finds `element` (w:body, w:footnote, …) anywhere below the root and calls `read` on each.
template <typename Read>
Result<void> eachElement(QXmlStreamReader& reader, const char* element, const QString& partName, Read&& read) {
  if (auto root = DocxXml::enterRoot(reader); !root) {
    return fail(reader.hasError() ? DocxXml::readError(reader, partName)
                                  : QStringLiteral("%1 %2").arg(partName, root.error().message));
  }
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement && DocxXml::isWord(reader, element)) read();
  }
  if (reader.hasError()) return fail(DocxXml::readError(reader, partName));
  return {};
}

// The notes of one kind that the text referenced, by id.
QHash<QString, QList<DocxBlock>> readNotes(Conversion& conversion, const QString& partName, const char* element,
                                           NoteKind kind) {
  QSet<QString> wanted;
  for (const Conversion::Note& note : std::as_const(conversion.notes)) {
    if (note.kind == kind) wanted.insert(note.id);
  }
  QHash<QString, QList<DocxBlock>> notes;
  const auto device = wanted.isEmpty() ? nullptr : conversion.openPart(partName);
  if (!device) return notes;
  QXmlStreamReader reader(device.get());
  PartReader part(conversion, reader, partName);
  // A damaged notes part keeps the notes read before the damage.
  (void)eachElement(reader, element, partName, [&] {
    const QString id = DocxXml::attribute(reader, "id");
    if (wanted.contains(id) && !notes.contains(id)) {
      notes.insert(id, part.blocks());
    } else {
      reader.skipCurrentElement();
    }
  });
  return notes;
}

void readCommentNotes(Conversion& conversion, const QString& partName) {
  const auto device = conversion.openPart(partName);
  if (!device) return;
  QXmlStreamReader reader(device.get());
  PartReader part(conversion, reader, partName);
  (void)eachElement(reader, "comment", partName, [&] {
    CommentNote comment{DocxXml::attribute(reader, "author"),
                        DocxXml::attribute(reader, "initials"),
                        DocxXml::attribute(reader, "date"),
                        {}};
    const QString id = DocxXml::attribute(reader, "id");
    comment.blocks = part.blocks();
    if (!conversion.comments.contains(id)) conversion.comments.insert(id, comment);
  });
}

// The part a relationship of the main document names, if the archive holds it.
QString relatedPart(const Conversion& conversion, const QString& mainPart, const DocxRelationships& relationships,
                    const QString& type, const QString& usual) {
  for (const DocxRelationship& relationship : relationships) {
    if (relationship.type != type || relationship.external) continue;
    if (const auto member = DocxPackage::memberName(mainPart, relationship.target)) return *member;
  }
  return conversion.archive && conversion.archive->contains(usual) ? usual : QString();
}

Result<QString> convert(Conversion& conversion, QIODevice& document, const QString& mainPart) {
  const DocxRelationships relationships = conversion.relationshipsOf(mainPart);
  auto part = [&](const char* type, const char* usual) {
    return relatedPart(conversion, mainPart, relationships, QString::fromLatin1(type), QString::fromLatin1(usual));
  };
  if (const auto styles = conversion.openPart(part("styles", "word/styles.xml"))) {
    conversion.styles = DocxStyles::read(*styles);
  }
  if (const auto settings = conversion.openPart(part("settings", "word/settings.xml"))) {
    conversion.numbering = DocxNoteNumbering::read(*settings);
  }
  readCommentNotes(conversion, part("comments", "word/comments.xml"));

  QXmlStreamReader reader(&document);
  PartReader body(conversion, reader, mainPart);
  QList<DocxBlock> blocks;
  bool found = false;
  const auto read = eachElement(reader, "body", mainPart, [&] {
    if (found) {
      reader.skipCurrentElement();
      return;
    }
    found = true;
    blocks = body.blocks();
  });
  if (!read) return std::unexpected(read.error());
  if (!found) return fail(QStringLiteral("The document text has no body"));

  const auto footnotes = readNotes(conversion, part("footnotes", "word/footnotes.xml"), "footnote", NoteKind::footnote);
  const auto endnotes = readNotes(conversion, part("endnotes", "word/endnotes.xml"), "endnote", NoteKind::endnote);

  QStringList sections;
  if (const QString text = joinBlocks(blocks); !text.isEmpty()) sections << text;
  for (const NoteKind kind : {NoteKind::footnote, NoteKind::endnote, NoteKind::comment}) {
    for (const Conversion::Note& note : std::as_const(conversion.notes)) {
      if (note.kind != kind) continue;
      if (kind == NoteKind::comment) {
        const CommentNote comment = conversion.comments.value(note.id);
        QList<DocxBlock> noteBlocks = comment.blocks;
        if (!noteBlocks.isEmpty() && noteBlocks.first().kind == DocxBlock::Kind::paragraph) {
          noteBlocks.first().text.prepend(commentHeading(comment) + QLatin1Char(' '));
        } else {
          noteBlocks.prepend(DocxBlock{DocxBlock::Kind::paragraph, commentHeading(comment)});
        }
        sections << definition(note.label, joinBlocks(noteBlocks));
      } else {
        sections << definition(note.label,
                               joinBlocks((kind == NoteKind::footnote ? footnotes : endnotes).value(note.id)));
      }
    }
  }
  return sections.isEmpty() ? QString() : sections.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

// The main document part, as the package's own relationships name it.
QString mainDocumentPart(const ZipArchive& archive) {
  const QString usual = QStringLiteral("word/document.xml");
  if (!archive.contains(QStringLiteral("_rels/.rels"))) return usual;
  auto device = archive.openMember(QStringLiteral("_rels/.rels"));
  if (!device) return usual;
  for (const DocxRelationship& relationship : DocxPackage::readRelationships(**device)) {
    if (relationship.type != QLatin1String("officeDocument") || relationship.external) continue;
    const auto member = DocxPackage::memberName(QString(), relationship.target);
    if (member && archive.contains(*member)) return *member;
  }
  return usual;
}

}  // namespace

Result<QString> markdownFromDocumentXml(const QByteArray& xml) {
  Conversion conversion;
  QByteArray bytes = xml;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return convert(conversion, buffer, QStringLiteral("word/document.xml"));
}

Result<QString> markdownFromFile(const QString& path, const QString& pictureFolder) {
  const QFileInfo info(path);
  const auto archive = ZipArchive::open(path);
  if (!archive) return std::unexpected(archive.error());
  const QString part = mainDocumentPart(*archive);
  if (!archive->contains(part)) {
    return fail(QStringLiteral("%1 is not a Word document (it has no %2)").arg(info.fileName(), part));
  }
  auto document = archive->openMember(part);
  if (!document) return std::unexpected(document.error());
  Conversion conversion;
  conversion.archive = &*archive;
  conversion.pictureFolder = pictureFolder;
  conversion.documentFolder = QFileInfo(info.absolutePath()).canonicalFilePath();
  const auto markdown = convert(conversion, **document, part);
  if (!markdown) return fail(QStringLiteral("Could not open %1: %2").arg(info.fileName(), markdown.error().message));
  if (markdown->trimmed().isEmpty()) return fail(info.fileName() + QStringLiteral(" has no text"));
  return markdown;
}

}  // namespace DocxConverter
