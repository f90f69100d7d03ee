#pragma once

#include <QString>
#include <QVariant>

// The web page of one assistant message: the Markdown rendered as the Markdown documents are
// (math, tables, sanitised HTML), wrapped in <main class="agent-message"> inside the shared
// reader page, with the message's own stylesheet and script placed after each of the reader
// page's two style elements, so that the later copy overrides the reader stylesheet.
namespace AgentMessagePage {

inline constexpr int minimumHeight = 24;
inline constexpr int maximumHeight = 2400;
// The height of a message whose measurement failed.
inline constexpr int fallbackHeight = 26;

// Typesets the page's math; its result and errors do not matter.
inline const QString renderMathScript = QStringLiteral("window.tarnwickRenderMath && window.tarnwickRenderMath();");
// The content's height in pixels, at least 24. The root element's scroll height is left out: it
// is never less than the view's own height, so every measurement would add to the last one.
inline const QString measureScript =
    QStringLiteral("Math.ceil(Math.max(document.body.scrollHeight, document.body.offsetHeight, 24))");

// The whole page. The dark message is the designed one; the light one follows the light palette.
QString build(const QString& markdown, bool dark);

// What takes the place of each "</style>" of the reader page: the message stylesheet, the end of
// the style element, the message script, and a policy that lets fonts and images come only from
// the application's page resources and inline data.
QString insert(bool dark);

// The view height for what the measure script answered: two pixels over a numeric result, at
// most maximumHeight, at least minimumHeight; fallbackHeight for anything else.
int heightFor(const QVariant& measured);

// Whether a view now `current` pixels high moves to `target`: a change of a pixel or less is
// noise of the measurement and would make stacked messages twitch.
bool shouldResize(int current, int target);

}  // namespace AgentMessagePage
