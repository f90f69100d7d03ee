/*
 * Turns JSON replies into the agent's payload records. Each decode() hands a reading function to
 * decodeAgentPayload(), which parses the object, lets the function pull members through an
 * AgentPayloadReader and then looks at the reader's failure. Nested records get a reader of their
 * own, whose failure is copied to the one above, so an error at any depth fails the whole payload.
 * Reading functions therefore need no checks of their own and return their record even when it is
 * half filled.
 */
#include "assistant/AgentController.h"

#include "base/JsonFields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <utility>

namespace {

// Reads the members of one JSON object into optional fields. The first member of the wrong type
// stops the reading: every later call does nothing, and `failure` says which member it was.
class AgentPayloadReader {
 public:
  explicit AgentPayloadReader(QJsonObject object) : object_(std::move(object)) {}

  // Whoever creates a reader must look at this after reading: the fields alone do not show whether
  // a member was absent or the reading stopped.
  std::optional<Error> failure;

  void text(const QString& key, std::optional<QString>& field) {
    // The lookup runs even after a failure, as it is an argument; take() then discards its result.
    take(JsonFields::optionalString(object_, key), field);
  }
  void integer(const QString& key, std::optional<qint64>& field) {
    take(JsonFields::optionalInteger(object_, key), field);
  }
  void texts(const QString& key, std::optional<QStringList>& field) {
    std::optional<QJsonArray> array;
    // Both cases leave the field untouched: a failed reading and a list that is not there. An
    // empty list is neither, and gives the field an empty list rather than none.
    if (!take(JsonFields::optionalArray(object_, key), array) || !array) return;
    QStringList result;
    for (const QJsonValue& element : *array) {
      if (!element.isString()) {
        // One wrong element rejects the list: for ["a", 3] the failure is set and "a" is not kept.
        failure = JsonFields::wrongType(key, "a list of strings").error();
        return;
      }
      result.append(element.toString());
    }
    field = result;
  }
  // A nested record, read by `read` from its object.
  template <typename T, typename Read>
  void record(const QString& key, std::optional<T>& field, Read read) {
    std::optional<QJsonObject> object;
    if (!take(JsonFields::optionalObject(object_, key), object) || !object) return;
    // If the nested reading fails, this clears the field, and the failure is already set on this
    // reader.
    field = nested<T>(*object, read);
  }
  // A list of nested records; one element of the wrong kind fails them all.
  template <typename T, typename Read>
  void records(const QString& key, std::optional<QList<T>>& field, Read read) {
    std::optional<QJsonArray> array;
    if (!take(JsonFields::optionalArray(object_, key), array) || !array) return;
    field = elements<T>(key, *array, read);
  }
  // The same for a list that must be there.
  template <typename T, typename Read>
  void requiredRecords(const QString& key, QList<T>& field, Read read) {
    // This method does not go through take(), so it has to check for itself; otherwise a missing
    // list could replace the first failure with a later one.
    if (failure) return;
    const Result<QJsonArray> array = JsonFields::requiredArray(object_, key);
    if (!array) {
      failure = array.error();
      return;
    }
    // An empty list here can mean an empty array or a bad element; only `failure` tells them
    // apart.
    field = elements<T>(key, *array, read).value_or(QList<T>());
  }

 private:
  template <typename T>
  bool take(Result<std::optional<T>> value, std::optional<T>& field) {
    // Checked before the new value's own error, so that the first failure is the one reported.
    if (failure) return false;
    if (!value) {
      failure = value.error();
      return false;
    }
    field = std::move(*value);
    return true;
  }
  template <typename T, typename Read>
  std::optional<T> nested(const QJsonObject& object, Read read) {
    // The nested object has its own reader because member names are looked up in one object only:
    // "title" in a step is not the "title" of the payload.
    AgentPayloadReader reader(object);
    T value = read(reader);
    if (reader.failure) {
      // Passes the failure up one level. For a bad "quote" in a beat's source anchor, it goes from
      // the anchor's reader to the beat's, and from there to the payload's.
      failure = reader.failure;
      return std::nullopt;
    }
    return value;
  }
  template <typename T, typename Read>
  std::optional<QList<T>> elements(const QString& key, const QJsonArray& array, Read read) {
    QList<T> result;
    for (const QJsonValue& element : array) {
      // The list's key is passed along for the error, as an element has no name of its own.
      const Result<QJsonObject> object = JsonFields::objectElement(element, key);
      if (!object) {
        failure = object.error();
        return std::nullopt;
      }
      std::optional<T> value = nested<T>(*object, read);
      // nested() has already recorded the failure, so there is nothing to add before giving up the
      // whole list.
      if (!value) return std::nullopt;
      result.append(std::move(*value));
    }
    return result;
  }

  QJsonObject object_;
};

// Reads the whole text as one record; fails on anything but a JSON object.
template <typename T, typename Read>
Result<T> decodeAgentPayload(const QByteArray& json, Read read) {
  const Result<QJsonObject> object = JsonFields::object(json);
  if (!object) return std::unexpected(object.error());
  AgentPayloadReader reader(*object);
  T value = read(reader);
  // All or nothing: the value may be partly filled at this point and is dropped in favour of the
  // error.
  if (reader.failure) return std::unexpected(*reader.failure);
  return value;
}

// The order of the reads decides which member is reported when several have the wrong type; it
// need not match their order in the JSON.
AgentController::TarnwickResponsePayload::Step readResponseStep(AgentPayloadReader& reader) {
  AgentController::TarnwickResponsePayload::Step step;
  reader.text(QStringLiteral("title"), step.title);
  reader.text(QStringLiteral("say"), step.say);
  reader.integer(QStringLiteral("page"), step.page);
  reader.text(QStringLiteral("quote"), step.quote);
  return step;
}

AgentController::WalkthroughPayload::Step readWalkthroughPayloadStep(AgentPayloadReader& reader) {
  AgentController::WalkthroughPayload::Step step;
  reader.text(QStringLiteral("title"), step.title);
  reader.text(QStringLiteral("say"), step.say);
  reader.integer(QStringLiteral("page"), step.page);
  reader.texts(QStringLiteral("show"), step.show);
  return step;
}

AgentController::BeatPayload::SourceAnchor readBeatSourceAnchor(AgentPayloadReader& reader) {
  AgentController::BeatPayload::SourceAnchor anchor;
  reader.integer(QStringLiteral("page"), anchor.page);
  reader.integer(QStringLiteral("start_offset"), anchor.start_offset);
  reader.integer(QStringLiteral("end_offset"), anchor.end_offset);
  reader.text(QStringLiteral("quote"), anchor.quote);
  return anchor;
}

AgentController::BeatPayload::AudioState readBeatAudioState(AgentPayloadReader& reader) {
  AgentController::BeatPayload::AudioState audio;
  reader.text(QStringLiteral("status"), audio.status);
  return audio;
}

AgentController::BeatPayload::Beat readBeat(AgentPayloadReader& reader) {
  AgentController::BeatPayload::Beat beat;
  reader.text(QStringLiteral("id"), beat.id);
  reader.text(QStringLiteral("title"), beat.title);
  reader.text(QStringLiteral("text"), beat.text);
  reader.text(QStringLiteral("gloss"), beat.gloss);
  reader.text(QStringLiteral("bridge"), beat.bridge);
  // A failure inside the anchor also stops the audio member below from being read.
  reader.record<AgentController::BeatPayload::SourceAnchor>(QStringLiteral("source_anchor"), beat.source_anchor,
                                                            readBeatSourceAnchor);
  reader.record<AgentController::BeatPayload::AudioState>(QStringLiteral("audio"), beat.audio, readBeatAudioState);
  return beat;
}

}  // namespace

// No member is required, so an object with none of these names still decodes, with every field
// unset. That is why parseResponse() checks for an answer before it accepts a bare object as an
// envelope.
Result<AgentController::TarnwickResponsePayload> AgentController::TarnwickResponsePayload::decode(
    const QByteArray& json) {
  return decodeAgentPayload<TarnwickResponsePayload>(json, [](AgentPayloadReader& reader) {
    TarnwickResponsePayload payload;
    reader.text(QStringLiteral("answer"), payload.answer);
    reader.text(QStringLiteral("callout"), payload.callout);
    reader.text(QStringLiteral("quote"), payload.quote);
    reader.records<Step>(QStringLiteral("steps"), payload.steps, readResponseStep);
    reader.texts(QStringLiteral("highlights"), payload.highlights);
    reader.integer(QStringLiteral("jump_to_page"), payload.jump_to_page);
    reader.texts(QStringLiteral("suggestions"), payload.suggestions);
    return payload;
  });
}

Result<AgentController::WalkthroughPayload> AgentController::WalkthroughPayload::decode(const QByteArray& json) {
  return decodeAgentPayload<WalkthroughPayload>(json, [](AgentPayloadReader& reader) {
    WalkthroughPayload payload;
    reader.text(QStringLiteral("title"), payload.title);
    reader.text(QStringLiteral("summary"), payload.summary);
    // The one required member: an object without a list of steps fails here and is not taken for a
    // walkthrough. A list with no elements passes.
    reader.requiredRecords<Step>(QStringLiteral("steps"), payload.steps, readWalkthroughPayloadStep);
    return payload;
  });
}

Result<AgentController::BeatPayload> AgentController::BeatPayload::decode(const QByteArray& json) {
  return decodeAgentPayload<BeatPayload>(json, [](AgentPayloadReader& reader) {
    BeatPayload payload;
    reader.text(QStringLiteral("title"), payload.title);
    reader.text(QStringLiteral("summary"), payload.summary);
    // Required, unlike the other members, so an object that lacks beats fails to decode. Each
    // beat's own members are all optional.
    reader.requiredRecords<Beat>(QStringLiteral("beats"), payload.beats, readBeat);
    reader.integer(QStringLiteral("current_beat"), payload.current_beat);
    return payload;
  });
}
