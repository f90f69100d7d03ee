#include "documents/EPUBStyles.h"

#include "documents/EPUBPackage.h"
#include "documents/MathMLToTeX.h"
#include "platform/html/CssStyleSheet.h"
#include "platform/html/HtmlDocument.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int kMaxImportDepth = 8;

bool isIdentChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

QString cssString(const QString& text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
      out += QLatin1Char('\\');
      out += c;
    } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\f')) {
      out += QStringLiteral("\\%1 ").arg(c.unicode(), 0, 16);
    } else {
      out += c;
    }
  }
  return out + QLatin1Char('"');
}

// The text of a quoted CSS string or of an cssUnquoted name, escapes read.
QString cssUnquoted(QString text) {
  text = text.trimmed();
  if (text.size() >= 2 && (text.front() == QLatin1Char('"') || text.front() == QLatin1Char('\'')) &&
      text.back() == text.front()) {
    text = text.mid(1, text.size() - 2);
  }
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
      out += text.at(++i);
    } else {
      out += text.at(i);
    }
  }
  return out.simplified();
}

bool isGenericFamily(const QString& name) {
  static const QSet<QString> generic{
      QStringLiteral("serif"),      QStringLiteral("sans-serif"),    QStringLiteral("monospace"),
      QStringLiteral("cursive"),    QStringLiteral("fantasy"),       QStringLiteral("system-ui"),
      QStringLiteral("ui-serif"),   QStringLiteral("ui-sans-serif"), QStringLiteral("ui-monospace"),
      QStringLiteral("ui-rounded"), QStringLiteral("math"),          QStringLiteral("emoji"),
      QStringLiteral("fangsong"),   QStringLiteral("inherit"),       QStringLiteral("initial"),
      QStringLiteral("unset"),      QStringLiteral("revert"),        QStringLiteral("revert-layer")};
  return generic.contains(name.toLower()) || name.startsWith(QLatin1String("-"));
}

QString bookFamily(const QString& name) { return QStringLiteral("tw-book-") + name; }

// A font-family list with each family the book may define looked for under its book name first.
QString renamedFamilies(const QString& list) {
  QStringList out;
  for (const QString& item : CssStyleSheet::splitTopLevel(list)) {
    const bool quoted = item.startsWith(QLatin1Char('"')) || item.startsWith(QLatin1Char('\''));
    if (item.isEmpty()) continue;
    if (!quoted && isGenericFamily(item)) {
      out << item;
      continue;
    }
    const QString name = cssUnquoted(item);
    if (name.isEmpty()) continue;
    out << cssString(bookFamily(name)) << item;
  }
  return out.join(QStringLiteral(", "));
}

// The `font` shorthand: its families follow the size (and line height).
QString renamedFontShorthand(const QString& value) {
  const QStringList segments = CssStyleSheet::splitTopLevel(value);
  if (segments.isEmpty()) return value;
  static const QRegularExpression size(
      QStringLiteral("^([-+.\\d]|(xx?-|xxx-)?(small|large)$|medium$|smaller$|larger$|calc\\()"),
      QRegularExpression::CaseInsensitiveOption);
  const QStringList tokens = CssStyleSheet::splitTopLevel(segments.first(), QLatin1Char(' '));
  qsizetype sizeAt = -1;
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    if (size.match(tokens[i]).hasMatch()) sizeAt = i;
  }
  if (sizeAt < 0 || sizeAt + 1 >= tokens.size()) return value;
  QStringList families{tokens.mid(sizeAt + 1).join(QLatin1Char(' '))};
  families << segments.mid(1);
  return tokens.mid(0, sizeAt + 1).join(QLatin1Char(' ')) + QLatin1Char(' ') +
         renamedFamilies(families.join(QStringLiteral(", ")));
}

struct ScopedSelector {
  QString text;
  bool namesRoot = false;  // the selector's subject is the document's root or body
};

// Where the first compound selector of `selector` ends (at its combinator or the end).
qsizetype compoundEnd(const QString& selector, qsizetype from) {
  int depth = 0;
  QChar quote;
  for (qsizetype i = from; i < selector.size(); ++i) {
    const QChar c = selector.at(i);
    if (!quote.isNull()) {
      if (c == QLatin1Char('\\')) ++i;
      else if (c == quote) quote = QChar();
      continue;
    }
    if (c == QLatin1Char('\\')) {
      ++i;
      continue;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) quote = c;
    else if (c == QLatin1Char('(') || c == QLatin1Char('[')) ++depth;
    else if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && depth > 0) --depth;
    else if (depth == 0 && (c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char('+') || c == QLatin1Char('~')))
      return i;
  }
  return selector.size();
}

// The length of the type selector `name` at the start of the compound, or 0.
qsizetype leadingType(const QString& compound, const QString& name) {
  if (!compound.startsWith(name, Qt::CaseInsensitive)) return 0;
  if (compound.size() > name.size() && isIdentChar(compound.at(name.size()))) return 0;
  return name.size();
}

// An id selector's name, marked so that it can be written once the sections using the sheet
// are known.
constexpr char16_t kIdStart = 0xE000;
constexpr char16_t kIdEnd = 0xE001;

QString markedIds(const QString& selector) {
  QString out;
  int depth = 0;
  QChar quote;
  for (qsizetype i = 0; i < selector.size(); ++i) {
    const QChar c = selector.at(i);
    if (!quote.isNull()) {
      out += c;
      if (c == QLatin1Char('\\') && i + 1 < selector.size()) out += selector.at(++i);
      else if (c == quote) quote = QChar();
      continue;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) quote = c;
    if (c == QLatin1Char('[')) ++depth;
    if (c == QLatin1Char(']') && depth > 0) --depth;
    if (c == QLatin1Char('#') && depth == 0 && i + 1 < selector.size() &&
        (isIdentChar(selector.at(i + 1)) || selector.at(i + 1) == QLatin1Char('\\'))) {
      qsizetype end = i + 1;
      while (end < selector.size() && (isIdentChar(selector.at(end)) || selector.at(end) == QLatin1Char('\\'))) {
        end += selector.at(end) == QLatin1Char('\\') ? 2 : 1;
      }
      end = std::min(end, selector.size());
      out += QChar(kIdStart) + selector.mid(i + 1, end - i - 1) + QChar(kIdEnd);
      i = end - 1;
      continue;
    }
    out += c;
  }
  return out;
}

// The marked ids as the ids of the sections using the sheet, or as written.
QString writtenIds(const QString& rules, const QSet<int>& users, bool asWritten) {
  QList<int> sections(users.begin(), users.end());
  std::sort(sections.begin(), sections.end());
  QString out;
  qsizetype last = 0;
  while (true) {
    const qsizetype start = rules.indexOf(QChar(kIdStart), last);
    if (start < 0) break;
    const qsizetype end = rules.indexOf(QChar(kIdEnd), start);
    if (end < 0) break;
    out += rules.mid(last, start - last);
    const QString id = rules.mid(start + 1, end - start - 1);
    if (asWritten) {
      out += QLatin1Char('#') + id;
      last = end + 1;
      continue;
    }
    QStringList names;
    for (const int section : sections) names << QStringLiteral("#ch-%1-").arg(section + 1) + id;
    out += names.isEmpty()     ? QStringLiteral(":not(*)")
           : names.size() == 1 ? names.first()
                               : QStringLiteral(":is(") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    last = end + 1;
  }
  return out + rules.mid(last);
}

ScopedSelector scoped(const QString& rawSelector, const QString& root) {
  const QString selector = markedIds(rawSelector);
  static const QString body = QStringLiteral(":where(.tw-chapter-body)");
  const qsizetype firstEnd = compoundEnd(selector, 0);
  const QString first = selector.left(firstEnd);
  QString rest = selector.mid(firstEnd);
  qsizetype type = leadingType(first, QStringLiteral("html"));
  if (type == 0) type = leadingType(first, QStringLiteral(":root"));
  if (type > 0) {
    // The root, then perhaps its body.
    QString out = root + first.mid(type);
    static const QRegularExpression combinator(QStringLiteral("^\\s*(>|\\s)\\s*"));
    const QRegularExpressionMatch joined = combinator.match(rest);
    if (joined.hasMatch()) {
      const QString after = rest.mid(joined.capturedLength());
      const qsizetype bodyType = leadingType(after, QStringLiteral("body"));
      if (bodyType > 0) {
        const qsizetype end = compoundEnd(after, 0);
        out += QStringLiteral(" > ") + body + after.mid(bodyType, end - bodyType);
        rest = after.mid(end);
      }
    }
    return {out + rest, rest.trimmed().isEmpty()};
  }
  if (const qsizetype bodyType = leadingType(first, QStringLiteral("body")); bodyType > 0) {
    return {root + QStringLiteral(" > ") + body + first.mid(bodyType) + rest, rest.trimmed().isEmpty()};
  }
  return {root + QLatin1Char(' ') + selector, false};
}

QString writingModeValue(const QList<CssDeclaration>& declarations) {
  QString mode;
  for (const CssDeclaration& declaration : declarations) {
    if (declaration.property != QLatin1String("writing-mode") &&
        declaration.property != QLatin1String("-webkit-writing-mode")) {
      continue;
    }
    const QString value = declaration.value.trimmed().toLower();
    if (value == QLatin1String("vertical-rl") || value == QLatin1String("tb-rl") || value == QLatin1String("tb")) {
      mode = QStringLiteral("vertical-rl");
    } else if (value == QLatin1String("vertical-lr")) {
      mode = QStringLiteral("vertical-lr");
    } else {
      mode = QStringLiteral("horizontal-tb");
    }
  }
  return mode;
}

}  // namespace

EPUBStyles::EPUBStyles(ReadMember read, ExtractMember extract) : read_(std::move(read)), extract_(std::move(extract)) {}

namespace {

// Every url() of a value made loadable, or "none" when it names nothing of the book.
QString rewrittenURLs(const QString& value, const QString& folder, const EPUBStyles::ExtractMember& extract,
                      bool* dropped = nullptr) {
  QString out;
  qsizetype i = 0;
  while (i < value.size()) {
    const qsizetype at = value.indexOf(QLatin1String("url("), i, Qt::CaseInsensitive);
    if (at < 0 || (at > 0 && isIdentChar(value.at(at - 1)))) {
      const qsizetype next = at < 0 ? value.size() : at + 4;
      out += value.mid(i, next - i);
      i = next;
      continue;
    }
    out += value.mid(i, at - i);
    qsizetype j = at + 4;
    while (j < value.size() && value.at(j).isSpace()) ++j;
    QString reference;
    if (j < value.size() && (value.at(j) == QLatin1Char('"') || value.at(j) == QLatin1Char('\''))) {
      const QChar quote = value.at(j);
      qsizetype k = j + 1;
      for (; k < value.size() && value.at(k) != quote; ++k) {
        if (value.at(k) == QLatin1Char('\\') && k + 1 < value.size()) ++k;
      }
      reference = cssUnquoted(value.mid(j, k + 1 - j));
      j = k + 1;
      while (j < value.size() && value.at(j) != QLatin1Char(')')) ++j;
    } else {
      const qsizetype close = value.indexOf(QLatin1Char(')'), j);
      const qsizetype end = close < 0 ? value.size() : close;
      reference = value.mid(j, end - j).trimmed();
      j = end;
    }
    i = j < value.size() ? j + 1 : value.size();
    if (reference.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || reference.startsWith(QLatin1Char('#'))) {
      out += QStringLiteral("url(") + cssString(reference) + QLatin1Char(')');
      continue;
    }
    const auto [path, fragment] = EPUBPackage::resolve(folder, reference);
    const std::optional<QString> address = path.isEmpty() ? std::nullopt : extract(path);
    if (address) {
      const QString target = fragment.isEmpty() ? *address : *address + QLatin1Char('#') + fragment;
      out += QStringLiteral("url(") + cssString(target) + QLatin1Char(')');
    } else {
      out += QStringLiteral("none");
      if (dropped) *dropped = true;
    }
  }
  return out;
}

}  // namespace

namespace {

// Viewport units measured against the page a fixed-layout item is laid out on (its frame sets
// --tw-vw and the others), and against the window everywhere else.
QString pageViewportUnits(const QString& value) {
  static const QRegularExpression unit(
      QStringLiteral("(?<![\\w.#-])([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))(vw|vh|vmin|vmax)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  auto rewritten = [&](const QString& text) {
    QString out;
    qsizetype last = 0;
    auto it = unit.globalMatch(text);
    while (it.hasNext()) {
      const QRegularExpressionMatch match = it.next();
      const QString name = match.captured(2).toLower();
      out += text.mid(last, match.capturedStart() - last);
      out += QStringLiteral("calc(%1 * var(--tw-%2, 1%2))").arg(match.captured(1), name);
      last = match.capturedEnd();
    }
    return out + text.mid(last);
  };
  // Strings (and so every url(), written quoted) stay as they are.
  QString out;
  qsizetype start = 0;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar quote = value.at(i);
    if (quote != QLatin1Char('"') && quote != QLatin1Char('\'')) continue;
    qsizetype end = i + 1;
    while (end < value.size() && value.at(end) != quote) end += value.at(end) == QLatin1Char('\\') ? 2 : 1;
    end = std::min(end + 1, value.size());
    out += rewritten(value.mid(start, i - start)) + value.mid(i, end - i);
    start = end;
    i = end - 1;
  }
  return out + rewritten(value.mid(start));
}

void rewriteDeclarations(QList<CssDeclaration>& declarations, const QString& folder,
                         const EPUBStyles::ExtractMember& extract) {
  for (CssDeclaration& declaration : declarations) {
    declaration.important = false;
    // EPUB's prefixed properties are the standard ones under an older name; its one prefixed
    // value is the standard full-width transform.
    if (declaration.property.startsWith(QLatin1String("-epub-"))) {
      declaration.property = declaration.property.mid(6);
    }
    if (declaration.property == QLatin1String("text-transform")) {
      declaration.value.replace(QLatin1String("-epub-fullwidth"), QLatin1String("full-width"), Qt::CaseInsensitive);
    }
    if (declaration.property == QLatin1String("text-combine") ||
        declaration.property == QLatin1String("text-combine-horizontal")) {
      declaration.property = QStringLiteral("text-combine-upright");
      if (declaration.value.trimmed().toLower() == QLatin1String("horizontal"))
        declaration.value = QStringLiteral("all");
    }
    if (declaration.value.contains(QLatin1String("url("), Qt::CaseInsensitive)) {
      declaration.value = rewrittenURLs(declaration.value, folder, extract);
    }
    if (declaration.value.contains(QLatin1Char('v'), Qt::CaseInsensitive) &&
        !declaration.property.startsWith(QLatin1String("--"))) {
      declaration.value = pageViewportUnits(declaration.value);
    }
    if (declaration.property == QLatin1String("font-family")) {
      declaration.value = renamedFamilies(declaration.value);
    } else if (declaration.property == QLatin1String("font")) {
      declaration.value = renamedFontShorthand(declaration.value);
    }
  }
}

}  // namespace

QString EPUBStyles::styleAttribute(const QString& text, const QString& folder) {
  QList<CssDeclaration> declarations = CssStyleSheet::parseDeclarations(text);
  rewriteDeclarations(declarations, folder, extract_);
  return CssStyleSheet::serializeDeclarations(declarations);
}

QString EPUBStyles::writingModeIn(const QString& text) {
  QList<CssDeclaration> declarations = CssStyleSheet::parseDeclarations(text);
  for (CssDeclaration& declaration : declarations) {
    if (declaration.property == QLatin1String("-epub-writing-mode"))
      declaration.property = QStringLiteral("writing-mode");
  }
  return writingModeValue(declarations);
}

std::optional<QString> EPUBStyles::linkedSheet(const QString& path) {
  if (const auto known = linked_.constFind(path); known != linked_.constEnd()) return *known;
  const std::optional<QString> css = read_(path);
  if (!css) return std::nullopt;
  QSet<QString> importing{path};
  const QString scope = addSheet(*css, EPUBPackage::folderOf(path), false, importing);
  linked_.insert(path, scope);
  return scope;
}

QStringList EPUBStyles::takeDocumentSheets(const HtmlElement& root, const QString& folder,
                                           const std::function<QString(const QString&)>& rewriteInline) {
  QStringList scopes;
  for (HtmlElement element : root.select(QStringLiteral("link, style"))) {
    if (element.tagName() == QLatin1String("link")) {
      const QStringList rel = element.attribute(QStringLiteral("rel")).toLower().simplified().split(QLatin1Char(' '));
      if (rel.contains(QStringLiteral("stylesheet")) && !rel.contains(QStringLiteral("alternate"))) {
        const QString path = EPUBPackage::resolve(folder, element.attribute(QStringLiteral("href"))).first;
        if (!path.isEmpty()) {
          if (const auto scope = linkedSheet(path)) scopes << *scope;
        }
      }
    } else {
      QString css = rewriteInline ? rewriteInline(element.rawText()) : element.rawText();
      const QString media = element.attribute(QStringLiteral("media")).trimmed();
      if (!media.isEmpty() && media.compare(QLatin1String("all"), Qt::CaseInsensitive) != 0) {
        css = QStringLiteral("@media ") + media + QStringLiteral(" {\n") + css + QStringLiteral("\n}");
      }
      bool inSvg = false;
      for (HtmlElement up = element.parent(); !up.isNull() && !inSvg; up = up.parent()) {
        inSvg = MathMLToTeX::localName(up) == QLatin1String("svg");
      }
      scopes << inlineSheet(css, folder, inSvg);
    }
    element.remove();
  }
  return scopes;
}

QString EPUBStyles::inlineSheet(const QString& css, const QString& folder, bool structural) {
  // A style element's text as the page's parser hands it over may still carry the markers XML
  // writers put around it (an SVG's CDATA section, the old HTML comment), which are no CSS.
  QString text = css;
  text.remove(QStringLiteral("<![CDATA[")).remove(QStringLiteral("]]>"));
  text = text.trimmed();
  if (text.startsWith(QLatin1String("<!--"))) text.remove(0, 4);
  if (text.endsWith(QLatin1String("-->"))) text.chop(3);
  QSet<QString> importing;
  return addSheet(text, folder, structural, importing);
}

namespace {

struct SheetWriter {
  const EPUBStyles::ReadMember& read;
  const EPUBStyles::ExtractMember& extract;
  QString& fontFaces;
  QString& writingMode;

  QList<CssRule> rewrite(const QList<CssRule>& rules, const QString& folder, const QString& root,
                         QSet<QString>& importing, int depth) {
    QList<CssRule> out;
    for (CssRule rule : rules) {
      switch (rule.kind) {
        case CssRule::Kind::style: {
          QStringList selectors;
          bool namesRoot = false;
          for (const QString& selector : CssStyleSheet::splitTopLevel(rule.prelude)) {
            if (selector.isEmpty()) continue;
            const ScopedSelector scopedSelector = scoped(selector, root);
            selectors << scopedSelector.text;
            namesRoot = namesRoot || scopedSelector.namesRoot;
          }
          if (selectors.isEmpty()) break;
          rule.prelude = selectors.join(QStringLiteral(", "));
          rewriteDeclarations(rule.declarations, folder, extract);
          if (namesRoot) {
            QList<CssDeclaration> modes = rule.declarations;
            if (const QString mode = writingModeValue(modes); !mode.isEmpty()) writingMode = mode;
          }
          out << rule;
          break;
        }
        case CssRule::Kind::blockAtRule:
          if (rule.atName == QLatin1String("keyframes") || rule.atName == QLatin1String("-webkit-keyframes")) {
            for (CssRule& frame : rule.rules) rewriteDeclarations(frame.declarations, folder, extract);
          } else if (rule.atName == QLatin1String("media") || rule.atName == QLatin1String("supports") ||
                     rule.atName == QLatin1String("layer")) {
            rule.rules = rewrite(rule.rules, folder, root, importing, depth);
          } else {
            break;  // another document's rules, or what this engine does not know
          }
          out << rule;
          break;
        case CssRule::Kind::declarationAtRule:
          if (rule.atName == QLatin1String("font-face")) addFontFace(rule, folder);
          break;  // @page and the like have no meaning in a scrolled page
        case CssRule::Kind::statementAtRule:
          if (rule.atName == QLatin1String("import") && depth < kMaxImportDepth) {
            out << imported(rule.prelude, folder, root, importing, depth);
          }
          break;
      }
    }
    return out;
  }

  void addFontFace(CssRule rule, const QString& folder) {
    QList<CssDeclaration> kept;
    for (CssDeclaration declaration : rule.declarations) {
      if (declaration.property == QLatin1String("font-family")) {
        const QString name = cssUnquoted(declaration.value);
        if (name.isEmpty()) return;
        declaration.value = cssString(bookFamily(name));
      } else if (declaration.property == QLatin1String("src")) {
        QStringList sources;
        for (const QString& source : CssStyleSheet::splitTopLevel(declaration.value)) {
          bool dropped = false;
          const QString rewritten = rewrittenURLs(source, folder, extract, &dropped);
          if (!dropped && !rewritten.trimmed().isEmpty()) sources << rewritten;
        }
        if (sources.isEmpty()) return;
        declaration.value = sources.join(QStringLiteral(", "));
      }
      declaration.important = false;
      kept << declaration;
    }
    rule.declarations = kept;
    fontFaces += CssStyleSheet::serialize({rule});
  }

  // An @import of another member of the book, its rules read in place (under its media query).
  QList<CssRule> imported(const QString& prelude, const QString& folder, const QString& root, QSet<QString>& importing,
                          int depth) {
    static const QRegularExpression target(
        QStringLiteral(
            "^\\s*(?:url\\(\\s*(?:\"([^\"]*)\"|'([^']*)'|([^)\\s]*))\\s*\\)|\"([^\"]*)\"|'([^']*)')\\s*(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = target.match(prelude);
    if (!match.hasMatch()) return {};
    QString reference;
    for (int group = 1; group <= 5 && reference.isEmpty(); ++group) reference = match.captured(group);
    const QString path = EPUBPackage::resolve(folder, reference).first;
    if (path.isEmpty() || importing.contains(path)) return {};
    const std::optional<QString> css = read(path);
    if (!css) return {};
    importing.insert(path);
    QList<CssRule> rules = rewrite(CssStyleSheet::parse(*css), EPUBPackage::folderOf(path), root, importing, depth + 1);
    const QString media = match.captured(6).trimmed();
    if (media.isEmpty() || media.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) return rules;
    CssRule wrapped;
    wrapped.kind = CssRule::Kind::blockAtRule;
    wrapped.atName = QStringLiteral("media");
    wrapped.prelude = media;
    wrapped.rules = rules;
    return {wrapped};
  }
};

}  // namespace

QString EPUBStyles::addSheet(const QString& css, const QString& folder, bool structural, QSet<QString>& importing) {
  const QString scope = QStringLiteral("tw-css-%1").arg(nextSheet_++);
  // A fixed-layout page is its styles (every box placed by them), so it keeps them whatever the
  // switch says.
  const QString root =
      structural ? QStringLiteral(":where(.%1)").arg(scope)
                 : QStringLiteral(":where(:root:not(.%1) .%2, .tw-fixed-page.%2)").arg(QLatin1String(offClass), scope);
  QString writingMode;
  SheetWriter writer{read_, extract_, fontFaces_, writingMode};
  const QList<CssRule> rules = writer.rewrite(CssStyleSheet::parse(css), folder, root, importing, 0);
  (structural ? structural_ : rules_) << std::pair{scope, CssStyleSheet::serialize(rules)};
  if (!writingMode.isEmpty()) writingModes_.insert(scope, writingMode);
  return scope;
}

QString EPUBStyles::styleSheet() const {
  QString layer;
  for (const auto& sheets : {rules_, structural_}) {
    for (const auto& [scope, rules] : sheets) layer += writtenIds(rules, users_.value(scope), idsAsWritten_);
  }
  return QStringLiteral("/* The book's own styles, each sheet inside the chapters that use it. */\n") + fontFaces_ +
         QStringLiteral("@layer tw-book {\n") + layer + QStringLiteral("}\n");
}
