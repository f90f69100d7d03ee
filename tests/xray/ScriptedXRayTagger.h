#pragma once

#include "xray/XRayTagger.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <optional>
#include <utility>

// A tagger that knows only the names it is given: every occurrence of each, matched exactly,
// is a token with that name's tag, longer names first where two overlap. Sentences end after
// ".", "!" or "?" and the spaces that follow.
class ScriptedXRayTagger final : public XRayTagger {
 public:
  using Script = QList<std::pair<QString, std::optional<NameType>>>;
  explicit ScriptedXRayTagger(Script names) : names_(std::move(names)) {
    std::stable_sort(names_.begin(), names_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  }

  QList<TextRange> sentences(const QString& text) const override {
    static const QRegularExpression end(QStringLiteral("[.!?]+\\s*"));
    QList<TextRange> ranges;
    qsizetype start = 0;
    for (auto it = end.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch match = it.next();
      ranges.append(TextRange{start, match.capturedEnd() - start});
      start = match.capturedEnd();
    }
    if (start < text.size()) ranges.append(TextRange{start, text.size() - start});
    return ranges;
  }

  QList<XRayNameToken> nameTokens(const QString& text) const override {
    QList<XRayNameToken> tokens;
    auto overlaps = [&](qsizetype start, qsizetype length) {
      return std::any_of(tokens.cbegin(), tokens.cend(), [&](const XRayNameToken& token) {
        return start < token.range.end() && token.range.start < start + length;
      });
    };
    for (const auto& [name, tag] : names_) {
      for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1)) {
        if (!overlaps(at, name.size())) tokens.append(XRayNameToken{TextRange{at, name.size()}, name, tag});
      }
    }
    std::sort(tokens.begin(), tokens.end(),
              [](const XRayNameToken& a, const XRayNameToken& b) { return a.range.start < b.range.start; });
    return tokens;
  }

 private:
  Script names_;
};
