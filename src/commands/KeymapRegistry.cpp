/*
 * Decides which handler gets a key press. One press passes through handle in a fixed order: the
 * two reserved chords, then Escape for the top surface, then the scopes from the highest priority
 * down until an action takes it or a blocking scope ends the walk. Surfaces on one layer are
 * ranked by stamps, given when the registry looks and finds them showing, not when they open.
 */
#include "commands/KeymapRegistry.h"

#include "platform/language/Characters.h"

#include <algorithm>

namespace {
// The first grapheme of the lower-cased text, composed; none for an empty text.
std::optional<QString> keymapTypedCharacter(const std::optional<QString>& characters) {
  if (!characters || characters->isEmpty()) return std::nullopt;
  // Lower case makes Shift+R match a binding for "r" with Shift; a shifted symbol stays itself, so
  // Shift+2 is matched as "@". The composition mirrors that of KeyToken::character.
  return Characters::leading(characters->toLower(), 1).normalized(QString::NormalizationForm_C);
}

bool keymapTokenMatches(const KeyToken& token, const std::optional<QString>& typed, KeyCode keyCode) {
  if (token.kind() == KeyToken::Kind::code) return token.keyCode() == keyCode;
  return typed && *typed == token.text();
}
}  // namespace

KeyToken KeyToken::character(const QString& text) {
  KeyToken token;
  token.kind_ = Kind::character;
  token.text_ = text.normalized(QString::NormalizationForm_C);
  return token;
}

KeyToken KeyToken::code(KeyCode code) {
  KeyToken token;
  token.kind_ = Kind::code;
  token.code_ = code;
  return token;
}

size_t qHash(const KeyToken& token, size_t seed) {
  const size_t kind = token.kind() == KeyToken::Kind::character ? 0 : 1;
  return token.kind() == KeyToken::Kind::character ? qHashMulti(seed, kind, token.text())
                                                   : qHashMulti(seed, kind, token.keyCode());
}

KeymapRegistry::ScopeToken KeymapRegistry::registerScope(const QString& name, qint64 priority, bool activeInTextInput,
                                                         bool blocksLowerScopes, std::function<bool()> isActive,
                                                         QList<KeyBinding> bindings) {
  auto scope = std::make_shared<Scope>();
  scope->id = QUuid::createUuid();
  scope->name = name;
  scope->priority = priority;
  scope->sequence = ++scopeSequence_;
  scope->isActive = std::move(isActive);
  scope->activeInTextInput = activeInTextInput;
  scope->blocksLowerScopes = blocksLowerScopes;
  scope->bindings = std::move(bindings);
  scopes_.append(scope);
  sortScopes(scopes_);
  return ScopeToken{scope->id};
}

KeymapRegistry::ScopeToken KeymapRegistry::registerSurface(const QString& name, std::function<bool()> isActive,
                                                           std::function<void()> dismiss, std::function<int()> layer) {
  auto surface = std::make_shared<Surface>();
  surface->id = QUuid::createUuid();
  surface->name = name;
  surface->isActive = std::move(isActive);
  surface->dismiss = std::move(dismiss);
  surface->layer = std::move(layer);
  surfaces_.append(surface);
  return ScopeToken{surface->id};
}

void KeymapRegistry::unregister(const ScopeToken& token) {
  scopes_.removeIf([&token](const auto& scope) { return scope->id == token.id; });
  surfaces_.removeIf([&token](const auto& surface) { return surface->id == token.id; });
}

void KeymapRegistry::sortScopes(ScopeList& scopes) {
  // std::sort is not stable, but registerScope gives each scope its own rising sequence, so no two
  // of them tie.
  std::sort(scopes.begin(), scopes.end(), [](const auto& a, const auto& b) {
    return a->priority > b->priority || (a->priority == b->priority && a->sequence < b->sequence);
  });
}

void KeymapRegistry::refreshSurfaceStamps() {
  for (const auto& surface : surfaces_) {
    if (!surface->isActive()) {
      // A surface seen hidden loses its stamp, so it comes back as the newest: with A at 1 and B
      // at 2, A hidden and shown again gets 3 and outranks B on the same layer.
      surfaceStamps_.remove(surface->id);
    } else if (!surfaceStamps_.contains(surface->id)) {
      surfaceStamps_.insert(surface->id, ++stampCounter_);
    }
  }
}

std::shared_ptr<const KeymapRegistry::Surface> KeymapRegistry::topSurface() const {
  std::shared_ptr<const Surface> top;
  std::pair<int, int> topRank;  // layer, stamp
  for (const auto& surface : surfaces_) {
    const auto stamp = surfaceStamps_.constFind(surface->id);
    if (stamp == surfaceStamps_.cend()) continue;
    // Pairs compare by layer first, then by stamp: (1, 2) beats (0, 9).
    const std::pair<int, int> rank{surface->layer ? surface->layer() : 0, *stamp};
    if (!top || rank > topRank) {
      top = surface;
      topRank = rank;
    }
  }
  return top;
}

bool KeymapRegistry::dismissTopSurface() {
  refreshSurfaceStamps();
  const std::shared_ptr<const Surface> top = topSurface();
  if (!top) return false;
  // It keeps its stamp: if it is still showing at the next press, that Escape closes it again.
  top->dismiss();
  return true;
}

bool KeymapRegistry::handle(const KeyEvent& event) {
  const quint64 modifiers = event.modifierFlags & ModifierFlags::matchMask;
  const std::optional<QString> typed = keymapTypedCharacter(event.charactersIgnoringModifiers);
  // The system's Quit and Hide always work.
  if (typed && modifiers == ModifierFlags::command && (*typed == u"q" || *typed == u"h")) return false;

  const bool inText = isTextInputFocused();
  // Done for other keys than Escape too, so that surfaces opened between different presses are
  // stamped in the order they appeared.
  refreshSurfaceStamps();
  if (event.keyCode == KeyCodes::escape && modifiers == 0 && !inText) {
    if (const std::shared_ptr<const Surface> top = topSurface()) {
      top->dismiss();
      return true;
    }
  }

  // The list as it stands now: what conditions and actions register or remove counts from the
  // next press on.
  const ScopeList scopes = scopes_;
  // The copied pointers also keep a scope and its bindings alive while one of its own actions
  // unregisters it.
  for (const auto& scope : scopes) {
    if (!scope->isActive()) continue;
    if (inText && !scope->activeInTextInput) continue;
    for (const KeyBinding& binding : scope->bindings) {
      // Modifiers must be equal, not just contained: a binding for Command does not fire on
      // Command+Shift.
      if (binding.modifiers != modifiers || !keymapTokenMatches(binding.token, typed, event.keyCode)) continue;
      // A match without an action counts as declined, and the search goes on with the next
      // binding.
      if (binding.action && binding.action()) return true;
    }
    // A skipped scope does not get here, so one that is inactive, or not active in text input
    // while a field has the focus, blocks nothing.
    if (scope->blocksLowerScopes && !(event.modifierFlags & ModifierFlags::command)) return false;
  }
  return false;
}

bool KeymapRegistry::blocksScopesBelow(qint64 priority) const {
  const bool inText = isTextInputFocused();
  for (const auto& scope : scopes_) {
    // The list is sorted by descending priority, so the first scope at or below the given one ends
    // the search; a scope at exactly that priority does not count as above.
    if (scope->priority <= priority) break;
    if (!scope->blocksLowerScopes || (inText && !scope->activeInTextInput)) continue;
    if (scope->isActive && scope->isActive()) return true;
  }
  return false;
}
