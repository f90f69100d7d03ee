#pragma once

#include "base/Error.h"

#include <QString>

class QWidget;
class UIStore;

// What a panel needs of a view that shows one Markdown text in the assistant's message style
// (AgentMarkdownMessageView). The view is made by the web engine library, loaded the first time
// a web page is shown, so a panel that shows messages reaches it through here.
class MarkdownMessagePresentation {
 public:
  using Create = MarkdownMessagePresentation* (*)(UIStore* ui, int initialHeight, QWidget* parent);
  static constexpr char entryName[] = "agentMarkdownMessageView";

  virtual ~MarkdownMessagePresentation() = default;

  virtual QWidget* widget() = 0;
  virtual const QString& markdown() const = 0;
  virtual void setMarkdown(const QString& markdown) = 0;

  // A new view, a child of `parent`, following the palette of `ui` and starting `initialHeight`
  // pixels high; fails when the web engine cannot be loaded.
  static Result<MarkdownMessagePresentation*> create(UIStore* ui, int initialHeight, QWidget* parent);
};
