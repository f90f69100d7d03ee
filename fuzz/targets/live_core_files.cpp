// The files the live-capture core reads from a session folder or a model: the first line names
// which ("intent", "insights" or "vocabulary"), the rest is the file. A record that reads is
// written back and reads the same. A vocabulary's input has one more line before the file, a text
// to encode: the pieces spell the marked text exactly. (Scores so low that every sum overflows
// leave no path at all, and so no pieces.)
#include "FuzzInput.h"
#include "live_core/VeskLiveInsights.h"
#include "live_core/VeskLiveSessionIntent.h"
#include "live_core/VeskUnigramTokenizer.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <type_traits>

namespace {

template <typename Record>
void roundTrip(const QByteArray& bytes) {
  const QString folder = FuzzInput::scratchFolder();
  QFile file(QDir(folder).filePath(Record::fileName));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
  file.close();
  const std::optional<Record> record = Record::read(folder);
  if (!record) return;
  record->write(folder);
  const std::optional<Record> again = Record::read(folder);
  // An empty intent removes its file; everything else comes back as it was.
  const bool removed = std::is_same_v<Record, VeskLiveSessionIntent> && record->isEmpty();
  if (removed ? again.has_value() : again != record) std::abort();
}

void tokenize(const QByteArray& bytes) {
  const FuzzInput::Split input = FuzzInput::splitAtNewline(bytes);
  const std::optional<VeskUnigramTokenizer> tokenizer =
      VeskUnigramTokenizer::load(FuzzInput::writeFile(input.rest, QStringLiteral(".json")));
  if (!tokenizer) return;
  const QString text = QString::fromUtf8(input.head).trimmed();
  const QStringList pieces = tokenizer->encode(text, false);
  if (text.isEmpty()) {
    if (!pieces.isEmpty()) std::abort();
    return;
  }
  QString marked = text;
  marked.replace(QLatin1Char(' '), VeskUnigramTokenizer::wordBoundary);
  const QString spelled = pieces.join(QString());
  if (!pieces.isEmpty() && spelled != marked && spelled != VeskUnigramTokenizer::wordBoundary + marked) std::abort();
  for (const QString& piece : pieces) {
    if (piece.isEmpty()) std::abort();
  }
  tokenizer->decode(pieces);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInput::Split input = FuzzInput::splitAtNewline(FuzzInput::bytes(data, size));
  if (input.head == "intent") {
    roundTrip<VeskLiveSessionIntent>(input.rest);
  } else if (input.head == "insights") {
    roundTrip<VeskLiveInsights>(input.rest);
  } else if (input.head == "vocabulary") {
    tokenize(input.rest);
  }
  return 0;
}
