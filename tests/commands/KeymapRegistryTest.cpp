/*
 * Pins down how a KeymapRegistry decides who gets a key press: active scopes are walked by
 * priority until a binding consumes the key, while a plain Escape outside text input first closes
 * the newest surface showing. The tests feed hand-built events to handle() and check both its
 * result and the ids recorded by the callbacks. Keys records binding actions for the scope tests,
 * and Surfaces records dismissals for the Escape tests. The registry remembers between presses
 * which surfaces it has seen, so the order of opening, pressing and closing in a test is part of
 * what it checks.
 */
#include "commands/KeymapRegistry.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace KeymapRegistryTesting {
namespace {
// Empty characters leave charactersIgnoringModifiers as KeyEvent initialises it, which is how the
// tests make a key without characters.
KeyEvent key(KeyCode code, const QString& characters, quint64 modifiers = 0) {
  KeyEvent event;
  event.keyCode = code;
  event.modifierFlags = modifiers;
  if (!characters.isEmpty()) event.charactersIgnoringModifiers = characters;
  return event;
}

KeyEvent escape(quint64 modifiers = 0) { return key(KeyCodes::escape, QStringLiteral("\x1b"), modifiers); }

// A registry whose bindings write their id into `ran` and answer `consumes`.
struct Keys {
  // The action captures `this`, so a Keys object has to stay in place while its registry can run
  // the binding. An action that returns false has still recorded its id, so `ran` shows declined
  // bindings too.
  KeyBinding binding(const QString& id, KeyToken token, quint64 modifiers = 0, bool consumes = true) {
    return KeyBinding{id, token, modifiers, std::nullopt, [this, id, consumes] {
                        ran << id;
                        return consumes;
                      }};
  }
  KeymapRegistry::ScopeToken scope(const QString& name, qint64 priority, QList<KeyBinding> bindings,
                                   bool blocks = false, bool inText = false, const bool* active = nullptr) {
    // `blocks` and `inText` change places here: registerScope takes the text flag first. A null
    // `active` makes the scope active throughout; otherwise the flag is read through the pointer
    // at each check, so a test can switch the scope between presses and must keep the flag alive.
    return registry.registerScope(
        name, priority, inText, blocks, [active] { return !active || *active; }, std::move(bindings));
  }
  KeymapRegistry registry;
  QStringList ran;
};

// Three surfaces a, b, c; each shows while its name is in `open` and closes when dismissed, unless
// it is told to stay.
struct Surfaces {
  Surfaces() {
    // The order a, b, c matters: it breaks ties between surfaces first seen together, and it makes
    // tokens[2] the token of c.
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
      tokens << registry.registerSurface(
          name, [this, name] { return open.contains(name); },
          [this, name] {
            dismissed << name;
            if (!stays.contains(name)) open.removeAll(name);
          });
    }
    registry.setTextInputTest([this] { return inText; });
  }
  // Any key press but Escape: the stamps are refreshed.
  void press() { registry.handle(key(KeyCodes::j, QStringLiteral("j"))); }
  KeymapRegistry registry;
  QList<KeymapRegistry::ScopeToken> tokens;
  QStringList open;
  QStringList stays;
  QStringList dismissed;
  bool inText = false;
};
}  // namespace

TEST(KeymapRegistryTest, QuitAndHidePassThroughEvenWhenBoundButNotUnderOtherModifiers) {
  Keys k;
  k.scope("all", 0,
          {k.binding("quit", KeyToken::character("q"), ModifierFlags::command),
           k.binding("hide", KeyToken::character("h"), ModifierFlags::command),
           k.binding("shiftQuit", KeyToken::character("q"), ModifierFlags::command | ModifierFlags::shift)});
  // Both actions would consume the key, so false together with an empty `ran` means they were not
  // called, rather than called and declined.
  EXPECT_FALSE(k.registry.handle(key(12, "q", ModifierFlags::command)));
  EXPECT_FALSE(k.registry.handle(key(4, "h", ModifierFlags::command)));
  EXPECT_TRUE(k.ran.isEmpty());
  // The capital Q still matches the token "q", because case is ignored; the added Shift is what
  // takes the press out of the pass-through.
  EXPECT_TRUE(k.registry.handle(key(12, "Q", ModifierFlags::command | ModifierFlags::shift)));
  EXPECT_EQ(k.ran, QStringList{"shiftQuit"});
}

TEST(KeymapRegistryTest, TokensMatchByCaseOfTokenAndExactModifiers) {
  struct Case {
    const char* name;
    KeyEvent event;
    QStringList ran;
  };
  // Flags outside the compared ones are dropped from the event but not from the binding. Shift
  // with Caps Lock therefore counts as Shift and runs shiftA, while J with numericPad counts as J
  // without modifiers and cannot equal the numericPad binding.
  Keys k;
  k.scope("keys", 0,
          {k.binding("plainA", KeyToken::character("a")),
           k.binding("shiftA", KeyToken::character("a"), ModifierFlags::shift),
           k.binding("returnCode", KeyToken::code(KeyCodes::returnKey)),
           // A flag outside the four compared ones can never be held as the binding says.
           k.binding("keypadJ", KeyToken::character("j"), ModifierFlags::numericPad)});
  const Case cases[] = {
      {"Shift+A matches the Shift binding", key(0, "A", ModifierFlags::shift), {"shiftA"}},
      {"Caps Lock never takes part", key(0, "A", ModifierFlags::shift | ModifierFlags::capsLock), {"shiftA"}},
      {"A alone matches the plain binding", key(0, "a"), {"plainA"}},
      {"Option+A matches neither", key(0, "a", ModifierFlags::option), {}},
      {"a key without characters matches only code tokens", key(KeyCodes::returnKey, ""), {"returnCode"}},
      {"a character token is not matched by code", key(0, ""), {}},
      {"a flag outside the mask never matches", key(KeyCodes::j, "j", ModifierFlags::numericPad), {}},
  };
  // The bindings here all consume, so handle() has to return true exactly when something ran.
  // `ran` is cleared first because the rows share one registry.
  for (const Case& c : cases) {
    k.ran.clear();
    EXPECT_EQ(k.registry.handle(c.event), !c.ran.isEmpty()) << c.name;
    EXPECT_EQ(k.ran, c.ran) << c.name;
  }
}

TEST(KeymapRegistryTest, CharacterTokensCompareComposedAndHashByCase) {
  const QString composed = QStringLiteral("\u00e9");
  const QString decomposed = QStringLiteral("e\u0301");
  EXPECT_EQ(KeyToken::character(composed), KeyToken::character(decomposed));
  // Tokens that compare equal must hash alike, or a lookup in a hash container would miss one
  // spelling of the same character.
  EXPECT_EQ(qHash(KeyToken::character(composed)), qHash(KeyToken::character(decomposed)));
  EXPECT_NE(KeyToken::character("a"), KeyToken::code(0));

  Keys k;
  k.scope("accents", 0, {k.binding("e-acute", KeyToken::character(composed))});
  // Upper-casing the decomposed form gives E followed by U+0301, so this match needs both
  // composition and case folding.
  EXPECT_TRUE(k.registry.handle(key(14, decomposed.toUpper())));
}

TEST(KeymapRegistryTest, ScopesRunByPriorityThenRegistrationAndDecliningActionsPassOn) {
  Keys k;
  k.scope("first", 10, {k.binding("first", KeyToken::character("j"), 0, false)});
  k.scope("second", 10,
          {k.binding("second-declines", KeyToken::character("j"), 0, false),
           k.binding("second", KeyToken::character("j"))});
  k.scope("low", 0, {k.binding("low", KeyToken::character("j"))});
  // Both scopes at priority 10 are asked in the order they were registered. "first" declines, then
  // the first binding of the second scope declines, and its next binding consumes, so the walk
  // ends before "low".
  EXPECT_TRUE(k.registry.handle(key(KeyCodes::j, "j")));
  EXPECT_EQ(k.ran, (QStringList{"first", "second-declines", "second"}));

  k.ran.clear();
  k.scope("later-but-higher", 20, {k.binding("higher", KeyToken::character("j"))});
  EXPECT_TRUE(k.registry.handle(key(KeyCodes::j, "j")));
  EXPECT_EQ(k.ran, QStringList{"higher"});
}

TEST(KeymapRegistryTest, OnlyAnActiveBlockingScopeEndsTheWalkAndNotUnderCommand) {
  Keys k;
  bool blockerActive = false;
  k.scope("blocker", 100, {k.binding("blocker-k", KeyToken::character("k"))}, true, false, &blockerActive);
  k.scope("below", 0,
          {k.binding("below-j", KeyToken::character("j")),
           k.binding("below-cmd-j", KeyToken::character("j"), ModifierFlags::command)});
  EXPECT_TRUE(k.registry.handle(key(KeyCodes::j, "j"))) << "an inactive blocking scope does not block";
  blockerActive = true;
  // The blocker has no binding for J, yet the walk ends there and the result is false: blocking
  // stops the search without consuming the key.
  EXPECT_FALSE(k.registry.handle(key(KeyCodes::j, "j")));
  EXPECT_TRUE(k.registry.handle(key(KeyCodes::k, "k")));
  // With Command held the walk goes on past the blocker and reaches priority 0.
  EXPECT_TRUE(k.registry.handle(key(KeyCodes::j, "j", ModifierFlags::command)));
  EXPECT_EQ(k.ran, (QStringList{"below-j", "blocker-k", "below-cmd-j"}));
}

TEST(KeymapRegistryTest, KeysOutsideTheRegistryAreBlockedOnlyByAnActiveBlockingScopeAboveThem) {
  Keys k;
  bool modalShown = false;
  bool inText = false;
  k.registry.setTextInputTest([&inText] { return inText; });
  k.scope("modal", 300, {}, true, false, &modalShown);
  k.scope("panel", 100, {}, false);
  k.scope("low blocker", 0, {}, true);
  EXPECT_FALSE(k.registry.blocksScopesBelow(0)) << "a blocker at the same priority is not above";
  modalShown = true;
  // The comparison is strict: the modal at 300 blocks for 0 and 299 but not for 300. The low
  // blocker at 0 is active throughout and still does not count for 0.
  EXPECT_TRUE(k.registry.blocksScopesBelow(0));
  EXPECT_TRUE(k.registry.blocksScopesBelow(299));
  EXPECT_FALSE(k.registry.blocksScopesBelow(300));
  // The modal was registered without the text flag, so it is skipped here although it is still
  // active.
  inText = true;
  EXPECT_FALSE(k.registry.blocksScopesBelow(0)) << "a scope skipped in text input blocks nothing there";
}

TEST(KeymapRegistryTest, InTextOnlyScopesActiveInTextInputSeeTheKey) {
  Keys k;
  bool inText = true;
  k.registry.setTextInputTest([&inText] { return inText; });
  // A skipped scope never blocks, even a blocking one.
  k.scope("reading", 10, {k.binding("reading", KeyToken::character("j"))}, true);
  k.scope("field", 0, {k.binding("field", KeyToken::character("j"))}, false, true);
  EXPECT_TRUE(k.registry.handle(key(KeyCodes::j, "j")));
  inText = false;
  // Outside text the reading scope takes part again; it has the higher priority and consumes, so
  // "field" is not recorded a second time.
  EXPECT_TRUE(k.registry.handle(key(KeyCodes::j, "j")));
  EXPECT_EQ(k.ran, (QStringList{"field", "reading"}));
}

TEST(KeymapRegistryTest, UnregisterRemovesOnceAndAnEmptyRegistryNeverConsumes) {
  Keys k;
  EXPECT_FALSE(k.registry.handle(key(KeyCodes::j, "j")));
  EXPECT_FALSE(k.registry.handle(escape()));
  const auto first = k.scope("first", 0, {k.binding("first", KeyToken::character("j"))});
  k.scope("second", 0, {k.binding("second", KeyToken::character("j"))});
  k.registry.unregister(first);
  EXPECT_TRUE(k.registry.handle(key(KeyCodes::j, "j")));
  EXPECT_EQ(k.ran, QStringList{"second"});
  // Using a spent token again has to leave the other scope alone, so one scope remains.
  k.registry.unregister(first);
  EXPECT_EQ(k.registry.scopes().size(), 1);
}

TEST(KeymapRegistryTest, ScopesRegisteredByAnActionCountFromTheNextPress) {
  Keys k;
  // The action adds a scope while handle() is still walking the scopes. It declines, so the first
  // press runs to the end without meeting the new scope. On the second press "added" comes first
  // at priority 100 and consumes the key, so the action does not run again and register another.
  k.registry.registerScope("registers", 0, false, false, [] { return true; },
                           {KeyBinding{"adds", KeyToken::character("j"), 0, std::nullopt, [&k] {
                                         k.scope("added", 100, {k.binding("added", KeyToken::character("j"))});
                                         return false;
                                       }}});
  EXPECT_FALSE(k.registry.handle(key(KeyCodes::j, "j")));
  EXPECT_TRUE(k.ran.isEmpty());
  EXPECT_TRUE(k.registry.handle(key(KeyCodes::j, "j")));
  EXPECT_EQ(k.ran, QStringList{"added"});
}

TEST(KeymapRegistryTest, EscapeClosesWhatWasFirstSeenShowingLastAndNothingWhenAllAreClosed) {
  Surfaces s;
  EXPECT_FALSE(s.registry.handle(escape())) << "no surface: the key goes on to the scopes";
  s.open << "c";
  // This press lets the registry see c before a opens. Without it both would be first seen at the
  // Escape, and c, registered later, would close first.
  s.press();
  s.open << "a";
  EXPECT_TRUE(s.registry.handle(escape())) << "a was first seen after c";
  EXPECT_TRUE(s.registry.handle(escape()));
  EXPECT_FALSE(s.registry.handle(escape()));
  EXPECT_EQ(s.dismissed, (QStringList{"a", "c"}));
}

TEST(KeymapRegistryTest, SurfacesFirstSeenAtTheSamePressCloseLaterRegisteredFirst) {
  Surfaces s;
  s.open << "b"
         << "a";
  // No press came before, so both surfaces are first seen in this call. Their order in `open` does
  // not decide; b goes first because it was registered after a.
  EXPECT_TRUE(s.registry.dismissTopSurface());
  EXPECT_TRUE(s.registry.dismissTopSurface());
  EXPECT_EQ(s.dismissed, (QStringList{"b", "a"}));
}

TEST(KeymapRegistryTest, AClosedSurfaceLosesItsPlaceAndOneStillShowingClosesAgain) {
  Surfaces s;
  s.open << "c";
  s.press();
  s.open << "a";
  s.press();
  // c closes and opens again by other means: it is newer than a now.
  s.open.removeAll("c");
  // At this press the registry sees that c is closed and drops its place. Without the press c
  // would still count as older than a, and a would close first.
  s.press();
  s.open << "c";
  s.stays << "c";
  // c stays showing through the first two presses and keeps its place on top, so it is dismissed
  // twice. The third press really closes it, and only the fourth reaches a.
  EXPECT_TRUE(s.registry.handle(escape()));
  EXPECT_TRUE(s.registry.handle(escape()));
  s.stays.clear();
  EXPECT_TRUE(s.registry.handle(escape()));
  EXPECT_TRUE(s.registry.handle(escape()));
  EXPECT_EQ(s.dismissed, (QStringList{"c", "c", "c", "a"}));
}

TEST(KeymapRegistryTest, EscapeWithAModifierOrInATextFieldNeverClosesASurface) {
  Surfaces s;
  KeyBinding shiftEscape{"shiftEscape", KeyToken::code(KeyCodes::escape), ModifierFlags::shift, std::nullopt,
                         [] { return true; }};
  s.registry.registerScope("escapes", 0, false, false, [] { return true; }, {shiftEscape});
  s.open << "a";
  EXPECT_TRUE(s.registry.handle(escape(ModifierFlags::shift))) << "matched against the scopes";
  // Neither a surface nor a scope takes this one: the modifier keeps it from the surfaces, and the
  // scope's binding asks for Shift exactly.
  EXPECT_FALSE(s.registry.handle(escape(ModifierFlags::option)));
  s.inText = true;
  // In a text field a plain Escape leaves the surface open, and the scope is not active in text
  // either, so the key is left for the field.
  EXPECT_FALSE(s.registry.handle(escape()));
  EXPECT_TRUE(s.dismissed.isEmpty());
  s.inText = false;
  EXPECT_TRUE(s.registry.handle(escape()));
  EXPECT_EQ(s.dismissed, QStringList{"a"});
}

TEST(KeymapRegistryTest, AnUnregisteredSurfaceIsNeverClosed) {
  Surfaces s;
  s.open << "a"
         << "c";
  // c would win the tie with a, being registered later. It stays in `open` to the end, so the
  // second Escape returns false only because c is no longer registered.
  s.registry.unregister(s.tokens[2]);
  EXPECT_TRUE(s.registry.handle(escape()));
  EXPECT_FALSE(s.registry.handle(escape()));
  EXPECT_EQ(s.dismissed, QStringList{"a"});
}
}  // namespace KeymapRegistryTesting
