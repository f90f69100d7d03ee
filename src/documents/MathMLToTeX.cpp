#include "documents/MathMLToTeX.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace MathMLToTeX {
namespace {

// Deeper nesting than this is typeset as its text: a hostile book cannot exhaust the stack.
constexpr int kMaxDepth = 48;

QString escapedMath(const QString& text) {
  QString out;
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\': out += QStringLiteral("\\backslash "); break;
      case '{': out += QStringLiteral("\\{"); break;
      case '}': out += QStringLiteral("\\}"); break;
      case '#': out += QStringLiteral("\\#"); break;
      case '$': out += QStringLiteral("\\$"); break;
      case '%': out += QStringLiteral("\\%"); break;
      case '&': out += QStringLiteral("\\&"); break;
      case '_': out += QStringLiteral("\\_"); break;
      case '^': out += QStringLiteral("\\hat{}"); break;
      case '~': out += QStringLiteral("\\sim "); break;
      // Invisible operators (function application, times, separator, plus) show nothing.
      case 0x2061:
      case 0x2062:
      case 0x2063:
      case 0x2064: break;
      case 0x00A0: out += QStringLiteral("~"); break;
      default: out += c;
    }
  }
  return out;
}

QString escapedTeXText(const QString& text) {
  QString out;
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\': out += QStringLiteral("\\textbackslash{}"); break;
      case '{': out += QStringLiteral("\\{"); break;
      case '}': out += QStringLiteral("\\}"); break;
      case '#': out += QStringLiteral("\\#"); break;
      case '$': out += QStringLiteral("\\$"); break;
      case '%': out += QStringLiteral("\\%"); break;
      case '&': out += QStringLiteral("\\&"); break;
      case '_': out += QStringLiteral("\\_"); break;
      case '^': out += QStringLiteral("\\textasciicircum{}"); break;
      case '~': out += QStringLiteral("\\textasciitilde{}"); break;
      default: out += c;
    }
  }
  return out;
}

QString variantCommand(const QString& variant) {
  static const QHash<QString, QString> commands{
      {QStringLiteral("normal"), QStringLiteral("\\mathrm")},
      {QStringLiteral("bold"), QStringLiteral("\\mathbf")},
      {QStringLiteral("italic"), QStringLiteral("\\mathit")},
      {QStringLiteral("bold-italic"), QStringLiteral("\\boldsymbol")},
      {QStringLiteral("double-struck"), QStringLiteral("\\mathbb")},
      {QStringLiteral("script"), QStringLiteral("\\mathcal")},
      {QStringLiteral("bold-script"), QStringLiteral("\\mathcal")},
      {QStringLiteral("fraktur"), QStringLiteral("\\mathfrak")},
      {QStringLiteral("bold-fraktur"), QStringLiteral("\\mathfrak")},
      {QStringLiteral("sans-serif"), QStringLiteral("\\mathsf")},
      {QStringLiteral("bold-sans-serif"), QStringLiteral("\\mathsf")},
      {QStringLiteral("monospace"), QStringLiteral("\\mathtt")},
  };
  return commands.value(variant.trimmed().toLower());
}

QString group(const QString& tex) { return QLatin1Char('{') + tex + QLatin1Char('}'); }

// Operators whose scripts go above and below them, as limits.
bool isLargeOperator(const QString& text) {
  static const QSet<QString> operators{
      QStringLiteral("∑"), QStringLiteral("∏"), QStringLiteral("∐"), QStringLiteral("⋀"),
      QStringLiteral("⋁"), QStringLiteral("⋂"), QStringLiteral("⋃"), QStringLiteral("⨀"),
      QStringLiteral("⨁"), QStringLiteral("⨂"), QStringLiteral("⨄"), QStringLiteral("⨆"),
      QStringLiteral("∫"), QStringLiteral("∬"), QStringLiteral("∭"), QStringLiteral("∮")};
  return operators.contains(text);
}

bool isLimitName(const QString& text) {
  static const QSet<QString> names{QStringLiteral("lim"), QStringLiteral("max"), QStringLiteral("min"),
                                   QStringLiteral("sup"), QStringLiteral("inf")};
  return names.contains(text);
}

class Converter {
 public:
  QString element(const HtmlElement& node, int depth) {
    if (depth > kMaxDepth) return group(escapedMath(node.text()));
    const QString name = localName(node);
    const QList<HtmlElement> children = node.childElements();
    auto child = [&](qsizetype i) { return i < children.size() ? element(children[i], depth + 1) : QString(); };

    if (name == QLatin1String("mi")) return identifier(node);
    if (name == QLatin1String("mn")) return withVariant(node, escapedMath(node.text()));
    if (name == QLatin1String("mo")) return withVariant(node, escapedMath(node.text()));
    if (name == QLatin1String("mtext"))
      return QStringLiteral("\\text{") + escapedTeXText(node.rawText()) + QLatin1Char('}');
    if (name == QLatin1String("ms")) {
      return QStringLiteral("\\text{\"") + escapedTeXText(node.text()) + QStringLiteral("\"}");
    }
    if (name == QLatin1String("mspace")) return space(node.attribute(QStringLiteral("width")));
    if (name == QLatin1String("mglyph"))
      return QStringLiteral("\\text{") + escapedTeXText(node.attribute(QStringLiteral("alt"))) + QLatin1Char('}');
    if (name == QLatin1String("msup")) return group(child(0)) + QStringLiteral("^") + group(child(1));
    if (name == QLatin1String("msub")) return group(child(0)) + QStringLiteral("_") + group(child(1));
    if (name == QLatin1String("msubsup")) {
      return group(child(0)) + QStringLiteral("_") + group(child(1)) + QStringLiteral("^") + group(child(2));
    }
    if (name == QLatin1String("mfrac")) {
      const QString thickness = node.attribute(QStringLiteral("linethickness")).trimmed();
      if (thickness == QLatin1String("0") || thickness.startsWith(QLatin1String("0px")) ||
          thickness == QLatin1String("0em")) {
        return QStringLiteral("\\genfrac{}{}{0pt}{}") + group(child(0)) + group(child(1));
      }
      return QStringLiteral("\\frac") + group(child(0)) + group(child(1));
    }
    if (name == QLatin1String("msqrt")) return QStringLiteral("\\sqrt") + group(row(children, depth));
    if (name == QLatin1String("mroot"))
      return QStringLiteral("\\sqrt[") + child(1) + QStringLiteral("]") + group(child(0));
    if (name == QLatin1String("mover")) return over(children, node, depth);
    if (name == QLatin1String("munder")) return under(children, node, depth);
    if (name == QLatin1String("munderover")) {
      return limitsBase(children, depth) + QStringLiteral("_") + group(child(1)) + QStringLiteral("^") +
             group(child(2));
    }
    if (name == QLatin1String("mmultiscripts")) return multiscripts(children, depth);
    if (name == QLatin1String("mfenced")) return fenced(node, children, depth);
    if (name == QLatin1String("menclose")) return enclosed(node, row(children, depth));
    if (name == QLatin1String("mphantom")) return QStringLiteral("\\phantom") + group(row(children, depth));
    if (name == QLatin1String("mtable")) return table(node, children, depth);
    if (name == QLatin1String("semantics")) return semantics(children, depth);
    if (name == QLatin1String("annotation") || name == QLatin1String("annotation-xml") ||
        name == QLatin1String("mprescripts") || name == QLatin1String("none")) {
      return {};
    }
    if (name == QLatin1String("maction")) {
      bool ok = false;
      const int selection = node.attribute(QStringLiteral("selection")).toInt(&ok);
      return child(ok && selection > 0 ? selection - 1 : 0);
    }
    if (name == QLatin1String("mstyle")) {
      const QString command = variantCommand(node.attribute(QStringLiteral("mathvariant")));
      const QString inner = row(children, depth);
      if (node.attribute(QStringLiteral("displaystyle")) == QLatin1String("true")) {
        return group(QStringLiteral("\\displaystyle ") + inner);
      }
      return command.isEmpty() ? group(inner) : command + group(inner);
    }
    // mrow, mpadded, merror, math itself and anything unknown: the row of what it holds.
    return group(row(children, depth));
  }

  QString row(const QList<HtmlElement>& children, int depth) {
    QStringList parts;
    for (const HtmlElement& item : children) {
      const QString tex = element(item, depth + 1);
      if (!tex.isEmpty()) parts << tex;
    }
    return parts.join(QLatin1Char(' '));
  }

 private:
  QString identifier(const HtmlElement& node) {
    const QString text = node.text();
    const QString variant = node.attribute(QStringLiteral("mathvariant"));
    if (!variant.isEmpty()) {
      const QString command = variantCommand(variant);
      if (!command.isEmpty()) return command + group(escapedMath(text));
    }
    // A name of several letters is upright, as MathML draws it ("sin", "max").
    if (text.size() > 1 && !(text.size() == 2 && text.at(0).isHighSurrogate())) {
      return QStringLiteral("\\mathrm{") + escapedMath(text) + QLatin1Char('}');
    }
    return escapedMath(text);
  }

  QString withVariant(const HtmlElement& node, const QString& tex) {
    const QString command = variantCommand(node.attribute(QStringLiteral("mathvariant")));
    return command.isEmpty() ? tex : command + group(tex);
  }

  static QString space(const QString& width) {
    static const QRegularExpression length(QStringLiteral("^\\s*(\\d*\\.?\\d+)\\s*(em|ex|px|pt|mm|cm|in|mu)\\s*$"));
    const QRegularExpressionMatch match = length.match(width);
    if (match.hasMatch()) return QStringLiteral("\\hspace{") + match.captured(1) + match.captured(2) + QLatin1Char('}');
    return QStringLiteral("\\;");
  }

  // The base of munder, mover and munderover; a large operator takes its limits above and below.
  QString limitsBase(const QList<HtmlElement>& children, int depth) {
    if (children.isEmpty()) return QStringLiteral("{}");
    const QString base = element(children[0], depth + 1);
    const QString text = children[0].text();
    if (isLargeOperator(text)) return base + QStringLiteral("\\limits");
    if (isLimitName(text)) return QStringLiteral("\\operatorname*{") + escapedMath(text) + QLatin1Char('}');
    return QStringLiteral("\\mathop") + group(base) + QStringLiteral("\\limits");
  }

  QString over(const QList<HtmlElement>& children, const HtmlElement& node, int depth) {
    if (children.size() < 2) return group(row(children, depth));
    const QString base = element(children[0], depth + 1);
    const QString mark = children[1].text();
    static const QHash<QString, QString> accents{
        {QStringLiteral("¯"), QStringLiteral("\\overline")},
        {QStringLiteral("‾"), QStringLiteral("\\overline")},
        {QStringLiteral("―"), QStringLiteral("\\overline")},
        {QStringLiteral("_"), QStringLiteral("\\overline")},
        {QStringLiteral("^"), QStringLiteral("\\widehat")},
        {QStringLiteral("ˆ"), QStringLiteral("\\widehat")},
        {QStringLiteral("~"), QStringLiteral("\\widetilde")},
        {QStringLiteral("˜"), QStringLiteral("\\widetilde")},
        {QStringLiteral("→"), QStringLiteral("\\overrightarrow")},
        {QStringLiteral("←"), QStringLiteral("\\overleftarrow")},
        {QStringLiteral("˙"), QStringLiteral("\\dot")},
        {QStringLiteral("¨"), QStringLiteral("\\ddot")},
        {QStringLiteral("⏞"), QStringLiteral("\\overbrace")},
        {QStringLiteral("⃗"), QStringLiteral("\\vec")},
    };
    const bool accent = node.attribute(QStringLiteral("accent")) == QLatin1String("true") ||
                        localName(children[1]) == QLatin1String("mo");
    if (accent && accents.contains(mark)) return accents.value(mark) + group(base);
    return QStringLiteral("\\overset") + group(element(children[1], depth + 1)) + group(base);
  }

  QString under(const QList<HtmlElement>& children, const HtmlElement&, int depth) {
    if (children.size() < 2) return group(row(children, depth));
    const QString mark = children[1].text();
    if (localName(children[1]) == QLatin1String("mo")) {
      if (mark == QLatin1String("_") || mark == QLatin1String("¯") || mark == QLatin1String("‾")) {
        return QStringLiteral("\\underline") + group(element(children[0], depth + 1));
      }
      if (mark == QLatin1String("⏟")) return QStringLiteral("\\underbrace") + group(element(children[0], depth + 1));
    }
    const QString text = children[0].text();
    if (isLargeOperator(text) || isLimitName(text)) {
      return limitsBase(children, depth) + QStringLiteral("_") + group(element(children[1], depth + 1));
    }
    return QStringLiteral("\\underset") + group(element(children[1], depth + 1)) +
           group(element(children[0], depth + 1));
  }

  QString multiscripts(const QList<HtmlElement>& children, int depth) {
    if (children.isEmpty()) return {};
    QString post;
    QString pre;
    bool prescripts = false;
    for (qsizetype i = 1; i < children.size(); ++i) {
      if (localName(children[i]) == QLatin1String("mprescripts")) {
        prescripts = true;
        continue;
      }
      const QString sub = element(children[i], depth + 1);
      const QString sup = i + 1 < children.size() ? element(children[i + 1], depth + 1) : QString();
      ++i;
      QString& side = prescripts ? pre : post;
      side += QStringLiteral("_") + group(sub) + QStringLiteral("^") + group(sup);
    }
    return (pre.isEmpty() ? QString() : QStringLiteral("{}") + pre) + group(element(children[0], depth + 1)) + post;
  }

  static QString fence(const QString& text, bool opening) {
    if (text.isEmpty()) return QStringLiteral(".");
    if (text == QLatin1String("{")) return QStringLiteral("\\{");
    if (text == QLatin1String("}")) return QStringLiteral("\\}");
    if (text == QLatin1String("⟨") || text == QLatin1String("〈")) return QStringLiteral("\\langle");
    if (text == QLatin1String("⟩") || text == QLatin1String("〉")) return QStringLiteral("\\rangle");
    if (text == QLatin1String("‖")) return QStringLiteral("\\|");
    static const QString plain = QStringLiteral("()[]|/");
    if (text.size() == 1 && plain.contains(text)) return text;
    return opening ? QStringLiteral("(") : QStringLiteral(")");
  }

  QString fenced(const HtmlElement& node, const QList<HtmlElement>& children, int depth) {
    const QString open = node.hasAttribute(QStringLiteral("open")) ? node.attribute(QStringLiteral("open")).trimmed()
                                                                   : QStringLiteral("(");
    const QString close = node.hasAttribute(QStringLiteral("close")) ? node.attribute(QStringLiteral("close")).trimmed()
                                                                     : QStringLiteral(")");
    QString separators = node.hasAttribute(QStringLiteral("separators"))
                             ? node.attribute(QStringLiteral("separators")).remove(QLatin1Char(' '))
                             : QStringLiteral(",");
    QString inner;
    for (qsizetype i = 0; i < children.size(); ++i) {
      if (i > 0 && !separators.isEmpty()) {
        inner +=
            escapedMath(QString(separators.at(std::min<qsizetype>(i - 1, separators.size() - 1)))) + QLatin1Char(' ');
      }
      inner += element(children[i], depth + 1) + QLatin1Char(' ');
    }
    return QStringLiteral("\\left") + fence(open, true) + QLatin1Char(' ') + inner + QStringLiteral("\\right") +
           fence(close, false);
  }

  static QString enclosed(const HtmlElement& node, const QString& inner) {
    const QString notation = node.attribute(QStringLiteral("notation"));
    if (notation.contains(QLatin1String("updiagonalstrike")) ||
        notation.contains(QLatin1String("downdiagonalstrike"))) {
      return QStringLiteral("\\cancel") + group(inner);
    }
    if (notation.contains(QLatin1String("horizontalstrike"))) return QStringLiteral("\\sout") + group(inner);
    if (notation.contains(QLatin1String("radical"))) return QStringLiteral("\\sqrt") + group(inner);
    if (notation.contains(QLatin1String("circle"))) return QStringLiteral("\\textcircled") + group(inner);
    if (notation.isEmpty() || notation.contains(QLatin1String("box")) ||
        notation.contains(QLatin1String("roundedbox"))) {
      return QStringLiteral("\\boxed") + group(inner);
    }
    return group(inner);
  }

  QString table(const HtmlElement& node, const QList<HtmlElement>& rows, int depth) {
    QStringList lines;
    qsizetype columns = 1;
    for (const HtmlElement& tableRow : rows) {
      const QString rowName = localName(tableRow);
      if (rowName != QLatin1String("mtr") && rowName != QLatin1String("mlabeledtr")) continue;
      QStringList cells;
      QList<HtmlElement> entries = tableRow.childElements();
      if (rowName == QLatin1String("mlabeledtr") && !entries.isEmpty()) entries.removeFirst();
      for (const HtmlElement& cell : entries) cells << row(cell.childElements(), depth + 1);
      columns = std::max(columns, cells.size());
      lines << cells.join(QStringLiteral(" & "));
    }
    const QStringList align = node.attribute(QStringLiteral("columnalign")).simplified().split(QLatin1Char(' '));
    QString alignments;
    for (qsizetype i = 0; i < columns; ++i) {
      const QString a = align.isEmpty() ? QString() : align.at(std::min(i, align.size() - 1));
      alignments += a == QLatin1String("left")    ? QLatin1Char('l')
                    : a == QLatin1String("right") ? QLatin1Char('r')
                                                  : QLatin1Char('c');
    }
    return QStringLiteral("\\begin{array}{") + alignments + QStringLiteral("} ") +
           lines.join(QStringLiteral(" \\\\ ")) + QStringLiteral(" \\end{array}");
  }

  QString semantics(const QList<HtmlElement>& children, int depth) {
    for (const HtmlElement& item : children) {
      if (localName(item) != QLatin1String("annotation")) continue;
      const QString encoding = item.attribute(QStringLiteral("encoding")).toLower();
      if (encoding == QLatin1String("application/x-tex") || encoding == QLatin1String("tex") ||
          encoding == QLatin1String("latex") || encoding == QLatin1String("application/x-latex")) {
        const QString tex = item.rawText().trimmed();
        if (!tex.isEmpty()) return group(tex);
      }
    }
    return children.isEmpty() ? QString() : element(children[0], depth + 1);
  }
};

}  // namespace

QString localName(const HtmlElement& element) { return element.tagName().section(QLatin1Char(':'), -1); }

bool isDisplay(const HtmlElement& math) {
  return math.attribute(QStringLiteral("display")).trimmed().toLower() == QLatin1String("block") ||
         math.attribute(QStringLiteral("mode")).trimmed().toLower() == QLatin1String("display");
}

QString convert(const HtmlElement& math) {
  Converter converter;
  return converter.row(math.childElements(), 0).trimmed();
}

}  // namespace MathMLToTeX
