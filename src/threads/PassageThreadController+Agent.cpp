#include "base/Graphemes.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "threads/records/AgentErrorPayload.h"
#include "threads/records/PassageThreadCommentKind.h"

#include <QRegularExpression>

#include <memory>

QCoro::Task<std::optional<PassageThread>> PassageThreadController::createThreadWithAIAnchor(
    QString text, QString documentId, int pageIndex, std::optional<QString> pageText, DocumentDriverPtr driver,
    PassageThreadReplyProvider provider, QPointer<PassageThreadStore> store) {
  const QString question = text.trimmed();
  if (question.isEmpty() || !store) co_return std::nullopt;
  if (!pageText && driver) pageText = driver->text(pageIndex, pageIndex);
  const QString firstAnchor = initialAnchorQuote(pageText, question);

  bool reused = false;
  std::optional<PassageThread> thread = createThread(documentId, pageIndex, firstAnchor, *store);
  if (!thread) {
    // A second question on a page whose first long sentence already anchors an active thread is
    // asked in that thread rather than lost.
    thread = activeThread(documentId, pageIndex, firstAnchor, *store);
    if (!thread) co_return std::nullopt;
    reused = true;
  }
  // The composer takes the keyboard: the next question goes into the thread just asked.
  openThread(thread->id, *store, true);

  const QString context = pageText ? graphemePrefix(*pageText, contextCharacters) : QString();
  const QString message = QStringLiteral("@tarnwick ") + question;
  if (!replyRequest_) {
    // Nobody to ask: the question stays in the thread as its first comment.
    appendComment(makeComment(thread->id, PassageThreadCommentKind::user(), question), *store);
    co_return thread;
  }

  // The driver is not kept alive by a reply that outlasts its document.
  const std::weak_ptr<DocumentDriver> weakDriver = driver;
  driver.reset();
  const QPointer<PassageThreadController> self(this);
  QCoro::Task<std::optional<ReplySteps>> asking =
      replyRequest_(thread->id, message, context, std::move(provider), store, false, true);
  const std::optional<ReplySteps> steps = co_await asking;
  if (!self || !store || !steps || reused) co_return thread;

  const auto cited = std::find_if(steps->cbegin(), steps->cend(),
                                  [](const PassageThreadReplyStep& step) { return step.citation.has_value(); });
  if (cited == steps->cend()) co_return thread;
  const AgentResolvedSourceAnchor& citation = *cited->citation;
  const QString quote = citation.matchedQuote.isEmpty() ? citation.quote : citation.matchedQuote;
  const int preferredPage =
      static_cast<int>(std::clamp<qint64>(citation.page > 0 ? citation.page - 1 : citation.page,
                                          std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  const DocumentDriverPtr current = weakDriver.lock();
  const int page = resolveAnchorPage(quote, preferredPage, current.get()).value_or(pageIndex);
  reAnchorThread(thread->id, page, quote, *store);
  co_return thread;
}

QString PassageThreadController::removingAgentMentions(const QString& text) {
  static const QRegularExpression mention(
      QStringLiteral("(^|\\s)@(tarnwick|agent)\\b"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  QString cleaned = text;
  cleaned.remove(mention);
  return cleaned.trimmed();
}

QList<AgentTurn> PassageThreadController::conversationHistory(const QList<PassageThreadComment>& comments) {
  QList<AgentTurn> turns;
  for (const PassageThreadComment& comment : comments) {
    if (comment.authorKind == PassageThreadCommentKind::user()) {
      turns << AgentTurn{QStringLiteral("user"), removingAgentMentions(comment.text)};
    } else if (comment.authorKind == PassageThreadCommentKind::agent()) {
      turns << AgentTurn{QStringLiteral("assistant"), comment.text};
    }
  }
  return turns;
}

bool PassageThreadController::appendAgentError(const QString& threadId, const QString& message,
                                               const QString& retryText, PassageThreadStore& store) const {
  const QString payload = QString::fromUtf8(AgentErrorPayload{retryText, message}.toJson());
  return appendComment(makeComment(threadId, PassageThreadCommentKind::agentError(),
                                   QStringLiteral("The agent couldn't reply: ") + message, payload),
                       store);
}

FragmentArtifact PassageThreadController::demoProofMap() {
  const auto node = [](const char* id, const QString& label, std::optional<QString> justification, qint64 page,
                       const QString& quote, std::optional<QString> leg) {
    return ArtifactNode{QString::fromLatin1(id),     label,          std::move(justification),
                        {SourceAnchor{page, quote}}, std::move(leg), true};
  };
  const QString isotropy = QStringLiteral("isotropy");
  const QString gaussian = QStringLiteral("gaussian");
  FragmentArtifact artifact;
  artifact.id = QUuid::createUuid();
  artifact.kind = FragmentArtifactKind::proofMap;
  artifact.title = QStringLiteral("Why the isotropic Gaussian is the unique minimizer of the ISB");
  artifact.nodes = {
      node("a1", QStringLiteral("Scalar-covariance constraint"),
           QStringLiteral("trace / determinant / Frobenius / spectral radius held fixed"), 30,
           QStringLiteral("admissible p with covariance Σ"), isotropy),
      node("a2", QStringLiteral("Minimize tr(Σ⁻¹) over the eigenvalues"),
           QStringLiteral("Lemma 6 makes this the quantity to beat"), 31,
           QStringLiteral("Lemma 6 gives J(p) ≥ tr(Σ⁻¹)"), isotropy),
      node("a3", QStringLiteral("Convexity ⇒ all eigenvalues equal ⇒ Σ = s·I"),
           QStringLiteral("1/λ is convex; under fixed trace, Σ1/λᵢ is least when the λᵢ are equal"), 31,
           QStringLiteral("unique optimum to minimize bias"), isotropy),
      node("b1", QStringLiteral("Lemma 6: J(p) ≥ tr(Σ⁻¹)"),
           QStringLiteral("Fisher information is bounded below by the trace term"), 31,
           QStringLiteral("Lemma 6 gives J(p) ≥ tr(Σ⁻¹)"), gaussian),
      node("b2", QStringLiteral("Equality holds ⟺ p is Gaussian"),
           QStringLiteral("the bound is tight only at the Gaussian — forces Gaussianity independently"), 31,
           QStringLiteral("the isotropic Gaussian as the unique optimum"), gaussian),
      node("c1", QStringLiteral("∴ the isotropic Gaussian is the unique minimizer of the ISB"), std::nullopt, 31,
           QStringLiteral("isotropic Gaussian as the unique optimum to minimize bias"), std::nullopt),
  };
  artifact.edges = {
      {QStringLiteral("a1"), QStringLiteral("a2"), ArtifactEdgeKind::supports},
      {QStringLiteral("a2"), QStringLiteral("a3"), ArtifactEdgeKind::implies},
      {QStringLiteral("b1"), QStringLiteral("b2"), ArtifactEdgeKind::equalityCondition},
      {QStringLiteral("a3"), QStringLiteral("c1"), ArtifactEdgeKind::andJoin},
      {QStringLiteral("b2"), QStringLiteral("c1"), ArtifactEdgeKind::andJoin},
  };
  return artifact;
}

bool PassageThreadController::injectDemoProofMap(const QString& threadId, PassageThreadStore& store) const {
  const QString artifactJSON = QString::fromUtf8(demoProofMap().toJson());
  return appendComment(makeComment(threadId, PassageThreadCommentKind::agent(),
                                   QStringLiteral("Here is the proof structure — two legs meeting at the conclusion:"),
                                   std::nullopt, artifactJSON),
                       store);
}
