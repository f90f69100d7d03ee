#include "editing/DocumentEditingSession.h"

#include "base/FileWriting.h"
#include "documents/CsvCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>

namespace {

Result<void> writeEditedFileAtomically(const QString& path, const QByteArray& bytes) {
  if (Result<void> written = FileWriting::replaceFile(path, bytes); !written) {
    return fail(QStringLiteral("Could not write %1: %2").arg(QFileInfo(path).fileName(), written.error().message));
  }
  return {};
}

DocumentEditingSession::FileWriter& editedFileWriter() {
  static DocumentEditingSession::FileWriter writer = writeEditedFileAtomically;
  return writer;
}

// Strict UTF-8: a file with bytes that are not UTF-8 (or that a byte-order mark says is UTF-16)
// is refused, because saving would write its text back as UTF-8 and change every byte.
Result<QString> readEditedFileText(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return fail(QStringLiteral("Could not read %1: %2").arg(name, file.errorString()));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return fail(QStringLiteral("Could not read %1: %2").arg(name, file.errorString()));
  }
  // Stateless: an incomplete sequence at the end is an error, not a wait for more bytes. A
  // leading byte-order mark is dropped.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) return fail(QStringLiteral("%1 is not UTF-8 text").arg(name));
  return text;
}

const QString& editingLayoutTitle(DocumentEditingSession::MarkdownLayout layout) {
  static const QString titles[] = {QStringLiteral("Source"), QStringLiteral("Split"), QStringLiteral("Preview")};
  return titles[int(layout)];
}

}  // namespace

QString DocumentEditingSession::rawValue(MarkdownLayout layout) { return editingLayoutTitle(layout); }

std::optional<DocumentEditingSession::MarkdownLayout> DocumentEditingSession::markdownLayoutFromRaw(
    const QString& raw) {
  for (const MarkdownLayout layout : allMarkdownLayouts()) {
    if (editingLayoutTitle(layout) == raw) return layout;
  }
  return std::nullopt;
}

const QList<DocumentEditingSession::MarkdownLayout>& DocumentEditingSession::allMarkdownLayouts() {
  static const QList<MarkdownLayout> layouts = {MarkdownLayout::source, MarkdownLayout::split, MarkdownLayout::preview};
  return layouts;
}

DocumentEditingSession::FileWriter DocumentEditingSession::exchangeFileWriter(FileWriter writer) {
  return std::exchange(editedFileWriter(), writer ? std::move(writer) : FileWriter(writeEditedFileAtomically));
}

DocumentEditingSession::FileStamp DocumentEditingSession::stampOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  return {true, qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

DocumentEditingSession::DocumentEditingSession(const QUrl& fileURL, Kind kind, const QString& text, FileStamp stamp)
    : fileURL_(fileURL), kind_(kind), savedText_(text), text_(text), diskStamp_(stamp) {
  // Connected first, so it runs before any observer asks: every change of the content or of the
  // saved state is announced.
  connect(this, &Store::changed, this, [this] { unsavedCache_.reset(); });
  if (kind_ == Kind::csv) {
    savedRows_ = parseCSV(text);
    rows_ = savedRows_;
  }
}

Result<std::shared_ptr<DocumentEditingSession>> DocumentEditingSession::open(const QUrl& fileURL, Kind kind) {
  const QString path = fileURL.toLocalFile();
  // Taken before reading: a change made while reading is then noticed at the first save.
  const FileStamp stamp = stampOf(path);
  Result<QString> text = readEditedFileText(path);
  if (!text) return std::unexpected(text.error());
  return std::shared_ptr<DocumentEditingSession>(new DocumentEditingSession(fileURL, kind, *text, stamp));
}

bool DocumentEditingSession::canonicallyEqual(const QString& a, const QString& b) {
  return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool DocumentEditingSession::rowsMatchSaved() const {
  if (rows_.size() != savedRows_.size()) return false;
  for (qsizetype r = 0; r < rows_.size(); ++r) {
    const QStringList& row = rows_[r];
    const QStringList& saved = savedRows_[r];
    if (row.size() != saved.size()) return false;
    // A row still shared with the saved table is the same row; only edited rows are compared.
    if (row.constData() == saved.constData()) continue;
    for (qsizetype c = 0; c < row.size(); ++c) {
      if (!canonicallyEqual(row[c], saved[c])) return false;
    }
  }
  return true;
}

bool DocumentEditingSession::hasUnsavedChanges() const {
  // Asked by every observer of every change (the header, the tab marks, the recovery copy): the
  // answer is worked out once per change.
  if (!unsavedCache_) unsavedCache_ = kind_ == Kind::csv ? !rowsMatchSaved() : !canonicallyEqual(text_, savedText_);
  return *unsavedCache_;
}

QString DocumentEditingSession::serializedContent() const { return kind_ == Kind::csv ? serializeCSV(rows_) : text_; }

Result<void> DocumentEditingSession::save() {
  const QString path = fileURL_.toLocalFile();
  const QString content = serializedContent();
  if (const FileStamp now = stampOf(path); now != diskStamp_) {
    // Someone else wrote the file: their text would be lost without a word. The new stamp is
    // taken, so saving again overwrites it on purpose.
    diskStamp_ = now;
    const QString message = QStringLiteral("The file changed on disk since editing began; save again to overwrite it");
    setLastError(message);
    return fail(message);
  }
  if (const Result<void> written = editedFileWriter()(path, content.toUtf8()); !written) {
    setLastError(written.error().message);
    return written;
  }
  diskStamp_ = stampOf(path);
  savedText_ = content;
  savedRows_ = rows_;
  lastError_.reset();
  // The saved state changed even when no published field did: the dirty mark follows it.
  emit changed();
  return {};
}

void DocumentEditingSession::setPendingEditsFlush(QObject* owner, std::function<void()> flush) {
  pendingEditsOwner_ = owner;
  flushPendingEdits_ = std::move(flush);
}

void DocumentEditingSession::clearPendingEditsFlush(const QObject* owner) {
  if (pendingEditsOwner_ != owner) return;
  pendingEditsOwner_ = nullptr;
  flushPendingEdits_ = nullptr;
}

void DocumentEditingSession::flushPendingEdits() {
  // The hook's owner may be gone without having cleared it.
  if (pendingEditsOwner_ && flushPendingEdits_) flushPendingEdits_();
}

void DocumentEditingSession::revert() {
  text_ = savedText_;
  rows_ = savedRows_;
  csvUndoStack_.clear();
  csvRedoStack_.clear();
  lastError_.reset();
  emit changed();
}

bool DocumentEditingSession::restoreEdits(const QString& content, const QDateTime& keptAt) {
  if (kind_ != Kind::csv) {
    if (canonicallyEqual(content, savedText_)) return false;
    restoredEditsKeptAt_ = keptAt;
    setText(content);
    return true;
  }
  QList<QStringList> restored = parseCSV(content);
  QList<QStringList> edited = std::exchange(rows_, restored);
  const bool differs = !rowsMatchSaved();
  rows_ = std::move(edited);
  unsavedCache_.reset();
  if (!differs) return false;
  restoredEditsKeptAt_ = keptAt;
  pushUndoSnapshot();
  rows_ = std::move(restored);
  emit changed();
  return true;
}
