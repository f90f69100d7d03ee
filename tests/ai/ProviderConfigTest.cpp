#include "ai/AgentClient.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

inline void PrintTo(const AgentProviderConfig& c, std::ostream* os) {
  *os << "{" << c.provider.toStdString() << ", \"" << c.apiKey.toStdString() << "\", " << c.model.toStdString() << "}";
}

namespace {

const char* const providerKeys[] = {"MODEL_PROVIDER", "CLAUDE_API_KEY", "CLAUDE_MODEL", "GEMINI_API_KEY",
                                    "GEMINI_MODEL",   "OPENAI_API_KEY", "OPENAI_MODEL"};

class ProviderConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* key : providerKeys) env.unset(key);
  }
  static void writeSettings(const QByteArray& text) {
    QDir().mkpath(TestEnvironment::home() + "/.tarnwick");
    QFile file(TestEnvironment::home() + "/.tarnwick/.env");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  ScopedEnvironment env;
};

struct Case {
  const char* name;
  QByteArray file;
  QList<std::pair<const char*, const char*>> environment;
  AgentProviderConfig expected;
};

TEST_F(ProviderConfigTest, ProviderKeyAndModelPrecedence) {
  const Case cases[] = {
      {"nothing configured", "", {}, {"gemini", "", "gemini-3.6-flash"}},
      {"file selects claude",
       "MODEL_PROVIDER=claude\nCLAUDE_API_KEY=file-key\nCLAUDE_MODEL=claude-x\n",
       {},
       {"claude", "file-key", "claude-x"}},
      {"provider in any case and with blanks",
       "",
       {{"MODEL_PROVIDER", " Claude \n"}},
       {"claude", "", "claude-sonnet-4-6"}},
      {"OpenAI in capitals", "OPENAI_API_KEY=sk\n", {{"MODEL_PROVIDER", "OPENAI"}}, {"openai", "sk", "gpt-5-mini"}},
      {"environment wins over file",
       "MODEL_PROVIDER=claude\nOPENAI_MODEL=from-file\n",
       {{"MODEL_PROVIDER", "openai"}, {"OPENAI_MODEL", "gpt-env"}},
       {"openai", "", "gpt-env"}},
      {"empty environment provider hides the file",
       "MODEL_PROVIDER=claude\n",
       {{"MODEL_PROVIDER", ""}},
       {"gemini", "", "gemini-3.6-flash"}},
      {"empty environment key hides the file's key",
       "MODEL_PROVIDER=claude\nCLAUDE_API_KEY=file-key\n",
       {{"CLAUDE_API_KEY", ""}},
       {"claude", "", "claude-sonnet-4-6"}},
      {"environment key is trimmed", "", {{"GEMINI_API_KEY", "  g-key\n"}}, {"gemini", "g-key", "gemini-3.6-flash"}},
      {"an empty model falls back to the default",
       "MODEL_PROVIDER=claude\nCLAUDE_MODEL=\n",
       {},
       {"claude", "", "claude-sonnet-4-6"}},
      {"quotes stay part of a value", "GEMINI_MODEL=\"quoted\"\n", {}, {"gemini", "", "\"quoted\""}},
      {"comments, later lines, '=' in values",
       "  # MODEL_PROVIDER=openai\n=orphan\nnoequals\nGEMINI_API_KEY=a=b\nGEMINI_API_KEY=c=d # tail\n",
       {},
       {"gemini", "c=d # tail", "gemini-3.6-flash"}},
      {"misspelt provider is gemini",
       "MODEL_PROVIDER=claud\nGEMINI_API_KEY=g\n",
       {},
       {"gemini", "g", "gemini-3.6-flash"}},
      {"local ignores keys and models",
       "MODEL_PROVIDER=local\nCLAUDE_MODEL=x\nGEMINI_MODEL=y\nOPENAI_MODEL=z\n",
       {},
       {"local", "", "apple-foundation-model"}},
  };
  for (const Case& c : cases) {
    ScopedEnvironment scoped;
    writeSettings(c.file);
    for (const auto& [name, value] : c.environment) scoped.set(name, QString::fromUtf8(value));
    EXPECT_EQ(AgentClient::providerConfig(), c.expected) << c.name;
  }
}

TEST_F(ProviderConfigTest, ExplicitModelChoosesTheProvider) {
  writeSettings("MODEL_PROVIDER=openai\nCLAUDE_API_KEY=c\nGEMINI_API_KEY=g\nOPENAI_API_KEY=o\nCLAUDE_MODEL=ignored\n");
  const struct {
    const char* model;
    AgentProviderConfig expected;
  } cases[] = {
      {"claude-haiku-4-5-20251001", {"claude", "c", "claude-haiku-4-5-20251001"}},
      {"gemini-2.0-pro", {"gemini", "g", "gemini-2.0-pro"}},
      {"gpt-5", {"openai", "o", "gpt-5"}},
      {"o3-mini", {"openai", "o", "o3-mini"}},
      {"apple-foundation-model", {"local", "", "apple-foundation-model"}},
      {"Claude-3", {"local", "", "Claude-3"}},
      {"mistral-large", {"local", "", "mistral-large"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentClient::providerConfig(c.model), c.expected) << c.model;
}

// A line the reader cannot read costs only itself: the provider chosen on the line before holds.
TEST_F(ProviderConfigTest, AnUnreadableLineCostsNoOtherLine) {
  writeSettings("MODEL_PROVIDER=claude\n\xff\xfe\nCLAUDE_API_KEY=k\n");
  EXPECT_EQ(AgentClient::readSettingsFile(),
            (QMap<QString, QString>{{"MODEL_PROVIDER", "claude"}, {"CLAUDE_API_KEY", "k"}}));
  EXPECT_EQ(AgentClient::providerConfig().provider, "claude");
  EXPECT_EQ(AgentClient::providerConfig().apiKey, "k");
}

}  // namespace
