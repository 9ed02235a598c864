#pragma once
// System libraries opened on first use rather than at the program's start:
// a library that only one window needs then costs nothing until that window
// runs, and a missing one gives an error naming it instead of a program that
// does not start. A library stays loaded for the rest of the process. Plain
// C++; no Qt.

#include <cstdio>
#include <mutex>
#include <string>

class SharedLibrary {
 public:
  // Opens the library by its file name (a soname such as "libsndfile.so.1")
  // through the dynamic loader's usual search.
  explicit SharedLibrary(const std::string& name);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Looks a function up by its symbol; a missing one leaves it null and the
  // library unusable.
  template <class Function>
  void Bind(Function*& function, const char* symbol) {
    function = reinterpret_cast<Function*>(Lookup(symbol));
  }

  bool Usable() const { return error_.empty(); }
  // Empty while usable, else the first failure, naming the library:
  // "cannot load libsndfile.so.1: <reason>" or "libsndfile.so.1 has no sf_close".
  const std::string& Error() const { return error_; }

 private:
  void* Lookup(const char* symbol);

  void* handle_ = nullptr;
  std::string name_;
  std::string error_;
};

// A library's table of functions (a struct of function pointers), opened and
// filled by `bind` the first time any thread asks for it; `start`, when
// given, is the library's own set-up call, made once after that.
template <class Table>
class LazyLibrary {
 public:
  using Binder = void (*)(SharedLibrary& library, Table& table);
  using Starter = bool (*)(const Table& table);
  LazyLibrary(std::string name, Binder bind, Starter start = nullptr)
      : name_(std::move(name)), bind_(bind), start_(start) {}

  // The table, or null with the reason in error when the library or one of
  // its functions is missing, or its set-up failed.
  const Table* Get(std::string* error = nullptr) {
    std::call_once(loaded_, [this] {
      SharedLibrary library(name_);
      if (library.Usable()) bind_(library, table_);
      error_ = library.Error();
      if (error_.empty() && start_ && !start_(table_)) error_ = name_ + " could not be set up";
    });
    if (error_.empty()) return &table_;
    if (error) *error = error_;
    return nullptr;
  }

  // As Get, for a caller with no way to pass the reason on: the first
  // failure is said once on the standard error, "QEL: <use>: <reason>".
  const Table* GetOrSay(const char* use) {
    std::string error;
    const Table* table = Get(&error);
    if (!table) std::call_once(said_, [&] { std::fprintf(stderr, "QEL: %s: %s\n", use, error.c_str()); });
    return table;
  }

 private:
  std::string name_;
  Binder bind_;
  Starter start_;
  std::once_flag loaded_;
  std::once_flag said_;
  Table table_{};
  std::string error_;
};
