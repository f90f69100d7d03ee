#pragma once

#include "commands/KeyEvent.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// Which key a binding names: a character (one grapheme, compared after canonical composition) or
// a key code.
class KeyToken {
 public:
  enum class Kind { character, code };

  // `text` is taken as it is given; bindings name the lower-case character.
  static KeyToken character(const QString& text);
  static KeyToken code(KeyCode code);

  Kind kind() const { return kind_; }
  const QString& text() const { return text_; }
  KeyCode keyCode() const { return code_; }

  bool operator==(const KeyToken& other) const {
    return kind_ == other.kind_ && (kind_ == Kind::character ? text_ == other.text_ : code_ == other.code_);
  }

 private:
  Kind kind_ = Kind::code;
  QString text_;  // composed (NFC)
  KeyCode code_ = 0;
};

// The case first, then the payload.
size_t qHash(const KeyToken& token, size_t seed = 0);

struct KeyBinding {
  QString id;
  KeyToken token;
  // The exact set of Shift, Control, Option and Command that must be held.
  quint64 modifiers = 0;
  // A label for lists of keys; the registry never reads it.
  std::optional<QString> legend;
  // True when it consumed the key; false lets the search go on.
  std::function<bool()> action;
};

// The first stage every key press of the window passes: prioritised scopes of key bindings, each
// active under its own condition, and the surfaces Escape closes: the one lying highest on screen
// first, and of those on one layer the one first seen showing most recently. Command+Q and Command+H (Ctrl+Q, Ctrl+H)
// are never consumed. Main thread only; conditions and actions run synchronously inside `handle`.
class KeymapRegistry {
 public:
  struct Scope {
    QUuid id;
    QString name;
    qint64 priority = 0;
    int sequence = 0;
    std::function<bool()> isActive;
    bool activeInTextInput = false;
    // When active and none of its bindings took the key, the walk ends here (unless Command is
    // held).
    bool blocksLowerScopes = false;
    QList<KeyBinding> bindings;
  };
  struct Surface {
    QUuid id;
    QString name;
    std::function<bool()> isActive;
    std::function<void()> dismiss;
    // How high it lies on screen (a window-wide overlay over a modal over a floating card over a
    // panel); none: the lowest layer. Read at every Escape, so a surface can change its layer.
    std::function<int()> layer;
  };
  struct ScopeToken {
    QUuid id;
    bool operator==(const ScopeToken&) const = default;
  };
  using ScopeList = QList<std::shared_ptr<const Scope>>;

  // Whether key input goes to a text field now; the widget layer provides it (none: never).
  void setTextInputTest(std::function<bool()> test) { textInputTest_ = std::move(test); }
  bool isTextInputFocused() const { return textInputTest_ && textInputTest_(); }

  // A new scope goes behind every earlier one of the same priority.
  ScopeToken registerScope(const QString& name, qint64 priority, bool activeInTextInput, bool blocksLowerScopes,
                           std::function<bool()> isActive, QList<KeyBinding> bindings);
  // Appended to the surfaces, without a stamp until a key press sees it showing.
  ScopeToken registerSurface(const QString& name, std::function<bool()> isActive, std::function<void()> dismiss,
                             std::function<int()> layer = {});
  // Removes the scope and the surface of the token; a token that matches nothing changes nothing.
  void unregister(const ScopeToken& token);

  // True when the press was consumed (a surface closed or an action took it): the caller swallows it.
  bool handle(const KeyEvent& event);
  // Whether an active scope above `priority` that blocks lower scopes ends the walk before it now
  // (with a text input focused, only scopes active there count). Keys handled outside the
  // registry at that priority (the reading keys) stay quiet then.
  bool blocksScopesBelow(qint64 priority) const;

  // Priority descending, then registration order.
  static void sortScopes(ScopeList& scopes);

  // Stamps the surfaces showing now that have no stamp, in registration order, and drops the
  // stamps of those not showing. Every handled key press does it first.
  void refreshSurfaceStamps();
  // The stamped surface on the highest layer, of those the one first seen showing most recently;
  // none when none has a stamp.
  std::shared_ptr<const Surface> topSurface() const;
  // Escape's step outside text fields: stamps refreshed, then the top surface closed. False when
  // nothing was showing. A surface still showing after its dismissal is closed again next time.
  bool dismissTopSurface();

  const ScopeList& scopes() const { return scopes_; }
  const QList<std::shared_ptr<const Surface>>& surfaces() const { return surfaces_; }

 private:
  ScopeList scopes_;
  QList<std::shared_ptr<const Surface>> surfaces_;
  QHash<QUuid, int> surfaceStamps_;
  int stampCounter_ = 0;
  int scopeSequence_ = 0;
  std::function<bool()> textInputTest_;
};
