#pragma once
// Records, in order, the durable file steps (app/platform/durable_files.h)
// a piece of work makes, with steps of the test's own between them (a
// message shown), for tests that check what is on the disk before what.
// One recorder at a time; it is safe from any thread.

#include <app/platform/durable_files.h>

#include <mutex>
#include <string>
#include <vector>

namespace test_support {

class FileSteps {
 public:
  FileSteps() {
    current() = this;
    platform::os::fileStepWatch = &noteStep;
  }
  ~FileSteps() {
    platform::os::fileStepWatch = nullptr;
    current() = nullptr;
  }
  FileSteps(const FileSteps&) = delete;
  FileSteps& operator=(const FileSteps&) = delete;

  // A step of the test's own, in the same order.
  void mark(const std::string& what) {
    std::lock_guard g(mutex_);
    steps_.push_back(what);
  }
  std::vector<std::string> steps() const {
    std::lock_guard g(mutex_);
    return steps_;
  }
  // The first step at or after `from` that is `step` ("sync folder /a/b",
  // "rename /a -> /b", a mark), or -1.
  int indexOf(const std::string& step, int from = 0) const {
    const std::vector<std::string> all = steps();
    for (int i = from < 0 ? 0 : from; i < int(all.size()); ++i)
      if (all[i] == step) return i;
    return -1;
  }
  // The first step at or after `from` whose path lies inside `folder`, or -1.
  int firstInside(const std::string& folder, int from = 0) const {
    const std::vector<std::string> all = steps();
    for (int i = from < 0 ? 0 : from; i < int(all.size()); ++i)
      if (all[i].find(" " + folder + "/") != std::string::npos) return i;
    return -1;
  }
  std::string text() const {
    std::string out;
    for (const std::string& s : steps()) out += s + "\n";
    return out;
  }

 private:
  static void noteStep(const char* step, const std::string& path) {
    if (FileSteps* s = current()) s->mark(std::string(step) + " " + path);
  }
  static FileSteps*& current() {
    static FileSteps* c = nullptr;
    return c;
  }
  mutable std::mutex mutex_;
  std::vector<std::string> steps_;
};

}  // namespace test_support
