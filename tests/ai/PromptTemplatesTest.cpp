#include "ai/PromptTemplates.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

void writeOverride(const QString& name, const QByteArray& bytes) {
  QDir().mkpath(promptOverrideFolder());
  QFile file(promptOverrideFolder() + "/" + name + ".md");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

TEST(PromptTemplatesTest, ShippedTemplatesAskForTheShapesTheParsersRead) {
  const struct {
    const char* name;
    QStringList mustContain;
  } cases[] = {
      {"agent_system",
       {"{{DOCUMENT_CONTEXT}}", "```tarnwick_response", "\"callout\"", "\"answer\"", "\"steps\"", "\"say\"",
        "\"quote\"", "\"highlights\"", "\"jump_to_page\"", "language"}},
      {"agent_system_thread_reply",
       {"{{DOCUMENT_CONTEXT}}", "JSON array", "\"text\"", "\"relevance\"", "\"citation\"", "\"page\"",
        "\"annotations\"", "tarnwick_thread_reply", "language"}},
      {"quiz_generation",
       {"{{MODE}}", "{{COUNT}}", "{{CONTEXT}}", "\"title\"", "\"questions\"", "\"choices\"", "\"answer\"",
        "\"explanation\"", "\"source\"", "\"passage\"", "\"section\"", "four choices", "1-based"}},
      {"agent_system_local_text", {"plain text", "own line", "first line", "language"}},
  };
  for (const auto& c : cases) {
    const QString text = loadPromptTemplate(c.name);
    ASSERT_FALSE(text.isEmpty()) << c.name;
    for (const QString& needle : c.mustContain)
      EXPECT_TRUE(text.contains(needle)) << c.name << ": " << needle.toStdString();
  }
  EXPECT_FALSE(loadPromptTemplate("agent_system_local_text").contains("{{"));
}

TEST(PromptTemplatesTest, Substitution) {
  writeOverride("custom",
                "A {{DOCUMENT_CONTEXT}} B {{DOCUMENT_CONTEXT}} C {{ DOCUMENT_CONTEXT }} {{document_context}} {{MODE}}");
  EXPECT_EQ(loadPromptTemplate("custom", {{"DOCUMENT_CONTEXT", "x"}, {"UNUSED", "y"}}),
            "A x B x C {{ DOCUMENT_CONTEXT }} {{document_context}} {{MODE}}");

  // Document text is inserted as it stands, even where it reads like another placeholder.
  writeOverride("custom", "{{CONTEXT}} / {{COUNT}} / {{MODE}}");
  EXPECT_EQ(loadPromptTemplate("custom", {{"CONTEXT", "use {{COUNT}} and {{MODE}}"}, {"COUNT", "3"}, {"MODE", "m"}}),
            "use {{COUNT}} and {{MODE}} / 3 / m");

  const QString context = "Chapter 1 text";
  const QString shipped = loadPromptTemplate("agent_system", {{"DOCUMENT_CONTEXT", context}});
  EXPECT_TRUE(shipped.contains(context));
  EXPECT_FALSE(shipped.contains("{{DOCUMENT_CONTEXT}}"));
}

TEST(PromptTemplatesTest, OverridesAndFallbacks) {
  const QString shipped = loadPromptTemplate("quiz_generation");
  ASSERT_FALSE(shipped.isEmpty());

  writeOverride("quiz_generation", "Mine: {{COUNT}}");
  EXPECT_EQ(loadPromptTemplate("quiz_generation", {{"COUNT", "3"}}), "Mine: 3");

  writeOverride("quiz_generation", "");
  EXPECT_EQ(loadPromptTemplate("quiz_generation"), "") << "an empty override is the user's choice";

  writeOverride("quiz_generation", "broken \xff\xfe text");
  EXPECT_EQ(loadPromptTemplate("quiz_generation"), shipped) << "an unreadable override falls back";

  QFile::remove(promptOverrideFolder() + "/quiz_generation.md");
  QDir().mkpath(promptOverrideFolder() + "/quiz_generation.md");
  EXPECT_EQ(loadPromptTemplate("quiz_generation"), shipped) << "a folder in its place falls back";

  EXPECT_EQ(loadPromptTemplate("no_such_template"), "");
  writeOverride("secret", "outside");
  EXPECT_EQ(loadPromptTemplate("../prompts/secret"), "") << "a name is never a path";
}

TEST(PromptTemplatesTest, PrefixCountsUserPerceivedCharacters) {
  const QString accented = QString("e") + QChar(0x0301);  // one character, two code units
  const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");  // one character, four code units
  const struct {
    QString text;
    qsizetype count;
    QString expected;
  } cases[] = {
      {"abcdef", 3, "abc"},
      {"abc", 3, "abc"},
      {"ab", 5, "ab"},
      {"abc", 0, ""},
      {accented + accented + "x", 2, accented + accented},
      {flag + "a" + flag, 2, flag + "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(prefixOfCharacters(c.text, c.count), c.expected) << c.text.toStdString();

  const QString longContext = QString(15999, 'a') + accented + "tail";
  EXPECT_EQ(prefixOfCharacters(longContext, 16000), QString(15999, 'a') + accented);
}

}  // namespace
