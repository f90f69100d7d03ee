#include "structure/SourceText.h"
#include "support/Waiting.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

// The tree stays as the formatter writes it (.clang-format at the root), so a formatting run
// never mixes with a change.
TEST(Format, EverySourceIsFormatted) {
  const QString formatter = QStandardPaths::findExecutable(QStringLiteral("clang-format-16"));
  ASSERT_FALSE(formatter.isEmpty()) << "clang-format-16 is missing; scripts/setup installs it";
  QStringList files;
  for (const QString& folder :
       {QStringLiteral("src"), QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral("fuzz")}) {
    for (const QString& file : SourceText::sourceFiles(QStringLiteral(TARNWICK_SOURCE_DIR "/") + folder)) {
      files.append(folder + QLatin1Char('/') + file);
    }
  }
  // With no files the loop below would pass without checking a thing.
  ASSERT_FALSE(files.isEmpty());
  static const QRegularExpression finding(QStringLiteral(R"(^(\S+?):\d+:\d+: (?:error|warning):)"),
                                          QRegularExpression::MultilineOption);
  QSet<QString> unformatted;
  constexpr qsizetype batch = 200;
  // Batches keep each command line short; mid() stops at the end of the list, so 450 files run as
  // 200, 200 and 50.
  for (qsizetype start = 0; start < files.size(); start += batch) {
    QProcess process;
    process.setWorkingDirectory(QStringLiteral(TARNWICK_SOURCE_DIR));
    process.start(formatter,
                  QStringList{QStringLiteral("--dry-run"), QStringLiteral("--Werror"), QStringLiteral("--style=file")} +
                      files.mid(start, batch));
    ASSERT_TRUE(process.waitForFinished(hangBoundMs)) << "clang-format-16 did not finish";
    const QString output = QString::fromUtf8(process.readAllStandardError());
    for (auto it = finding.globalMatch(output); it.hasNext();) unformatted.insert(it.next().captured(1));
    if (process.exitCode() != 0 && unformatted.isEmpty()) FAIL() << output.toStdString();
  }
  QStringList sorted(unformatted.cbegin(), unformatted.cend());
  sorted.sort();
  EXPECT_TRUE(sorted.isEmpty()) << "clang-format-16 -i would change:\n" << sorted.join('\n').toStdString();
}
