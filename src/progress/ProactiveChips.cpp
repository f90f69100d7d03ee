/*
 * Turns the cues found on a page into chips: suggested questions, each with a title, a prompt and
 * an action that sends it. templateChips goes through the kinds of cue in a fixed order, which is
 * also the order of the list, and adds at most one chip for each. A general question about the
 * anchor sentence, or a page summary, fills in when the cues gave few chips or none. Running a
 * chip clears the agent's highlights before asking, and runGeneratedChip does the same for a chip
 * whose title is itself the question.
 */
#include "progress/ProactiveChips.h"

#include <QHash>

#include <algorithm>

namespace ProactiveChips {

namespace {

QString inQuotes(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// The first three words of a term, for a title.
QString leadingWords(const QString& text, qsizetype count) {
  // Empty parts are skipped so that double spaces do not count as words; a text with fewer words
  // comes back with all it has.
  return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, count).join(QLatin1Char(' '));
}

// "What are vectors?", "What is Octave?", "What is a cell array" reads as a person asks it; a
// lone common noun without its article does not ("What is introduction?"), so it is asked about
// as the page uses it.
QString termTitle(const QString& term, const QString& verb) {
  // A capital anywhere marks a name, not just at the start: "pH" gives "What is pH?", while
  // "introduction" is asked about as used here.
  const bool named = std::any_of(term.cbegin(), term.cend(), [](QChar c) { return c.isUpper(); });
  if (verb == u"are" || named || term.contains(u' ')) return QStringLiteral("What ") + verb + u' ' + term + u'?';
  return QStringLiteral("What does \u201C") + term + QStringLiteral("\u201D mean here?");
}

}  // namespace

// With qHash's default seed the same text gives the same number throughout a run, so a chip keeps
// its id when the page's chips are built again. The signed cast means the number can start with a
// minus.
QString idHash(const QString& text) { return QString::number(static_cast<qint64>(qHash(text))); }

QString questionVerb(const QString& term) {
  const QString lower = term.toLower();
  // Singular words that end in s must be caught before the plain test for s below: "class",
  // "analysis" and "radius" take "is", while "vectors" falls through to "are".
  if (lower.endsWith(QLatin1String("ss")) || lower.endsWith(QLatin1String("sis")) ||
      lower.endsWith(QLatin1String("us"))) {
    return QStringLiteral("is");
  }
  return lower.endsWith(QLatin1Char('s')) ? QStringLiteral("are") : QStringLiteral("is");
}

void runGeneratedChip(const QString& title, const QString& grounding, const ChipActions& actions) {
  // Cleared before asking, so that highlights made for the new question are not wiped with the old
  // ones. Either callback may be unset and is then skipped.
  if (actions.clearAgentHighlights) actions.clearAgentHighlights();
  if (actions.askAgentAboutPassage) {
    // Empty grounding is passed on as no quote at all, not as an empty one.
    actions.askAgentAboutPassage(title, grounding.isEmpty() ? std::nullopt : std::optional<QString>(grounding));
  }
}

QList<ChipItem> templateChips(const PageSignals& cues, const QString& documentId, int page,
                              const ChipActions& actions) {
  QList<ChipItem> chips;
  // A page with no cues gets no chips, not even the summary at the end.
  if (cues == PageSignals::empty()) return chips;
  const QString p = QString::number(page);
  // Page 4 of document "abc" gives ids like "chip-fig-abc-4-" followed by the hash, so the same
  // text on two pages makes two different chips.
  const QString base = documentId + QLatin1Char('-') + p + QLatin1Char('-');
  const auto add = [&](const QString& prefix, const QString& hashed, const char* icon, const QString& title,
                       const QString& prompt, const std::optional<QString>& quote) {
    ChipItem chip{prefix + base + idHash(hashed), QString::fromLatin1(icon), title, prompt, quote, {}};
    // Captured by value: the action runs after this function has returned, when its arguments may
    // be gone.
    chip.action = [actions, prompt, quote] {
      if (actions.clearAgentHighlights) actions.clearAgentHighlights();
      if (actions.askAgentAboutPassage) actions.askAgentAboutPassage(prompt, quote);
    };
    chips.append(std::move(chip));
  };

  if (!cues.figureRefs.isEmpty()) {
    // Just the first figure is used. The quote is the page's anchor sentence, which may be absent;
    // the chip is made all the same.
    const QString& figure = cues.figureRefs.first();
    add(QStringLiteral("chip-fig-"), figure, "photo", QStringLiteral("Connect to ") + figure,
        QStringLiteral("Connect the text on p.") + p + QStringLiteral(" to ") + figure +
            QStringLiteral(". Highlight relevant sentences and explain how the figure illustrates the concept."),
        cues.anchorSentence);
  }
  // A full name: a lone capitalised word is as often a product, a code name or the page's own
  // subject ("Octave", "Potato", "Debian"), whose role says nothing.
  const auto fullName = std::find_if(cues.namedEntities.cbegin(), cues.namedEntities.cend(),
                                     [](const QString& name) { return name.contains(u' '); });
  if (fullName != cues.namedEntities.cend()) {
    const QString& entity = *fullName;
    add(QStringLiteral("chip-ner-"), entity, "person.text.rectangle", QStringLiteral("Role of ") + entity,
        QStringLiteral("What role does ") + inQuotes(entity) + QStringLiteral(" play in p.") + p +
            QStringLiteral("? Quote the relevant passage and explain its significance."),
        cues.anchorSentence);
  }
  // Definition terms come first, so they win over key nouns in both branches below.
  const QStringList terms = cues.definitionTerms + cues.keyNouns;
  if (cues.definitionAnchor) {
    const QString& definition = *cues.definitionAnchor;
    const QString term = terms.isEmpty() ? QStringLiteral("this concept") : terms.first();
    // The title is cut to three words to stay short, while the prompt names the whole term.
    add(QStringLiteral("chip-def-"), definition, "text.magnifyingglass",
        QStringLiteral("Define ") + leadingWords(term, 3),
        QStringLiteral("Based on p.") + p + QStringLiteral(": ") + inQuotes(definition) + QStringLiteral(" — define ") +
            inQuotes(term) + QStringLiteral(" in your own words and give one real-world example."),
        definition);
  } else {
    // Without a defining sentence, the first term of at least five characters is asked about:
    // "node" is passed over and "graph" taken. If none is long enough, there is no term chip.
    const auto longTerm = std::find_if(terms.cbegin(), terms.cend(), [](const QString& t) { return t.size() > 4; });
    if (longTerm != terms.cend()) {
      const QString& term = *longTerm;
      const QString verb = questionVerb(term);
      add(QStringLiteral("chip-term-"), term, "text.magnifyingglass", termTitle(term, verb),
          QStringLiteral("What ") + verb + QLatin1Char(' ') + inQuotes(term) + QStringLiteral(" as used on p.") + p +
              QStringLiteral("? Quote the exact passage, then explain in one sentence."),
          cues.anchorSentence);
    }
  }
  // The flag alone is not enough, since the prompt quotes the sentence that describes the steps.
  if (cues.hasProcess && cues.processAnchor) {
    const QString& process = *cues.processAnchor;
    add(QStringLiteral("chip-proc-"), process, "list.number", QStringLiteral("Walk through the steps"),
        QStringLiteral("Walk me through the sequence described on p.") + p + QStringLiteral(": ") + inQuotes(process) +
            QStringLiteral(". List each step and explain what happens at each stage."),
        process);
  }
  // Only about a sentence that gives the cause: another sentence of the page would be asked
  // about a cause it does not name.
  if (const std::optional<QString>& cause = cues.causalAnchor; cues.hasCausalLanguage && cause) {
    add(QStringLiteral("chip-mech-"), *cause, "arrow.triangle.branch", QStringLiteral("What causes this?"),
        QStringLiteral("Explain the cause-and-effect relationship on p.") + p + QStringLiteral(": ") +
            inQuotes(*cause) + QStringLiteral(". Use source highlights."),
        cause);
  }
  if (const std::optional<QString>& compared = cues.comparisonAnchor; cues.hasComparison && compared) {
    // The quote is the comparing sentence itself, not the page's anchor sentence, so the question
    // and its passage agree.
    add(QStringLiteral("chip-cmp-"), *compared, "arrow.left.arrow.right", QStringLiteral("Compare these"),
        QStringLiteral("Explain what is being compared on p.") + p + QStringLiteral(": ") + inQuotes(*compared) +
            QStringLiteral(". What are the key differences?"),
        compared);
  }
  if (cues.statisticalAnchor) {
    const QString& statistic = *cues.statisticalAnchor;
    add(QStringLiteral("chip-stat-"), statistic, "chart.bar", QStringLiteral("What does this data show?"),
        QStringLiteral("Interpret the data on p.") + p + QStringLiteral(": ") + inQuotes(statistic) +
            QStringLiteral(". What does this number/statistic reveal about the topic?"),
        statistic);
  }
  // Counted before the fallbacks. With an anchor sentence, two chips become three and three stay
  // three. Without one, a single chip is left alone, and the summary is added only when there are
  // none.
  const qsizetype fromCues = chips.size();
  if (cues.anchorSentence && fromCues < 3) {
    const QString& key = *cues.anchorSentence;
    add(QStringLiteral("chip-why-"), key, "questionmark.bubble", QStringLiteral("Why does this matter?"),
        QStringLiteral("Explain the significance of this key idea on p.") + p + QStringLiteral(": ") + inQuotes(key) +
            QStringLiteral(". Why is it important for understanding the broader topic?"),
        key);
  } else if (!cues.anchorSentence && fromCues == 0) {
    const QString prompt = QStringLiteral("Summarize the key ideas on p.") + p +
                           QStringLiteral(". Use highlights to ground your explanation.");
    // Built without the helper because its id carries no hash: there is one summary for each page
    // and no quoted text to tell apart.
    ChipItem chip{QStringLiteral("chip-summary-") + documentId + QLatin1Char('-') + p,
                  QStringLiteral("sparkles"),
                  QStringLiteral("Summarize this page"),
                  prompt,
                  std::nullopt,
                  {}};
    chip.action = [actions, prompt] {
      if (actions.clearAgentHighlights) actions.clearAgentHighlights();
      if (actions.askAgentAboutPassage) actions.askAgentAboutPassage(prompt, std::nullopt);
    };
    chips.append(std::move(chip));
  }
  return chips;
}

}  // namespace ProactiveChips
