#include "documents/DocumentLink.h"

#include <gtest/gtest.h>

namespace {
using Kind = DocumentLink::Kind;

TEST(DocumentLinkTest, LinksResolveAgainstTheDocumentsOwnFolderNotThePagesAddress) {
  const QString page = QStringLiteral("/docs/html/tutorial/index.html");
  const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/docs/html/tutorial/"));
  const struct {
    const char* name;
    const char* href;
    Kind kind;
    const char* path;
    const char* fragment;
    const char* target;
  } cases[] = {
      {"sibling", "beta.md", Kind::localFile, "/docs/html/tutorial/beta.md", "", "/docs/html/tutorial/beta.md"},
      {"parent folder, with a fragment", "../reference/lexical.html#strings", Kind::localFile,
       "/docs/html/reference/lexical.html", "strings", "/docs/html/reference/lexical.html#strings"},
      {"spaces written as %20", "my%20notes.md", Kind::localFile, "/docs/html/tutorial/my notes.md", "",
       "/docs/html/tutorial/my notes.md"},
      {"a fragment alone", "#intro", Kind::inDocument, "", "intro", "#intro"},
      {"the document itself, by name", "index.html#lists", Kind::inDocument, "", "lists", "#lists"},
      {"an absolute file address", "file:///tmp/other.pdf", Kind::localFile, "/tmp/other.pdf", "", "/tmp/other.pdf"},
      {"the web", "https://example.org/a?b=1#c", Kind::external, "", "c", "https://example.org/a?b=1#c"},
      {"mail", "mailto:reader@example.org", Kind::external, "", "", "mailto:reader@example.org"},
      {"the application's own", "tarnwick://open?path=/tmp/x.pdf&page=3", Kind::appURL, "", "",
       "tarnwick://open?path=/tmp/x.pdf&page=3"},
      {"another scheme", "ftp://example.org/file", Kind::unsupported, "", "", "ftp://example.org/file"},
      {"nothing", "  ", Kind::none, "", "", ""},
      {"an empty fragment", "#", Kind::none, "", "", ""},
  };
  for (const auto& row : cases) {
    const DocumentLink link = DocumentLink::resolve(QString::fromUtf8(row.href), folder, page);
    EXPECT_EQ(link.kind, row.kind) << row.name;
    if (link.kind == Kind::localFile) EXPECT_EQ(link.path, QString::fromUtf8(row.path)) << row.name;
    EXPECT_EQ(link.fragment, QString::fromUtf8(row.fragment)) << row.name;
    EXPECT_EQ(link.target(), QString::fromUtf8(row.target)) << row.name;
  }
}

TEST(DocumentLinkTest, APageFromTheWebKeepsItsLinksOnTheWeb) {
  const QString address = QStringLiteral("https://example.org/guide/start.html");
  const DocumentLink next = DocumentLink::resolve(QStringLiteral("../next.html"), QUrl(address), address);
  EXPECT_EQ(next.kind, Kind::external);
  EXPECT_EQ(next.url, QUrl(QStringLiteral("https://example.org/next.html")));
  const DocumentLink here = DocumentLink::resolve(QStringLiteral("start.html#part"), QUrl(address), address);
  EXPECT_EQ(here.kind, Kind::inDocument);
  EXPECT_EQ(here.fragment, QStringLiteral("part"));
}

TEST(DocumentLinkTest, AMissingFileIsNamedAsWrittenBesideTheDocument) {
  const QString alpha = QStringLiteral("/notes/alpha.md");
  const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/notes/"));
  EXPECT_EQ(DocumentLink::resolve(QStringLiteral("beta.md"), folder, alpha).missingSentence(alpha),
            QStringLiteral("beta.md was not found next to alpha.md"));
  EXPECT_EQ(DocumentLink::resolve(QStringLiteral("../old/gamma.md#top"), folder, alpha).missingSentence(alpha),
            QStringLiteral("../old/gamma.md was not found next to alpha.md"));
}
}  // namespace
