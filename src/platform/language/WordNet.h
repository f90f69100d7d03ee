#pragma once

#include "base/Error.h"
#include "platform/language/NameType.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// The four parts of speech WordNet files.
enum class PartOfSpeech { noun, verb, adjective, adverb };

// A read-only view of the WordNet database files (index.*, *.exc, data.noun, cntlist.rev):
// which lemmas exist under which part of speech, base forms through WordNet's morphology,
// how often each lemma was seen in the tagged corpus, and the kind of the proper names it lists.
// Immutable once loaded, so one instance serves every thread.
class WordNet {
 public:
  // The Debian location of the `wordnet-base` files.
  static QString defaultDirectory();

  // Reads the files in `directory`; fails when the index files are missing or empty.
  static Result<std::shared_ptr<const WordNet>> load(const QString& directory);

  // The database from defaultDirectory(), loaded on first use (once, whichever thread asks
  // first; concurrent callers wait for it). Null when it is not installed.
  static std::shared_ptr<const WordNet> shared();

  // Whether `lemma` (any case; words joined by spaces or "_") is an entry under `pos`.
  bool contains(QStringView lemma, PartOfSpeech pos) const;

  // The possible base forms of `word` under `pos`, by WordNet's morphology: its exception entry,
  // the word itself when it is an entry, and every detachment rule result that is an entry.
  QStringList baseForms(QStringView word, PartOfSpeech pos) const;

  // The base form among those most often tagged in the corpus (the first on ties); none when
  // the word has none under `pos`.
  std::optional<QString> baseForm(QStringView word, PartOfSpeech pos) const;

  // How often the senses of `lemma` under `pos` were tagged in the sense-tagged corpus.
  quint32 taggedCount(QStringView lemma, PartOfSpeech pos) const;

  // The kind of a proper name WordNet lists as a person, a place or a group ("Marie Curie",
  // "Paris", "NASA"); matching ignores case. None for anything else.
  std::optional<NameType> nameType(QStringView name) const;

  // Whether the name is what the word usually means: its first sense is the name and it is
  // rarely or never used as an ordinary word ("Paris", but not "Bush").
  bool isMainlyName(QStringView name) const;

  // Whether the word leads the name of a person WordNet lists by two words or more, as a given
  // name does ("Louisa" of Louisa May Alcott, "Moshe" of Moshe Dayan); matching ignores case.
  bool leadsPersonName(QStringView word) const;

  // Whether the noun (any inflection) most often means a person: "king", "officers", "Hittite";
  // not "bank" or "Paris".
  bool isPersonNoun(QStringView word) const;

  // One meaning of a lemma: its part of speech and WordNet's gloss of the synset.
  struct Sense {
    PartOfSpeech pos;
    QString gloss;
  };

  // The senses of `lemma` exactly as given (any case; spaces or "_"), with no morphological
  // reduction: nouns, verbs, adjectives, adverbs, each in WordNet's sense order. The glosses are
  // read from the data files by offset; empty when the lemma is no entry.
  QList<Sense> senses(QStringView lemma) const;

  qsizetype lemmaCount() const { return qsizetype(entries_.size()); }

 private:
  // One lemma. About 150 000 of them stay loaded for the whole session, so they live in flat
  // arrays: the text in `lemmaText_`, the synset offsets in `synsets_`, the rare tag counts in
  // `taggedCounts_`, and the lookup in an open-addressed table of entry numbers.
  struct Entry {
    quint32 keyStart = 0;     // in lemmaText_
    quint32 firstSynset = 0;  // in synsets_: the data file offsets of each part in turn, in sense order
    quint32 taggedSlot = 0;   // 1 + its index in taggedCounts_; 0 when never tagged
    quint16 keyLength = 0;
    quint8 parts = 0;  // bit per PartOfSpeech
    std::array<quint8, 4> synsetCount{};
    enum Flag : quint8 { personNoun = 1 };
    quint8 flags = 0;
  };
  struct Name {
    NameType type;
    bool firstSense = false;
  };

  const Entry* find(QByteArrayView key) const;
  // The entry of `key`, added (with no parts) when it has none yet.
  Entry& findOrAdd(QByteArrayView key);
  QByteArrayView keyOf(const Entry& entry) const {
    return QByteArrayView(lemmaText_).sliced(entry.keyStart, entry.keyLength);
  }
  quint32 tagged(const Entry& entry, int pos) const {
    return entry.taggedSlot == 0 ? 0 : taggedCounts_[entry.taggedSlot - 1][size_t(pos)];
  }
  void placeInTable(quint32 entryIndex);

  static QByteArray key(QStringView text);

  QByteArray lemmaText_;
  std::vector<Entry> entries_;
  std::vector<quint32> table_;  // 1 + an index in entries_, 0 for a free slot; a power of two long
  std::vector<quint32> synsets_;
  std::vector<std::array<quint32, 4>> taggedCounts_;
  std::array<QHash<QByteArray, QByteArray>, 4> exceptions_;
  QHash<QByteArray, Name> names_;
  QSet<QByteArray> personFirstWords_;
  QString directory_;
};
