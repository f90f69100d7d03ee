#include "quiz/engine/QuizController.h"

#include "base/Graphemes.h"
#include "persistence/SettingsStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"

#include <QRegularExpression>
#include <QUuid>

#include <cstdio>

namespace {
// The voice settings a question-audio key names; empty without settings.
struct QuestionAudioVoice {
  QString provider;
  QString engine;
  QString voice;
  QString modelPath;
};

QuestionAudioVoice questionAudioVoice(const QuizRuntime& runtime) {
  const SettingsStore* settings = runtime.settings;
  if (!settings) return {};
  return {settings->quizTTSProvider(), settings->kokoroEngine(), settings->kokoroVoice(), settings->kokoroModelPath()};
}

// The voice that will speak, not the setting as written: a setting that names no known voice is
// spoken by the default one, and audio kept under the setting's name would be served unchanged
// once the setting is corrected to the voice it meant.
QString questionAudioSpeaker(const QuestionAudioVoice& voice) {
  return GoogleCloudQuizTTSPlayer::kokoroVoiceFor(voice.voice).trimmed().toLower();
}
}  // namespace

QString QuizController::spokenQuestionText(const QuizQuestionState& question) {
  QStringList numbered;
  for (int i = 0; i < question.options.size(); ++i) {
    numbered << QString::number(i + 1) + QStringLiteral(". ") + question.options[i];
  }
  return question.prompt + QStringLiteral(". ") + numbered.join(QStringLiteral(". "));
}

QString QuizController::collapsedWhitespace(const QString& text) {
  static const QRegularExpression whiteSpaceRun(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  QString collapsed = text.trimmed();
  collapsed.replace(whiteSpaceRun, QStringLiteral(" "));
  return collapsed;
}

QString QuizController::questionAudioContentKey(const QString& kind, const QString& variant,
                                                const QuizQuestionState& question, const QuizRuntime& runtime) {
  QStringList options;
  for (const QString& option : question.options) options << collapsedWhitespace(option);
  const bool hasCorrectOption = question.correctIndex >= 0 && question.correctIndex < question.options.size();
  const QuestionAudioVoice voice = questionAudioVoice(runtime);
  return QStringList{QStringLiteral("v2"),
                     kind,
                     variant,
                     collapsedWhitespace(question.prompt),
                     options.join(QStringLiteral("||")),
                     hasCorrectOption ? collapsedWhitespace(question.options[question.correctIndex]) : QString(),
                     voice.provider.trimmed().toLower(),
                     voice.engine.trimmed().toLower(),
                     questionAudioSpeaker(voice),
                     voice.modelPath.trimmed()}
      .join(QLatin1Char('|'));
}

QString QuizController::questionAudioIdentityKey(const QuizQuestionState& question, const QuizRuntime& runtime) {
  const QuestionAudioVoice voice = questionAudioVoice(runtime);
  return QStringList{question.id, voice.provider, voice.engine, voice.voice, voice.modelPath}.join(QLatin1Char('|'));
}

bool QuizController::liveQuizDebugEnabled() {
  const QByteArray name("TARNWICK_LIVE_QUIZ_DEBUG");
  if (!qEnvironmentVariableIsSet(name.constData())) return false;
  const QString value = qEnvironmentVariable(name.constData());
  return value == QLatin1String("1") || value.toLower() == QLatin1String("true");
}

bool QuizController::logLiveQuizEvent(const QString& event, const QString& detail, const QuizStore& quiz) {
  if (!liveQuizDebugEnabled()) return false;
  const QuizQuestionState* current = quiz.currentQuestion();
  QString line = QStringLiteral("[LiveQuiz] ") + event + QStringLiteral(" · phase=") +
                 storedText(quiz.liveVoicePhase()) + QStringLiteral(" · turn=") +
                 quiz.liveTurnID().toString(QUuid::WithoutBraces).toUpper().left(8) + QStringLiteral(" · q=") +
                 (current ? graphemePrefix(current->id, 8) : QStringLiteral("none"));
  if (!detail.isEmpty()) line += QStringLiteral(" · ") + detail;
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
  return true;
}
