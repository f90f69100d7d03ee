#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target needs around one input.
namespace FuzzInput {

QByteArray bytes(const uint8_t* data, size_t size);
// The bytes read as UTF-8 (invalid sequences become replacement characters, as a reader's would).
QString text(const uint8_t* data, size_t size);

// A file of this process that holds the input, for parsers that only read from a path; `suffix`
// is its extension (".pdf"). Overwritten by the next call.
QString writeFile(const QByteArray& bytes, const QString& suffix);
// A folder of this process for whatever a parser writes beside the input (extracted resources);
// emptied on every call.
QString scratchFolder();

// The input cut at its first newline: the head (a selector, a number) and the rest.
struct Split {
  QByteArray head;
  QByteArray rest;
};
Split splitAtNewline(const QByteArray& bytes);

}  // namespace FuzzInput

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional: what a target sets up once, before the fuzzer times its inputs.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
