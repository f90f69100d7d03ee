#pragma once

#include <QMap>
#include <QString>

// The template of that name ("agent_system", "agent_system_thread_reply",
// "agent_system_local_text", "quiz_generation") with every "{{KEY}}" replaced by its value.
// The user's ~/.tarnwick/prompts/<name>.md wins, even when empty; an override that cannot be read
// as UTF-8 is logged and the shipped template is used, so a request never goes out without its
// instructions. Read anew at every call.
QString loadPromptTemplate(const QString& name, const QMap<QString, QString>& substitutions = {});

// The folder of the user's prompt overrides.
QString promptOverrideFolder();

// The first `count` user-perceived characters of `text` (all of it when shorter), no marker.
QString prefixOfCharacters(const QString& text, qsizetype count);
