#pragma once

#include "base/Error.h"

#include <QString>

#include <vector>

// A system library opened the first time it is needed instead of linked: a library that pulls in
// many others costs every start of every process tens of milliseconds, which a start that never
// uses it should not pay. Kept open for the life of the process.
namespace RuntimeLibrary {
// Opens `fileName` (a library's file name, as its package installs it) with its functions bound
// at once; the error names the file and why it could not be opened.
Result<void*> open(const char* fileName);

// Sets each `*entry` to the function `name` of `library`; the error lists those it lacks.
struct Entry {
  const char* name;
  void** address;
};
Result<void> resolve(void* library, const char* fileName, const std::vector<Entry>& entries);

// The address of `function` as the untyped pointer `resolve` sets.
template <typename Function>
void** slot(Function*& function) {
  return reinterpret_cast<void**>(&function);
}
}  // namespace RuntimeLibrary
