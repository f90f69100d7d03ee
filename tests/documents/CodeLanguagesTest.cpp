/*
 * Checks which file extensions count as code, whatever their case, and the language name shown for
 * each.
 */
#include "documents/CodeLanguages.h"

#include <gtest/gtest.h>

TEST(CodeLanguagesTest, ExtensionSetAndNames) {
  EXPECT_EQ(CodeLanguages::codeFileExtensions().size(), 29);
  // Compares addresses, not contents: both functions must return the same set object, so the two
  // can never differ.
  EXPECT_EQ(&CodeLanguages::supportedExtensions(), &CodeLanguages::codeFileExtensions());
  for (const char* ext : {"py", "PY", "Cpp", "yml", "tsx", "m", "toml"}) {
    EXPECT_TRUE(CodeLanguages::isCodeExtension(QString::fromLatin1(ext))) << ext;
  }
  for (const char* ext : {"md", "txt", "csv", "pdf", "", "pyc", "html"}) {
    EXPECT_FALSE(CodeLanguages::isCodeExtension(QString::fromLatin1(ext))) << ext;
  }

  // An unknown extension becomes its own name in capitals, as "weird" gives "WEIRD", and an empty
  // one stays empty.
  const struct {
    const char* extension;
    const char* name;
  } names[] = {
      {"py", "Python"},     {"JSX", "JavaScript"},
      {"ts", "TypeScript"}, {"tsx", "TypeScript"},
      {"rs", "Rust"},       {"rb", "Ruby"},
      {"sh", "Shell"},      {"yaml", "YAML"},
      {"Yml", "YAML"},      {"swift", "Swift"},
      {"sql", "SQL"},       {"cpp", "CPP"},
      {"weird", "WEIRD"},   {"", ""},
  };
  for (const auto& c : names) {
    EXPECT_EQ(CodeLanguages::languageName(QString::fromLatin1(c.extension)), c.name) << c.extension;
  }
}
