#include "shell/InlineExplanationViewModel.h"

#include <QRegularExpression>

namespace InlineExplanation {

HighlightColors highlightColors(int pair) {
  switch (((pair % 3) + 3) % 3) {
    case 0: return {QColor::fromRgbF(245 / 255.0f, 158 / 255.0f, 11 / 255.0f, 0.25f), QColor(254, 215, 170)};
    case 1: return {QColor::fromRgbF(52 / 255.0f, 211 / 255.0f, 153 / 255.0f, 0.2f), QColor(167, 243, 208)};
    default: return {QColor::fromRgbF(96 / 255.0f, 165 / 255.0f, 250 / 255.0f, 0.2f), QColor(191, 219, 254)};
  }
}

QList<ExplanationRun> highlightedText(const QString& text) {
  static const QRegularExpression mark(QStringLiteral("==([^=]+)=="));
  QList<ExplanationRun> runs;
  qsizetype position = 0;
  int index = 0;
  for (auto it = mark.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    if (match.capturedStart() > position) runs.append({text.sliced(position, match.capturedStart() - position), {}});
    runs.append({match.captured(1), index % 3});
    ++index;
    position = match.capturedEnd();
  }
  if (position < text.size()) runs.append({text.sliced(position), {}});
  return runs;
}

QList<ExplanationRun> displayText(const InlineExplanationViewModel& model) {
  return highlightedText(model.isStreaming() ? model.rawText() + QStringLiteral(" ▌") : model.rawText());
}

const QList<FollowUp>& followUps() {
  static const QList<FollowUp> list{
      {QStringLiteral("Why it matters"), QStringLiteral("questionmark.bubble"),
       QStringLiteral("Why does this matter? Connect to the bigger ideas in this topic.")},
      {QStringLiteral("Quiz me"), QStringLiteral("checklist"),
       QStringLiteral("Create a quick quiz question to test understanding of this.")},
      {QStringLiteral("Simpler"), QStringLiteral("text.magnifyingglass"),
       QStringLiteral("Explain in even simpler terms with a relatable analogy.")},
  };
  return list;
}

}  // namespace InlineExplanation
